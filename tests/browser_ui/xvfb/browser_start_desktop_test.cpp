// Chronoarchive /B on a desktop: Xvfb with openbox, the real program. The browser opens by
// itself (the main window stays hidden) and Alt+C closes it, which ends the program.
#include <gtest/gtest.h>

#include <QImage>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "settings/registry_access.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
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

}  // namespace
