// Backup dates that hold no copy: the run's own date goes when the run stored nothing under it,
// and stays when it, or an earlier run of the day, did; a listed date of the part read that
// holds no version and the volume of an empty run goes, every other stays.
#include <gtest/gtest.h>

#include "database_test_support.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/dates_without_copies.h"

namespace {

using dbtest::D;
using dbtest::T;

class DatesWithoutCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbtest::SetRun(db_);
    file_ = dbtest::AddFile(db_, "C:\\Data\\a.txt", 0, 10, 0, FR_FOUND, "");
    dbtest::AddBackupDate(db_, D(2004, 3, 1), true, 50, 0, true);
    dbtest::AddVersion(file_, VS_STORED, T(2004, 3, 1, 8), D(2004, 3, 1));
  }
  std::string Dates() const { return dbtest::DumpDates(db_); }

  CopyRunDatabase db_;
  FileRecord* file_ = nullptr;
};

TEST_F(DatesWithoutCopiesTest, TheRunsDateGoesOnlyWhenNoRunStoredUnderIt) {
  struct Case {
    const char* name;
    bool storedThisRun;
    short earlierVersion;  // the state of a version of the day a run left, 1: none
    bool goes;
  };
  for (const Case c : {Case{"nothing stored", false, 1, true}, Case{"only a failed copy", false, VS_FAILED, true},
                       Case{"this run stored", true, 1, false},
                       Case{"an earlier run of the day stored", false, VS_STORED, false}}) {
    SCOPED_TRACE(c.name);
    while (db_.Dates().Count() > 1) db_.Dates().RemoveAt(1);
    while (file_->GetVersionCount() > 1) file_->RemoveVersion(1);
    BackupDateRecord* own = db_.Dates().Insert(db_.Run().backupDate);
    own->stored = c.storedThisRun ? 1 : 0;
    if (c.earlierVersion != 1) dbtest::AddVersion(file_, c.earlierVersion, T(2004, 3, 15, 8), db_.Run().backupDate);
    EXPECT_EQ(DropRunDateWithoutCopies(db_, MyCString()), c.goes);
    EXPECT_EQ(db_.Dates().PositionOf(db_.Run().backupDate) < 0, c.goes);
    EXPECT_EQ(db_.Dates().PositionOf(D(2004, 3, 1)), 0);
  }
}

TEST_F(DatesWithoutCopiesTest, AnEmptyDateOfThePartReadIsLeftOut) {
  dbtest::AddBackupDate(db_, D(2004, 3, 5), false, 1, 0, true);       // a run that stored nothing
  dbtest::AddBackupDate(db_, D(2004, 3, 7), false, 300, 0, true);     // a volume of its own
  dbtest::AddBackupDate(db_, D(2004, 3, 9), false, 1, 0, true);       // a small copy
  dbtest::AddVersion(file_, VS_STORED, T(2004, 3, 9, 8), D(2004, 3, 9));
  dbtest::AddBackupDate(db_, db_.Run().backupDate, false, 0, 0, true);  // the run's own
  const std::string before = Dates();
  // Another part read: its dates' versions are not all known.
  EXPECT_EQ(DropEmptyDatesOfPart(db_, db_.Run().currentPart - 1), 0);
  EXPECT_EQ(DropEmptyDatesOfPart(db_, -1), 0);
  EXPECT_EQ(Dates(), before);
  EXPECT_EQ(DropEmptyDatesOfPart(db_, db_.Run().currentPart), 1);
  EXPECT_LT(db_.Dates().PositionOf(D(2004, 3, 5)), 0);
  for (const DateValue& d : {D(2004, 3, 1), D(2004, 3, 7), D(2004, 3, 9), db_.Run().backupDate})
    EXPECT_GE(db_.Dates().PositionOf(d), 0) << d.Format(0).str();
}

}  // namespace
