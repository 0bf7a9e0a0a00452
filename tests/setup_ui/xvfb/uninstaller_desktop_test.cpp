// CXDeinstaller on a desktop, started as the system's entry in the installed programs starts
// it: a repair from a folder without a setup ends at message 2018 (Cancel), a removal confirmed
// twice runs the installed removal script (a stub that leaves a mark) and opens the feedback
// page (a stub browser that notes the address).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <thread>

#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"

namespace {

namespace fs = std::filesystem;
using ui_test::XvfbSession;

class UninstallerDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    // The installed layout: the program in <prefix>/lib/chronoarchive, its removal script in
    // <prefix>/share/chronoarchive; a browser that only notes the address it was given.
    fs::create_directories(dir_ / "prefix/lib/chronoarchive");
    program_ = dir_ / "prefix/lib/chronoarchive/CXDeinstaller";
    fs::copy_file(tree::Binary("/bin/CXDeinstaller"), program_);
    Executable(dir_.WriteFile("prefix/share/chronoarchive/uninstall", "#!/bin/sh\ntouch '" + (dir_ / "removed") + "'\n"));
    Executable(dir_.WriteFile("tools/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (dir_ / "opened") + "'\n"));
    ::setenv("PATH", ((dir_ / "tools") + ":" + std::getenv("PATH")).c_str(), 1);
    fs::create_directories(dir_ / "media/empty");
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (pid_ > 0) KillChild(pid_);
  }
  static void Executable(const std::string& path) { ::chmod(path.c_str(), 0755); }
  void Active(const std::string& title) { ASSERT_TRUE(session_.WaitForActiveWindowNamed(title)) << title; }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_};
  std::string program_;
  pid_t pid_ = -1;
};

TEST_F(UninstallerDesktop, RepairFromAFolderWithoutSetupThenRemoval) {
  // Repair (preset) -> from a file (preset) -> a folder without a setup -> 2018 -> Cancel.
  pid_ = session_.StartProgram({program_});
  ASSERT_GT(pid_, 0);
  Active("^Chronoarchive$");
  desktop_.Picture("setup_xvfb_choice");
  desktop_.Key("Return");
  Active("^Find Chronoarchive Installation Media$");
  const std::optional<unsigned long> medium = session_.ActiveWindow();
  ASSERT_TRUE(medium);
  EXPECT_TRUE(desktop_.Click(*medium, {200, 210}));
  EXPECT_TRUE(desktop_.Type(dir_ / "media/empty", 20));
  desktop_.Picture("setup_xvfb_medium");
  desktop_.Key("Return");
  Active("^Chronoarchive$");  // message 2018
  desktop_.Picture("setup_xvfb_2018");
  desktop_.Key("Escape");
  EXPECT_EQ(WaitForChild(pid_, 120000), 0);
  pid_ = -1;
  EXPECT_FALSE(fs::exists(dir_ / "removed"));

  // Remove -> Yes (the confirmation) -> Yes (Give Info): the script runs, the page opens.
  pid_ = session_.StartProgram({program_});
  ASSERT_GT(pid_, 0);
  Active("^Chronoarchive$");
  const std::optional<unsigned long> choice = session_.ActiveWindow();
  ASSERT_TRUE(choice);
  EXPECT_TRUE(desktop_.Click(*choice, {112, 140}));
  desktop_.Picture("setup_xvfb_uninstall_chosen");
  desktop_.Key("Return");
  ASSERT_TRUE(ui_test::WaitFor([&] { return session_.WindowsNamed("^Chronoarchive$").size() == 2; }))
      << ui_test::SaveScreenshot(session_.Screen(), "setup_xvfb_no_confirm").path;
  desktop_.Picture("setup_xvfb_confirm");
  desktop_.Key("alt+y");
  ASSERT_TRUE(ui_test::WaitFor([&] { return session_.WindowsNamed("^Chronoarchive$").size() == 1; }));
  Active("^Chronoarchive$");
  desktop_.Picture("setup_xvfb_feedback");
  desktop_.Key("Return");  // "Give Info to Talvo"
  EXPECT_EQ(WaitForChild(pid_, 120000), 0);
  pid_ = -1;
  EXPECT_TRUE(ui_test::WaitFor([&] { return fs::exists(dir_ / "removed"); })) << "the removal script did not run";
  ASSERT_TRUE(ui_test::WaitFor([&] { return fs::exists(dir_ / "opened"); }));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "opened").rfind("https://www.talvo.example/deinstall/index.php?p=", 0), 0u);
}

}  // namespace
