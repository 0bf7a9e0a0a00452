// The copy program as real processes: ChronoCopy itself, and the same program with a job run
// that does nothing (a child of this test), started side by side, killed and stopped; scripts
// run in their own process groups.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "copyrun/copy_program.h"
#include "copyrun/copy_semaphore.h"
#include "copyrun/job_runner.h"
#include "platform/process/process.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "wiring.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"

namespace {


// Every job ends at once without anything to copy.
class NothingToCopy : public JobRunner {
 public:
  void Work(CopyApplication&, SourcePathRecord&, JobRunState&) override {}
  void RetryWork(CopyApplication&, SourcePathRecord&, JobRunState&) override {}
  void CheckDeferredJob(CopyApplication&, SourcePathRecord&, JobRunState&) override {}
};

TALVO_CHILD_MAIN(CopyProgramChild) {
  WireCopyProgram();
  NothingToCopy runner;
  return RunCopyProgram(args, runner, WireCopyRun);
}

using support::WaitUntil;

MyCString App0(const char* rest) { return MyCString("Software\\Talvo\\Chronoarchive\\") + rest; }
int Sem(const char* name) { return GetRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath(name), 0); }

class CopyProgramRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    WriteRegistryString(HKEY_CURRENT_USER, App0("Path000\\SourcePath"), DriveForm(dir_ / "src") + "\\");
    WriteRegistryString(HKEY_CURRENT_USER, App0("Path000\\DestPath"), DriveForm(dir_ / "dest") + "\\");
    WriteRegistryInt(HKEY_CURRENT_USER, App0("Settings\\RunRetryDelay"), 0);
    // Scripts that hold a run until the test lets go are not ended by their time limit, however
    // slowly a busy machine starts the other program.
    WriteRegistryInt(HKEY_CURRENT_USER, App0("Settings\\ScriptTimeout"), 3600);
  }
  void PreScript(const std::string& line) {
    WriteRegistryString(HKEY_CURRENT_USER, App0("Settings\\ScriptPreCommands"), line.c_str());
  }
  std::string Events() const { return TempDir::ReadFile(dir_ / "events.log"); }
  TempDir dir_;
};

TEST_F(CopyProgramRuns, WithoutJobsTheRunDoesNotStartButCountsItsInstance) {
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, App0("Path000"));
  for (int run = 1; run <= 2; ++run) {
    pid_t pid = -1;
    ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
    EXPECT_EQ(WaitForChild(pid), kExitNotStarted);
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, App0("DynData\\ActualCopyInstance"), 0), run);
  }
  EXPECT_EQ(Sem("Semaphore"), 0);
  EXPECT_EQ(Sem("SemaParN"), -1);
  // No hand-over: the display was never told.
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, App0("Display\\Command"), 0), 0);
}

TEST_F(CopyProgramRuns, TwoRunsStartedTogetherRunOneAfterTheOther) {
  const std::string marks = dir_ / "marks";
  const std::string gate = dir_ / "gate";
  // The first run holds its script until the test saw the other one wait.
  PreScript("echo begin >> '" + marks + "'; while [ ! -e '" + gate + "' ]; do sleep 0.05; done; echo end >> '" +
            marks + "'");
  pid_t a = StartChild("CopyProgramChild", {"/V"});
  pid_t b = StartChild("CopyProgramChild", {"/V"});
  // While one waits, ShoveLevel shows it.
  EXPECT_TRUE(WaitUntil([] { return Sem("ShoveLevel") == 100; }));
  dir_.WriteFile("gate", "");
  EXPECT_EQ(WaitForChild(a), kExitDone);
  EXPECT_EQ(WaitForChild(b), kExitDone);
  EXPECT_EQ(TempDir::ReadFile(marks), "begin\nend\nbegin\nend\n");
  EXPECT_EQ(Sem("ShoveLevel"), 0);
  EXPECT_EQ(Sem("Semaphore"), 0);
  EXPECT_EQ(Sem("SemaParN"), -1);
}

TEST_F(CopyProgramRuns, HolderKilledWithSigkillIsTakenOverByTheWaiter) {
  const std::string started = dir_ / "started";
  const std::string scriptPid = dir_ / "script";
  PreScript("echo $$ > '" + scriptPid + "'; touch '" + started + "'; exec sleep 3600");
  pid_t holder = StartChild("CopyProgramChild", {"/V"});
  ASSERT_TRUE(WaitForFile(started));
  // A killed program cannot end its script: the test does, so that no sleeper keeps its output.
  struct EndScript {
    std::string file;
    ~EndScript() { ::kill(-std::stoi(TempDir::ReadFile(file)), SIGKILL); }
  } endScript{scriptPid};
  PreScript("");
  pid_t waiter = StartChild("CopyProgramChild", {"/V"});
  ASSERT_TRUE(WaitUntil([] { return Sem("ShoveLevel") == 100; }));
  ::kill(holder, SIGKILL);
  EXPECT_EQ(WaitForChild(holder), 128 + SIGKILL);
  EXPECT_EQ(WaitForChild(waiter), kExitDone);
  EXPECT_EQ(Sem("Semaphore"), 0);
}

TEST_F(CopyProgramRuns, SigtermEndsTheRunLikeAUserAbortAndEndsTheScriptWithItsChildren) {
  const std::string started = dir_ / "started";
  const std::string pidFile = dir_ / "sleeper";
  PreScript("sleep 60 & echo $! > '" + pidFile + "'; touch '" + started + "'; wait");
  pid_t run = StartChild("CopyProgramChild", {"/V"});
  ASSERT_TRUE(WaitForFile(started));
  ::kill(run, SIGTERM);
  EXPECT_EQ(WaitForChild(run), kExitErrors);
  EXPECT_NE(Events().find("event 317"), std::string::npos) << Events();
  EXPECT_EQ(Sem("Semaphore"), 0);
  pid_t sleeper = std::stoi(TempDir::ReadFile(pidFile));
  unsigned long long start = 0;
  EXPECT_FALSE(platform::ProcessStartTime(sleeper, &start));
}

TEST_F(CopyProgramRuns, ScriptsRunInOrderAndOneOverItsTimeIsEnded) {
  const std::string out = dir_ / "out";
  WriteRegistryInt(HKEY_CURRENT_USER, App0("Settings\\ScriptTimeout"), 0);  // one second
  PreScript("echo one >> '" + out + "'\r   \r\necho two >> '" + out + "'; exit 3\rsleep 30\r");
  pid_t run = StartChild("CopyProgramChild", {"/V"});
  EXPECT_EQ(WaitForChild(run), kExitDone);
  EXPECT_EQ(TempDir::ReadFile(out), "one\ntwo\n");
  std::string log;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
    if (entry.path().filename() == "ChronoarchiveCopy.Log") log = TempDir::ReadFile(entry.path().string());
  }
  EXPECT_NE(log.find("ReturnCode: 3"), std::string::npos) << log;
  EXPECT_NE(log.find("-- Timeout break"), std::string::npos) << log;
}

}  // namespace
