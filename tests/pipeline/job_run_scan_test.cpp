// The scan stage of a job's run on its own: the files of the source into the run's database, and
// a source that is not there breaks the run off before anything could be judged deleted.
#include <gtest/gtest.h>

#include <filesystem>

#include "job_run_stage_fixture.h"
#include "pipeline/backup_date_rule.h"
#include "pipeline/job_run_scan.h"
#include "platform/errors/errors.h"

namespace fs = std::filesystem;

namespace {

using JobRunScanTest = JobRunStageTest;

TEST_F(JobRunScanTest, TheFilesOfTheSourceAreFoundAndAreToCopy) {
  dir_.WriteFile("src/a.txt", "alpha");
  dir_.WriteFile("src/sub/b.txt", "beta");
  JobRunScan scan(*run_);
  ASSERT_EQ(scan.ScanSource(false).error, 0u) << LogText();
  EXPECT_EQ(db_.Files().Count(), 2);
  EXPECT_EQ(db_.Counts().filesToCopy, 2);
  EXPECT_EQ(db_.Run().copyDate, DayOf(place_.now, settings_.dayChangeSeconds));
  // The run takes its backup date from the judgement's choice: the scan sets none.
  EXPECT_EQ(db_.Run().backupDate.GetTime(), MinimumTime.GetTime());
  scan.AfterRead();
  EXPECT_TRUE(MinimumTime < db_.Run().newestLastWrite);
  scan.ReleaseSourceTree();
  EXPECT_EQ(db_.Files().Count(), 2);
}

TEST_F(JobRunScanTest, AMissingSourceBreaksTheRunOffAndSaysSo) {
  fs::remove_all(dir_ / "src");
  JobRunScan scan(*run_);
  EXPECT_EQ(scan.ScanSource(false).error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_NE(LogText().find("Source Path not available"), std::string::npos) << LogText();
}

}  // namespace
