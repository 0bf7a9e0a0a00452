// A path's disk is the file system that holds it, not its letter: a small disk mounted on a
// folder of Z:\ has its own free space and is a file system of its own, and a stick written in
// any form is away when its volume is.
#include "fileio/drive_queries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "support/drive_form.h"
#include "support/small_file_system.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DestinationDiskQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    fs::create_directories(dir_ / "other");
  }
  void TearDown() override {
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
  }
  TempDir dir_;
};

TEST_F(DestinationDiskQueriesTest, AFolderOfZWithADiskOfItsOwnHasItsOwnSpaceAndFileSystem) {
  SmallFileSystem disk(dir_ / "disk", 2048);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  fs::create_directories(dir_ / "disk/dest");
  fs::create_directory_symlink(dir_ / "disk/dest", dir_ / "link");
  ASSERT_TRUE(platform::SetUserDrive('E', dir_ / "disk/dest"));
  const MyCString dest = DriveForm(dir_ / "disk/dest");

  // The space of the folder's own disk, also for a folder still to be made on it.
  EXPECT_EQ(GetDiskTotalSize(dest + "\\2026-03-01\\sub"), 2048 * 1024);
  EXPECT_LE(GetFreeDiskSpace(dest + "\\2026-03-01"), 2048 * 1024);
  EXPECT_GT(GetDiskTotalSize(DriveForm(dir_ / "other")), 2048 * 1024);
  EXPECT_EQ(GetFreeDiskSpace(MyCString("Q:\\x")), -1);
  EXPECT_EQ(GetFreeDiskSpace(MyCString("FTP01:\\x")), -1);

  struct Case {
    MyCString a, b;
    bool same;
  } cases[] = {
      {dest, dest + "\\2026-03-01\\a.txt", true},        // a file still to be written
      {dest, DriveForm(dir_ / "disk"), true},             // the disk's own root
      {dest, MyCString("e:\\2026-03-01"), true},           // another letter for the same disk
      {dest, DriveForm(dir_ / "link/x"), true},            // a link onto the disk
      {dest, DriveForm(dir_ / "other"), false},            // the folder beside it, on "/"
      {DriveForm(dir_ / "other"), MyCString("C:\\x"), true},  // C: and Z: on one disk
      {dest, MyCString("Q:\\x"), false},                   // a letter no drive has
      {dest, MyCString("FTP01:\\dest"), false},            // a server
      {dest, MyCString("-:\\dest"), false},                // a volume not found
      {MyCString(), MyCString(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSameFileSystem(c.a, c.b) != FALSE, c.same) << c.a.str() << " | " << c.b.str();
  ASSERT_TRUE(platform::SetUserDrive('E', ""));
}

// A stick mounted on a folder below "/" and then pulled: the folder is empty on "/", and a path
// into it is not ready whether it is written with the stick's letter or below Z:.
TEST_F(DestinationDiskQueriesTest, AStickThatIsAwayIsNotReadyInEveryForm) {
  auto sticks = std::make_shared<StickSource>(dir_ / "home");
  const std::string folder = dir_ / "media/stick";
  fs::create_directories(folder);
  sticks->Set({Stick(folder, "5A5A-0110", 0x5A5A0110)});
  platform::SetVolumeSource(sticks);
  ResetDriveCaches();
  const MyCString zForm = DriveForm(folder + "/Backup");
  std::string linux;
  ASSERT_TRUE(platform::ToLinuxPath("D:\\Backup", &linux));
  EXPECT_EQ(linux, folder + "/Backup");
  EXPECT_TRUE(IsVolumeOfPathThere(zForm));
  EXPECT_EQ(VolumeLetterFormOf(zForm), MyCString("D:\\Backup"));
  EXPECT_TRUE(IsRemovableDrive(zForm));
  EXPECT_EQ(GetFreeMegabytes(zForm), 0);  // no fixed drive, whatever its letter
  EXPECT_GT(GetFreeMegabytes(DriveForm(dir_ / "other")), 0);

  sticks->Set({});
  ResetDriveCaches();
  for (const MyCString& path : {zForm, MyCString("D:\\Backup")}) {
    SCOPED_TRACE(path.str());
    EXPECT_FALSE(IsVolumeOfPathThere(path));
    EXPECT_FALSE(platform::ToLinuxPath(path.str(), &linux));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_EQ(GetFreeDiskSpace(path), -1);
    EXPECT_EQ(FileSystemIdOf(path), -1);
  }
  // Named where it was last seen; a path typed into its folder is the stick's.
  EXPECT_EQ(VolumeLetterFormOf(zForm), MyCString("D:\\Backup"));
  ASSERT_TRUE(platform::ToLinuxPathAsSeen("D:\\Backup", &linux));
  EXPECT_EQ(linux, folder + "/Backup");
  std::string typed;
  ASSERT_TRUE(platform::ToWindowsPath(folder + "/Backup", &typed));
  EXPECT_EQ(typed, "D:\\Backup");
  // The folder beside it is on "/" as before.
  EXPECT_TRUE(IsVolumeOfPathThere(DriveForm(dir_ / "media/other")));
  // The folder given files of its own on "/" is a plain folder again.
  const std::string own = dir_.WriteFile("media/stick/notes.txt", "mine");
  EXPECT_TRUE(IsVolumeOfPathThere(zForm));
  fs::remove(own);
  EXPECT_FALSE(IsVolumeOfPathThere(zForm));

  // Another process reads the same drive table: it knows the folder too.
  platform::SetVolumeSource(std::make_shared<StickSource>(dir_ / "home"));
  ResetDriveCaches();
  EXPECT_FALSE(IsVolumeOfPathThere(zForm));

  // Plugged in again.
  sticks->Set({Stick(folder, "5A5A-0110", 0x5A5A0110)});
  platform::SetVolumeSource(sticks);
  ResetDriveCaches();
  EXPECT_TRUE(IsVolumeOfPathThere(zForm));
  ASSERT_TRUE(platform::ToLinuxPath(zForm.str(), &linux));
  EXPECT_EQ(linux, folder + "/Backup");
}

}  // namespace
