// What the program's wiring installs, seen from the code that needs it.
#include <gtest/gtest.h>

#include <QTimer>

#include <string>
#include <vector>

#include "base/missing_hook.h"
#include "base/program_hooks.h"
#include "fileio/ftp_file_access.h"
#include "closing_wiring.h"
#include "shell/log_viewer_control.h"
#include "shell_ui/page_frame.h"
#include "platform/ui/wnd.h"
#include "settings/registry_access.h"
#include "settings/window_placement.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "pages_ui/shared_backup_passwords.h"
#include "wiring.h"

namespace {

class ProgramWiringTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    GuiTest::SetUp();
    ResetMissingHookReports();
    SetMissingHookHandler([this](const std::string& line) { missing_.push_back(line); });
  }
  void TearDown() override {
    SetMissingHookHandler(nullptr);
    SetDesktopSizeProvider(nullptr);
    GuiTest::TearDown();
  }
  TempDir dir_;
  std::vector<std::string> missing_;
};

// A window left near the right edge of the real screen is placed there again only when it still
// lies on that screen: the check uses the screen the program runs on, not a 1024 x 800 guess.
TEST_F(ProgramWiringTest, StoredWindowPlacesAreCheckedAgainstTheRealScreen) {
  WireConfigProgram();
  const CRect screen = GetDesktopRect();
  ASSERT_GT(screen.Width(), 300);
  if (screen.Width() > 900) GTEST_SKIP() << "a screen this wide cannot tell the real size from the guess";
  // Off the real screen (less than 200 pixels of it left) but on a 1024-pixel one.
  const int left = screen.Width() - 100;
  WriteParSetRegistryString(0, "Format", "WiringTestWindow",
                            MyCString((std::to_string(left) + ",10," + std::to_string(left + 300) + ",210").c_str()),
                            FALSE);
  const WindowRect r = LoadWindowPlacement("WiringTestWindow", 300, 200, FALSE);
  EXPECT_EQ(r.left, (screen.Width() - 300) / 2) << "centred on the real screen";
  EXPECT_TRUE(missing_.empty()) << missing_.front();
}

// Every hook that the libraries of the program declare is installed by the program's wiring: none
// of them falls back to doing nothing in the program a person starts.
TEST_F(ProgramWiringTest, EveryDeclaredHookIsInstalled) {
  WireConfigProgram();
  const StartupWindows windows = ConfigProgramWindows();
  ASSERT_FALSE(DeclaredProgramHooks().empty());
  for (const std::string& name : UninstalledProgramHooks()) ADD_FAILURE() << name << " is not installed";
  EXPECT_NE(GetFtpFileAccess(), nullptr) << "the program reaches servers through its FTP layer";
  EXPECT_TRUE(windows.switchOffBubbleHelp);
  EXPECT_TRUE(windows.runMainWindow);
}

// The main window's end reaches the log viewers, the session's passwords and the browser.
TEST_F(ProgramWiringTest, TheMainWindowsEndHasItsHooks) {
  WireConfigProgram();
  ConfigProgram program;
  PageFrame frame;
  std::shared_ptr<void> link = ProgramMainWindowHooks(program, std::make_shared<pages::SharedBackupPasswords>())(frame);
  EXPECT_TRUE(frame.hooks.closeLogViewers);
  EXPECT_TRUE(frame.hooks.forgetPasswords);
  EXPECT_TRUE(frame.hooks.reloadBrowserData);
  EXPECT_TRUE(frame.hooks.showBackupBrowser);
  frame.hooks.forgetPasswords();  // nothing made yet: nothing to forget, no manager made
  // A viewer that any window of the program started is told to quit, and forgotten.
  program.shell.logViewerTitles[kRecoveryLogSlot] = "ChronoLogView - recovery log";
  frame.hooks.closeLogViewers();
  EXPECT_TRUE(LogViewerControl(program.shell).SlotTitle(kRecoveryLogSlot).IsEmpty());
  link.reset();
  EXPECT_FALSE(frame.hooks.closeLogViewers);
  EXPECT_FALSE(frame.hooks.showBackupBrowser);
}

// The program's main window, run as the program runs it: every hook of its frame that the program
// provides is installed while it runs.
TEST_F(ProgramWiringTest, TheRunningMainWindowHasEveryFrameHook) {
  WireConfigProgram();
  StartupWindows windows = ConfigProgramWindows();
  ConfigProgram program;
  std::vector<std::string> uninstalled;
  bool looked = false;
  // Once the window runs, look and end it.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    PageFrame* frame = ProgramBrowserFrame();
    if (!frame || !frame->mainWindow || frame->shownPage < 0 || looked) return;
    looked = true;
    poll.stop();
    for (const char* name : UninstalledFrameHooks(frame->hooks)) uninstalled.push_back(name);
    frame->mainWindow->QuitProgram(TRUE, TRUE);
  });
  poll.start(50);
  EXPECT_EQ(windows.runMainWindow(program), kStartDone);
  EXPECT_TRUE(looked);
  for (const std::string& name : uninstalled) ADD_FAILURE() << "the frame's " << name << " is not installed";
  for (const std::string& line : missing_) ADD_FAILURE() << line;
}

}  // namespace
