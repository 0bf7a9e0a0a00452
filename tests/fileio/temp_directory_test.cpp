/*
 * Checks the choice of the temporary folder, the names built from it, and the cached drive
 * queries. The folder tests set up registry values, environment variables or awkward folders, then
 * ask GetTempDirectory, which tries its sources in turn, creates the folder and probes it before
 * accepting it. Program, number, parameter set and application folder are process-wide state, so
 * the fixture resets them before a test. The drive tests replace the system's mounts with a list
 * of their own and must reset the caches whenever an answer is to reflect a new list.
 */
#include "fileio/temp_directory.h"
#include "fileio/drive_queries.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "support/normal_user.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using platform::MountEntry;

namespace {

// A failed translation is reported without ending the test; callers then work with whatever is in
// w.
std::string Win(const std::string& linux) {
  std::string w;
  EXPECT_TRUE(platform::ToWindowsPath(linux, &w)) << linux;
  return w;
}

class TempDirectoryTest : public ::testing::Test {
 protected:
  // These values outlast a test and go into the folder's name, so one left over from an earlier
  // test would change the expected path.
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    App().parSet = 0;
    SetTempDirProgram(kTempChronoarchive);
    SetTempDirNumber(0);
    SetAppTempDir("");
  }
  void TearDown() override {
    App().parSet = 0;
    SetTempDirNumber(0);
    SetTempDirProgram(kTempChronoarchive);
  }
  std::string Cache() const { return dir_ / "xdg/cache/talvo/temp"; }
  TempDir dir_;
};

TEST_F(TempDirectoryTest, DefaultLivesInTheUserCacheFolder) {
  // Asking for the path also creates the folder, as the check on the disk below relies on.
  MyCString t = GetTempDirectory();
  EXPECT_EQ(std::string(t), Win(Cache()) + "\\CX\\");
  EXPECT_TRUE(fs::is_directory(Cache() + "/CX"));
  EXPECT_FALSE(fs::exists(Cache() + "/CX/TestFile6845.tmp"));  // the probe is gone again
}

TEST_F(TempDirectoryTest, UserSettingWithParameterSetAndNumber) {
  fs::create_directories(dir_ / "work");
  std::string work = Win(dir_ / "work");
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Settings\\TempDirPath", work.c_str()));
  App().parSet = 3;
  SetTempDirNumber(2);
  // The name is the program's prefix, the parameter set, an underscore and the number: CX, 3, _
  // and 2.
  EXPECT_EQ(std::string(GetTempDirectory()), work + "\\CX3_2\\");
  EXPECT_TRUE(fs::is_directory(dir_ / "work/CX3_2"));
  // The other programs' folders.
  SetTempDirProgram(kTempChronoCopy);
  EXPECT_EQ(std::string(GetTempDirectory(FALSE, TRUE)), work + "\\CXC3_2\\");
  SetTempDirProgram(kTempMaintenance);
  SetTempDirNumber(0);
  // Number 0 is left out but the underscore stays, because a parameter set is still given.
  EXPECT_EQ(std::string(GetTempDirectory(FALSE, TRUE)), work + "\\CXM3_\\");
  SetTempDirProgram(kTempChronoRun);
  // This program's folder carries no numbers, although parameter set 3 is still current.
  EXPECT_EQ(std::string(GetTempDirectory(FALSE, TRUE)), work + "\\CXR\\");
}

TEST_F(TempDirectoryTest, OnlyTheUserSetting) {
  fs::create_directories(dir_ / "machine");
  ASSERT_TRUE(WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\TempDirPath",
                                  Win(dir_ / "machine").c_str()));
  // With TRUE as first argument the search stops after the user's own setting. The machine-wide
  // value is then not used and the result is empty; the full search on the next line finds it.
  EXPECT_EQ(std::string(GetTempDirectory(TRUE, FALSE)), "");
  EXPECT_EQ(std::string(GetTempDirectory()), Win(dir_ / "machine") + "\\CX\\");
}

TEST_F(TempDirectoryTest, FallsBackToTheProgramFolder) {
  // The values are copied because the pointers getenv returns need not survive the unsetenv calls.
  // They are put back at the end for the tests that follow in this process.
  std::string home = std::getenv("HOME"), cache = std::getenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("HOME");
  char exe[4096];
  // readlink adds no terminating zero, so one byte is kept free for it. The check for a positive
  // count must come before n is used as an index, since a failure gives -1.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string folder = Win(fs::path(exe).parent_path().string());
  EXPECT_EQ(std::string(GetTempDirectory(FALSE, TRUE)), folder + "\\Temp\\CX\\");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
}

TEST_F(TempDirectoryTest, UnusableSettingIsSkipped) {
  dir_.WriteFile("blocker", "a file, not a folder");
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Settings\\TempDirPath",
                                  Win(dir_ / "blocker").c_str()));
  // The setting names a file, so no folder can be made below it. The user-only search ends empty,
  // while the full one moves on to the cache folder.
  EXPECT_EQ(std::string(GetTempDirectory(TRUE, FALSE)), "");
  EXPECT_EQ(std::string(GetTempDirectory()), Win(Cache()) + "\\CX\\");
}

TEST_F(TempDirectoryTest, SomeoneElsesFolderIsNotUsed) {
  std::string reason;
  unsigned uid, gid;
  // Giving a folder to another user needs root. For others the first condition already decides,
  // and the lookup of the normal user is not made.
  if (::geteuid() != 0 || !NormalUserIds(&uid, &gid, &reason)) GTEST_SKIP() << "needs root to make a foreign folder";
  // The parent stays with root and just the CX folder changes hands, so the refusal must come from
  // the owner of the final folder.
  fs::create_directories(dir_ / "shared/CX");
  ASSERT_TRUE(GiveToNormalUser(dir_ / "shared/CX"));
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Settings\\TempDirPath",
                                  Win(dir_ / "shared").c_str()));
  EXPECT_EQ(std::string(GetTempDirectory()), Win(Cache()) + "\\CX\\");
  // The refused folder must not keep a probe file.
  EXPECT_FALSE(fs::exists(dir_ / "shared/CX/TestFile6845.tmp"));
}

TEST_F(TempDirectoryTest, ProbeNeverFollowsAPlantedLink) {
  fs::create_directories(Cache() + "/CX");
  std::string victim = dir_.WriteFile("victim.txt", "keep me");
  // The link occupies the exact name of the probe file, so a probe that opened it for writing
  // would empty the victim.
  fs::create_symlink(victim, Cache() + "/CX/TestFile6845.tmp");
  EXPECT_EQ(std::string(GetTempDirectory()), Win(Cache()) + "\\CX\\");
  EXPECT_EQ(TempDir::ReadFile(victim), "keep me");
  // symlink_status looks at the link itself. Plain exists would follow it, find the victim and
  // report true.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Cache() + "/CX/TestFile6845.tmp")));
}

TEST_F(TempDirectoryTest, OwnSubfolders) {
  MyCString t = GetTempDirectory();
  MyCString a = MakeOwnTempSubfolder(t);
  MyCString b = MakeOwnTempSubfolder(t);
  ASSERT_FALSE(a.IsEmpty());
  // Two calls with the same parent must give different folders, so that runs side by side do not
  // share one.
  EXPECT_NE(std::string(a), std::string(b));
  EXPECT_EQ(std::string(a.Left(t.GetLength())), std::string(t));
  EXPECT_EQ(a[a.GetLength() - 1], '\\');
  std::string linux;
  ASSERT_TRUE(platform::ToLinuxPath(std::string(a), &linux));
  struct stat st {};
  ASSERT_EQ(::stat(linux.c_str(), &st), 0);
  // Rights for the owner alone; the mask removes the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No drive Q: leads anywhere here, so the folder cannot be made and the result is empty.
  EXPECT_TRUE(MakeOwnTempSubfolder("Q:\\none\\").IsEmpty());
}

TEST(TempNames, SiblingsAndNumbers) {
  // The dot belongs to a folder name, so it is not taken as the start of an extension and ".tmp"
  // is appended.
  EXPECT_EQ(std::string(MakeTempSiblingName("C:\\a.b\\file")), "C:\\a.b\\file.tmp");
  EXPECT_EQ(std::string(MakeTempSiblingName("C:\\x\\list.txt")), "C:\\x\\list.tmp");
  EXPECT_EQ(std::string(MakeTempSiblingName("\\a.b")), "\\a.tmp");
  EXPECT_EQ(std::string(MakeTempSiblingName("plain")), "plain.tmp");
  // What follows the underscore is replaced by the new number, and 0 leaves nothing there. Without
  // an underscore, as in "CX", the number is appended directly, and the final backslash is added.
  EXPECT_EQ(std::string(MakeNumberedPath("C:\\TMP\\CX3_2\\", 3)), "C:\\TMP\\CX3_3\\");
  EXPECT_EQ(std::string(MakeNumberedPath("C:\\TMP\\CX3_2\\", 0)), "C:\\TMP\\CX3_\\");
  EXPECT_EQ(std::string(MakeNumberedPath("C:\\TMP\\CX", 12)), "C:\\TMP\\CX12\\");
  EXPECT_EQ(std::string(DriveMaskToText(0)), "");
  // Bit 0 stands for A, so bits 2, 4 and 5 read as C, E and F.
  EXPECT_EQ(std::string(DriveMaskToText((1u << 2) | (1u << 4) | (1u << 5))), "C, E, F");
}

// Mounts given by the test.
class FakeMounts : public platform::VolumeSource {
 public:
  explicit FakeMounts(std::string home) : home_(std::move(home)) {}
  std::vector<MountEntry> Mounts() override { return mounts; }
  // Reports a change once and clears it, so the new list is announced a single time after Set. The
  // flag starts as true to make the first query read the list.
  bool MountsChanged() override {
    bool c = changed;
    changed = false;
    return c;
  }
  std::string HomeFolder() override { return home_; }
  void Set(std::vector<MountEntry> m) {
    mounts = std::move(m);
    changed = true;
  }
  std::vector<MountEntry> mounts;
  bool changed = true;

 private:
  std::string home_;
};

// A serial of 0 marks the volume as unknown, as for the root, CD and network mounts of the
// fixture.
MountEntry Mount(const std::string& point, const std::string& source, const std::string& key, UINT type,
                 DWORD serial = 0, const std::string& label = "") {
  MountEntry m;
  m.mountPoint = point;
  m.source = source;
  m.fsType = "vfat";
  m.volumeKey = key;
  m.driveType = type;
  m.volumeKnown = serial != 0;
  m.serial = serial;
  m.label = label;
  return m;
}

class DriveQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    fs::create_directories(dir_ / "home");
    // Real folders stand behind the invented mounts, so free space can be measured through them.
    for (const char* m : {"stick", "cd", "net"}) fs::create_directories(dir_ / m);
    source_ = std::make_shared<FakeMounts>(dir_ / "home");
    root_ = Mount("/", "/dev/vda", "src:/dev/vda", DRIVE_FIXED);
    source_->Set({root_, Mount(dir_ / "stick", "/dev/sdb1", "uuid:1234-ABCD", DRIVE_REMOVABLE, 0x1234ABCD, "STICK"),
                  Mount(dir_ / "cd", "/dev/sr0", "uuid:2024", DRIVE_CDROM),
                  Mount(dir_ / "net", "//srv/data", "src://srv/data", DRIVE_REMOTE)});
    platform::SetVolumeSource(source_);
    // Answers cached under an earlier volume source would otherwise be given for the new mounts.
    ResetDriveCaches();
    // The letters are assigned by the translation, so they are read from its result rather than
    // assumed.
    stick_ = Win(dir_ / "stick")[0];
    cd_ = Win(dir_ / "cd")[0];
    net_ = Win(dir_ / "net")[0];
  }
  void TearDown() override {
    platform::SetVolumeSource(nullptr);
    ResetDriveCaches();
  }
  static MyCString Root(char letter) { return MyCString(std::string(1, letter) + ":\\"); }
  // Expects a capital letter: 'C' gives bit 2, value 4.
  static DWORD Bit(char letter) { return 1u << (letter - 'A'); }

  TempDir dir_;
  std::shared_ptr<FakeMounts> source_;
  MountEntry root_;
  char stick_ = 0, cd_ = 0, net_ = 0;
};

TEST_F(DriveQueriesTest, MaskAndTypes) {
  DWORD mask = GetLogicalDrivesCached();
  for (char l : {'C', 'Z', stick_, cd_, net_}) EXPECT_TRUE(mask & Bit(l)) << l;
  EXPECT_TRUE(ExistsDrive(Root(stick_)));
  EXPECT_TRUE(ExistsDrive("\\\\srv\\data"));
  EXPECT_FALSE(ExistsDrive("-:\\x"));
  EXPECT_FALSE(ExistsDrive(""));
  EXPECT_FALSE(ExistsDrive("Q:\\"));

  // A and B are added although nothing is mounted there, to show that they are filtered out along
  // with the fixed, CD and network drives.
  DWORD removable = mask | Bit('A') | Bit('B');
  KeepRemovableDrives(removable);
  EXPECT_EQ(removable, Bit(stick_));

  // A: counts as a fixed drive without being mounted, and small letters are accepted.
  EXPECT_EQ(GetDriveTypeCached("a:\\"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeCached("C:\\x"), static_cast<UINT>(DRIVE_FIXED));
  // Without a drive letter there is no type, and 0 is returned; a share path is treated the same
  // way.
  EXPECT_EQ(GetDriveTypeCached(""), 0u);
  EXPECT_EQ(GetDriveTypeCached("\\\\srv\\data"), 0u);
  EXPECT_TRUE(IsRemovableDrive(Root(stick_)));
  EXPECT_TRUE(IsCdRomPath(Root(cd_) + "x"));
  EXPECT_FALSE(IsCdRomPath("\\\\srv\\data"));
  EXPECT_FALSE(IsCdRomPath("-:\\"));
  EXPECT_TRUE(IsNetworkPath(Root(net_)));
  EXPECT_TRUE(IsNetworkPath("\\\\srv\\data\\x"));
  // Server labels count as network paths just like shares and remote drives, though they have no
  // drive type.
  EXPECT_TRUE(IsNetworkPath("FTP01:\\x"));
  EXPECT_FALSE(IsNetworkPath("C:\\x"));
  EXPECT_FALSE(IsNetworkPath(""));
  EXPECT_FALSE(IsNetworkPath("-:\\x"));
}

TEST_F(DriveQueriesTest, CachedAnswersOutliveAChange) {
  EXPECT_EQ(GetDriveTypeCached(Root(stick_)), static_cast<UINT>(DRIVE_REMOVABLE));
  DWORD serial = 0;
  MyCString name;
  // This call also fills the cache that the second half of the test depends on.
  EXPECT_TRUE(GetVolumeNameAndSerial(Root(stick_), serial, name));
  EXPECT_EQ(serial, 0x1234ABCDu);
  EXPECT_EQ(std::string(name), "STICK");
  EXPECT_FALSE(GetVolumeNameAndSerial("1:\\", serial, name));
  // A failed query overwrites the old serial with 0, so the value found again further down really
  // comes from the later call.
  EXPECT_EQ(serial, 0u);

  // The stick goes away: the caches still answer what they were told.
  source_->Set({root_});
  EXPECT_EQ(GetDriveTypeCached(Root(stick_)), static_cast<UINT>(DRIVE_REMOVABLE));
  EXPECT_TRUE(GetVolumeNameAndSerial(Root(stick_), serial, name));
  EXPECT_EQ(serial, 0x1234ABCDu);
  ResetDriveCaches();
  // After the reset the missing stick is noticed, and its letter has no root instead of an old
  // type.
  EXPECT_EQ(GetDriveTypeCached(Root(stick_)), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  EXPECT_FALSE(GetVolumeNameAndSerial(Root(stick_), serial, name));
  EXPECT_EQ(serial, 0u);
  EXPECT_FALSE(GetLogicalDrivesCached() & Bit(stick_));
}

TEST_F(DriveQueriesTest, FreeSpace) {
  // The folder does not exist; the figure is that of the drive it would lie on.
  EXPECT_GT(GetFreeDiskSpace("C:\\some\\folder"), 0);
  EXPECT_GT(GetDiskTotalSize("C:\\"), 0);
  EXPECT_GE(GetDiskTotalSize("C:\\"), GetFreeDiskSpace("C:\\"));
  // -1 means no figure could be had, which keeps it distinct from a full disk with 0 bytes free.
  EXPECT_EQ(GetFreeDiskSpace(""), -1);
  EXPECT_EQ(GetFreeDiskSpace("FTP01:\\x"), -1);
  EXPECT_EQ(GetFreeDiskSpace("Q:\\"), -1);
  // Other programs write to the same disk meanwhile: the figure lies between two readings.
  const auto before = GetFreeDiskSpace("C:\\") / 1048576;
  // Counted in units of 1048576 bytes, like the readings around it. Since the free space can move
  // either way in between, the bounds are the smaller and the larger of the two readings.
  const auto megabytes = GetFreeMegabytes("C:\\");
  const auto after = GetFreeDiskSpace("C:\\") / 1048576;
  EXPECT_LE(megabytes, std::max(before, after));
  EXPECT_GE(megabytes, std::min(before, after));
  // Network paths give 0 megabytes here although their free bytes can be read, as the last check
  // shows. A caller cannot tell this 0 from a full disk.
  EXPECT_EQ(GetFreeMegabytes(Root(net_)), 0);
  EXPECT_EQ(GetFreeMegabytes("\\\\srv\\data\\"), 0);
  EXPECT_GT(GetFreeDiskSpace("\\\\srv\\data\\x\\y"), 0);
}

}  // namespace
