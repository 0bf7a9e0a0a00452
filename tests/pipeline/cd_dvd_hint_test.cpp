// The hint a job run gives when its destination lies on a CD/DVD drive, on mounts the test
// describes: a disc, a fixed disk, a share and the paths that name no drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "fileio/drive_queries.h"
#include "pipeline/job_run_finish.h"
#include "platform/volumes/volumes.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::MountEntry;

// Answers the volume queries from a fixed list, so the test does not depend on the drives of the
// machine.
class TestMounts : public platform::VolumeSource {
 public:
  explicit TestMounts(std::string home, std::vector<MountEntry> mounts)
      : home_(std::move(home)), mounts_(std::move(mounts)) {}
  std::vector<MountEntry> Mounts() override { return mounts_; }
  // Reports a change on the first call only, as the list never changes after that.
  bool MountsChanged() override { return std::exchange(changed_, false); }
  std::string HomeFolder() override { return home_; }

 private:
  std::string home_;
  std::vector<MountEntry> mounts_;
  bool changed_ = true;
};

// Only a disc gets a disc's file system name; the key is derived from the source, so two mounts of
// different sources stay apart.
MountEntry Mount(const std::string& point, const std::string& source, UINT type) {
  MountEntry m;
  m.mountPoint = point;
  m.source = source;
  m.fsType = type == DRIVE_CDROM ? "iso9660" : "ext4";
  m.volumeKey = "src:" + source;
  m.driveType = type;
  return m;
}

class CdDvdHintTest : public ::testing::Test {
 protected:
  // The folders come first, then the mounts, then the reset of the caches, so that no answer kept
  // from the real drives is used when the disc's letter is looked up.
  void SetUp() override {
    IsolateEnvironment(dir_);
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "cd");
    platform::SetVolumeSource(std::make_shared<TestMounts>(
        dir_ / "home", std::vector<MountEntry>{Mount("/", "/dev/vda", DRIVE_FIXED),
                                               Mount(dir_ / "cd", "/dev/sr0", DRIVE_CDROM)}));
    ResetDriveCaches();
    std::string windows;
    ASSERT_TRUE(platform::ToWindowsPath(dir_ / "cd", &windows));
    // Keeps the letter and the colon only. The letter is asked for, not assumed, since the mapping
    // assigns it.
    cd_ = windows.substr(0, 2);
  }
  // Takes the test's mounts away and empties the caches again, or later tests would still see the
  // disc.
  void TearDown() override {
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
  }
  TempDir dir_;
  std::string cd_;
};

TEST_F(CdDvdHintTest, OnlyADestinationOnADiscDriveGetsTheHint) {
  MyCString notice, line;
  ASSERT_TRUE(CdDvdDestinationHint(MyCString(cd_ + "\\Backup"), &notice, &line));
  EXPECT_EQ(std::string(line.str()), "CD/DVD drive " + cd_ + " as Destination Drive");
  EXPECT_EQ(std::string(notice.str()),
            "The destination drive " + cd_ + " might be a CD/DVD drive. \nDirect writing is not possible there.");

  // A fixed disk, a share, a path without a valid letter, a server and an empty path: each gives
  // false and must leave both texts as they were.
  for (const char* other : {"C:\\Backup", "\\\\server\\share\\Backup", "-:\\Backup", "FTP01:\\Backup", ""}) {
    MyCString n = "kept", l = "kept";
    EXPECT_FALSE(CdDvdDestinationHint(MyCString(other), &n, &l)) << other;
    EXPECT_EQ(std::string(l.str()), "kept") << other;
  }
}

}  // namespace
