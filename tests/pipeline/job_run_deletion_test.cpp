// The deletion stage of a job's run on its own: the backups over the job's count deleted before
// the copy and the newer ones left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database_test_support.h"
#include "job_run_stage_fixture.h"
#include "pipeline/checked_file_copy.h"
#include "pipeline/deletion_run.h"
#include "pipeline/job_run_deletion.h"

namespace fs = std::filesystem;

namespace {

class JobRunDeletionTest : public JobRunStageTest {
 protected:
  // A backup of `date` holding a copy of a.txt, in the database and on the disk.
  void Backup(const DateValue& date) {
    const std::string name = date.Format(0).str();
    dir_.WriteFile("dest/" + name + "/a.txt", "copy");
    dir_.WriteFile("dest/" + name + "/Chronoarchive.txt", "control\r\n");
    dbtest::AddBackupDate(db_, date, false, 1, 1, false);
    dbtest::AddVersion(file_, VS_STORED, dbtest::T(date.GetYear(), date.GetMonth(), date.GetDay(), 8), date);
  }
  bool Stays(const char* name) const { return fs::exists(dir_ / (std::string("dest/") + name)); }

  FileRecord* file_ = nullptr;
  DestinationSpace space_;
};

TEST_F(JobRunDeletionTest, BackupsOverTheJobsCountGoBeforeTheCopyAndTheNewerStay) {
  job_.DeleteEnabled = 1;
  job_.DeleteOverCount = 1;
  job_.Del_AfterBackups = 2;
  db_.Job().TakeFrom(job_, state_.lastCopyDoneDate, settings_);
  db_.Roots().Add(db_.Job().sourcePath);
  file_ = dbtest::AddFile(db_, (db_.Job().sourcePath + "\\a.txt").str(), 0, 4, 0, FR_FOUND, "");
  for (int day : {10, 11, 12, 13}) Backup(dbtest::D(2024, 5, day));
  place_.now = dbtest::T(2024, 5, 17, 21, 0);
  db_.Run().SetBackupDate(dbtest::D(2024, 5, 17));
  space_.Set(place_.dest, LONGLONG(1) << 40);

  JobRunDeletion deletion(*run_);
  EXPECT_FALSE(deletion.Prepared());
  deletion.PrepareDeletion(space_, -1);
  ASSERT_TRUE(deletion.Prepared());
  // The dates to delete lie in the part of the run: no older part to read; one that could not be
  // read is never rewritten.
  EXPECT_EQ(deletion.LowestPartToRewrite(), db_.Run().currentPart);
  deletion.RewriteNoOlderPart();
  EXPECT_EQ(deletion.LowestPartToRewrite(), kNoPartToRewrite);
  deletion.DeleteBeforeCopy();
  EXPECT_FALSE(Stays("2024-05-10")) << LogText();
  EXPECT_FALSE(Stays("2024-05-11"));
  EXPECT_TRUE(Stays("2024-05-12/a.txt"));
  EXPECT_TRUE(Stays("2024-05-13/a.txt"));
}

}  // namespace
