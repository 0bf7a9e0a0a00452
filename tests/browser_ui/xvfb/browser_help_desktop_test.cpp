// The Backup-Browser's help on a desktop: Xvfb with openbox, Chronoarchive /B as a user starts
// it, on a path without an opener for web pages, so that the program's own help window shows
// the pages (its title is the page's title).
#include <gtest/gtest.h>

#include <string>

#include "settings/registry_access.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "ui/desktop_driver.h"
#include "ui/help_pages.h"
#include "ui/xvfb_session.h"

namespace {

using ui_test::XvfbSession;

// Help in the Backup-Browser on a desktop without an opener for web pages (no xdg-open on the
// program's path): F1 opens the browser's own page in the program's help window, Help - Index
// the contents of the help, and Find File's Help and F1 the page of Find File.
TEST(BrowserHelpDesktop, F1IndexAndFindFilesHelpOpenTheirOwnPages) {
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
  // The keys open the help page in the help window, which is then closed as a user closes it.
  const auto opensAndCloses = [&](const std::string& keys, const std::string& page,
                                  const std::string& backTo) -> ::testing::AssertionResult {
    const std::string help = ui_test::HelpWindowPattern(page);
    if (!desktop.KeyUntil(backTo, keys, [&] { return !session.WindowsNamed(help).empty(); }))
      return ::testing::AssertionFailure() << keys << " opened no " << help;
    if (!session.WaitForActiveWindowNamed(help)) {
      ::testing::AssertionResult failure = ::testing::AssertionFailure() << "no active help window " << help << "; shown:";
      for (unsigned long w : session.WindowsNamed(".")) failure << " \"" << session.WindowName(w) << "\"";
      return failure;
    }
    desktop.Picture("browser_help_" + page.substr(0, page.size() - 4));
    if (!desktop.CloseWindow(help)) return ::testing::AssertionFailure() << help << " stays";
    if (!session.WaitForActiveWindowNamed(backTo)) return ::testing::AssertionFailure() << "no " << backTo;
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(opensAndCloses("F1", "help5z1z.htm", "^Backup-Browser $"));
  ASSERT_TRUE(opensAndCloses("alt+l i", "help5t2s.htm", "^Backup-Browser $"));  // He&lp - &Index
  ASSERT_TRUE(desktop.Key("F3"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Find File$"));
  ASSERT_TRUE(opensAndCloses("alt+h", "help3867.htm", "^Find File$"));
  ASSERT_TRUE(opensAndCloses("F1", "help3867.htm", "^Find File$"));
  ASSERT_TRUE(desktop.Key("Escape"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Backup-Browser $"));
  ASSERT_TRUE(desktop.Key("alt+c"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive$"));
  ASSERT_TRUE(desktop.Key("y"));
  EXPECT_EQ(WaitForChild(pid, 120000), 0);
}

}  // namespace
