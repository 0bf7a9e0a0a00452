// Chronoarchive in a desktop's notification area: Xvfb with openbox and trayer, the real
// program with the tray-icon option on. Closing hides it into its icon, a double click on the
// icon brings it back as the active window, the icon's menu shuts it down; when the panel goes
// away the hidden window comes back and closing ends the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>

#include <chrono>
#include <sstream>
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
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"
#include "ui/first_start_help.h"
#include "support/tree_paths.h"

namespace {

using ui_test::XvfbSession;

std::string StartPageTitle() { return "^" + GetConfigWindowTitle(0, 0).str() + "$"; }

std::vector<unsigned long> Numbers(const std::string& text) {
  std::vector<unsigned long> out;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) out.push_back(std::stoul(line));
  }
  return out;
}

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
  std::vector<unsigned long> ProgramWindows() const {
    std::string out;
    session_.RunClient({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &out);
    return Numbers(out);
  }
  // The panel's window: the icon sits in it, so its middle is the icon's.
  std::pair<int, int> IconMiddle() const {
    std::string out;
    session_.RunClient({"xdotool", "search", "--onlyvisible", "--class", "trayer"}, &out);
    const std::vector<unsigned long> panels = Numbers(out);
    if (panels.empty()) return {-1, -1};
    session_.RunClient({"xdotool", "getwindowgeometry", "--shell", std::to_string(panels.front())}, &out);
    int x = 0, y = 0, w = 0, h = 0;
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const int value = std::stoi(line.substr(eq + 1));
      const std::string name = line.substr(0, eq);
      if (name == "X") x = value;
      if (name == "Y") y = value;
      if (name == "WIDTH") w = value;
      if (name == "HEIGHT") h = value;
    }
    return {x + w / 2, y + h / 2};
  }
  // The panel holds an icon once it is wider than it is high.
  bool PanelHoldsTheIcon() const {
    std::string out;
    session_.RunClient({"xdotool", "search", "--onlyvisible", "--class", "trayer"}, &out);
    const std::vector<unsigned long> panels = Numbers(out);
    if (panels.empty()) return false;
    session_.RunClient({"xdotool", "getwindowgeometry", "--shell", std::to_string(panels.front())}, &out);
    return out.find("WIDTH=") != std::string::npos && out.find("WIDTH=1\n") == std::string::npos &&
           out.find("WIDTH=0\n") == std::string::npos;
  }
  bool PageShown() const { return !session_.WindowsNamed(StartPageTitle()).empty(); }
  void CloseActiveWindow() { ASSERT_EQ(session_.RunClient({"xdotool", "key", "alt+F4"}), 0); }
  // Alt+F4 until the start page is hidden in the tray, pressed again when a press was lost.
  bool CloseUntilHidden() {
    for (int press = 0; press < 24; ++press) {
      CloseActiveWindow();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < until) {
        if (!PageShown()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return false;
  }
  // Alt+F4 on the start page until the program ends; its exit code (-2: it did not end). An Alt+F4
  // that comes while the window manager still hands the focus to a window just back from the tray
  // is lost, and a user presses it again.
  int CloseAndWaitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    auto nextClose = std::chrono::steady_clock::now();
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now > deadline) return -2;
      if (now >= nextClose && PageShown()) {
        CloseActiveWindow();
        nextClose = now + std::chrono::seconds(5);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  TempDir dir_;
  XvfbSession session_;
  pid_t pid_ = -1;
};

TEST_F(TrayDesktop, CloseHidesIntoTheIconDoubleClickRestoresAndTheMenuShutsDown) {
  StartProgram();
  ASSERT_TRUE(ui_test::WaitFor([this] { return PanelHoldsTheIcon(); }));
  ASSERT_TRUE(CloseUntilHidden());
  const auto [x, y] = IconMiddle();
  ASSERT_GE(x, 0);
  ASSERT_EQ(session_.RunClient({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", "2",
                                "--delay", "60", "1"}),
            0);
  EXPECT_TRUE(session_.WaitForActiveWindowNamed(StartPageTitle()));

  // The menu at the icon; its last item ends the program.
  const size_t before = ProgramWindows().size();
  ASSERT_EQ(session_.RunClient({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "3"}), 0);
  ASSERT_TRUE(ui_test::WaitFor([&] { return ProgramWindows().size() > before; }));
  ui_test::SaveScreenshot(session_.WaitForScreen(ui_test::ShowsAWindow), "tray_menu_on_the_desktop");
  ASSERT_EQ(session_.RunClient({"xdotool", "key", "Up", "Return"}), 0);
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
