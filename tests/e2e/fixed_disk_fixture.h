#pragma once
// Backups onto a second fixed disk mounted on a folder of the test ("disk", the folder fstab
// lists): the disks are rows of the mount table given as a file, disk 'a' or 'b' by its UUID.
#include <cstdlib>
#include <string>
#include <vector>

#include "backup_run_fixture.h"
#include "support/stick_source.h"

namespace backup_run {

class FixedDiskTest : public BackupRunTest {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    ::setenv("TALVO_MOUNTS_FILE", (dir_ / "mounts").c_str(), 1);
    ::setenv("TALVO_FSTAB_FILE", (dir_ / "fstab").c_str(), 1);
    dir_.WriteFile("fstab", "UUID=0d15c0de-0000-4000-8000-00000000000a " + Point() + " ext4 defaults,nofail 0 2\n");
    fs::create_directories(Point());
  }
  void TearDown() override {
    ::unsetenv("TALVO_MOUNTS_FILE");
    ::unsetenv("TALVO_FSTAB_FILE");
    BackupRunTest::TearDown();
  }
  std::string Point() const { return dir_ / "disk"; }
  // Disk 'a' or 'b' mounted on the folder, or none ('-').
  void PutOnFolder(char disk) {
    std::vector<platform::MountEntry> mounts;
    if (disk != '-') {
      platform::MountEntry m;
      m.mountPoint = Point();
      m.source = std::string("/dev/vdz") + (disk == 'a' ? "1" : "2");
      m.fsType = "ext4";
      m.volumeKey = std::string("uuid:0d15c0de-0000-4000-8000-00000000000") + disk;
      m.driveType = DRIVE_FIXED;
      mounts.push_back(m);
    }
    WriteMountsFile(dir_ / "mounts", mounts);
  }
};

}  // namespace backup_run
