// The new-job wizard of the program a person starts, used as a person on Linux uses it: the source
// and the destination typed as Linux paths (the home folder's documents, a folder on a mounted
// stick). The job is stored in the drive form, every window shows the paths as typed, and the
// copy program backs the job up onto the stick with a log that names both paths as typed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fileio/program_paths.h"
#include "platform/process/process.h"
#include "program_main_window.h"
#include "settings/registry_access.h"
#include "shell_ui/job_list_link.h"
#include "support/spawn_child.h"
#include "support/stick_source.h"
#include "support/tree_paths.h"
#include "wizard_ui/destination_pages.h"
#include "wizard_ui/source_pages.h"
#include "wizard_ui/wizard_pages_fixture.h"

namespace {

namespace fs = std::filesystem;
using wizard::CDestinationWizardPage;
using wizard::CSourcePathWizardPage;
using wizard::CSubdirectoriesWizardPage;
using wizard::WizardPage;

class ProgramWizardPathsTest : public wizard_ui_test::WizardPagesTest {
 protected:
  void TearDown() override {
    // The wizard ends before the main window whose job list it fills.
    if (wizard::WizardFrame* open = wizard::OpenWizardFrame()) open->Controller().Cancel();
    Settle([] { return wizard::OpenWizardFrame() == nullptr; });
    programtest::CloseMainWindow(window_);
    program_.reset();
    WizardPagesTest::TearDown();
  }
  std::unique_ptr<ConfigProgram> program_;
  programtest::MainWindow window_;
};

TEST_F(ProgramWizardPathsTest, ANewJobTypedWithLinuxPathsIsStoredInDriveFormAndShownAsTyped) {
  WireConfigProgram();
  const std::string stickFolder = dir_ / "media/ann/USB-STICK";
  platform::MountEntry stick = Stick(stickFolder, "1234-ABCD", 0x1234ABCD);
  stick.label = "USB-STICK";
  sticks_->Set({stick});
  const std::string source = dir_ / "home/Documents";
  const std::string destination = stickFolder + "/backup";
  fs::create_directories(source + "/Letters");
  fs::create_directories(destination);
  ResetDriveCaches();
  std::string stickRoot;
  ASSERT_TRUE(platform::ToWindowsPath(stickFolder, &stickRoot));

  program_ = std::make_unique<ConfigProgram>();
  ASSERT_TRUE(programtest::OpenMainWindow(*program_, window_));
  ASSERT_TRUE(InstalledWizardOpener()) << "the program's wiring installs the wizard";
  InstalledWizardOpener()(*window_.frame, window_.main->Jobs(), window_.main, FALSE);

  WizardPage* page = PageOf(1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->FieldText(CSourcePathWizardPage::kSource).Left(1).str(), "/") << "the offered source is a Linux path";
  Type(page, CSourcePathWizardPage::kSource, source);
  Type(page, CSourcePathWizardPage::kIdentifier, "Docs");
  Click(page, WizardPage::kNext);

  page = PageOf(2);
  MyCString line = page->FieldText(CSubdirectoriesWizardPage::kSourceLine);
  line.TrimLeft(' ');
  EXPECT_EQ(line.str(), source);
  Click(page, WizardPage::kNext);

  page = PageOf(3);
  EXPECT_EQ(page->FieldText(CDestinationWizardPage::kDestination).str(), (dir_ / "dest") + "/Documents")
      << "the proposed destination is shown as a Linux path";
  Type(page, CDestinationWizardPage::kDestination, destination);
  Click(page, WizardPage::kNext);
  NextUntilEnded();

  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  const SourcePathRecord job = *JobConfig().JobCopy(0);
  EXPECT_EQ(job.SourcePath.str(), "C:\\Documents");
  EXPECT_EQ(job.DestPath.str(), stickRoot + "backup");
  // The program's job list shows both as the user typed them.
  CJobListBox& list = window_.main->JobList();
  ASSERT_GE(list.GetCount(), 1);
  std::string row;
  for (int column = 0; column < list.ColumnCount(); ++column) row += list.CellText(0, column).str() + "|";
  EXPECT_NE(row.find("|" + source + "|"), std::string::npos) << row;
  EXPECT_NE(row.find("|" + destination + "|"), std::string::npos) << row;
  EXPECT_EQ(row.find(":\\"), std::string::npos) << "no drive form on screen: " << row;

  // The copy program, seeing the same stick, backs the job up; its log is read by people only.
  dir_.WriteFile("home/Documents/Letters/ann.txt", "Dear Ann");
  WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
  WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
  WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
  const std::string mounts = dir_ / "mounts";
  WriteMountsFile(mounts, {stick});
  ::setenv("TALVO_MOUNTS_FILE", mounts.c_str(), 1);
  pid_t pid = -1;
  const bool spawned = platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid);
  const int status = spawned ? WaitForChild(pid, 120000) : -1;
  ::unsetenv("TALVO_MOUNTS_FILE");
  std::string logPath;
  ASSERT_TRUE(platform::ToLinuxPath(GetCopyLogPath().str(), &logPath));
  const std::string log = TempDir::ReadFile(logPath);
  ASSERT_EQ(status, 0) << log;
  EXPECT_TRUE(fs::is_directory(destination + "/2026-03-10")) << log;
  EXPECT_NE(log.find("(2026-03-10)   1 Files copied"), std::string::npos) << log;
  EXPECT_NE(log.find("Source Path: \"Docs\" (" + source + ")\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Dest Path:   " + destination), std::string::npos) << log;
  EXPECT_EQ(log.find(":\\"), std::string::npos) << "no drive form in the log: " << log;
}

}  // namespace
