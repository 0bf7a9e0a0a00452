// The copy stage of a job's run on its own: the files the scan found to copy go into the date
// directory with their control file lines, and a date directory that cannot be made ends the job
// before its control file is begun.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "catalog/database_names.h"
#include "base/date_time.h"
#include "job_run_stage_fixture.h"
#include "pipeline/job_run_copy.h"
#include "pipeline/job_run_deletion.h"
#include "pipeline/job_run_events.h"
#include "pipeline/job_run_scan.h"

namespace fs = std::filesystem;

namespace {

class JobRunCopyTest : public JobRunStageTest {
 protected:
  // Two files of a new database scanned, their backup date the copy date.
  void Scanned() {
    dir_.WriteFile("src/a.txt", "alpha");
    dir_.WriteFile("src/sub/b.txt", "beta");
    run_->now = GetCurrentDateTime();
    run_->dbDir = run_->dest + "\\";
    run_->newDatabase = true;
    scan_ = std::make_unique<JobRunScan>(*run_);
    ASSERT_TRUE(scan_->ScanSource()) << LogText();
    scan_->AfterRead();
    db_.Run().SetBackupDate(db_.Run().copyDate);
    dateName_ = MakeDateDirName(db_.Run().backupDate).str();
  }

  std::unique_ptr<JobRunScan> scan_;
  std::string dateName_;
};

TEST_F(JobRunCopyTest, TheFilesToCopyGoIntoTheDateDirectoryWithTheirControlFileLines) {
  Scanned();
  JobRunEvents events(*app_);
  JobRunDeletion noDeletion(*run_);
  JobRunCopy copy(*run_, events, noDeletion);
  copy.PrepareDateDirectory(0);
  EXPECT_EQ(run_->dateDir, run_->dest + "\\" + dateName_.c_str());
  copy.CopyFiles();
  EXPECT_EQ(run_->errorCode, 0) << LogText();
  EXPECT_EQ(db_.Counts().filesCopied, 2);
  EXPECT_EQ(TempDir::ReadFile(dir_ / ("dest/" + dateName_ + "/a.txt")), "alpha");
  EXPECT_EQ(TempDir::ReadFile(dir_ / ("dest/" + dateName_ + "/sub/b.txt")), "beta");
  const std::string control = TempDir::ReadFile(dir_ / "dest/Chronoarchive.txt");
  EXPECT_NE(control.find("a.txt"), std::string::npos) << control;
  EXPECT_NE(control.find("b.txt"), std::string::npos) << control;
  copy.AfterCopyLoop();
  copy.NoteFilesNotStored();
  EXPECT_EQ(state_.filesNotStored, 0);
  EXPECT_FALSE(copy.DiskFullDeleted());
}

TEST_F(JobRunCopyTest, ADateDirectoryThatCannotBeMadeEndsTheJobBeforeTheControlFile) {
  Scanned();
  dir_.WriteFile("dest/" + dateName_, "a file where the date directory goes");
  JobRunEvents events(*app_);
  JobRunDeletion noDeletion(*run_);
  JobRunCopy copy(*run_, events, noDeletion);
  EXPECT_FALSE(copy.PrepareDateDirectory(0));
  EXPECT_NE(run_->errorCode, 0);
  EXPECT_EQ(state_.lastError, static_cast<DWORD>(run_->errorCode));
  EXPECT_NE(LogText().find("the job ends before anything is written"), std::string::npos) << LogText();
  // No control file was begun.
  EXPECT_FALSE(fs::exists(dir_ / "dest/Chronoarchive.txt"));
  EXPECT_EQ(db_.Counts().filesToCopy, 2);
}

}  // namespace
