// The program settings group on a desktop: the real Chronoarchive on Xvfb with openbox, reached
// and walked by the keys a user presses; the temporary folder typed as a Linux path.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "interop/window_messages.h"
#include "settings/registry_access.h"
#include "shell/config_program_start.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/page_numbers.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"
#include "ui/first_start_help.h"
#include "support/tree_paths.h"
#include "ui/window_titles.h"

namespace {

using ui_test::XvfbSession;

using ui_test::PageTitle;

class ProgramSettingsDesktop : public ::testing::Test {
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
    if (program_ > 0) KillChild(program_);
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_, "desktop_program_settings_"};
  pid_t program_ = -1;
};

TEST_F(ProgramSettingsDesktop, KeysWalkTheGroupAndATypedTemporaryFolderIsStored) {
  program_ = session_.StartProgram({tree::kChronoarchive});
  ASSERT_GT(program_, 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage)));
  ASSERT_TRUE(ui_test::CloseFirstStartHelp(session_, PageTitle(kStartPage)));
  // Up from the start group wraps round to the program settings.
  ASSERT_TRUE(desktop_.Key("Up"));
  const std::optional<unsigned long> general = session_.WaitForWindowNamed(PageTitle(40));
  ASSERT_TRUE(general);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(40)));
  desktop_.Picture("40");

  // The temporary folder, typed as the user knows it.
  std::filesystem::create_directories(dir_ / "scratch/temp");
  ASSERT_TRUE(desktop_.TypeInto(*general, {400, 298}, dir_ / "scratch/temp", 5));
  // Down leaves the group: the page checks the folder and stores it.
  ASSERT_TRUE(desktop_.Key("Down"));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage)));
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Settings\\TempDirPath", "").str(),
            DriveForm(dir_ / "scratch/temp").str() + "\\");

  // Back to the group, then Right twice: Performance and Logging.
  ASSERT_TRUE(desktop_.Key("Up"));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(40)));
  ASSERT_TRUE(desktop_.Key("Right"));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(41)));
  desktop_.Picture("41");
  ASSERT_TRUE(desktop_.Key("Right"));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(42)));
  desktop_.Picture("42");
}

}  // namespace
