// The configuration as the General settings page moves it: saved to a file and loaded into an
// empty store by the real program, after which ChronoCopy backs the loaded job up; the
// automatic save; and the portable copy onto a drive, started through its launcher by sh.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "backup_run_fixture.h"
#include "config_io/config_file.h"
#include "pages/config_file_commands.h"
#include "pages/portable_copy.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell/automatic_save.h"
#include "shell/shell_state.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"

using namespace backup_run;

namespace {

// Waits until `done` holds, looking again whenever the store may have changed; false after a
// minute, so a broken program never hangs the run.
using support::WaitUntil;

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ProgramSettingsRunTest : public BackupRunTest {
 protected:
  void TearDown() override {
    App().parSet = 0;
    App().profileName = "Chronoarchive";
    JobConfig().DeleteJobs();
  }
  ShellState shell_;
};

TEST_F(ProgramSettingsRunTest, SavedThenLoadedIntoAnEmptyStoreTheCopyProgramRunsTheSameJob) {
  SetInt("Settings\\RunStartDelay", 17);
  SetInt("Settings\\PriorityLow", 1);
  SetInt("Settings\\PerformanceRatio", 40);
  SetInt("Settings\\RunLogFlags", 0x20);
  // The fixture's pause of 0 s is below what a configuration file may hold (1 to 9999 s).
  SetInt("Settings\\RunRetryDelay", 1);
  JobConfig().LoadParSets();
  CopyProgramSettings before;
  JobConfig().LoadCopyProgramParSets(before);
  const int dateRuleBefore = Int("Settings\\DateRule");
  const std::vector<SourcePathRecord> jobsBefore = JobConfig().JobsSnapshot();
  ASSERT_EQ(jobsBefore.size(), 1u);
  const std::string file = dir_ / "saved.CXC";
  ASSERT_TRUE(pages::SaveConfigurationFile(shell_, DriveForm(file)));

  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive"));
  pid_t pid = -1;
  ASSERT_TRUE(platform::SpawnProgram(kConfigProgram, {"/L", DriveForm(file).str()}, &pid));
  ASSERT_EQ(WaitForChild(pid), 0);

  CopyProgramSettings after;
  JobConfig().LoadCopyProgramParSets(after);
  const std::vector<SourcePathRecord> jobsAfter = JobConfig().JobsSnapshot();
  ASSERT_EQ(jobsAfter.size(), 1u);
  EXPECT_EQ(jobsAfter[0].SourcePath, jobsBefore[0].SourcePath);
  EXPECT_EQ(jobsAfter[0].DestPath, jobsBefore[0].DestPath);
  EXPECT_EQ(after.RunLogFlags, before.RunLogFlags);
  EXPECT_EQ(Int("Settings\\DateRule"), dateRuleBefore);
  for (const auto& [name, value] : {std::pair<const char*, int>{"RunStartDelay", 17}, {"PriorityLow", 1}, {"PerformanceRatio", 40}})
    EXPECT_EQ(Int(std::string("Settings\\") + name), value) << name;

  Today("2026-03-10");
  // The backup day is the test date at any hour of the clock (the loaded store keeps 03:00).
  SetText("Settings\\DayChangeTime", "00:00:00");
  Source("a.txt", "alpha");
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(Copies("2026-03-10"), (std::map<std::string, std::string>{{"a.txt", "alpha"}}));
}

TEST_F(ProgramSettingsRunTest, AutomaticSaveRewritesThePrivateFileOnlyWhenItsContentChanged) {
  const std::string file = dir_ / "auto.CXC";
  SetText("Settings\\RegistryAutoSavePath", DriveForm(file).str());
  JobConfig().LoadParSets();
  shell_.autoSavePending = true;
  ASSERT_TRUE(RunAutomaticSave(shell_));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const ino_t first = InodeOf(file);

  shell_.autoSavePending = true;
  ASSERT_TRUE(RunAutomaticSave(shell_));
  EXPECT_EQ(InodeOf(file), first) << "nothing changed: the file stays";

  SetInt("Settings\\RunStartDelay", 42);
  shell_.autoSavePending = true;
  ASSERT_TRUE(RunAutomaticSave(shell_));
  EXPECT_NE(InodeOf(file), first);
  EXPECT_NE(TempDir::ReadFile(file).find("RunStartDelay=42"), std::string::npos);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(ProgramSettingsRunTest, PortableCopyInSetFourStartsThroughItsLauncher) {
  App().parSet = 4;
  App().profileName = GetAppKeyName(4, FALSE);
  fs::create_directories(dir_ / "stick");
  ASSERT_TRUE(platform::SetUserDrive('E', dir_ / "stick"));
  WriteParSetRegistryString(4, "Path000", "SourcePath", "E:\\data\\", FALSE);
  WriteParSetRegistryString(4, "Path000", "DestPath", DriveForm(dir_ / "dest") + "\\", FALSE);
  JobConfig().LoadParSets();
  const MyCString programs = DriveForm(tree::Binary() + "/bin");

  const pages::PortableCopyReport report = pages::CreatePortableCopy(shell_, "E:\\", FALSE, programs);
  ASSERT_TRUE(report.Complete()) << (report.failed.empty() ? "" : report.failed[0].str());
  const std::string system = dir_ / "stick/CX-System";
  for (const char* name : pages::PortableProgramFiles()) EXPECT_TRUE(fs::exists(system + "/" + name)) << name;
  EXPECT_EQ(Tree(system + "/help"), Tree(tree::Binary() + "/bin/help"));
  const std::string exported = TempDir::ReadFile(system + "/CXGConfig4.CXC");
  EXPECT_NE(exported.find("SourcePath=#:\\data\\"), std::string::npos) << "paths on the stick carry '#'";
  EXPECT_EQ(exported.find("[CurrentUser]"), std::string::npos) << "only the parameter set's own key";
  EXPECT_EQ(GetAppRegistryString("Path000", "SourcePath", "").str(), "E:\\data\\") << "the store keeps the letter";

  // A second copy writes only what changed.
  const ino_t program = InodeOf(system + "/Chronoarchive");
  const auto written = fs::last_write_time(system + "/Chronoarchive");
  ASSERT_TRUE(pages::CreatePortableCopy(shell_, "E:\\", FALSE, programs).Complete());
  EXPECT_EQ(InodeOf(system + "/Chronoarchive"), program);
  EXPECT_EQ(fs::last_write_time(system + "/Chronoarchive"), written);

  // The launcher, run by sh from another folder, starts the copy in portable mode for set 4:
  // it loads its configuration into the portable key of set 4.
  pid_t pid = -1;
  ASSERT_TRUE(platform::SpawnProgram("/bin/sh", {dir_ / "stick/Launch CX Pixie 4.sh"}, &pid));
  const bool started = WaitUntil([&] {
    const MyCString loaded = GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\ChronoarchiG4\\Path000\\SourcePath", "");
    return loaded.GetLength() > 2 && loaded.GetAt(0) != '#' && loaded.Mid(1) == ":\\data\\";
  });
  KillChild(pid);
  EXPECT_TRUE(started);
}

}  // namespace
