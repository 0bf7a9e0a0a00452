// scripts/backup-sample as the README runs it: on its own sample (made on the first run, backed up
// again on the second) and on a folder given to it; scripts/try-windows on the sample's store. The
// sample and the trial run as an ordinary user (support/ordinary_user.h), as a newcomer runs them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ordinary_user.h"
#include "support/run_tool.h"
#include "support/small_file_system.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"

namespace fs = std::filesystem;

namespace {

class BackupSampleScript : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    ::setenv("CHRONOARCHIVE_SAMPLE_DIR", (dir_ / "work").c_str(), 1);
    ::setenv("BUILD_DIR", tree::Binary().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("CHRONOARCHIVE_SAMPLE_DIR");
    ::unsetenv("BUILD_DIR");
  }
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"bash", tree::Source("/scripts/backup-sample")});
    return RunTool(args, "", &output_);
  }
  TempDir dir_;
  std::string output_;
};

// The README's road as a newcomer takes it: an ordinary user whose home lies in a folder it
// cannot write runs the script without arguments, which keeps its work in the user's TMPDIR.
class BackupSampleAsUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!user_.Ready()) GTEST_SKIP() << user_.Why();
  }
  int Run(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"bash", tree::Source("/scripts/" + script)});
    return user_.Run(args, &output_, {"BUILD_DIR=" + tree::Binary()});
  }
  std::string Work() const { return user_.Temp() + "/chronoarchive-sample-" + user_.Name(); }

  OrdinaryUser user_;
  std::string output_;
};

TEST_F(BackupSampleAsUser, BacksUpItsSampleAndAgainOnTheRerun) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Run("backup-sample"), 0) << output_;
    EXPECT_NE(output_.find("date directory:  " + Work() + "/sample-backup/"), std::string::npos) << output_;
    EXPECT_NE(output_.find("Chronoarchive.txt"), std::string::npos) << output_;
    EXPECT_NE(output_.find("database part:   "), std::string::npos) << output_;
    EXPECT_NE(output_.find("To restore by hand"), std::string::npos) << output_;
  }
  int dateDirectories = 0;
  for (const auto& e : fs::directory_iterator(Work() + "/sample-backup")) dateDirectories += e.is_directory();
  EXPECT_EQ(dateDirectories, 1);  // nothing changed on the second run
  EXPECT_TRUE(fs::is_empty(user_.Home()));
}

// The trial's programs write nothing of the user's: the log-in start the load sets up lies in the
// sample's store, and the scheduler and display the window started end with the window.
TEST_F(BackupSampleAsUser, TheTrialTouchesNothingOutsideItsFolderAndEndsWhatItStarted) {
  ASSERT_EQ(Run("backup-sample"), 0) << output_;
  EXPECT_NE(output_.find("bash scripts/try-windows"), std::string::npos) << output_;
  const fs::path state = Work() + "/state-sample";
  EXPECT_TRUE(fs::exists(state / "config/autostart/chronoarchive.desktop"));
  EXPECT_TRUE(fs::is_empty(user_.Home()));

  const std::string store = (state / "hkcu.db").string();
  const std::string programs = tree::Binary() + "/bin";
  const pid_t trial = user_.Start({"bash", tree::Source("/scripts/try-windows")}, {"BUILD_DIR=" + tree::Binary()});
  ASSERT_GT(trial, 0);
  // The main window starts the scheduler once it is up; then the user closes the window.
  const auto running = [&](const std::string& name) {
    std::error_code ec;
    for (pid_t pid : ProgramsOfStore(programs, store))
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() == name) return pid;
    return pid_t{0};
  };
  ASSERT_TRUE(support::WaitUntil([&] { return running("ChronoRun") != 0; }));
  const pid_t window = running("Chronoarchive");
  ASSERT_NE(window, 0);
  ::kill(window, SIGTERM);
  // The script ends with the window's status (here the signal's); killed only when it hangs.
  EXPECT_NE(WaitForChild(trial), 128 + SIGKILL);
  // The script sent the scheduler and the display their end as it ended: they end on their own
  // time after it.
  EXPECT_TRUE(support::WaitUntil([&] { return ProgramsOfStore(programs, store).empty(); }));
  EXPECT_TRUE(fs::is_empty(user_.Home()));
}

TEST_F(BackupSampleScript, BacksUpAGivenFolderAndRefusesAMissingOne) {
  dir_.WriteFile("mine/Café/note.txt", "mine");
  ASSERT_EQ(Run({dir_ / "mine", dir_ / "my backups"}), 0) << output_;
  bool found = false;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "my backups"))
    found = found || e.path().filename() == "note.txt";
  EXPECT_TRUE(found) << output_;
  EXPECT_EQ(Run({dir_ / "absent", dir_ / "my backups"}), 1);
  EXPECT_NE(output_.find("does not exist"), std::string::npos) << output_;
}

// A destination without room for the folder: the script ends with the run's status and shows
// why, from the messages file; ChronoCopy itself names its log on stderr.
TEST_F(BackupSampleScript, AFailedRunShowsItsMessages) {
  SmallFileSystem disk(dir_ / "small", 512);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  dir_.WriteFile("mine/big.bin", std::string(1024 * 1024, 'b'));
  EXPECT_EQ(Run({dir_ / "mine", dir_ / "small/backups"}), 1) << output_;
  EXPECT_NE(output_.find("ChronoCopy: the run ended with errors or was stopped; see "), std::string::npos) << output_;
  EXPECT_NE(output_.find("The run's messages ("), std::string::npos) << output_;
  EXPECT_NE(output_.find("not stored: the destination is full (Error 112: "), std::string::npos) << output_;
}

}  // namespace
