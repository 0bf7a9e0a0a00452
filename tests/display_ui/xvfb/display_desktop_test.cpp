// A backup with the display program's window on a desktop: Xvfb with openbox, ChronoDisplay and
// ChronoCopy as real programs. The user pauses and resumes the run from the keyboard, answers
// the copy program's question with Cancel, and the series ends with its notice.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <thread>

#include "copyrun/display_mailbox.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"

namespace {

using ui_test::XvfbSession;
const std::string kBin = tree::Binary() + "/bin";

void Set(const std::string& name, const std::string& value) {
  WriteRegistryString(HKEY_CURRENT_USER, MyCString(("Software\\Talvo\\Chronoarchive\\" + name).c_str()),
                      MyCString(value.c_str()));
}
void Set(const std::string& name, int value) {
  WriteRegistryInt(HKEY_CURRENT_USER, MyCString(("Software\\Talvo\\Chronoarchive\\" + name).c_str()), value);
}

using support::WaitUntil;

TEST(DisplayDesktop, PauseResumeAQuestionAnsweredCancelAndTheClosingNotice) {
  std::string missing;
  if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
  TempDir dir;
  IsolateEnvironment(dir);
  for (int i = 0; i < 200; ++i) dir.WriteFile("src/file" + std::to_string(i) + ".txt", std::string(4096, 'a' + i % 26));
  Set("Path000\\SourcePath", DriveForm(dir / "src").str() + "\\");
  Set("Path000\\DestPath", DriveForm(dir / "dest").str() + "\\");
  Set("Path000\\Flags", 0x800 | 0x2000);  // ZIP parts with a backup password, but none is set
  Set("Settings\\RunRetryCount", 0);
  Set("Settings\\CopyLogFilePath", DriveForm(dir / "logs/ChronoarchiveCopy.Log").str());
  // The run waits in its pre-run line until the test lets it go on.
  Set("Settings\\ScriptPreCommands", "while [ ! -e '" + (dir / "go") + "' ]; do sleep 0.05; done");
  Set("Settings\\ScriptTimeout", 120);
  const DisplayMailbox mailbox;

  XvfbSession session;
  std::string error;
  ASSERT_TRUE(session.Start({}, &error)) << error;
  const ui_test::DesktopDriver desktop(session);
  const pid_t display = session.StartProgram({kBin + "/ChronoDisplay", "--log", dir / "display.log"});
  ASSERT_GT(display, 0);
  ASSERT_TRUE(WaitForFile(platform::ipc::EndpointPathFor("Chronoarchive Copy")));
  pid_t copy = -1;
  ASSERT_TRUE(platform::SpawnProgram(kBin + "/ChronoCopy", {}, &copy));

  // The run starts: its window comes forward.
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive Backup$"));
  desktop.Picture("display_desktop_started");

  ASSERT_TRUE(desktop.Key("alt+p"));  // to the focused window, as typed
  ASSERT_TRUE(WaitUntil([&] { return mailbox.GetInt("HelpID") == display::kHelpPaused; }))
      << TempDir::ReadFile(dir / "display.log");
  ui_test::SaveScreenshot(session.Screen(), "display_desktop_paused");
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive Backup$"));
  ASSERT_TRUE(desktop.Key("alt+r"));
  ASSERT_TRUE(WaitUntil([&] { return mailbox.GetInt("HelpID") != display::kHelpPaused; }));
  dir.WriteFile("go", "");

  // The ZIP job has no password: the copy program asks whether to go on unprotected.
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive$"));
  ASSERT_TRUE(WaitUntil([&] { return !mailbox.GetText("IText").IsEmpty(); }));
  ui_test::SaveScreenshot(session.Screen(), "display_desktop_question");
  ASSERT_TRUE(desktop.Key("Escape"));
  // Cancel stops the run: the copy program ends with its error status.
  EXPECT_EQ(WaitForChild(copy, 120000), 1);

  // The series ends: its notice says the run was stopped.
  ASSERT_TRUE(WaitUntil([&] { return TempDir::ReadFile(dir / "display.log").find("Command 20") != std::string::npos; }))
      << TempDir::ReadFile(dir / "display.log");
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive$"));
  ui_test::SaveScreenshot(session.Screen(), "display_desktop_end");
  const std::string log = TempDir::ReadFile(dir / "display.log");
  EXPECT_NE(log.find("Answer: 2"), std::string::npos) << log;
  EXPECT_NE(log.find("The user paused the run."), std::string::npos) << log;
  EXPECT_NE(log.find("The user resumed the run."), std::string::npos) << log;

  if (WindowObject window = platform::ipc::FindWindow("Chronoarchive Copy")) window->Post(kDisplayQuitMessage, 0, 0);
  EXPECT_EQ(WaitForChild(display, 120000), 0);
}

// The series' closing notice while the user works in the configuration program: the notice of
// the program behind the scenes shows above that window, not hidden under it.
TEST(DisplayDesktop, TheClosingNoticeShowsAboveTheWindowTheUserWorksIn) {
  std::string missing;
  if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
  TempDir dir;
  IsolateEnvironment(dir);
  const DisplayMailbox mailbox;
  XvfbSession session;
  std::string error;
  ASSERT_TRUE(session.Start({}, &error)) << error;
  const ui_test::DesktopDriver desktop(session);
  const pid_t display = session.StartProgram({kBin + "/ChronoDisplay", "--log", dir / "display.log"});
  ASSERT_GT(display, 0);
  ASSERT_TRUE(WaitForFile(platform::ipc::EndpointPathFor("Chronoarchive Copy")));
  const pid_t config = session.StartProgram({kBin + "/Chronoarchive"});
  ASSERT_GT(config, 0);
  // The window found active is kept: asked again, the focus may be between windows.
  unsigned long main = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const std::optional<unsigned long> active = session.ActiveWindow();
    const std::vector<unsigned long> own = desktop.WindowsOf(config);
    if (!active || std::find(own.begin(), own.end(), *active) == own.end()) return false;
    main = *active;
    return true;
  })) << "the configuration program's window did not come";
  desktop.MoveAway();
  const QImage before = desktop.Picture("notice_before");

  mailbox.SetInt("Command", display::kCommandSeriesFinished);
  std::vector<unsigned long> notices;
  ASSERT_TRUE(WaitUntil([&] { return !(notices = desktop.WindowsOf(display)).empty(); }))
      << TempDir::ReadFile(dir / "display.log");
  const QRect geometry = desktop.Geometry(notices.front());
  const QRect notice = QRect(desktop.Origin(notices.front()), geometry.size());
  desktop.MoveAway();
  const QRect covered = notice & QRect(desktop.Origin(main), desktop.Geometry(main).size());
  ASSERT_FALSE(covered.isEmpty()) << "the notice does not lie over the configuration window: the road shows nothing";
  // Above the window, the notice changes most of the spot it lies on; under it, nothing changes.
  const auto shown = [&](const QImage& screen) {
    int changed = 0;
    for (int y = covered.top(); y <= covered.bottom(); ++y)
      for (int x = covered.left(); x <= covered.right(); ++x) changed += screen.pixel(x, y) != before.pixel(x, y);
    return changed * 2 > covered.width() * covered.height();
  };
  const QImage after = desktop.WaitForPicture(shown, 30000);
  ui_test::SaveScreenshot(after, "notice_above");
  EXPECT_TRUE(shown(after)) << "the closing notice lies under the configuration window";

  KillChild(config);
  if (WindowObject window = platform::ipc::FindWindow("Chronoarchive Copy")) window->Post(kDisplayQuitMessage, 0, 0);
  EXPECT_EQ(WaitForChild(display, 120000), 0);
}

}  // namespace
