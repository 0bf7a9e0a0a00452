/*
 * Checks what happens to a copy job whose removable destination drive is missing: it is first
 * deferred, then looked at again, and either run at once or entered in a redo rule among the
 * schedule records. The fixture swaps a fake stick in and out of the volume source, and a counting
 * runner stands in for the real copy work. Results are read back from the job state, the copy log
 * and the stored schedule values, where a cleared bit in the not-active words means that the job
 * takes part.
 */
#include "copyrun/deferred_jobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "copyrun/copy_run_fixture.h"
#include "fileio/drive_queries.h"
#include "fileio/job_paths.h"
#include "settings/app_context.h"
#include "settings/job_bit_names.h"
#include "settings/registry_keys.h"
#include "settings/schedule_records.h"
#include "settings/source_path_record.h"
#include "support/stick_source.h"

namespace {

// Only Work leaves a trace; calls to the two empty methods go unnoticed by the tests.
class CountingRunner : public JobRunner {
 public:
  void Work(CopyApplication&, SourcePathRecord&, JobRunState& state) override {
    ++works;
    // Copied during the call, so the test sees the time the job was started with, whatever happens
    // to the state later.
    timeAtWork = state.jobTime;
  }
  void RetryWork(CopyApplication&, SourcePathRecord&, JobRunState&) override {}
  void CheckDeferredJob(CopyApplication&, SourcePathRecord&, JobRunState&) override {}
  int works = 0;
  TimeValue timeAtWork;
};

// A job whose destination lies on a stick that the test plugs in and pulls out.
class DeferredJobTest : public CopyRunTest {
 protected:
  void SetUp() override {
    CopyRunTest::SetUp();
    std::filesystem::create_directories(dir_ / "stick");
    sticks_ = std::make_shared<StickSource>(dir_ / "home");
    platform::SetVolumeSource(sticks_);
    job_.JobNumber = 3;
    job_.SourcePath = DriveForm(dir_ / "src");
    job_.DestPath = "D:\\Backup";
    job_.RestartWhenDriveReady = 1;
    job_.LocateBySerial = 1;
    // The same serial number that Plug gives the stick, so the job's destination can be matched to
    // it.
    job_.DestDriveLocSNr = 0x5A5A0001;
    app_->SetCurrentJob(&job_);
  }
  void TearDown() override {
    // The application holds a pointer to the fixture's job_, so it is cleared before the base
    // class destroys the application.
    app_->SetCurrentJob(nullptr);
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
    CopyRunTest::TearDown();
  }
  void Plug(bool in) {
    if (in)
      sticks_->Set({Stick(dir_ / "stick", "5A5A-0001", 0x5A5A0001)});
    else
      sticks_->Set({});
    // The drive caches and the job's letter hint may still describe the previous state of the
    // stick, so both are reset after each change.
    ResetDriveCaches();
    SetDriveLetterHint(job_, ' ');
  }
  // The job loop's look at the job, deferred at 2024-05-17 10:00, with the stick in or out.
  void CheckDeferred(bool plugged) {
    Plug(plugged);
    state_.retryState = kRetryDeferred;
    state_.jobTime = TimeValue(2024, 5, 17, 10, 0, 0, -1);
    CheckDeferredJob(*app_, job_, state_, runner_);
  }
  // The tests never store -7, so reading it back means that the entry does not exist.
  static int Value(int position, const MyCString& name, int fallback = -7) {
    return static_cast<int>(App().GetProfileInt(MakeScheduleName(position), name, fallback));
  }
  static void Jobs(int count) {
    for (int k = 0; k < count; ++k) App().WriteProfileString(MakePathName(k), "SourcePath", "C:\\Data");
  }

  std::shared_ptr<StickSource> sticks_;
  SourcePathRecord job_;
  JobRunState state_;
  CountingRunner runner_;
};

TEST_F(DeferredJobTest, AJobWhoseDriveIsMissingIsDeferredWithItsTime) {
  Plug(true);
  EXPECT_FALSE(DeferIfDestinationLost(*app_, state_));
  Plug(false);
  // Set to a nonzero value beforehand, so the check below can tell an untouched state from a
  // cleared one.
  state_.retryState = kRetryFiles;
  EXPECT_TRUE(DeferIfDestinationLost(*app_, state_));
  // The job run makes the deferral the job's RetryState (JobRunRemovableTest).
  EXPECT_EQ(state_.retryState, static_cast<DWORD>(kRetryFiles));
  EXPECT_NE(state_.jobTime.GetTime(), 0);
  EXPECT_NE(LogText().find("\r\n                          Removable Drive not ready. Do it later\r\n"), std::string::npos)
      << LogText();
}

TEST_F(DeferredJobTest, ADriveAttachedMeanwhileRunsTheJobNowWithTheCurrentTime) {
  CheckDeferred(true);
  EXPECT_EQ(runner_.works, 1);
  EXPECT_EQ(runner_.timeAtWork.GetTime(), 0);  // unset: Work takes the current time
  EXPECT_EQ(state_.retryState, 0u);
  EXPECT_EQ(Value(0, "Target"), -7);  // no redo rule
}

TEST_F(DeferredJobTest, AStillMissingDriveEntersTheJobIntoTheRedoRule) {
  CheckDeferred(false);
  EXPECT_EQ(runner_.works, 0);
  EXPECT_EQ(state_.retryState, 0u);
  // No schedule record at all: the redo rule becomes record 0.
  EXPECT_EQ(Value(0, "Target"), TARGET_COPY);
  EXPECT_EQ(Value(0, "TimeSelection"), TIME_KEPT_APART);
  EXPECT_EQ(Value(0, "Active"), 1);
  EXPECT_EQ(Value(0, "DaySelection"), 0);
  EXPECT_EQ(MyCString(App().GetProfileString(MakeScheduleName(0), "NextDate", "")).str(), "2024-05-17");
  EXPECT_EQ(static_cast<DWORD>(Value(0, GetPathBitsNotActiveName(0))), ~(1u << 3));
}

TEST_F(DeferredJobTest, TwoJobsInTwoGroupsTakePartWithTheirBitsOnly) {
  // Creates jobs 0 to 40, so that job 40 exists. Its bit lies in the second word: 40 / 32 = 1,
  // remainder 8.
  Jobs(41);
  RegisterRedo(*app_, 3, DateValue(2024, 5, 17));
  RegisterRedo(*app_, 40, DateValue(2024, 5, 18));
  EXPECT_EQ(static_cast<DWORD>(Value(0, GetPathBitsNotActiveName(0))), ~(1u << 3));
  EXPECT_EQ(static_cast<DWORD>(Value(0, GetPathBitsNotActiveName(1))), ~(1u << 8));
  EXPECT_EQ(MyCString(App().GetProfileString(MakeScheduleName(0), "NextDate", "")).str(), "2024-05-18");
}

// The redo rule is found past other rules; an inactive one forgets the jobs it held.
TEST_F(DeferredJobTest, AnExistingRedoRuleIsFoundAndAnInactiveOneStartsAfresh) {
  Jobs(41);
  auto write = [](int position, const char* name, int value) {
    App().WriteProfileInt(MakeScheduleName(position), name, value);
  };
  write(0, "Target", TARGET_COPY);
  write(0, "TimeSelection", TIME_CLOCK);
  write(1, "Target", TARGET_COPY);  // a deleted redo rule counts no more
  write(1, "TimeSelection", TIME_KEPT_APART);
  write(1, "Deleted", 1);
  write(2, "Target", TARGET_COPY);
  write(2, "TimeSelection", TIME_KEPT_APART);
  struct Case {
    int active;
    DWORD word0Before, word1Before;
    DWORD word0After, word1After;
  } cases[] = {
      {1, ~(1u << 7), 0u, ~((1u << 7) | (1u << 3)), 0u},
      {0, ~(1u << 7), 0u, ~(1u << 3), 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    // Both cases reuse record 2, so its active flag and both words are written anew each time.
    write(2, "Active", c.active);
    write(2, GetPathBitsNotActiveName(0), static_cast<int>(c.word0Before));
    write(2, GetPathBitsNotActiveName(1), static_cast<int>(c.word1Before));
    EXPECT_EQ(RegisterRedo(*app_, 3, DateValue(2024, 5, 17)), 2);
    EXPECT_EQ(Value(2, "Active"), 1);
    EXPECT_EQ(static_cast<DWORD>(Value(2, GetPathBitsNotActiveName(0))), c.word0After) << c.active;
    // With -1 as the fallback, a missing word reads as 0xFFFFFFFF, so it counts the same as one
    // with no job taking part.
    EXPECT_EQ(static_cast<DWORD>(Value(2, GetPathBitsNotActiveName(1), -1)), c.word1After) << c.active;
  }
  EXPECT_EQ(Value(0, "TimeSelection"), TIME_CLOCK);
  // No further record was appended, as the existing rule was reused.
  EXPECT_EQ(Value(3, "Target"), -7);
}

}  // namespace
