// Chronoarchive on a desktop: Xvfb with openbox, the real program started as a user starts it.
// One instance per parameter set comes to the front when it is started again; the box for a
// missing configuration file name takes Enter.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "base/mycstring.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "settings/registry_access.h"
#include "shell/config_program_start.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/program_message_box.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"
#include "ui/first_start_help.h"
#include "support/tree_paths.h"
#include "ui/window_titles.h"

namespace {

using ui_test::XvfbSession;

using ui_test::Exactly;
// The page a first start shows: the start page (page index 0).
std::string StartPageTitle(int parSet) { return Exactly(GetConfigWindowTitle(parSet, 0)); }

class ChronoarchiveDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    for (pid_t pid : started_) KillChild(pid);
  }
  pid_t Start(std::vector<std::string> args) {
    args.insert(args.begin(), tree::kChronoarchive);
    const pid_t pid = session_.StartProgram(args);
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_};
  std::vector<pid_t> started_;
};

TEST_F(ChronoarchiveDesktop, SecondStartBringsTheFirstWindowForwardAnotherSetOpensItsOwn) {
  ASSERT_GT(Start({}), 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(StartPageTitle(0)));
  ASSERT_TRUE(ui_test::CloseFirstStartHelp(session_, StartPageTitle(0)));
  desktop_.Picture("chronoarchive_first_window");
  // Set 3 beside it: a second window, now the active one.
  ASSERT_GT(Start({"/3"}), 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(StartPageTitle(3)));
  ASSERT_TRUE(ui_test::CloseFirstStartHelp(session_, StartPageTitle(3)));
  EXPECT_EQ(session_.WindowsNamed(StartPageTitle(0)).size(), 1u);
  // Set 0 again, as from a terminal: the first window becomes the active one, the start ends.
  const pid_t again = session_.StartProgram({tree::kChronoarchive});
  ASSERT_GT(again, 0);
  EXPECT_EQ(WaitForChild(again, 120000), kStartDone);
  EXPECT_TRUE(session_.WaitForActiveWindowNamed(StartPageTitle(0)));
  EXPECT_EQ(session_.WindowsNamed(StartPageTitle(0)).size(), 1u);
  EXPECT_EQ(session_.WindowsNamed(StartPageTitle(3)).size(), 1u);
  ui_test::SaveScreenshot(session_.Screen(), "chronoarchive_two_sets");
}

// /M without a file: the box says that no file is named; Enter closes it and the main window
// opens without a load.
TEST_F(ChronoarchiveDesktop, MissingFileNameBoxTakesEnterThenTheMainWindowOpens) {
  ASSERT_GT(Start({"/M"}), 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$"));
  desktop_.Picture("chronoarchive_box_4529");
  // Enter from the keyboard, as a user presses it: it goes to the focused box. (Another window of
  // that name may come and go while the program starts, so no window id is named.)
  ASSERT_TRUE(desktop_.Key("Return"));
  EXPECT_TRUE(session_.WaitForActiveWindowNamed(StartPageTitle(0)));
  EXPECT_TRUE(ui_test::CloseFirstStartHelp(session_, StartPageTitle(0)));
}

// The same box in this process, offscreen: Enter answers OK.
class MissingFileNameBox : public ui_test::GuiTest {};

TEST_F(MissingFileNameBox, EnterAnswersOk) {
  InstallProgramMessageBoxes();
  bool pressed = false;
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    ui_test::SaveScreenshot(box, "shell_box_4529");
    QTest::keyClick(box, Qt::Key_Return);
    pressed = true;
  });
  EXPECT_EQ(ShowMessageBox(nullptr, LoadStr(kNoConfigFileNameText), MB_ICONSTOP), IDOK);
  EXPECT_TRUE(pressed);
  SetMessageBoxService(nullptr);
}

}  // namespace
