// The database part and the control file of a job's run put into their place and into the date
// directory, without a run around them: what lands where, and a date directory that cannot take
// the copies leaves the part in its place and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalog/database_names.h"
#include "database_test_support.h"
#include "job_run_stage_fixture.h"
#include "pipeline/database_to_destination.h"
#include "pipeline/zip_output.h"

namespace fs = std::filesystem;

namespace {

class DatabaseToDestinationTest : public JobRunStageTest {
 protected:
  // A run of 17 May 2024 that copied one file: its values, its date and its open control file.
  void CopiedOneFile(bool makeDateDirectory) {
    placed_.dbDir = place_.dest + "\\";
    dateDir_ = place_.dest + "\\2024-05-17";
    choice_.backupDate = dbtest::D(2024, 5, 17);
    if (makeDateDirectory) fs::create_directories(dir_ / "dest/2024-05-17");
    db_.Job().TakeFrom(job_, state_.lastCopyDoneDate, settings_);
    db_.Run().runStart = dbtest::T(2024, 5, 17, 21, 0);
    db_.Run().SetBackupDate(dbtest::D(2024, 5, 17));
    db_.Dates().Insert(dbtest::D(2024, 5, 17))->stored = 1;
    db_.Roots().Add(db_.Job().sourcePath);
    FileRecord* a = dbtest::AddFile(db_, (db_.Job().sourcePath + "\\a.txt").str(), 0, 5, 0, FR_FOUND, "");
    dbtest::AddVersion(a, VS_STORED, dbtest::T(2024, 5, 17, 20, 0), dbtest::D(2024, 5, 17));
    db_.WriteControlFile(placed_.dbDir);
    db_.Counts().filesCopied = 1;
    part_ = MakeDataBaseFileName(db_.Run().currentPart).str();
  }
  std::string Messages() const {
    std::string text;
    for (const MyCString& m : app_->Messages()) text += m.str() + "\n";
    return text;
  }
  bool InDest(const std::string& name) const { return fs::exists(dir_ / ("dest/" + name)); }

  PlacedDatabase placed_;
  DateChoice choice_;
  MyCString dateDir_;
  ZipOutputRun zipRun_;
  std::string part_;
};

TEST_F(DatabaseToDestinationTest, PartAndControlFileGoIntoTheirPlaceAndTheDateDirectory) {
  CopiedOneFile(true);
  const int error = DatabaseToDestination(*run_, zipRun_).CopyDataBaseToDestination(placed_, choice_, dateDir_);
  EXPECT_EQ(error, 0) << Messages();
  EXPECT_EQ(dateDir_, place_.dest + "\\2024-05-17");
  EXPECT_TRUE(InDest(part_));
  EXPECT_FALSE(InDest(part_ + "2"));
  EXPECT_TRUE(InDest("Chronoarchive.txt"));
  EXPECT_TRUE(InDest("2024-05-17/" + part_));
  EXPECT_TRUE(InDest("2024-05-17/Chronoarchive.txt"));
  EXPECT_TRUE(app_->Result().databaseWritten);
}

TEST_F(DatabaseToDestinationTest, ADateDirectoryThatCannotTakeTheCopiesLeavesThePartInPlaceAndSaysSo) {
  CopiedOneFile(false);
  const int error = DatabaseToDestination(*run_, zipRun_).CopyDataBaseToDestination(placed_, choice_, dateDir_);
  EXPECT_NE(error, 0);
  EXPECT_TRUE(InDest(part_));
  EXPECT_FALSE(InDest(part_ + "2"));
  EXPECT_TRUE(InDest("Chronoarchive.txt"));
  EXPECT_NE(Messages().find("could not be written to >" + (dateDir_ + "\\").str()), std::string::npos)
      << Messages();
}

TEST_F(DatabaseToDestinationTest, ARunThatFoundNoFileWritesItsPartAndEndsWell) {
  // A new job on an empty source, then the run after it (same day, still nothing to copy).
  for (int run = 0; run < 2; ++run) {
    EarlierWork();
    EXPECT_EQ(state_.lastError, 0u) << "run " << run << "\n" << LogText();
    EXPECT_EQ(LogText().find("Error writing Data Base File"), std::string::npos) << LogText();
    int parts = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
      const std::string name = e.path().filename().string();
      if (name.rfind(kDataBaseFilePrefix, 0) != 0) continue;
      EXPECT_EQ(name.back(), 't') << "a part left beside its place: " << name;
      ++parts;
    }
    EXPECT_EQ(parts, 1) << "run " << run;
  }
}

}  // namespace
