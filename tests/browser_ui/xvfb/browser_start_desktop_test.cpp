// Chronoarchive /B on a desktop: Xvfb with openbox, the real program. The browser opens by
// itself (the main window stays hidden) and Alt+C closes it, which ends the program; its help
// opens its own pages.
#include <gtest/gtest.h>

#include <QImage>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "settings/registry_access.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/help_pages.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"

namespace {

using ui_test::XvfbSession;

TEST(BrowserStartDesktop, SlashBOpensTheBrowserAloneAndClosingItEndsTheProgram) {
  std::string missing;
  if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
  TempDir dir;
  IsolateEnvironment(dir);
  WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
  XvfbSession session;
  std::string error;
  ASSERT_TRUE(session.Start({}, &error)) << error;
  const ui_test::DesktopDriver desktop(session);
  const pid_t pid = session.StartProgram({tree::kChronoarchive, "/B"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Backup-Browser $"));
  // The first scan shows its progress (the product name as caption) when it outlasts the first
  // look of the browser's supervision (a scan of nothing may end before it); the browser takes
  // keys again once the progress has gone. The short wait only decides whether there is a
  // picture of the progress to take.
  if (session.WaitForWindowNamed("^Chronoarchive$", 10000).has_value())
    ui_test::SaveScreenshot(session.Screen(), "browser_started_alone_scanning");
  ASSERT_TRUE(desktop.WaitUntilGone("^Chronoarchive$"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Backup-Browser $"));
  desktop.Picture("browser_started_alone");
  const std::optional<unsigned long> browser = session.WaitForWindowNamed("^Backup-Browser $");
  ASSERT_TRUE(browser.has_value());
  ASSERT_TRUE(desktop.Key("alt+c"));  // to the active window, as typed
  // The hidden main window's page asks before the program ends.
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive$"));
  desktop.Picture("browser_started_alone_quit_question");
  ASSERT_TRUE(desktop.Key("y"));
  EXPECT_EQ(WaitForChild(pid, 120000), 0);
}

// Help in the Backup-Browser on a desktop without an opener for web pages (no xdg-open on the
// program's path): F1 opens the browser's own page in the program's help window, Help - Index
// the contents of the help, and Find File's Help and F1 the page of Find File.
TEST(BrowserStartDesktop, HelpOpensTheBrowsersOwnPages) {
  std::string missing;
  if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
  TempDir dir;
  IsolateEnvironment(dir);
  WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
  TempDir noOpener;
  XvfbSession session;
  std::string error;
  ASSERT_TRUE(session.Start({}, &error)) << error;
  const ui_test::DesktopDriver desktop(session);
  const pid_t pid = session.StartProgram({tree::kChronoarchive, "/B"}, {"PATH=" + noOpener.path()});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Backup-Browser $"));
  ASSERT_TRUE(desktop.WaitUntilGone("^Chronoarchive$"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Backup-Browser $"));
  // The keys open the help page in the help window (pressed again while a press was lost: the
  // window takes keys only once it has painted), which is then closed as a user closes it.
  const auto opensAndCloses = [&](const std::vector<std::string>& keys, const std::string& page,
                                  const std::string& backTo) -> ::testing::AssertionResult {
    const std::string help = ui_test::HelpWindowPattern(page);
    for (int press = 0; press < 3 && session.WindowsNamed(help).empty(); ++press) {
      if (!session.WaitForActiveWindowNamed(backTo)) return ::testing::AssertionFailure() << "no " << backTo;
      for (const std::string& key : keys)
        if (!desktop.Key(key)) return ::testing::AssertionFailure() << "xdotool failed";
      session.WaitForWindowNamed(help, 20000);
    }
    if (!session.WaitForActiveWindowNamed(help)) {
      ::testing::AssertionResult failure = ::testing::AssertionFailure() << "no active help window " << help << "; shown:";
      for (unsigned long w : session.WindowsNamed(".")) failure << " \"" << session.WindowName(w) << "\"";
      return failure;
    }
    desktop.Picture("browser_help_" + page.substr(0, page.size() - 4));
    if (!desktop.Key("alt+F4") || !desktop.WaitUntilGone(help)) return ::testing::AssertionFailure() << help << " stays";
    if (!session.WaitForActiveWindowNamed(backTo)) return ::testing::AssertionFailure() << "no " << backTo;
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(opensAndCloses({"F1"}, "help5z1z.htm", "^Backup-Browser $"));
  ASSERT_TRUE(opensAndCloses({"alt+l", "i"}, "help5t2s.htm", "^Backup-Browser $"));  // He&lp - &Index
  ASSERT_TRUE(desktop.Key("F3"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Find File$"));
  ASSERT_TRUE(opensAndCloses({"alt+h"}, "help3867.htm", "^Find File$"));
  ASSERT_TRUE(opensAndCloses({"F1"}, "help3867.htm", "^Find File$"));
  ASSERT_TRUE(desktop.Key("Escape"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Backup-Browser $"));
  ASSERT_TRUE(desktop.Key("alt+c"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive$"));
  ASSERT_TRUE(desktop.Key("y"));
  EXPECT_EQ(WaitForChild(pid, 120000), 0);
}

}  // namespace
