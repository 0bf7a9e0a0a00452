// Chronoarchive in a desktop's notification area: Xvfb with openbox and trayer, the real
// program with the tray-icon option on. Closing hides it into its icon, a double click on the
// icon brings it back as the active window, the icon's menu shuts it down; when the panel goes
// away the hidden window comes back and closing ends the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>

#include <chrono>
#include <thread>

#include "interop/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/config_program_start.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/page_base.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"
#include "ui/first_start_help.h"
#include "support/tree_paths.h"

namespace {

using ui_test::XvfbSession;

std::string StartPageTitle() { return "^" + GetConfigWindowTitle(0, 0).str() + "$"; }

class TrayDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(true, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().parSet = 0;
    JobConfig().SetGenFlagOptions(0);
    JobConfig().SetGenFlagOption(GENFLAG_TRAY_ICON, TRUE);
    ASSERT_TRUE(JobConfig().WriteGenFlags(FALSE));
    std::string error;
    ASSERT_TRUE(session_.Start({.trayer = true}, &error)) << error;
  }
  void TearDown() override {
    if (pid_ > 0) KillChild(pid_);
  }
  void StartProgram() {
    pid_ = session_.StartProgram({tree::kChronoarchive});
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(StartPageTitle()));
    ASSERT_TRUE(ui_test::CloseFirstStartHelp(session_, StartPageTitle()));
  }
  // The visible windows of the program (its pages, its icon, a popup).
  std::vector<unsigned long> ProgramWindows() const { return desktop_.WindowsOf(pid_); }
  // The panel's window: the icon sits in it, so its middle is the icon's. Empty without a panel.
  QRect Panel() const {
    const std::vector<unsigned long> panels = desktop_.WindowsOfClass("trayer");
    return panels.empty() ? QRect() : desktop_.Geometry(panels.front());
  }
  QPoint IconMiddle() const { return Panel().isEmpty() ? QPoint(-1, -1) : Panel().center(); }
  // The panel holds an icon once it is wider than one pixel.
  bool PanelHoldsTheIcon() const { return Panel().width() > 1; }
  bool PageShown() const { return !session_.WindowsNamed(StartPageTitle()).empty(); }
  // Alt+F4 until the start page is hidden in the tray.
  bool CloseUntilHidden() { return desktop_.CloseWindow(StartPageTitle()); }
  // Alt+F4 on the start page, then the program's end; its exit code (-2: it did not end).
  int CloseAndWaitForEnd() {
    if (!desktop_.CloseWindow(StartPageTitle())) return -2;
    const int code = WaitForChild(pid_, 120000);
    pid_ = -1;
    return code;
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_};
  pid_t pid_ = -1;
};

TEST_F(TrayDesktop, CloseHidesIntoTheIconDoubleClickRestoresAndTheMenuShutsDown) {
  StartProgram();
  ASSERT_TRUE(ui_test::WaitFor([this] { return PanelHoldsTheIcon(); }));
  ASSERT_TRUE(CloseUntilHidden());
  const QPoint icon = IconMiddle();
  ASSERT_GE(icon.x(), 0);
  ASSERT_TRUE(desktop_.DoubleClick(ui_test::DesktopDriver::kScreen, icon, 60));
  EXPECT_TRUE(session_.WaitForActiveWindowNamed(StartPageTitle()));

  // The menu at the icon; its last item ends the program.
  const size_t before = ProgramWindows().size();
  ASSERT_TRUE(desktop_.Click(ui_test::DesktopDriver::kScreen, icon, 3));
  ASSERT_TRUE(ui_test::WaitFor([&] { return ProgramWindows().size() > before; }));
  desktop_.Picture("tray_menu_on_the_desktop");
  ASSERT_TRUE(desktop_.Key("Up Return"));
  EXPECT_EQ(WaitForChild(pid_, 120000), 0);
  pid_ = -1;
}

TEST_F(TrayDesktop, PanelEndingBringsTheHiddenWindowBackAndClosingEnds) {
  SetDialogHidden(CPageBase::kQuitHideNumber);  // no quit question
  StartProgram();
  ASSERT_TRUE(ui_test::WaitFor([this] { return PanelHoldsTheIcon(); }));
  ASSERT_TRUE(CloseUntilHidden());
  session_.StopTrayer();
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(StartPageTitle()));
  EXPECT_EQ(CloseAndWaitForEnd(), 0);
}

}  // namespace
