// Chronoarchive /B on a desktop: Xvfb with openbox, the real program. The browser opens by
// itself (the main window stays hidden) and Alt+C closes it, which ends the program; the next
// start opens it where and as large as it was.
#include <gtest/gtest.h>

#include <QImage>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>

#include "settings/registry_access.h"
#include "support/drive_form.h"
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
  std::vector<MyCString> stored;
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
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
    stored.push_back(GetParSetRegistryString(0, "Format", "BrowseViewPos", ""));
  }
  // The frame's rectangle as the browser stored it gives the same frame again.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_FALSE(stored[0].IsEmpty());
  EXPECT_EQ(stored[1], stored[0]);
}

// A script takes what Chronoarchive /B writes: $(Chronoarchive /B) returns once the user closes
// the browser, while the scheduler and the display program it started run on (with a job in the
// store it starts both). Twice in a row, the second start meeting the companions of the first.
TEST(BrowserStartDesktop, AScriptsCommandSubstitutionReturnsWhenTheBrowserCloses) {
  std::string missing;
  if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
  TempDir dir;
  IsolateEnvironment(dir);
  WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
  std::filesystem::create_directories(dir / "src");
  WriteAppProfileString("Path000", "SourcePath", DriveForm(dir / "src") + "\\", FALSE);
  WriteAppProfileString("Path000", "DestPath", DriveForm(dir / "dest") + "\\", FALSE);
  XvfbSession session;
  std::string error;
  ASSERT_TRUE(session.Start({}, &error)) << error;
  const ui_test::DesktopDriver desktop(session);
  const std::string bin = tree::Binary() + "/bin";
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    const std::string ended = dir / ("ended-" + std::to_string(start));
    const pid_t script = session.StartProgram(
        {"/bin/sh", "-c", "out=$(\"$1\" /B); echo \"[$out]\" > \"$2\".part && mv \"$2\".part \"$2\"", "sh",
         tree::kChronoarchive, ended});
    ASSERT_GT(script, 0);
    ASSERT_TRUE(session.WaitForActiveWindowNamed("^Backup-Browser $"));
    ASSERT_TRUE(desktop.WaitUntilGone("^Chronoarchive$"));
    ASSERT_TRUE(session.WaitForActiveWindowNamed("^Backup-Browser $"));
    ASSERT_TRUE(desktop.Key("alt+c"));
    // The quit question is a box named as the product, as the first scan's progress is, which a
    // busy machine may show only now.
    const std::optional<unsigned long> question = session.WaitForActiveMessageBox("^Chronoarchive$");
    ASSERT_TRUE(question.has_value());
    ASSERT_TRUE(desktop.WaitUntilTakesKeys(*question));
    ASSERT_TRUE(desktop.Key("y"));
    // The script goes on after the program ends: what it read has ended with the program.
    EXPECT_EQ(WaitForChild(script, 120000), 0);
    EXPECT_TRUE(std::filesystem::exists(ended));
    EXPECT_FALSE(ProgramsOfStore(bin, std::getenv("TALVO_HKCU_DB")).empty()) << "no companion runs on";
  }
  StopProgramsOfThisStore(bin);
}

}  // namespace
