// A destination's disk is the file system that holds it, whatever letter its path is written
// with: a small real disk mounted below "/" and named in Z: form (as /mnt/backup is) gets its
// deletion rules and its disk-full recovery from its own free space, and a stick written in Z:
// form that is unplugged is not ready: the run writes nothing into the empty folder it was
// mounted on.
#include <cstdlib>
#include <random>
#include <set>

#include "backup_run_fixture.h"
#include "support/small_file_system.h"
#include "support/stick_source.h"

using namespace backup_run;

namespace {

constexpr int kDiskMegabyte = 1024 * 1024;

// `megabytes` that no copy packs smaller, different for every `seed`.
std::string DiskBytes(int megabytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(static_cast<size_t>(megabytes) * kDiskMegabyte, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

class DestinationDiskTest : public BackupRunTest {
 protected:
  std::set<std::string> DateDirectories(const std::string& backups) const {
    std::set<std::string> dates;
    for (const auto& e : fs::directory_iterator(backups))
      if (e.is_directory() && e.path().filename().string().rfind("2026-", 0) == 0) dates.insert(e.path().filename());
    return dates;
  }
  // One run a day from 1 March on, the file "data.bin" new each day with the sizes given.
  void RunDays(const std::vector<int>& megabytes) {
    for (size_t day = 0; day < megabytes.size(); ++day) {
      const std::string date = "2026-03-0" + std::to_string(day + 1);
      SCOPED_TRACE(date);
      Today(date);
      Source("data.bin", DiskBytes(megabytes[day], static_cast<unsigned>(day) + 1),
             Noon(2026, 3, static_cast<int>(day) + 1));
      const size_t logBefore = LogText().size();
      ASSERT_EQ(Run(), 0) << LogText().substr(logBefore);
      WaitForMaintenanceBatch(dir_ / "disk/dest");
    }
  }
};

// "Keep 5 MB free" on an 8 MB disk: three days of 2 MB leave less, so the oldest days go.
TEST_F(DestinationDiskTest, TheFreeSpaceRuleCountsTheDestinationsOwnDisk) {
  SmallFileSystem disk(dir_ / "disk", 8 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  SetText("Path000\\DestPath", DriveForm(dir_ / "disk/dest").str() + "\\");
  SetInt("Path000\\DeleteFlags", 0x101);  // deletion on, keep free space
  SetInt("Path000\\Del_RestMemory", 5);
  RunDays({2, 2, 2});
  if (HasFatalFailure()) return;
  const std::set<std::string> dates = DateDirectories(dir_ / "disk/dest");
  EXPECT_EQ(dates.count("2026-03-01"), 0u) << LogText();
  EXPECT_EQ(dates.count("2026-03-03"), 1u);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "disk/dest/2026-03-03/data.bin"), DiskBytes(2, 3));
}

// A 6 MB disk and days of 1, 1, 1 and 4 MB: the last copy finds the disk full, old dates are
// deleted for it and it is stored; the run ends well.
TEST_F(DestinationDiskTest, TheDiskFullRecoveryDeletesOldDatesOfTheDestinationsOwnDisk) {
  SmallFileSystem disk(dir_ / "disk", 6 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  SetText("Path000\\DestPath", DriveForm(dir_ / "disk/dest").str() + "\\");
  SetInt("Path000\\DeleteFlags", 0x101);  // old backups may go to win space
  SetInt("Path000\\Del_RestMemory", 1);
  RunDays({1, 1, 1, 4});
  if (HasFatalFailure()) return;
  EXPECT_EQ(LogText().find("Disk Error"), std::string::npos) << LogText();
  const std::set<std::string> dates = DateDirectories(dir_ / "disk/dest");
  EXPECT_EQ(dates.count("2026-03-01"), 0u) << LogText();
  EXPECT_EQ(TempDir::ReadFile(dir_ / "disk/dest/2026-03-04/data.bin"), DiskBytes(4, 4));
  EXPECT_NE(TempDir::ReadFile(dir_ / (std::string("disk/dest/") + kPart)).find("data.bin|"), std::string::npos);
}

// A stick (a small disk the mount table calls a removable FAT volume) mounted on a folder below
// "/", the job's destination on it written in Z: form. Backed up once, then unplugged: the
// folder is empty on "/". A job that waits for its removable drive is deferred, one that does
// not fails; neither writes into the folder. Plugged in again, the job backs up onto the stick.
struct StickCase {
  const char* name;
  int flags;  // Path000\Flags
};

class UnpluggedStickTest : public BackupRunTest, public ::testing::WithParamInterface<StickCase> {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    mounts_ = dir_ / "mounts";
    ::setenv("TALVO_MOUNTS_FILE", mounts_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TALVO_MOUNTS_FILE");
    BackupRunTest::TearDown();
  }
  void Plug(bool in) {
    platform::MountEntry stick = Stick(dir_ / "media/stick", "5A5A-0110", 0x5A5A0110);
    stick.label = "BACKUPSTICK";
    WriteMountsFile(mounts_, in ? std::vector<platform::MountEntry>{stick} : std::vector<platform::MountEntry>{});
  }
  std::string mounts_;
};

TEST_P(UnpluggedStickTest, NothingIsWrittenIntoTheEmptyFolderOfAStickThatIsAway) {
  const StickCase& c = GetParam();
  auto disk = std::make_unique<SmallFileSystem>(dir_ / "media/stick", 4 * 1024);
  if (!disk->Mounted()) GTEST_SKIP() << disk->Why();
  Job(c.flags);
  const std::string destination = DriveForm(dir_ / "media/stick/Backup").str();
  SetText("Path000\\DestPath", destination);
  if (c.flags & 0x100000) {
    SetInt("Path000\\DestDriveLocSNr", 0x5A5A0110);
    SetText("Path000\\DestDriveLocName", "BACKUPSTICK");
  }
  Plug(true);
  Source("a.txt", "alpha");
  ASSERT_EQ(Run(), 0) << LogText();
  ASSERT_EQ(TempDir::ReadFile(dir_ / "media/stick/Backup/2026-03-10/a.txt"), "alpha") << LogText();

  disk.reset();  // unplugged: the folder stays, empty, on "/"
  Plug(false);
  ASSERT_TRUE(fs::is_empty(dir_ / "media/stick"));
  Today("2026-03-11");
  Source("a.txt", "alpha 2", Noon(2026, 3, 11));
  const size_t logBefore = LogText().size();
  const int code = Run();
  const std::string log = LogText().substr(logBefore);
  EXPECT_TRUE(fs::is_empty(dir_ / "media/stick")) << log;
  if (c.flags & 0x400000) {
    EXPECT_NE(log.find("Removable Drive not ready. Do it later"), std::string::npos) << log;
    // The header of the deferred job: the run's own time and the destination as a path of this
    // computer.
    EXPECT_EQ(log.find("1970-01-01"), std::string::npos) << log;
    EXPECT_NE(log.find("2026-03-11 "), std::string::npos) << log;
    EXPECT_NE(log.find("Dest Path:   " + std::string(dir_ / "media/stick/Backup")), std::string::npos) << log;
  } else {
    EXPECT_EQ(code, 1) << log;
    EXPECT_EQ(log.find("file has been saved"), std::string::npos) << log;
  }

  // Plugged in again: the backup goes onto the stick.
  disk = std::make_unique<SmallFileSystem>(dir_ / "media/stick", 4 * 1024);
  ASSERT_TRUE(disk->Mounted());
  Plug(true);
  ASSERT_TRUE(fs::is_empty(dir_ / "media/stick"));
  Today("2026-03-12");
  EXPECT_EQ(Run(), 0) << LogText().substr(logBefore);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "media/stick/Backup/2026-03-12/a.txt"), "alpha 2") << LogText().substr(logBefore);
}

INSTANTIATE_TEST_SUITE_P(Jobs, UnpluggedStickTest,
                         ::testing::Values(StickCase{"WaitsForTheDrive", 0x400000},
                                           StickCase{"FindsTheDriveBySerial", 0x400000 | 0x100000},
                                           StickCase{"KeepsItsLetter", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second fixed disk, which gets no letter of its own, holds the destination: mounted on the
// destination folder itself or on the folder above it. Backed up once, then unmounted: the
// folder is empty on "/". The next run writes nothing there (the job waits for its drive or
// fails); mounted again, the backup goes onto the disk. A real tmpfs where the machine lets the
// test mount (CI runs as root); the mount table written to a file stands for the same disk where
// it does not, and beside the real one, so both roads are always gone.
struct FixedDiskCase {
  const char* name;
  const char* mountPoint;   // below the test folder
  const char* destination;  // below the test folder
  bool realDisk;            // a mounted tmpfs; else the mounts file and a folder moved away
  int flags;                // Path000\Flags: 0x400000 waits for the drive
};

class UnmountedFixedDiskTest : public BackupRunTest, public ::testing::WithParamInterface<FixedDiskCase> {
 protected:
  void TearDown() override {
    disk_.reset();
    ::unsetenv("TALVO_MOUNTS_FILE");
    BackupRunTest::TearDown();
  }
  std::string Point() const { return dir_ / GetParam().mountPoint; }
  // Mounts (true) or unmounts the disk; false, with the reason in why_, when it cannot be.
  bool Mount(bool in) {
    if (GetParam().realDisk) {
      if (!in) {
        disk_.reset();
        return true;
      }
      disk_ = std::make_unique<SmallFileSystem>(Point(), 4 * 1024);
      why_ = disk_->Why();
      return disk_->Mounted();
    }
    // The disk's files stay apart while it is "unmounted", as they would on the disk.
    const std::string away = dir_ / "disk-away";
    fs::create_directories(Point());
    if (in && fs::exists(away)) {
      for (const auto& e : fs::directory_iterator(away)) fs::rename(e.path(), Point() + "/" + e.path().filename().string());
    } else if (!in) {
      fs::create_directories(away);
      for (const auto& e : fs::directory_iterator(Point())) fs::rename(e.path(), away + "/" + e.path().filename().string());
    }
    platform::MountEntry disk;
    disk.mountPoint = Point();
    disk.source = "/dev/vdz1";
    disk.fsType = "ext4";
    disk.volumeKey = "uuid:0d15c0de-0120-4003-8000-000000000003";
    disk.driveType = DRIVE_FIXED;
    ::setenv("TALVO_MOUNTS_FILE", (dir_ / "mounts").c_str(), 1);
    WriteMountsFile(dir_ / "mounts", in ? std::vector<platform::MountEntry>{disk} : std::vector<platform::MountEntry>{});
    return true;
  }

  std::unique_ptr<SmallFileSystem> disk_;
  std::string why_;
};

TEST_P(UnmountedFixedDiskTest, NothingIsWrittenIntoTheEmptyFolderOfADiskThatIsNotMounted) {
  const FixedDiskCase& c = GetParam();
  if (!Mount(true)) GTEST_SKIP() << "no real disk: " << why_ << " (the mounts-file cases stand for it)";
  Job(c.flags);
  const std::string destination = dir_ / c.destination;
  SetText("Path000\\DestPath", DriveForm(destination).str() + "\\");
  Source("a.txt", "alpha");
  ASSERT_EQ(Run(), 0) << LogText();
  ASSERT_EQ(TempDir::ReadFile(destination + "/2026-03-10/a.txt"), "alpha") << LogText();

  ASSERT_TRUE(Mount(false));
  ASSERT_TRUE(fs::is_empty(Point()));
  Today("2026-03-11");
  Source("a.txt", "alpha 2", Noon(2026, 3, 11));
  const size_t logBefore = LogText().size();
  const int code = Run();
  const std::string log = LogText().substr(logBefore);
  EXPECT_TRUE(fs::is_empty(Point())) << log;
  if (c.flags & 0x400000) {
    EXPECT_NE(log.find("not ready. Do it later"), std::string::npos) << log;
  } else {
    EXPECT_EQ(code, 1) << log;
    EXPECT_EQ(log.find("file has been saved"), std::string::npos) << log;
  }

  // Mounted again: the backup goes onto the disk, beside the first one.
  ASSERT_TRUE(Mount(true)) << why_;
  Today("2026-03-12");
  EXPECT_EQ(Run(), 0) << LogText().substr(logBefore);
  EXPECT_EQ(TempDir::ReadFile(destination + "/2026-03-12/a.txt"), "alpha 2") << LogText().substr(logBefore);
  if (!c.realDisk) {
    EXPECT_EQ(TempDir::ReadFile(destination + "/2026-03-10/a.txt"), "alpha");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UnmountedFixedDiskTest,
    ::testing::Values(FixedDiskCase{"OnTheDestinationFolder", "disk/dest", "disk/dest", true, 0},
                      FixedDiskCase{"AboveTheDestinationFolder", "disk", "disk/dest", true, 0x400000},
                      FixedDiskCase{"OnTheDestinationFolderByTheMountsFile", "disk/dest", "disk/dest", false, 0x400000},
                      FixedDiskCase{"AboveTheDestinationFolderByTheMountsFile", "disk", "disk/dest", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A destination whose first good run has not happened yet is taken as it is: a folder that a
// disk is mounted on only later is no reason to refuse the first backup into it.
TEST_F(DestinationDiskTest, AFirstRunIntoAFolderOnTheRootDiskGoesAhead) {
  ::setenv("TALVO_MOUNTS_FILE", (dir_ / "mounts").c_str(), 1);
  WriteMountsFile(dir_ / "mounts", {});
  fs::create_directories(dir_ / "disk");
  SetText("Path000\\DestPath", DriveForm(dir_ / "disk/dest").str() + "\\");
  Source("a.txt", "alpha");
  const int code = Run();
  ::unsetenv("TALVO_MOUNTS_FILE");
  EXPECT_EQ(code, 0) << LogText();
  EXPECT_EQ(TempDir::ReadFile(dir_ / "disk/dest/2026-03-10/a.txt"), "alpha") << LogText();
}

}  // namespace
