#include "platform/volumes/volumes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/errors/errors.h"
#include "support/stick_source.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using platform::MountEntry;

namespace {

// Mounts given by the test; the table stays in the isolated drives.conf.
class FakeSource : public platform::VolumeSource {
 public:
  explicit FakeSource(std::string home) : home_(std::move(home)) {}
  std::vector<MountEntry> Mounts() override { return mounts; }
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

MountEntry Mount(const std::string& point, const std::string& source, const std::string& type,
                 const std::string& key, UINT driveType) {
  MountEntry m;
  m.mountPoint = point;
  m.source = source;
  m.fsType = type;
  m.volumeKey = key;
  m.driveType = driveType;
  return m;
}

class VolumesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    home_ = dir_ / "home";
    source_ = std::make_shared<FakeSource>(home_);
    source_->Set({Mount("/", "/dev/vda", "ext4", "src:/dev/vda", DRIVE_FIXED)});
    platform::SetVolumeSource(source_);
  }
  void TearDown() override { platform::SetVolumeSource(nullptr); }

  std::string Lin(const std::string& win) {
    std::string out;
    EXPECT_TRUE(platform::ToLinuxPath(win, &out)) << win << " error " << GetLastError();
    return out;
  }
  std::string Win(const std::string& lin) {
    std::string out;
    EXPECT_TRUE(platform::ToWindowsPath(lin, &out)) << lin;
    return out;
  }
  std::string MakeDir(const std::string& name) {
    fs::create_directories(dir_ / name);
    return dir_ / name;
  }

  TempDir dir_;
  std::string home_;
  std::shared_ptr<FakeSource> source_;
};

TEST_F(VolumesTest, FixedLettersResolveBothWays) {
  EXPECT_EQ(Lin("C:\\"), home_);
  EXPECT_EQ(Lin("c:\\Docs\\a.txt"), home_ + "/Docs/a.txt");
  EXPECT_EQ(Lin("C:\\Docs/sub\\\\x"), home_ + "/Docs/sub/x");
  EXPECT_EQ(Lin("Z:\\etc\\hosts"), "/etc/hosts");
  EXPECT_EQ(Lin("Z:\\"), "/");
  // ".." never climbs above the drive's folder.
  EXPECT_EQ(Lin("C:\\a\\..\\..\\..\\x"), home_ + "/x");
  EXPECT_EQ(Win(home_ + "/Docs/a.txt"), "C:\\Docs\\a.txt");
  EXPECT_EQ(Win(home_), "C:\\");
  EXPECT_EQ(Win("/etc/hosts"), "Z:\\etc\\hosts");
  EXPECT_EQ(Win("/"), "Z:\\");
}

TEST_F(VolumesTest, NonLatinNamesPassUnchanged) {
  EXPECT_EQ(Lin("C:\\データ\\Ärger.txt"), home_ + "/データ/Ärger.txt");
  EXPECT_EQ(Win(home_ + "/データ/Ärger.txt"), "C:\\データ\\Ärger.txt");
}

TEST_F(VolumesTest, BackslashInLinuxNameIsCarriedAndTurnedBack) {
  std::string w = Win(home_ + "/a\\b.txt");
  EXPECT_EQ(w, std::string("C:\\a") + platform::kEscapedBackslash + "b.txt");
  EXPECT_EQ(Lin(w), home_ + "/a\\b.txt");
}

TEST_F(VolumesTest, MalformedAndUnknownPaths) {
  std::string out;
  EXPECT_FALSE(platform::ToLinuxPath("FTP01:\\x", &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(platform::ToLinuxPath("Q:\\x", &out));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(platform::ToLinuxPath("", &out));
  EXPECT_FALSE(platform::ToLinuxPath("\\\\nohost\\none\\x", &out));
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
  // Relative paths stay relative.
  EXPECT_EQ(Lin("sub\\file.txt"), "sub/file.txt");
}

TEST_F(VolumesTest, UserLetterWinsOverTheHomeFolderAndPersists) {
  std::string data = MakeDir("home/data");
  ASSERT_TRUE(platform::SetUserDrive('d', data));
  EXPECT_EQ(Lin("D:\\x\\y.txt"), data + "/x/y.txt");
  EXPECT_EQ(Win(data + "/x/y.txt"), "D:\\x\\y.txt");  // the longer folder wins over C:
  EXPECT_EQ(Win(home_ + "/other"), "C:\\other");
  EXPECT_TRUE(GetLogicalDrives() & (1u << 3));
  // Another source reading the same table file sees the letter.
  platform::SetVolumeSource(std::make_shared<FakeSource>(home_));
  EXPECT_EQ(Lin("D:\\x"), data + "/x");
  EXPECT_FALSE(platform::SetUserDrive('C', data));
  EXPECT_FALSE(platform::SetUserDrive('Z', data));
  ASSERT_TRUE(platform::SetUserDrive('D', ""));
  std::string out;
  EXPECT_FALSE(platform::ToLinuxPath("D:\\x", &out));
}

TEST_F(VolumesTest, RemovableVolumeKeepsItsLetterWhenItMovesToAnotherMountPoint) {
  std::string m1 = MakeDir("media/m1"), m2 = MakeDir("media/other-place");
  MountEntry stick = Mount(m1, "/dev/sdb1", "vfat", "uuid:1234-ABCD", DRIVE_REMOVABLE);
  source_->Set({Mount("/", "/dev/vda", "ext4", "src:/dev/vda", DRIVE_FIXED), stick});
  std::string w = Win(m1 + "/Backup/a.txt");
  ASSERT_EQ(w.substr(1), ":\\Backup\\a.txt");
  char letter = w[0];
  EXPECT_EQ(letter, 'D');  // the first free letter
  EXPECT_EQ(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_REMOVABLE));
  EXPECT_TRUE(GetLogicalDrives() & (1u << 3));

  // Unmounted: the letter is remembered but not ready.
  source_->Set({Mount("/", "/dev/vda", "ext4", "src:/dev/vda", DRIVE_FIXED)});
  std::string out;
  EXPECT_FALSE(platform::ToLinuxPath("D:\\Backup", &out));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_FALSE(GetLogicalDrives() & (1u << 3));
  EXPECT_EQ(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));

  // A second stick meanwhile takes the next letter.
  std::string m3 = MakeDir("media/m3");
  source_->Set({Mount("/", "/dev/vda", "ext4", "src:/dev/vda", DRIVE_FIXED),
                Mount(m3, "/dev/sdc1", "exfat", "uuid:5555-0000", DRIVE_REMOVABLE)});
  EXPECT_EQ(Win(m3), "E:\\");

  // The first stick comes back at another mount point: same letter, new folder.
  stick.mountPoint = m2;
  source_->Set({Mount("/", "/dev/vda", "ext4", "src:/dev/vda", DRIVE_FIXED), stick,
                Mount(m3, "/dev/sdc1", "exfat", "uuid:5555-0000", DRIVE_REMOVABLE)});
  EXPECT_EQ(Lin("D:\\Backup\\a.txt"), m2 + "/Backup/a.txt");
  EXPECT_EQ(Win(m2 + "/Backup/a.txt"), "D:\\Backup\\a.txt");
  EXPECT_EQ(Lin("E:\\"), m3);
}

TEST_F(VolumesTest, LettersGoInTheOrderOfTheMountPointsAndSkipUserLetters) {
  std::string a = MakeDir("mnt/a"), b = MakeDir("mnt/b"), cd = MakeDir("mnt/cd");
  ASSERT_TRUE(platform::SetUserDrive('D', MakeDir("userd")));
  source_->Set({Mount("/", "/dev/vda", "ext4", "src:/dev/vda", DRIVE_FIXED),
                Mount(cd, "/dev/sr0", "iso9660", "uuid:2024-01-01", DRIVE_CDROM),
                Mount(b, "/dev/sdc1", "vfat", "uuid:BBBB-0000", DRIVE_REMOVABLE),
                Mount(a, "/dev/sdb1", "vfat", "uuid:AAAA-0000", DRIVE_REMOVABLE),
                Mount(dir_ / "tmpfs", "tmpfs", "tmpfs", "src:tmpfs", DRIVE_RAMDISK)});
  EXPECT_EQ(Win(a), "E:\\");
  EXPECT_EQ(Win(b), "F:\\");
  EXPECT_EQ(Win(cd), "G:\\");
  EXPECT_EQ(GetDriveTypeA("G:\\"), static_cast<UINT>(DRIVE_CDROM));
  EXPECT_EQ(GetDriveTypeA("H:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  EXPECT_EQ(GetDriveTypeA("C:\\"), static_cast<UINT>(DRIVE_FIXED));
  DWORD mask = GetLogicalDrives();
  EXPECT_EQ(mask, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 25));
}

TEST_F(VolumesTest, SharesResolveThroughMountedNetworkFileSystems) {
  std::string cifs = MakeDir("net/cifs"), nfs = MakeDir("net/nfs");
  source_->Set({Mount("/", "/dev/vda", "ext4", "src:/dev/vda", DRIVE_FIXED),
                Mount(cifs, "//FileServer/Backup", "cifs", "src://fileserver/backup", DRIVE_REMOTE),
                Mount(nfs, "nas:/export/data", "nfs4", "src:nas:/export/data", DRIVE_REMOTE)});
  EXPECT_EQ(Lin("\\\\fileserver\\BACKUP\\2004-05-01\\a.txt"), cifs + "/2004-05-01/a.txt");
  EXPECT_EQ(Lin("\\\\nas\\data\\x"), nfs + "/x");
  EXPECT_EQ(GetDriveTypeA("\\\\fileserver\\backup\\"), static_cast<UINT>(DRIVE_REMOTE));
  std::string out;
  EXPECT_FALSE(platform::ToLinuxPath("\\\\fileserver\\other\\x", &out));
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
  // Mounted network file systems also get a drive letter.
  EXPECT_EQ(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_REMOTE));
  // A share row of the table.
  std::string manual = MakeDir("net/manual");
  ASSERT_TRUE(platform::SetShareFolder("\\\\Host\\Share", manual));
  EXPECT_EQ(Lin("\\\\host\\share\\f"), manual + "/f");
}

TEST_F(VolumesTest, VolumeInformationAndFreeSpace) {
  std::string m = MakeDir("media/usb");
  MountEntry stick = Mount(m, "/dev/sdb1", "vfat", "uuid:1A2B-3C4D", DRIVE_REMOVABLE);
  stick.volumeKnown = true;
  stick.serial = 0x1A2B3C4D;
  stick.label = "BACKUPSTICK";
  source_->Set({Mount("/", "/dev/vda", "ext4", "src:/dev/vda", DRIVE_FIXED), stick});
  char name[30] = "x";
  char fsName[16] = "";
  DWORD serial = 0;
  ASSERT_TRUE(GetVolumeInformationA("D:\\", name, sizeof name, &serial, nullptr, nullptr, fsName, sizeof fsName));
  EXPECT_EQ(serial, 0x1A2B3C4Du);
  EXPECT_STREQ(name, "BACKUPSTICK");
  EXPECT_STREQ(fsName, "vfat");
  EXPECT_FALSE(GetVolumeInformationA("Q:\\", name, sizeof name, &serial, nullptr, nullptr, nullptr, 0));

  ULONGLONG freeBytes = 0, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &freeBytes, &total, nullptr));
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBytes, total);
  EXPECT_FALSE(GetDiskFreeSpaceExA("Q:\\", &freeBytes, &total, nullptr));
}

TEST(VolumesSystemTest, TheRealMountTableGivesFixedDrives) {
  TempDir dir;
  IsolateEnvironment(dir);
  platform::SetVolumeSource(nullptr);
  EXPECT_EQ(GetDriveTypeA("Z:\\"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_TRUE(GetLogicalDrives() & (1u << 25));
  DWORD serial = 0;
  char name[30];
  EXPECT_TRUE(GetVolumeInformationA("Z:\\", name, sizeof name, &serial, nullptr, nullptr, nullptr, 0));
  std::string out;
  ASSERT_TRUE(platform::ToLinuxPath("C:\\x", &out));
  EXPECT_EQ(out, dir / "home" + "/x");
}

// The system source takes a test's mount list from TALVO_MOUNTS_FILE, which a child program
// inherits: the stick is removable with its serial and label, keeps its letter when it comes back
// at another mount point, and a rewritten list is seen without a restart.
TEST(VolumesSystemTest, AMountsFileStandsInForTheMountTable) {
  TempDir dir;
  IsolateEnvironment(dir);
  const std::string file = dir / "mounts";
  const std::string first = dir / "stick1", second = dir / "stick2";
  fs::create_directories(first);
  fs::create_directories(second);
  platform::MountEntry stick = Stick(first, "5A5A-0007");
  stick.label = "FILESTICK";
  WriteMountsFile(file, {stick});
  ::setenv("TALVO_MOUNTS_FILE", file.c_str(), 1);
  platform::SetVolumeSource(nullptr);
  std::string drive;
  ASSERT_TRUE(platform::ToWindowsPath(first, &drive));
  ASSERT_EQ(drive.size(), 3u);
  EXPECT_EQ(GetDriveTypeA(drive.c_str()), static_cast<UINT>(DRIVE_REMOVABLE));
  DWORD serial = 0;
  char label[32] = {};
  EXPECT_TRUE(GetVolumeInformationA(drive.c_str(), label, sizeof label, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(serial, 0x5A5A0007u);
  EXPECT_STREQ(label, "FILESTICK");

  stick.mountPoint = second;
  WriteMountsFile(file, {stick});
  std::string place;
  // The list is looked at again at most every 50 ms: wait for the new place to show.
  for (int i = 0; i < 2000 && place != second; ++i) {
    platform::ToLinuxPath(drive, &place);
    if (place != second) ::usleep(5000);
  }
  EXPECT_EQ(place, second);
  ::unsetenv("TALVO_MOUNTS_FILE");
  platform::SetVolumeSource(nullptr);
}

}  // namespace
