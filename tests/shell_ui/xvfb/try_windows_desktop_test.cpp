// scripts/try-windows as the README gives it to a newcomer, on an empty store in a folder of the
// user's choice: an ordinary user whose home lies in a folder it cannot write starts it on a
// desktop, closes the help of the first steps and then the main window as a person does, and the
// script ends with the window, leaves no program of the trial running and nothing outside its
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell_ui/page_numbers.h"
#include "support/ordinary_user.h"
#include "support/spawn_child.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"
#include "ui/desktop_driver.h"
#include "ui/first_start_help.h"
#include "ui/window_titles.h"
#include "ui/user_desktop.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using ui_test::PageTitle;

TEST(TryWindowsDesktop, AnEmptyStoreOpensAndClosesLeavingNothingBehind) {
  ui_test::UserDesktop desk;
  std::string skip, error;
  if (!desk.Start(&skip, &error)) {
    if (!skip.empty()) GTEST_SKIP() << skip;
    FAIL() << error;
  }
  const ui_test::XvfbSession& session = desk.session;
  OrdinaryUser& user = desk.user;
  ui_test::DesktopDriver desktop(session, "desktop_try_windows");

  const std::string trial = user.InHome("trial");
  const pid_t script =
      user.Start({"bash", tree::Source("/scripts/try-windows"), trial}, {"BUILD_DIR=" + tree::Binary()});
  ASSERT_GT(script, 0);
  ASSERT_TRUE(session.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop.ActiveName();
  ASSERT_TRUE(ui_test::CloseFirstStartHelp(session, PageTitle(kStartPage)));
  desktop.Picture("_start_page");
  const std::string store = trial + "/hkcu.db";
  const std::string programs = tree::Binary("/bin");
  // The window runs on the trial's store (without a job it starts no scheduler).
  EXPECT_FALSE(ProgramsOfStore(programs, store).empty());

  // Closing asks; Yes ends the program, and with it the script.
  ASSERT_TRUE(desktop.Key("alt+F4"));
  ASSERT_TRUE(session.WaitForActiveWindowNamed("^Chronoarchive$")) << desktop.ActiveName();
  ASSERT_TRUE(desktop.Key("Return"));
  EXPECT_EQ(WaitForChild(script), 0);
  EXPECT_TRUE(support::WaitUntil([&] { return ProgramsOfStore(programs, store).empty(); }));
  // Everything the trial wrote lies in its folder: the home holds that folder alone.
  std::vector<std::string> inHome;
  for (const auto& e : fs::directory_iterator(user.Home())) inHome.push_back(e.path().filename().string());
  EXPECT_EQ(inHome, std::vector<std::string>{"trial"});
  EXPECT_TRUE(fs::exists(trial + "/config/autostart/chronoarchive.desktop"));
}

}  // namespace
