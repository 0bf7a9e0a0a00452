// The disk a destination lies on is the disk its job's runs last wrote to (a good run, or one
// broken off once it started to write): a second fixed disk mounted
// on a folder of "/" (the folder fstab lists), the mount table and fstab given as files. Another
// disk mounted on the folder, or none, is "not ready" with a line that says which; before the
// first good run, nothing mounted on the listed folder is not ready either, while any disk
// mounted there takes the first backup. As an ordinary user, who can read neither the device nor
// (where udev makes none) its links, two real ext4 disks put one after the other on the same loop
// device and mounted on the folder.
#include <chrono>
#include <csignal>
#include <thread>

#include "backup_run_fixture.h"
#include "support/loop_disk.h"
#include "support/normal_user.h"
#include "support/spawn_child.h"
#include "support/stick_source.h"
#include "support/tree_paths.h"

using namespace backup_run;

namespace {

// ChronoCopy as the ordinary user.
TALVO_CHILD_MAIN(ChronoCopyAsOrdinaryUserOnItsDisk) {
  (void)args;
  if (::geteuid() == 0 && !DropToNobody()) return 125;
  char* argv[] = {const_cast<char*>(tree::kChronoCopy.c_str()), const_cast<char*>("/V"), nullptr};
  ::execv(tree::kChronoCopy.c_str(), argv);
  return 126;
}

enum class Disk { kSame, kOther, kNone };

// Who runs the backups.
enum class User {
  kCaller,           // the test's own user; the disks are rows of the mount table given as a file
  kOrdinary,         // the ordinary user, real disks
  kOrdinaryAfterRoot,  // the good run first as root, then the ordinary user; real disks
};

struct IdentityCase {
  const char* name;
  bool afterGoodRun;  // a good run onto disk A came first
  Disk now;           // what is mounted on the folder for the run looked at
  bool stored;        // that run stores the backup
  const char* says;   // a line of its log when it does not
  int flags = 0;      // Path000\\Flags: 0x400000 waits for the drive
  User user = User::kCaller;
  bool afterKilledRun = false;  // instead, the job's first run onto disk A was killed at its first copy
};

class DestinationDiskIdentityTest : public BackupRunTest, public ::testing::WithParamInterface<IdentityCase> {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    ::setenv("TALVO_MOUNTS_FILE", (dir_ / "mounts").c_str(), 1);
    ::setenv("TALVO_FSTAB_FILE", (dir_ / "fstab").c_str(), 1);
    dir_.WriteFile("fstab", "# the backup disk\nUUID=0d15c0de-0000-4000-8000-00000000000a " + Point() +
                                " ext4 defaults,nofail 0 2\n");
    fs::create_directories(Point());
    if (GetParam().user == User::kCaller) return;
    // The system's own mount table, with disk A on the folder and B ready beside it.
    ::unsetenv("TALVO_MOUNTS_FILE");
    unsigned uid, gid;
    std::string why;
    if (::geteuid() != 0 || !NormalUserIds(&uid, &gid, &why)) GTEST_SKIP() << "needs root and an ordinary user " << why;
    disk_ = std::make_unique<LoopDisk>(dir_ / "a.img", Point(), 16, std::string(kUuid) + "a");
    if (!disk_->Ready()) GTEST_SKIP() << disk_->Why();
    ASSERT_TRUE(MakeExt4Image(dir_ / "b.img", 16, std::string(kUuid) + "b"));
    mounted_ = "a";
  }
  void TearDown() override {
    disk_.reset();
    ::unsetenv("TALVO_MOUNTS_FILE");
    ::unsetenv("TALVO_FSTAB_FILE");
    BackupRunTest::TearDown();
  }
  // The run of the row's user; `good` the first good run.
  int RunAs(bool good) {
    const User user = GetParam().user;
    if (user == User::kCaller || (user == User::kOrdinaryAfterRoot && good)) return Run();
    GiveToNormalUser(dir_.path());
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) GiveToNormalUser(e.path().string());
    return WaitForChild(StartChild("ChronoCopyAsOrdinaryUserOnItsDisk", {}), 120000);
  }
  static constexpr const char* kUuid = "0d15c0de-0000-4000-8000-00000000000";
  std::string Point() const { return dir_ / "disk"; }
  // Puts `disk` on the folder: each disk's files stay apart while it is not mounted.
  void Mount(Disk disk) {
    if (disk_) {
      const std::string want = disk == Disk::kOther ? "b" : "a";
      ASSERT_NE(disk, Disk::kNone);
      if (want != mounted_) {
        // The maintenance program a run started may still work on the disk: its end is awaited,
        // so that the disk can be taken out.
        const char* store = std::getenv("TALVO_HKCU_DB");
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (store && !ProgramsOfStore(tree::Binary() + "/bin", store).empty()) {
          ASSERT_LT(std::chrono::steady_clock::now(), guard) << "a program of the test still runs";
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(disk_->Swap(dir_ / (want + ".img")));
      }
      mounted_ = want;
      return;
    }
    for (const auto& e : fs::directory_iterator(Point()))
      fs::rename(e.path(), dir_ / ("away-" + mounted_ + "-" + e.path().filename().string()));
    mounted_ = disk == Disk::kSame ? "a" : disk == Disk::kOther ? "b" : "none";
    std::vector<fs::path> back;
    const std::string prefix = "away-" + mounted_ + "-";
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().filename().string().rfind(prefix, 0) == 0) back.push_back(e.path());
    for (const fs::path& p : back) fs::rename(p, Point() + "/" + p.filename().string().substr(prefix.size()));
    std::vector<platform::MountEntry> mounts;
    if (disk != Disk::kNone) {
      platform::MountEntry m;
      m.mountPoint = Point();
      m.source = disk == Disk::kSame ? "/dev/vdz1" : "/dev/vdz2";
      m.fsType = "ext4";
      m.volumeKey = std::string("uuid:0d15c0de-0000-4000-8000-00000000000") + (disk == Disk::kSame ? "a" : "b");
      m.driveType = DRIVE_FIXED;
      mounts.push_back(m);
    }
    WriteMountsFile(dir_ / "mounts", mounts);
  }
  std::string mounted_ = "none";
  std::unique_ptr<LoopDisk> disk_;
};

TEST_P(DestinationDiskIdentityTest, OnlyTheDiskOfTheLastGoodRunTakesTheBackup) {
  const IdentityCase& c = GetParam();
  Job(c.flags);
  SetText("Path000\\DestPath", DriveForm(Point() + "/dest").str() + "\\");
  Source("a.txt", "alpha");
  if (c.afterGoodRun) {
    Mount(Disk::kSame);
    ASSERT_EQ(RunAs(true), 0) << LogText();
    ASSERT_EQ(TempDir::ReadFile(Point() + "/dest/2026-03-10/a.txt"), "alpha") << LogText();
  }
  if (c.afterKilledRun) {
    Mount(Disk::kSame);
    ASSERT_EQ(RunWith("TALVO_KILL_AT_STEP", "copied:1"), 128 + SIGKILL) << LogText();
  }
  Mount(c.now);
  Today("2026-03-11");
  Source("a.txt", "alpha 2", Noon(2026, 3, 11));
  const size_t logBefore = LogText().size();
  const int code = RunAs(false);
  const std::string log = LogText().substr(logBefore);
  if (c.stored) {
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(TempDir::ReadFile(Point() + "/dest/2026-03-11/a.txt"), "alpha 2") << log;
    return;
  }
  if (c.flags & 0x400000)
    EXPECT_NE(log.find("not ready. Do it later"), std::string::npos) << log;
  else
    EXPECT_EQ(code, 1) << log;
  EXPECT_FALSE(fs::exists(Point() + "/dest/2026-03-11")) << log;
  EXPECT_NE(log.find(c.says), std::string::npos) << log;
  EXPECT_EQ(log.find("file has been saved"), std::string::npos) << log;
  // Disk A back on its folder: the backup goes onto it.
  if (!c.afterGoodRun && !c.afterKilledRun) return;
  Mount(Disk::kSame);
  Today("2026-03-12");
  EXPECT_EQ(RunAs(false), 0) << LogText().substr(logBefore);
  EXPECT_EQ(TempDir::ReadFile(Point() + "/dest/2026-03-12/a.txt"), "alpha 2") << LogText().substr(logBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, DestinationDiskIdentityTest,
    ::testing::Values(
        IdentityCase{"SameDiskBeforeAGoodRun", false, Disk::kSame, true, ""},
        // Nothing is known of the folder's disk yet: whichever is mounted takes the first backup.
        IdentityCase{"AnotherDiskBeforeAGoodRun", false, Disk::kOther, true, ""},
        IdentityCase{"NothingMountedBeforeAGoodRun", false, Disk::kNone, false,
                     "which the system lists as a mount point"},
        IdentityCase{"SameDiskAfterAGoodRun", true, Disk::kSame, true, ""},
        IdentityCase{"AnotherDiskAfterAGoodRun", true, Disk::kOther, false,
                     "Another disk is mounted on "},
        IdentityCase{"NothingMountedAfterAGoodRun", true, Disk::kNone, false,
                     "held the last good backup"},
        // A run broken off on disk A made it the job's: the next run finds it, or is not ready.
        IdentityCase{"SameDiskAfterAKilledFirstRun", false, Disk::kSame, true, "", 0, User::kCaller, true},
        IdentityCase{"AnotherDiskAfterAKilledFirstRun", false, Disk::kOther, false, "Another disk is mounted on ", 0,
                     User::kCaller, true},
        IdentityCase{"NothingMountedAfterAKilledFirstRun", false, Disk::kNone, false, "held the last good backup", 0,
                     User::kCaller, true},
        // A job that waits for its drive is put off, with the same line.
        IdentityCase{"AnotherDiskAfterAGoodRunForAJobThatWaits", true, Disk::kOther, false,
                     "Another disk is mounted on ", 0x400000},
        IdentityCase{"NothingMountedBeforeAGoodRunForAJobThatWaits", false, Disk::kNone, false,
                     "which the system lists as a mount point", 0x400000},
        // An ordinary user knows the disk by what it can read of the file system itself, not by the
        // device both disks come on.
        IdentityCase{"AnotherDiskOnTheSameDeviceForAnOrdinaryUser", true, Disk::kOther, false,
                     "Another disk is mounted on ", 0, User::kOrdinary},
        // The disk root knew by its UUID is the one the ordinary user finds by its file system.
        IdentityCase{"TheSameDiskForAnOrdinaryUserAfterRoot", true, Disk::kSame, true, "", 0,
                     User::kOrdinaryAfterRoot}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
