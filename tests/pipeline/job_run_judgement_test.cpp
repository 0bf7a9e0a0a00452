// The judgement stage of a job's run on its own: the files of an earlier run judged unchanged
// while the part is read, the full backup the job asks for next making every file found one
// to copy, and the backup date it returns (never one before the job's newest backup). The run
// takes the date from what the judgement returned: the stage itself sets none.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <string>

#include "catalog/database_part_search.h"
#include "job_run_stage_fixture.h"
#include "pipeline/job_run_events.h"
#include "pipeline/job_run_judgement.h"
#include "pipeline/job_run_scan.h"

namespace {

// The stage tests below judge against the part the earlier run wrote, opened for reading.
class JudgementStageTest : public JobRunStageTest {
 protected:
  void OpenEarlierPart(PlacedDatabase& placed) {
    placed.dbDir = place_.dest + "\\";
    BOOL zip = FALSE;
    placed.fileName = placed.dbDir + GetDataBaseFilePath(placed.dbDir, placed.partRead, zip);
    ASSERT_GE(placed.partRead, 0);
    db_.Reader().SetFileName(placed.fileName);
    ASSERT_TRUE(db_.Reader().File().Init(placed.fileName));
  }
};

struct JudgementCase {
  const char* name;
  int fullBackupNext;
  bool fullBackup;
  int filesToCopy;
  int copyDays;    // the run's copy date, in days after the earlier run's backup date
  int dateRule;    // 0 the copy date, else the newest file's day
  int newestDays;  // the newest file found, written at noon this many days after it
  int chosenDays;  // the backup date expected, in days after it
};

class JobRunJudgementTest : public JudgementStageTest, public ::testing::WithParamInterface<JudgementCase> {};

TEST_P(JobRunJudgementTest, UnchangedFilesAreCopiedOnlyByAFullBackup) {
  const JudgementCase& c = GetParam();
  dir_.WriteFile("src/a.txt", "alpha");
  dir_.WriteFile("src/b.txt", "beta");
  EarlierWork();
  ASSERT_EQ(state_.lastError, 0u) << LogText();
  job_.FullBackupNext = c.fullBackupNext;

  // The inputs: the part the earlier run wrote, and the files the scan found again.
  JobRunEvents events(*app_);
  db_.SetEvents(&events);
  PlacedDatabase placed;
  ASSERT_NO_FATAL_FAILURE(OpenEarlierPart(placed));
  JobRunScan scan(*run_);
  ASSERT_EQ(scan.ScanSource(false).error, 0u);
  EXPECT_EQ(db_.Counts().filesToCopy, 2);

  JobRunJudgement judgement(*run_, events);
  judgement.StartJudging();
  db_.ReadDataBase(placed.partRead, 1, 1);
  judgement.StopJudging();
  scan.AfterRead();
  EXPECT_EQ(db_.Counts().filesToCopy, 0);
  // The dates the stages before give it: the copy date, and the earlier run's as the job's newest backup.
  const DateValue earlier = state_.latestBackupDate;
  const DateValue before = db_.Run().backupDate;
  const int jobTotal = state_.filesToCopy;
  settings_.dateRule = c.dateRule;
  db_.Run().copyDate = earlier.PlusDays(c.copyDays);
  db_.Run().newestLastWrite = TimeValue(earlier.PlusDays(c.newestDays).GetTime() + 12 * 3600);
  db_.Run().latestPrimaryBackup = earlier;
  const DateChoice choice = judgement.ChooseDateAndFullBackup(placed);
  EXPECT_EQ(choice.fullBackup, c.fullBackup);
  EXPECT_FALSE(choice.initialCrc);
  EXPECT_EQ(choice.backupDate, earlier.PlusDays(c.chosenDays));
  EXPECT_EQ(db_.Run().backupDate, before) << "the run takes the date, not the judgement";
  EXPECT_EQ(state_.latestBackupDate, earlier) << "the run takes the date, not the judgement";
  EXPECT_EQ(choice.filesToCopy, c.filesToCopy);
  EXPECT_EQ(state_.filesToCopy, jobTotal) << "the run takes the count, not the judgement";
  db_.SetEvents(nullptr);
}

// A file the CRC comparison finds changed, written after the end of the chosen backup day (the
// newest file time leaves out the files whose CRC is still to compare), moves the date it
// returns to its own day: its copy is never stored under a date before it was written. A file
// written after the copy date moves it no further than the copy date.
struct CrcMoveCase {
  const char* name;
  int writtenDays;  // the changed file's last write, at noon this many days after the earlier run
  int chosenDays;
};

class CrcChangedFileTest : public JudgementStageTest, public ::testing::WithParamInterface<CrcMoveCase> {};

TEST_P(CrcChangedFileTest, MovesTheReturnedDateToItsDay) {
  const CrcMoveCase& c = GetParam();
  dir_.WriteFile("src/a.txt", "alpha");
  dir_.WriteFile("src/b.txt", "beta");
  EarlierWork();
  ASSERT_EQ(state_.lastError, 0u) << LogText();
  const DateValue earlier = state_.latestBackupDate;
  // Same size, other bytes, written at noon three days after the earlier run.
  const std::string path = dir_.WriteFile("src/a.txt", "ALPHA");
  const time_t written = earlier.PlusDays(c.writtenDays).GetTime() + 12 * 3600;
  struct timeval times[2] = {{written, 0}, {written, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
  job_.CompareContent = 1;
  job_.CTypeList.AddTail("*.txt");

  JobRunEvents events(*app_);
  db_.SetEvents(&events);
  PlacedDatabase placed;
  ASSERT_NO_FATAL_FAILURE(OpenEarlierPart(placed));
  JobRunScan scan(*run_);
  ASSERT_EQ(scan.ScanSource(false).error, 0u);
  JobRunJudgement judgement(*run_, events);
  judgement.StartJudging();
  db_.ReadDataBase(placed.partRead, 1, 1);
  judgement.StopJudging();
  scan.AfterRead();
  // By the newest file's day the date is the day after the earlier run's; the copy date is later.
  settings_.dateRule = 1;
  db_.Run().copyDate = earlier.PlusDays(5);
  db_.Run().newestLastWrite = TimeValue(earlier.PlusDays(1).GetTime() + 12 * 3600);
  db_.Run().latestPrimaryBackup = earlier;
  const DateChoice choice = judgement.ChooseDateAndFullBackup(placed);
  EXPECT_FALSE(choice.fullBackup);
  EXPECT_EQ(db_.Counts().filesToCopy, 1);
  EXPECT_EQ(choice.filesToCopy, 1);
  EXPECT_EQ(choice.backupDate, earlier.PlusDays(c.chosenDays));
  db_.SetEvents(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrcChangedFileTest,
                         ::testing::Values(CrcMoveCase{"AfterTheNewestFilesDay", 3, 3},
                                           CrcMoveCase{"OnTheNewestFilesDay", 1, 1},
                                           CrcMoveCase{"AfterTheCopyDate", 9, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, JobRunJudgementTest,
                         ::testing::Values(JudgementCase{"NoFullBackupDue", 0, false, 0, 1, 0, 0, 1},
                                           JudgementCase{"FullBackupNext", 1, true, 2, 1, 0, 0, 1},
                                           JudgementCase{"SameDay", 0, false, 0, 0, 0, 0, 0},
                                           JudgementCase{"ClockSetBack", 0, false, 0, -3, 0, 0, 0},
                                           JudgementCase{"NewestFilesDay", 0, false, 0, 5, 1, 2, 2},
                                           JudgementCase{"NewestFileBeforeTheNewestBackup", 0, false, 0, 5, 1, -2, 0},
                                           JudgementCase{"NewestFileAfterTheCopyDate", 0, false, 0, 5, 1, 9, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
