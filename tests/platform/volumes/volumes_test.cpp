#include "platform/volumes/volumes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// A second fixed disk (no letter of its own) that held a backup destination is remembered with the
// folder it was mounted on: unmounted, a path into that folder is not ready, also for another
// program reading the table. Another disk mounted there is not that disk: not ready either. The
// folder holding files of its own on the disk below is taken as it is; the root disk and a disk
// never remembered stay plain.
TEST_F(VolumesTest, AFixedDiskThatHeldABackupIsNotReadyWhileUnmounted) {
  const std::string disk = MakeDir("mnt/disk"), other = MakeDir("mnt/other");
  const MountEntry root = Mount("/", "/dev/vda", "ext4", "src:/dev/vda", DRIVE_FIXED);
  const MountEntry otherDisk = Mount(other, "/dev/vdc1", "ext4", "src:/dev/vdc1", DRIVE_FIXED);
  source_->Set({root, Mount(disk, "/dev/vdb1", "ext4", "uuid:0d15c0de-0001", DRIVE_FIXED), otherDisk});
  MakeDir("mnt/disk/Backup");
  const std::string backup = Win(disk + "/Backup");
  ASSERT_TRUE(platform::RememberVolumeOf(backup));
  ASSERT_TRUE(platform::RememberVolumeOf("Z:\\"));
  EXPECT_NE(TempDir::ReadFile(platform::DriveTablePath()).find("fixed uuid:0d15c0de-0001 " + disk + "\n"), std::string::npos);
  EXPECT_EQ(TempDir::ReadFile(platform::DriveTablePath()).find(" /\n"), std::string::npos);

  // Unmounted: the disk's files went with it, the folder is empty on "/".
  fs::remove_all(disk + "/Backup");
  source_ = std::make_shared<FakeSource>(home_);
  source_->Set({root});
  platform::SetVolumeSource(source_);
  std::string out;
  unsigned long long device = 0;
  for (const std::string& path : {backup, backup + "\\2026-03-10\\a.txt", Win(disk)}) {
    EXPECT_FALSE(platform::ToLinuxPath(path, &out)) << path;
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY) << path;
    EXPECT_FALSE(platform::FileSystemOf(path, &device)) << path;
  }
  EXPECT_EQ(Lin(Win(other) + "\\x"), other + "/x");

  // Another disk mounted there is not the disk of the backup: not ready, and the reason names
  // both; the remembered disk back in its place is taken.
  source_->Set({root, Mount(disk, "/dev/vdd1", "ext4", "uuid:0d15c0de-0002", DRIVE_FIXED)});
  EXPECT_FALSE(platform::ToLinuxPath(backup, &out));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  const std::string why = platform::NotReadyReason(backup);
  EXPECT_EQ(why.rfind("Another disk is mounted on " + disk + ": the disk with the UUID 0d15c0de-0002, not the disk "
                      "with the UUID 0d15c0de-0001 that held the last good backup", 0),
            0u)
      << why;
  source_->Set({root, Mount(disk, "/dev/vdb1", "ext4", "uuid:0d15c0de-0001", DRIVE_FIXED)});
  EXPECT_EQ(Lin(backup), disk + "/Backup");
  EXPECT_EQ(platform::NotReadyReason(backup), "");
  // Nothing mounted, but the folder holds files of its own: a plain folder again.
  source_->Set({root});
  EXPECT_FALSE(platform::ToLinuxPath(backup, &out));
  dir_.WriteFile("mnt/disk/own.txt", "mine");
  EXPECT_EQ(Lin(backup), disk + "/Backup");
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

// The folders fstab and the administrator's mount units name are mount points: while nothing is
// mounted on one and it is empty, a path into it is not ready and says why; mounted, or holding
// files of its own, it is a folder again. A blank in fstab is written "\040".
TEST(VolumesSystemTest, AFolderTheSystemMountsADiskOnIsNotReadyWhileNothingIsMountedThere) {
  TempDir dir;
  IsolateEnvironment(dir);
  const std::string byFstab = dir / "backup disk", byUnit = dir / "unit-disk";
  fs::create_directories(byFstab);
  fs::create_directories(dir / "units");
  std::string fstabPoint = byFstab;
  fstabPoint.replace(fstabPoint.find(' '), 1, "\\040");
  dir.WriteFile("fstab", "# comment " + byUnit + "\nproc /proc proc defaults 0 0\nUUID=0d15c0de " + fstabPoint +
                             " ext4 nofail 0 2\n/swapfile none swap sw 0 0\n");
  dir.WriteFile("units/mnt-unit.mount", "[Mount]\nWhat=/dev/vdz3\nWhere=" + byUnit + "\nType=ext4\n");
  WriteMountsFile(dir / "mounts", {});
  ::setenv("TALVO_MOUNTS_FILE", (dir / "mounts").c_str(), 1);
  ::setenv("TALVO_FSTAB_FILE", (dir / "fstab").c_str(), 1);
  ::setenv("TALVO_MOUNT_UNITS_DIR", (dir / "units").c_str(), 1);
  platform::SetVolumeSource(nullptr);
  auto z = [](std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
  };
  std::string linux;
  for (const std::string& folder : {byFstab, byUnit}) {
    SCOPED_TRACE(folder);
    SetLastError(0);
    EXPECT_FALSE(platform::ToLinuxPath(z(folder + "/dest"), &linux));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_EQ(platform::NotReadyReason(z(folder + "/dest")),
              "Nothing is mounted on " + folder + ", which the system lists as a mount point");
  }
  EXPECT_TRUE(platform::ToLinuxPath(z(dir / "elsewhere"), &linux));
  EXPECT_EQ(platform::NotReadyReason(z(dir / "elsewhere")), "");
  // A disk mounted on the one, files of its own in the other.
  MountEntry disk;
  disk.mountPoint = byFstab;
  disk.source = "/dev/vdz1";
  disk.fsType = "ext4";
  disk.volumeKey = "uuid:0d15c0de";
  WriteMountsFile(dir / "mounts", {disk});
  dir.WriteFile("unit-disk/kept.txt", "a plain folder");
  for (int i = 0; i < 2000 && !platform::ToLinuxPath(z(byFstab + "/dest"), &linux); ++i) ::usleep(5000);
  EXPECT_EQ(linux, byFstab + "/dest");
  EXPECT_TRUE(platform::ToLinuxPath(z(byUnit + "/dest"), &linux));
  ::unsetenv("TALVO_MOUNTS_FILE");
  ::unsetenv("TALVO_FSTAB_FILE");
  ::unsetenv("TALVO_MOUNT_UNITS_DIR");
  platform::SetVolumeSource(nullptr);
}

}  // namespace

namespace {

// A /sys and /dev of a machine with a SATA disk (sda), a USB stick (sdb), a card reader whose
// disk says it is removable (sdc), an optical drive, and two mappings: one over the stick's
// partition (an encrypted stick), one over the SATA disk.
class MountKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "root";
    Disk("pci0000:00/0000:00:1f.2/ata1/host1/target1:0:0/1:0:0:0/block/sda", "0", {"sda2"});
    Disk("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "0", {"sdb1"});
    Disk("pci0000:00/0000:00:1c.0/0000:02:00.0/host7/target7:0:0/7:0:0:0/block/sdc", "1", {"sdc1"});
    Disk("pci0000:00/0000:00:1f.2/ata2/host2/target2:0:0/2:0:0:0/block/sr0", "1", {});
    Mapping("dm-0", "sdb1");
    Mapping("dm-1", "sda2");
    fs::create_directories(root_ + "/dev/mapper");
    fs::create_symlink("../dm-0", root_ + "/dev/mapper/stick");
    fs::create_symlink("../dm-1", root_ + "/dev/mapper/vg-data");
    for (const char* n : {"dm-0", "dm-1"}) Put(root_ + "/dev/" + n, "");
  }

  static void Put(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

  // A disk under /sys/devices, its partitions, and their links in /sys/class/block.
  void Disk(const std::string& path, const std::string& removable, std::vector<std::string> partitions) {
    const std::string disk = root_ + "/sys/devices/" + path;
    const std::string name = path.substr(path.rfind('/') + 1);
    fs::create_directories(disk);
    Put(disk + "/removable", removable + "\n");
    fs::create_directories(root_ + "/sys/class/block");
    fs::create_symlink("../../devices/" + path, root_ + "/sys/class/block/" + name);
    for (const std::string& p : partitions) {
      fs::create_directories(disk + "/" + p);
      Put(disk + "/" + p + "/partition", "1\n");
      fs::create_symlink("../../devices/" + path + "/" + p, root_ + "/sys/class/block/" + p);
    }
  }
  void Mapping(const std::string& name, const std::string& over) {
    const std::string dm = root_ + "/sys/devices/virtual/block/" + name;
    fs::create_directories(dm + "/slaves");
    Put(dm + "/removable", "0\n");
    fs::create_symlink("../../../../class/block/" + over, dm + "/slaves/" + over);
    fs::create_symlink("../../devices/virtual/block/" + name, root_ + "/sys/class/block/" + name);
  }

  TempDir dir_;
  std::string root_;
};

TEST_F(MountKindTest, TheKindOfAMountIsWhatTheSystemSaysOfIt) {
  const struct Row {
    const char* line;
    const char* mountPoint;
    UINT kind;
  } rows[] = {
      {"27 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw", "/", DRIVE_FIXED},
      {"40 27 8:17 / /media/ann/STICK rw,nosuid shared:50 - vfat /dev/sdb1 rw", "/media/ann/STICK", DRIVE_REMOVABLE},
      {"41 27 8:33 / /media/ann/CARD rw - exfat /dev/sdc1 rw", "/media/ann/CARD", DRIVE_REMOVABLE},
      {"42 27 253:0 / /media/ann/Secret rw - ext4 /dev/mapper/stick rw", "/media/ann/Secret", DRIVE_REMOVABLE},
      {"43 27 253:1 / /srv/data rw - xfs /dev/mapper/vg-data rw", "/srv/data", DRIVE_FIXED},
      {"44 27 0:50 / /mnt/office rw - cifs //server/office rw", "/mnt/office", DRIVE_REMOTE},
      {"45 27 0:51 / /mnt/smb rw - smb3 //server/smb rw", "/mnt/smb", DRIVE_REMOTE},
      {"46 27 0:52 / /mnt/nfs rw - nfs4 server:/export rw", "/mnt/nfs", DRIVE_REMOTE},
      {"47 27 0:53 / /mnt/old rw - nfs server:/old rw", "/mnt/old", DRIVE_REMOTE},
      {"48 27 0:54 / /home/ann/far rw - fuse.sshfs ann@server:/home rw", "/home/ann/far", DRIVE_REMOTE},
      {"49 27 11:0 / /media/ann/DVD ro - iso9660 /dev/sr0 ro", "/media/ann/DVD", DRIVE_CDROM},
      {"50 27 0:30 / /tmp rw - tmpfs tmpfs rw", "/tmp", DRIVE_RAMDISK},
      {"51 27 0:31 / /media/ann/my\\040stick rw - vfat /dev/sdb1 rw", "/media/ann/my stick", DRIVE_REMOVABLE},
      {"52 27 0:32 / /var/lib/box rw - overlay overlay rw", "/var/lib/box", DRIVE_FIXED},
      {"53 27 0:33 / /mnt/gone rw - ext4 /dev/sdq1 rw", "/mnt/gone", DRIVE_FIXED},
  };
  std::string text;
  for (const Row& r : rows) text += std::string(r.line) + "\n";
  text += "a damaged line\n";
  const std::vector<MountEntry> mounts = platform::ParseMountInfo(text, root_);
  ASSERT_EQ(mounts.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].line);
    EXPECT_EQ(mounts[i].mountPoint, rows[i].mountPoint);
    EXPECT_EQ(mounts[i].driveType, rows[i].kind);
  }

  // A path is of the kind of the mount that holds it: the longest mount point above it.
  const struct {
    const char* path;
    const char* mountPoint;
  } paths[] = {
      {"/media/ann/STICK/Backup/2026", "/media/ann/STICK"},
      {"/media/ann/STICKER", "/"},
      {"/media/ann/STICK", "/media/ann/STICK"},
      {"/home/ann/far/x/../y", "/home/ann/far"},
      {"/home/ann/docs", "/"},
      {"/mnt/office/", "/mnt/office"},
  };
  for (const auto& p : paths) {
    const MountEntry* m = platform::MountHolding(mounts, p.path);
    ASSERT_NE(m, nullptr) << p.path;
    EXPECT_EQ(m->mountPoint, p.mountPoint) << p.path;
  }
  EXPECT_EQ(platform::MountHolding({}, "/x"), nullptr);
}

// The machine's own root folder, where the system and the home folders live, is a local drive
// and no removable one.
TEST(MountKindSystemTest, TheMachinesRootIsLocal) {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<MountEntry> mounts = platform::ParseMountInfo(text.str());
  const MountEntry* root = platform::MountHolding(mounts, "/");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->driveType, static_cast<UINT>(DRIVE_FIXED)) << root->source << " " << root->fsType;
}

}  // namespace
