// The copy program's run control in one process: command line, job bit masks, the job loop
// with a scripted job run, the retry passes, and the finish for a table of runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "copy_run_fixture.h"
#include "copyrun/copy_messages.h"
#include "copyrun/copy_program.h"
#include "copyrun/job_loop.h"
#include "copyrun/run_finish.h"
#include "interop/companion.h"
#include "platform/ipc/ipc.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"
#include "support/text_count.h"

namespace {

// Each call is noted as W (Work), R (RetryWork) or D (deferred check) and the job number;
// `onCall` scripts what the job leaves behind.
class ScriptedRunner : public JobRunner {
 public:
  void Work(CopyApplication& app, SourcePathRecord& job, JobRunState& s) override { Call(app, "W", job, s); }
  void RetryWork(CopyApplication& app, SourcePathRecord& job, JobRunState& s) override { Call(app, "R", job, s); }
  void CheckDeferredJob(CopyApplication& app, SourcePathRecord& job, JobRunState& s) override {
    Call(app, "D", job, s);
  }
  std::string calls;
  std::function<void(CopyApplication&, const std::string&, int, JobRunState&)> onCall;

 private:
  // Notes the call before the script acts, then lets `onCall` change the job's state; without a
  // script the state stays as the loop made it. Each entry ends in a blank, so the expected texts
  // do too: "W0 W1 R1 " is a first pass over two jobs and a file retry of job 1.
  void Call(CopyApplication& app, const char* kind, SourcePathRecord& job, JobRunState& s) {
    calls += kind + std::to_string(job.JobNumber) + " ";
    if (onCall) onCall(app, kind, job.JobNumber, s);
  }
};

// Runs the job loop and the finish in this process, with the semaphore under the local machine
// key. The jobs live in the configuration behind JobConfig(), not in the fixture, so TearDown has
// to delete them before the next test adds its own.
class RunControl : public CopyRunTest {
 protected:
  void SetUp() override {
    CopyRunTest::SetUp();
    App().parSet = 0;
    App().profileName = "Chronoarchive";
    app_->Semaphore().SetRoot(HKEY_LOCAL_MACHINE);
  }
  void TearDown() override {
    JobConfig().DeleteJobs();
    CopyRunTest::TearDown();
  }
  void AddJobs(int n, int inactive = -1) {
    for (int i = 0; i < n; ++i) {
      auto* job = new SourcePathRecord;
      job->JobNumber = i;
      job->SourcePath.Format("C:\\src%d\\", i);
      job->DestPath = "C:\\dest\\";
      job->Active = i == inactive ? 0 : 1;
      JobConfig().Lock().AddJob(job);
    }
  }
  void Setting(const char* name, int value) { App().WriteProfileInt("Settings", name, value); }
  // Both steps before RunJobs are needed: without a display writer it gives up, and the semaphore
  // has to be held while the jobs run. The result does not tell whether files failed: a run with
  // failed jobs also gives true.
  bool Run(JobRunner& runner) {
    StartWriter();
    EXPECT_TRUE(app_->Semaphore().Take(0));
    return RunJobs(*app_, runner, JobLoopOptions{});
  }
  std::string Events() const { return TempDir::ReadFile(dir_ / "events.log"); }
  std::string Messages() const { return TempDir::ReadFile(dir_ / "logs/CX_CopyMessages.txt"); }
  // Leaves the job asking for a retry of its files, with `more` adding further retry bits. The
  // list gets an entry only when it is empty, so a job that fails again in a later pass still has
  // one.
  static void FailFiles(JobRunState& s, DWORD more = 0) {
    s.retryState = kRetryFiles | more;
    if (s.retryList.GetCount() == 0) s.retryList.Add(new CopyMessage);
  }
};

TEST(CopyCommandLine, TokensTable) {
  // /1 gives set 0, the same as no number at all. An unknown x is passed over, but an empty
  // argument keeps the /V behind it from counting, as the row with /9 shows. Neither a small v nor
  // a dash turns the display off, and blanks around /3 do no harm.
  struct Case {
    std::vector<std::string> args;
    int parSet;
    bool noDisplay;
  } cases[] = {
      {{"/5", "/V"}, 5, true}, {{"/1"}, 0, false},       {{"/v"}, 0, false},
      {{" /3 ", "x", "/V"}, 3, true}, {{"/9", "", "/V"}, 9, false}, {{"/55", "-V", "/2"}, 2, false},
  };
  for (const Case& c : cases) {
    CopyCommandLine line = ParseCopyCommandLine(c.args);
    EXPECT_EQ(line.parSet, c.parSet) << c.args.front();
    EXPECT_EQ(line.noDisplay, c.noDisplay) << c.args.front();
  }
}

TEST_F(RunControl, JobBitMasksReadOneGroupPer32JobsAndDeleteTheNonZeroWords) {
  for (int jobs : {32, 33}) {
    // Writing null removes the paths from `jobs` up to 39, so the second round does not depend on
    // what the first one left.
    for (int n = 0; n < 40; ++n) App().WriteProfileString(MakePathName(n), "SourcePath", n < jobs ? "C:\\s\\" : nullptr);
    // Bit n of a word stands for job n of its group: 0x2 is job 1 and 0x8 is job 3. In the word
    // with the suffix 1 the count starts at 32, so 0x1 there is job 32.
    App().WriteProfileInt("DynData", "PathBitsNotActive", 0x2);
    App().WriteProfileInt("DynData", "PathBitsFB", 0);
    App().WriteProfileInt("DynData", "PathBitsNoFB", 0x8);
    App().WriteProfileInt("DynData", "PathBitsForceActive1", 0x1);
    JobBitMasks masks;
    masks.Read();
    EXPECT_EQ(masks.Groups(), jobs == 32 ? 1 : 2);
    EXPECT_TRUE(masks.NotActive(1));
    EXPECT_TRUE(masks.NoFullBackup(3));
    EXPECT_EQ(masks.ForceActive(32), jobs == 33);
    // Non-zero words are gone, a zero word stays.
    EXPECT_EQ(App().GetProfileInt("DynData", "PathBitsNotActive", -1), static_cast<UINT>(-1));
    EXPECT_EQ(App().GetProfileInt("DynData", "PathBitsFB", -1), 0u);
    // With 32 jobs there is no second group, so its word is neither read nor deleted and keeps its
    // 1. With 33 jobs it is read and gone, and the default of -1 comes back as an unsigned value.
    EXPECT_EQ(App().GetProfileInt("DynData", "PathBitsForceActive1", -1), jobs == 33 ? static_cast<UINT>(-1) : 1u);
    App().WriteProfileString("DynData", "PathBitsForceActive1", nullptr);
  }
}

TEST_F(RunControl, PassesFollowRunRetryCountAndForcedRetries) {
  Setting("RunRetryDelay", 0);
  // A job that keeps asking is retried as often as RunRetryCount says: three times in the first
  // row, not at all in the second. A forced retry runs even with a count of 0, until the job stops
  // asking. A whole-job retry calls Work again, not RetryWork, hence the last W1.
  struct Case {
    int retryCount;
    DWORD more;       // extra RetryState bits of job 1
    int forcedLeft;   // job 1 stops asking for a forced pass after this many passes
    const char* calls;
  } cases[] = {
      {3, 0, 0, "W0 W1 W2 R1 R1 R1 "},
      {0, 0, 0, "W0 W1 W2 "},
      {0, kRetryForced, 2, "W0 W1 W2 R1 R1 "},
      {1, kRetryWholeJob, 0, "W0 W1 W2 W1 "},
  };
  for (const Case& c : cases) {
    AddJobs(3);
    Setting("RunRetryCount", c.retryCount);
    ScriptedRunner runner;
    // Counts the calls of job 1. With `forcedLeft` 2 the first pass makes it 1 and the first retry
    // 2, which is not above the limit; the second retry makes it 3 and clears the state, so two R1
    // appear.
    int passes = 0;
    runner.onCall = [&](CopyApplication& app, const std::string& kind, int job, JobRunState& s) {
      EXPECT_TRUE(app.Semaphore().IsOwn());
      if (job != 1) return;
      if (kind == "W" && passes++ == 0) {
        FailFiles(s, c.more);
      } else if (kind == "W") {
        EXPECT_EQ(s.retryList.GetCount(), 0);  // emptied before the whole job runs again
        s.retryState = 0;
      } else if (c.forcedLeft > 0 && ++passes > c.forcedLeft) {
        s.retryState = 0;
      }
    };
    ASSERT_TRUE(Run(runner));
    EXPECT_EQ(runner.calls, c.calls) << c.retryCount;
    EXPECT_FALSE(app_->Flags().RunActive());
    // The cases share one application, so the jobs, the writer and the semaphore must be given up
    // here; otherwise the next case would add its jobs to these and could not take the semaphore
    // afresh.
    JobConfig().DeleteJobs();
    app_->SetDisplayWriter(nullptr);
    app_->Semaphore().Release();
  }
}

TEST_F(RunControl, TheRunsTimeAfterARepeatPassIsNeverTheMachinesTick) {
  Setting("RunRetryDelay", 0);
  Setting("RunRetryCount", 1);
  AddJobs(2);
  ScriptedRunner runner;
  std::vector<int> shown;
  runner.onCall = [&](CopyApplication& app, const std::string& kind, int job, JobRunState& s) {
    if (kind == "W") {
      // A job's start sets the ticks, as the job run does; the first pass takes a minute.
      app.Ticks().jobStart = clock_.now;
      if (app.Ticks().runStart == 0) app.Ticks().runStart = clock_.now;
      clock_.now += 30000;
      if (job == 1) FailFiles(s);
      return;
    }
    // The repeat pass: its job broke off before it started (its destination went), and the
    // display's figures come meanwhile.
    s.retryState = 0;
    Mailbox().SetBits("Visible", 4);
    Tick();
    shown.push_back(Mailbox().GetInt("GSecondsFin"));
  };
  ASSERT_TRUE(Run(runner));
  EXPECT_EQ(runner.calls, "W0 W1 R1 ");
  ASSERT_EQ(shown.size(), 1u);
  // Two jobs of 30000 ms make 60 seconds. A start tick lost in the repeat pass would show the
  // clock's own value instead, so the limit leaves just a little room above the real time.
  EXPECT_LE(shown[0], 70);
}

TEST_F(RunControl, JobHeldByTheMaintenanceProgramIsNeverRunAndEndsNotDone) {
  Setting("RunRetryDelay", 0);
  Setting("RunRetryCount", 2);
  AddJobs(2);
  // Marks job 1 as held before the run begins. Its first pass is still called and fails, but
  // neither of the two retries that the settings allow may follow. The run itself ends normally,
  // with one event, an AE message and an error of its own.
  App().WriteProfileInt(MakePathName(1), "AppBusy", 0x4);
  ScriptedRunner runner;
  runner.onCall = [](CopyApplication&, const std::string&, int job, JobRunState& s) {
    if (job == 1) FailFiles(s);
  };
  ASSERT_TRUE(Run(runner));
  EXPECT_EQ(runner.calls, "W0 W1 ");
  EXPECT_EQ(CountOf(Events(), "event 318"), 1);
  EXPECT_NE(Messages().find("AE The Backup Job C:\\src1"), std::string::npos);
  EXPECT_EQ(app_->Result().firstError, 170u);
}

TEST_F(RunControl, StopDuringTheThirdJobEndsTheRunAfterTwoDone) {
  AddJobs(5);
  ScriptedRunner runner;
  runner.onCall = [](CopyApplication& app, const std::string&, int job, JobRunState& s) {
    if (job == 2) {
      s.lastError = 1223;
      app.Flags().SetStopRequest(true);
    }
  };
  ASSERT_TRUE(Run(runner));
  EXPECT_EQ(runner.calls, "W0 W1 W2 ");
  // The loop turns the request into the lasting RunStopped mark and takes the request back, so
  // code after the run has to ask for the mark. The job that was stopped is not counted as done,
  // while jobsOfRun keeps all five.
  EXPECT_TRUE(app_->Flags().RunStopped());
  EXPECT_FALSE(app_->Flags().StopRequested());
  EXPECT_EQ(app_->Result().jobsDone, 2);
  EXPECT_EQ(app_->Result().jobsOfRun, 5);
  EXPECT_EQ(app_->Result().firstError, 1223u);
}

TEST_F(RunControl, DisplayWriterThatNeverComesUpFreesTheSemaphore) {
  AddJobs(1);
  // Run() is not used, because it would start the writer. The caller has taken the semaphore, so
  // RunJobs must free it when it gives up, or later runs would wait for a run that never began.
  ASSERT_TRUE(app_->Semaphore().Take(0));
  ScriptedRunner runner;
  EXPECT_FALSE(RunJobs(*app_, runner, JobLoopOptions{}));
  EXPECT_EQ(runner.calls, "");
  EXPECT_EQ(app_->Semaphore().Value(), 0);
  EXPECT_NE(Messages().find("Dialog Initialization Error"), std::string::npos);
}

TEST_F(RunControl, TheEndMessageNamesEachFailedJobWithItsFolderAndCountsPerJob) {
  AddJobs(2);
  {
    // The view has a block of its own so that the lock is gone before the run starts.
    auto view = JobConfig().Lock();
    static_cast<SourcePathRecord*>(view.Jobs().GetAt(0))->Bezeichnung = "Projects";
    static_cast<SourcePathRecord*>(view.Jobs().GetAt(1))->Bezeichnung = "Letters";
  }
  ScriptedRunner runner;
  runner.onCall = [](CopyApplication& app, const std::string&, int job, JobRunState& s) {
    // Job 0 copies 6 of 6 files and job 1 none of 1. The sum, 6 of 7, must not appear, since it
    // would hide which job failed.
    s.filesToCopy = job == 0 ? 6 : 1;
    s.filesCopied = job == 0 ? 6 : 0;
    app.Result().filesCopiedThisRun = true;
    if (job == 1) {
      // Its date directory could not be made (a destination the user may not write).
      s.lastError = 5;
      s.failedFolder = "Z:\\backup\\letters\\2026-12-26";
    }
  };
  ASSERT_TRUE(Run(runner));
  EXPECT_EQ(FinishRun(*app_), 1);
  const std::string messages = Messages();
  // The job left the folder as a drive path; the message has to name it as the Linux path.
  EXPECT_NE(messages.find("Backup Job \"Letters\": the folder >/backup/letters/2026-12-26< could not be made (Error 5: "),
            std::string::npos)
      << messages;
  EXPECT_NE(messages.find("Backup Job \"Projects\": 6 of 6 files have been copied."), std::string::npos) << messages;
  EXPECT_NE(messages.find("Backup Job \"Letters\": 0 of 1 files have been copied."), std::string::npos) << messages;
  EXPECT_EQ(messages.find("6 of 7"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("Backup Job \"Projects\": the folder"), std::string::npos) << messages;
}

// ---- the finish ----

struct FinishCase {
  const char* name;
  int total, copied, failed;
  bool stopped;
  int jobsDone, jobsOfRun;
  int exitStatus;
  std::vector<std::string> inMessages, notInMessages;
  const char* event;
};

TEST_F(RunControl, FinishForATableOfRuns) {
  // 950 of 1000 files still give an ME message, while 880 of 1000 give the AE warning, so the
  // limit lies between these rows. Both list two failures although more files are missing, and
  // "... and more" stands for the rest.
  const FinishCase cases[] = {
      {"two failures", 1000, 950, 2, false, 1, 1, 1,
       {"ME 950 of 1000 files have been copied without errors.", "FE", "... and more"}, {"AE"}, "type 2 event 316:  | 950"},
      {"too few", 1000, 880, 2, false, 1, 1, 1, {"AE Only 880 of 1000 files have been copied."}, {}, "event 316:  | 880"},
      {"nothing to copy", 0, 0, 0, false, 1, 1, 0, {}, {"ME"}, "type 4 event 315:  | 0"},
      {"three saved", 3, 3, 0, false, 1, 1, 0, {"ME 3 files have been saved."}, {}, "type 4 event 315:  | 3"},
      {"stopped", 10, 4, 0, true, 2, 5, 1, {}, {}, "type 2 event 317:"},
  };
  for (const FinishCase& c : cases) {
    // Each row builds and takes down the fixture itself, in addition to the calls by the test
    // framework. SetUp and TearDown therefore have to bear being called twice in a row. The two
    // files are removed because texts of an earlier row could satisfy the searches below.
    SetUp();
    std::remove((dir_ / "events.log").c_str());
    std::remove((dir_ / "logs/CX_CopyMessages.txt").c_str());
    StartWriter();
    ASSERT_TRUE(app_->Semaphore().Take(0));
    // The job loop is left out: the state and the result are filled in by hand as a run would
    // leave them. ResetForRun has to come before the fields are set, not after.
    app_->ResetJobStates(1);
    JobRunState& s = app_->MutableJobState(0);
    s.filesToCopy = c.total;
    s.filesCopied = c.copied;
    RunResult& r = app_->Result();
    r.ResetForRun();
    r.filesCopiedThisRun = c.copied > 0;
    r.jobsDone = c.jobsDone;
    r.jobsOfRun = c.jobsOfRun;
    for (int i = 0; i < c.failed; ++i) AddCopyMessage(r.failedFiles, ("C:\\src\\f" + std::to_string(i)).c_str(), 0, 0, 5, 1, "", 0);
    app_->Flags().SetRunStopped(c.stopped);
    // This one call writes the messages and the event, tells the display and frees the semaphore
    // taken above; the checks below look at each of these.
    EXPECT_EQ(FinishRun(*app_), c.exitStatus) << c.name;
    const std::string messages = Messages();
    for (const std::string& part : c.inMessages) EXPECT_NE(messages.find(part), std::string::npos) << c.name << ": " << part;
    for (const std::string& part : c.notInMessages) EXPECT_EQ(messages.find(part), std::string::npos) << c.name << ": " << part;
    EXPECT_NE(Events().find(c.event), std::string::npos) << c.name << "\n" << Events();
    EXPECT_EQ(app_->Semaphore().Value(), 0) << c.name;
    if (c.failed > 0) {
      EXPECT_EQ(CountOf(messages, "\nFE "), c.failed + 1) << c.name;  // and "... and more"
    }
    if (std::string(c.name) == "stopped") {
      EXPECT_EQ(Mailbox().GetText("AText").str(),
                "The copy process had been aborted.\n\n2 of 5 Backup Jobs have been copied.");
      EXPECT_EQ(Mailbox().GetInt("AIcon"), 64);
    }
    if (std::string(c.name) == "nothing to copy") {
      EXPECT_EQ(Mailbox().GetTextLine(1).str(), "No file found, which has to be saved.");
    }
    TearDown();
  }
}

// Runs one after another, each a new program run: what the display reads when it hears of a
// run's end (the messages file and the icon, looked at as the scheduler gets event 133) is that
// run's own, whatever the run before left.
TEST_F(RunControl, EachRunsEndShowsItsOwnResultAfterAnyEarlierRun) {
  struct Sequence {
    const char* runs;  // F a run whose destination refused it, G a run that stored a file
    bool displayAlive;
  } const sequences[] = {{"FG", true}, {"FG", false}, {"FGG", true}, {"FGG", false}, {"GFG", true}, {"GFG", false}};
  std::atomic<bool> heard{false};
  std::string messagesHeard;
  int iconHeard = -1;
  platform::ipc::Endpoint scheduler;
  ASSERT_TRUE(scheduler.Create(kSchedulerWindowTitle, [&](UINT msg, WPARAM, LPARAM check) -> LRESULT {
    // The event number travels in the message and its check value in the last parameter. A pair
    // that does not match gets 0 instead of the agreed reply.
    if (check != SchedulerEventCheckValue(msg - kSchedulerEventMessageBase)) return 0;
    if (msg - kSchedulerEventMessageBase == 133) {
      messagesHeard = Messages();
      iconHeard = Mailbox().GetInt("AIcon");
      // Set last: the main thread tests this atomic before it reads the text and the icon, which
      // are plain variables, and so sees their finished values.
      heard = true;
    }
    return kSchedulerEventReply;
  }));
  std::atomic<bool> done{false};
  // The main thread is busy inside FinishRun when the event arrives, so a second thread has to
  // dispatch it.
  std::thread serve([&] {
    while (!done) {
      scheduler.Dispatch();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (const Sequence& sequence : sequences) {
    // Removed once per sequence, not per run, so that each later run meets the messages the one
    // before it left.
    std::remove((dir_ / "logs/CX_CopyMessages.txt").c_str());
    for (const char* run = sequence.runs; *run; ++run) {
      const bool failed = *run == 'F';
      const std::string name = std::string(sequence.runs) + (sequence.displayAlive ? " shown" : " unseen") + ", run " +
                               std::to_string(run - sequence.runs + 1);
      // A new object forgets the paths and the semaphore root, so they are set again for each run.
      app_ = std::make_unique<CopyApplication>(clock_);
      app_->Log().SetPath(DriveForm(dir_ / "logs/ChronoarchiveCopy.Log"));
      app_->MessagesFile().SetPath(DriveForm(dir_ / "logs/CX_CopyMessages.txt"));
      app_->Semaphore().SetRoot(HKEY_LOCAL_MACHINE);
      StartWriter();
      // An answer equal to the request plays a display that is alive.
      if (sequence.displayAlive) Mailbox().SetInt("AC_Res", Mailbox().GetInt("AC_Req"));
      ASSERT_TRUE(app_->Semaphore().Take(0));
      app_->ResetJobStates(1);
      app_->MutableJobState(0).filesToCopy = 1;
      app_->MutableJobState(0).filesCopied = failed ? 0 : 1;
      RunResult& r = app_->Result();
      r.ResetForRun();
      r.jobsDone = r.jobsOfRun = 1;
      r.filesCopiedThisRun = !failed;
      if (failed) r.firstError = ERROR_ACCESS_DENIED;
      heard = false;
      EXPECT_EQ(FinishRun(*app_), failed ? 1 : 0) << name;
      ASSERT_TRUE(heard) << name;
      EXPECT_EQ(iconHeard, failed ? display::kIconError : display::kIconInformation) << name;
      EXPECT_EQ(messagesHeard.find("Backup error") != std::string::npos, failed) << name << ":\n" << messagesHeard;
      // A run the display did not follow keeps its words for later; one it followed shows them on line 1.
      EXPECT_EQ(messagesHeard.find("ME 1 file has been saved.") != std::string::npos, !failed && !sequence.displayAlive)
          << name << ":\n" << messagesHeard;
      // The listener reads the file as soon as it hears the event, so everything has to be written
      // before the event is sent.
      EXPECT_EQ(Messages(), messagesHeard) << name << ": the file changed after the end was told";
      app_->SetDisplayWriter(nullptr);
    }
  }
  done = true;
  serve.join();
}

TEST_F(RunControl, HandOverReachesTheSchedulerElseTheDisplayCommand) {
  // Without a scheduler: Command 20 + P after a running display had 10 looks to empty it; no
  // wait when no display program answers.
  app_->SetParSet(4);
  for (bool displayAlive : {true, false}) {
    Mailbox().SetInt("AC_Req", 7);
    Mailbox().SetInt("AC_Res", displayAlive ? 7 : 3);
    // Nobody empties this value. With a live display the ten looks are therefore all used up, 300
    // ms each on the test's clock, before 24 replaces it; without one it is replaced at once.
    Mailbox().SetInt("Command", 40);
    const DWORD before = clock_.now;
    NotifyRunFinished(*app_);
    EXPECT_EQ(Mailbox().GetInt("Command"), 24);
    EXPECT_EQ(clock_.now - before, displayAlive ? 3000u : 0u);
  }
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, CopySemaphore::ValuePath("CopyFinishedParN"), -1), 4);

  // A user-mode scheduler takes event 133.
  std::atomic<int> received{0};
  platform::ipc::Endpoint scheduler;
  ASSERT_TRUE(scheduler.Create(kSchedulerWindowTitle, [&](UINT msg, WPARAM, LPARAM check) -> LRESULT {
    if (check != SchedulerEventCheckValue(msg - kSchedulerEventMessageBase)) return 0;
    received = static_cast<int>(msg - kSchedulerEventMessageBase);
    return kSchedulerEventReply;
  }));
  std::atomic<bool> done{false};
  std::thread serve([&] {
    while (!done) {
      scheduler.Dispatch();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // Set back to 40, so that an unchanged value proves the display command was not used as well.
  Mailbox().SetInt("Command", 40);
  NotifyRunFinished(*app_);
  done = true;
  serve.join();
  EXPECT_EQ(received.load(), 133);
  EXPECT_EQ(Mailbox().GetInt("Command"), 40);  // the display was not told
}

}  // namespace
