// The finish stage of a job's run on its own: the job's values written back after a run that
// copied, the run duration learnt from the run's time, and a disk error told in the run's log.
#include <gtest/gtest.h>

#include <string>

#include "database_test_support.h"
#include "job_run_stage_fixture.h"
#include "pipeline/job_run_finish.h"

namespace {

class JobRunFinishTest : public JobRunStageTest {
 protected:
  MyCString JobValue(const char* name) const { return MyCString(App().GetProfileString(MakePathName(0), name, "-")); }
  int JobNumber(const char* name) const { return static_cast<int>(App().GetProfileInt(MakePathName(0), name, -1)); }
};

TEST_F(JobRunFinishTest, ARunThatCopiedWritesTheJobsValuesBackAndLearnsItsDuration) {
  JobRunFinish finish(*run_);
  App().WriteProfileInt(MakePathName(0), "FullBackupNext", 1);
  App().WriteProfileInt(MakePathName(0), "RunDuration", 5000);
  job_.FullBackupNext = 1;
  job_.RunDuration = 5000;
  // The run began a minute ago; the schedules left no full backup to come.
  const DWORD startTick = clock_.now;
  clock_.now += 60000;
  db_.Run().copyDate = dbtest::D(2024, 5, 18);
  db_.Run().SetBackupDate(dbtest::D(2024, 5, 17));
  db_.Counts().filesToCopy = 3;
  db_.Counts().filesCopied = 2;
  const PlacedDatabase placed;
  DateChoice choice;
  choice.backupDate = dbtest::D(2024, 5, 17);
  const CopyOutcome outcome;
  const MyCString dateDir = place_.dest + "\\2024-05-17";
  const FinishedWork finished = finish.Finish({placed, choice, outcome, dateDir, startTick});
  EXPECT_EQ(JobValue("LastCopyDate"), dbtest::D(2024, 5, 18).Format(0));
  EXPECT_EQ(JobValue("LastCopyDoneDate"), dbtest::D(2024, 5, 17).Format(0));
  EXPECT_EQ(JobNumber("FullBackupNext"), 0);
  EXPECT_TRUE(finished.fullBackupNextCleared);
  // 60 s of run, at most ten times the old figure, a tenth of the way from the old one.
  EXPECT_EQ(JobNumber("RunDuration"), (5000 * 9 + 50000) / 10);
  // The job's dates and totals for its later passes come back; the run makes them the job's.
  EXPECT_EQ(finished.filesCopied, 2);
  EXPECT_EQ(finished.filesToCopy, 3);
  EXPECT_EQ(finished.lastCopyDate, TimeValue(dbtest::D(2024, 5, 18)));
  ASSERT_TRUE(finished.lastCopyDoneDate.has_value());
  EXPECT_EQ(*finished.lastCopyDoneDate, TimeValue(dbtest::D(2024, 5, 17)));
  ASSERT_TRUE(finished.copyRatio.has_value());
  EXPECT_DOUBLE_EQ(*finished.copyRatio, 2.0 / 3.0);
  EXPECT_EQ(finished.counts.filesCopied, 2);
  EXPECT_EQ(finished.counts.filesToCopy, 3);
  EXPECT_EQ(finished.weightDone, static_cast<LONGLONG>(5000 * 2.0 / 3.0));
  // The stage writes none of the job's or the run's state itself.
  EXPECT_FALSE(state_.worked);
  EXPECT_EQ(state_.filesCopied, 0);
  EXPECT_EQ(state_.lastError, 0u);
  EXPECT_EQ(job_.FullBackupNext, 1);
  EXPECT_EQ(app_->Job().filesCopied, 0);
  EXPECT_EQ(app_->Weights().done, 0);
}

TEST_F(JobRunFinishTest, ADiskErrorIsToldInTheRunsLog) {
  JobRunFinish finish(*run_);
  finish.ReportDiskError(112);
  std::string messages;
  for (const MyCString& m : app_->Messages()) messages += m.str() + "\n";
  EXPECT_NE(messages.find("**** Disk Error 112: "), std::string::npos) << messages;
}

}  // namespace
