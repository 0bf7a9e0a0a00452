/*
 * Runs ConvertDateDirToArchived on small database files in a temporary directory and compares the
 * resulting backup dates as text. ReadDates puts the section under test between a fixed header and
 * trailer, opens the file through the database's reader, and then converts. Directories that a
 * test relies on must therefore exist before it calls ReadDates.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "database_test_support.h"
#include "pipeline/copy_run_database.h"
#include "support/temp_dir.h"

using namespace dbtest;
namespace fs = std::filesystem;

namespace {

class PrimaryBackupsTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  std::string ReadDates(const std::string& section, BOOL* result = nullptr) {
    std::string path = dir_.WriteFile("dest/ChronarkData-04-1.dat",
                                      "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n#\r\n#\r\n" +
                                          section + "# Copy Runs:\r\n# Files:\r\n# <EOF>\r\n");
    db_ = std::make_unique<CopyRunDatabase>();
    EXPECT_TRUE(db_->Reader().File().Init(MyCString(path.c_str())));
    BOOL ok = db_->ConvertDateDirToArchived(DriveForm(dir_ / "dest"));
    if (result) *result = ok;
    return DumpDates(*db_);
  }
  // Declared before db_, so the database is destroyed first, while its directory still exists.
  TempDir dir_;
  std::unique_ptr<CopyRunDatabase> db_;
};

}  // namespace

TEST_F(PrimaryBackupsTest, CurrentFormLines) {
  std::string dates = ReadDates(
      "# Primary Backups:\r\n2004-03-15 F 1200 1200\r\n2004-03-16 I 300 100 A\r\n2004-03-15 I 5 0 A\r\n  \r\n2004-03-17 I -4 0 A\r\n");
  // The second line for 2004-03-15 does not replace the first, the blank line is skipped, and -4
  // is stored as 0. A trailing A puts 1 in the last column.
  EXPECT_EQ(dates, "2004-03-15 1 1200 1200 0\n2004-03-16 0 300 100 1\n2004-03-17 0 0 0 1\n");
  EXPECT_TRUE(db_->Dates().Find(D(2004, 3, 16)) != nullptr);
  EXPECT_TRUE(db_->Run().latestPrimaryBackup == T(2004, 3, 17));
}

TEST_F(PrimaryBackupsTest, OlderFormTakesTheArchivingStateFromTheDateDirectory) {
  fs::create_directories(dir_ / "dest/2004-03-01");
  dir_.WriteFile("dest/2004-03-02/CX_Archived.txt", "x\r\n");
  // 2004-03-03 has no directory: it keeps the values of a new record.
  std::string dates = ReadDates("# Primary Backups:\r\n2004-03-01 I 300\r\n2004-03-02 F 500\r\n2004-03-03 I 70\r\n");
  // The marker file in the date's directory gives the final 0, and the single number of an F line
  // fills both size columns.
  EXPECT_NE(dates.find("2004-03-02 1 500 500 0\n"), std::string::npos) << dates;
  EXPECT_NE(dates.find("2004-03-03 0 70 0 1\n"), std::string::npos) << dates;
}

TEST_F(PrimaryBackupsTest, PartWithoutTheSection) {
  BOOL ok = FALSE;
  EXPECT_EQ(ReadDates("", &ok), "");
  EXPECT_TRUE(ok);
}
