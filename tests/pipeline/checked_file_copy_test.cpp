#include "pipeline/checked_file_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "copyrun/run_flags.h"
#include "fileio/drive_queries.h"
#include "platform/errors/errors.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

class CheckedFileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    source_ = DriveForm(dir_.WriteFile("src/file.bin", std::string(250000, 'x')));
    target_ = DriveForm(dir_ / "dest/file.bin");
    std::filesystem::create_directories(dir_ / "dest");
  }
  BOOL Copy(const MyCString& source, const MyCString& target) {
    return copier_.CopyFileLocal(source, target, FALSE, buffer_.data(), static_cast<DWORD>(buffer_.size()), &counter_);
  }

  TempDir dir_;
  RunFlags flags_;
  DestinationSpace space_;
  CheckedFileCopy copier_{flags_, space_};
  std::vector<BYTE> buffer_ = std::vector<BYTE>(100000);
  ULONGLONG counter_ = 0;
  MyCString source_, target_;
};

TEST_F(CheckedFileCopyTest, FreeSpaceIsCheckedAndLoweredOnlyOnTheDestinationDrive) {
  // Unknown free space: no check, and it stays unknown.
  EXPECT_TRUE(Copy(source_, target_));
  EXPECT_EQ(space_.FreeBytes(), -1);
  EXPECT_EQ(counter_, 250000u);

  // Another drive than the destination's is never refused nor counted.
  space_.Set(MyCString("Y:\\Backup"), 10);
  EXPECT_TRUE(Copy(source_, target_));
  EXPECT_EQ(space_.FreeBytes(), 10);

  // Too little recorded room: one refresh from the disk, then the copy, lowering the fresh figure.
  // A folder beside the target (not yet made) on the same file system, its letter lower-case.
  space_.Set(MyCString("z") + DriveForm(dir_ / "Backup").Mid(1), 10);
  EXPECT_TRUE(Copy(source_, target_));
  EXPECT_GT(space_.FreeBytes(), 10);  // the disk's figure, less what was written

  // Promised bytes count against the room: the copy is refused before anything is opened.
  std::filesystem::remove(dir_ / "dest/file.bin");
  space_.SetReservedBytes(1LL << 60);  // beyond any disk, whatever else writes meanwhile
  EXPECT_FALSE(Copy(source_, target_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(copier_.ErrorLocation(), kErrorLocationTarget);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dest/file.bin"));
}

TEST_F(CheckedFileCopyTest, WrittenBytesNeverDriveTheFreeSpaceBelowZero) {
  space_.Set(target_, 1);
  space_.SetReservedBytes(-10000000);  // room enough on paper
  EXPECT_TRUE(Copy(source_, target_));
  EXPECT_EQ(space_.FreeBytes(), 0);
}

TEST_F(CheckedFileCopyTest, TheSideOfAFailureIsNoted) {
  struct Case {
    MyCString source, target;
    int location;
    DWORD error;
  } cases[] = {
      {MyCString(), target_, kErrorLocationSource, ERROR_BAD_PATHNAME},
      {source_, MyCString(), kErrorLocationTarget, ERROR_BAD_PATHNAME},
      {DriveForm(dir_ / "src/missing"), target_, kErrorLocationSource, 0},
      {source_, DriveForm(dir_ / "src/file.bin/under/a/file"), kErrorLocationTarget, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Copy(c.source, c.target));
    EXPECT_EQ(copier_.ErrorLocation(), c.location) << c.source.str() << " -> " << c.target.str();
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

TEST_F(CheckedFileCopyTest, AStopAlreadySetWhenTheCopyStartsLetsItFinish) {
  flags_.SetStopRequest(true);
  EXPECT_TRUE(Copy(source_, target_));
  EXPECT_EQ(copier_.CancelState(), 0);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "dest/file.bin").size(), 250000u);
}

TEST_F(CheckedFileCopyTest, DirectoryCopyTakesPlainFilesAndGoesOnAfterAFailure) {
  DestinationSpace space;
  CheckedFileCopy copier(flags_, space);
  EXPECT_TRUE(CopyDirectoryFiles(copier, DriveForm(dir_ / "none"), DriveForm(dir_ / "dest"), buffer_.data(), 100000));
  dir_.WriteFile("db/a.dat", "a");
  dir_.WriteFile("db/b.dat", "b");
  dir_.WriteFile("db/sub/c.dat", "c");
  std::filesystem::create_directories(dir_ / "newdb/a.dat");  // a folder where the copy of a.dat would go
  EXPECT_FALSE(CopyDirectoryFiles(copier, DriveForm(dir_ / "db"), DriveForm(dir_ / "newdb") + "\\", buffer_.data(),
                                  100000));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "newdb/b.dat"), "b");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "newdb/sub"));
}

}  // namespace
