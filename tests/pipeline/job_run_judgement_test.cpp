// The judgement stage of a job's run on its own: the files of an earlier run judged unchanged
// while the part is read, and the full backup the job asks for next making every file found one
// to copy.
#include <gtest/gtest.h>

#include "job_run_stage_fixture.h"
#include "pipeline/job_run_database.h"
#include "pipeline/job_run_events.h"
#include "pipeline/job_run_judgement.h"
#include "pipeline/job_run_scan.h"

namespace {

struct JudgementCase {
  const char* name;
  int fullBackupNext;
  bool fullBackup;
  int filesToCopy;
};

class JobRunJudgementTest : public JobRunStageTest, public ::testing::WithParamInterface<JudgementCase> {};

TEST_P(JobRunJudgementTest, UnchangedFilesAreCopiedOnlyByAFullBackup) {
  const JudgementCase& c = GetParam();
  dir_.WriteFile("src/a.txt", "alpha");
  dir_.WriteFile("src/b.txt", "beta");
  EarlierWork();
  ASSERT_EQ(state_.lastError, 0u) << LogText();
  job_.FullBackupNext = c.fullBackupNext;

  JobRunEvents events(*app_);
  db_.SetEvents(&events);
  JobRunDatabase database(*run_);
  JobRunScan scan(*run_);
  JobRunJudgement judgement(*run_, events);
  ASSERT_TRUE(database.PlaceDatabase());
  ASSERT_TRUE(database.OpenDatabase());
  ASSERT_TRUE(scan.ScanSource());
  EXPECT_EQ(db_.Counts().filesToCopy, 2);
  judgement.StartJudging();
  db_.Reader().File().SeekToBegin();
  db_.ReadDataBase(run_->partRead, 1, 1);
  judgement.StopJudging();
  scan.AfterRead();
  EXPECT_EQ(db_.Counts().filesToCopy, 0);
  judgement.ChooseDateAndFullBackup();
  EXPECT_EQ(run_->fullBackup, c.fullBackup);
  EXPECT_EQ(db_.Counts().filesToCopy, c.filesToCopy);
  EXPECT_EQ(state_.filesToCopy, c.filesToCopy);
  EXPECT_EQ(state_.latestBackupDate, db_.Run().backupDate);
  db_.SetEvents(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobRunJudgementTest,
                         ::testing::Values(JudgementCase{"NoFullBackupDue", 0, false, 0},
                                           JudgementCase{"FullBackupNext", 1, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
