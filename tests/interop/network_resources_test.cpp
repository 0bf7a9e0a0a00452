/*
 * Checks how paths with drive letters are tied to mounted network shares, and how shares are
 * listed. A fake volume source supplies the mount table; the platform layer turns its folders into
 * drive letters, and the tests pass those letters to the connection and remote name functions.
 * Tests change the fake through a pointer they share with the platform, then refresh the volumes
 * where the new state has to be picked up. The listing tests use a separate table of share names
 * filled through SetShareFolder.
 */
#include "interop/network_resources.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "support/temp_dir.h"

namespace {

// Mounts of a test: one CIFS share that can be unmounted.
class FakeMounts : public platform::VolumeSource {
 public:
  explicit FakeMounts(std::string folder) : folder_(std::move(folder)) {}
  // The list is built anew on each call, so a change to mounted or more shows up the next time the
  // volumes are read.
  std::vector<platform::MountEntry> Mounts() override {
    std::vector<platform::MountEntry> out;
    out.push_back({"/", "/dev/root", "ext4", "", DRIVE_FIXED, true, 1, "root", "/"});
    if (mounted) out.push_back({folder_, "//nas/backup", "cifs", "src://nas/backup", DRIVE_REMOTE, false, 0, "", "/"});
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }
  // Reports a change every time, so a switched flag is not hidden behind an older list.
  bool MountsChanged() override { return true; }
  bool mounted = true;
  std::vector<platform::MountEntry> more;

 private:
  std::string folder_;
};

class NetworkResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    std::filesystem::create_directories(dir_ / "mnt/backup");
    fake_ = std::make_shared<FakeMounts>(dir_ / "mnt/backup");
    // The test keeps its own reference, so it can unmount or add entries while the platform uses
    // the same object.
    platform::SetVolumeSource(fake_);
  }
  // The source is set for the whole process; without this the fake mounts would reach later tests.
  void TearDown() override { platform::SetVolumeSource(nullptr); }
  TempDir dir_;
  std::shared_ptr<FakeMounts> fake_;
};

// Nothing is mounted for these, yet they succeed: a share path, option-like text, a name of
// several characters before the colon, fewer than two characters, and drive C.
TEST_F(NetworkResourcesTest, PathsWithoutADriveNeedNoConnection) {
  for (const char* path : {"\\\\server\\share\\dir", "-x", "FTP01:\\dir", "a", "", "C:\\", "c:\\data"}) {
    EXPECT_TRUE(ConnectNetworkDrive(path)) << path;
  }
}

// The border to the test above is narrow: "a" passes but "ab" fails, and "FTP01:" passes but "1:"
// fails.
TEST_F(NetworkResourcesTest, TextWithoutADriveLetterIsInvalidData) {
  for (const char* path : {"1:\\x", "ab", "::"}) {
    EXPECT_FALSE(ConnectNetworkDrive(path)) << path;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << path;
  }
}

TEST_F(NetworkResourcesTest, MountedShareLetterIsConnectedAndUnmountedIsUnreachable) {
  std::string drive;
  ASSERT_TRUE(platform::ToWindowsPath(dir_ / "mnt/backup", &drive));
  ASSERT_EQ(drive.substr(1, 2), ":\\");
  ASSERT_NE(drive[0], 'Z');  // a letter of its own, not a folder of /
  MyCString path = (drive + "Jobs").c_str();
  EXPECT_TRUE(ConnectNetworkDrive(path));
  fake_->mounted = false;
  // Makes the platform read the list without the share. The letter stays known, so the error is
  // ERROR_BAD_NETPATH and not ERROR_INVALID_DRIVE.
  platform::RefreshVolumes();
  EXPECT_FALSE(ConnectNetworkDrive(path));
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
  fake_->mounted = true;
  // No refresh stands before this call: a share that comes back has to be noticed by the
  // connection attempt itself.
  EXPECT_TRUE(ConnectNetworkDrive(path));
}

// The drive box shows a network drive by the share it reaches, whatever kind of network file
// system it is; other drives have no remote name.
TEST_F(NetworkResourcesTest, NetworkDriveRemoteNameIsTheShareOfItsMount) {
  // The source decides the name, not the folder: "files.lan:/export/home/" loses "/export" and the
  // last slash and gives \\files.lan\home, while the space in "Video Store" stays. A removable
  // drive gives an empty name.
  const struct {
    const char* folder;
    const char* source;
    const char* fsType;
    UINT type;
    const char* remote;
  } rows[] = {
      {"mnt/home", "files.lan:/export/home/", "nfs4", DRIVE_REMOTE, "\\\\files.lan\\home"},
      {"mnt/media", "//media-box/Video Store", "smb3", DRIVE_REMOTE, "\\\\media-box\\Video Store"},
      {"mnt/stick", "/dev/sdb1", "vfat", DRIVE_REMOVABLE, ""},
  };
  for (const auto& r : rows) {
    std::filesystem::create_directories(dir_ / r.folder);
    fake_->more.push_back({dir_ / r.folder, r.source, r.fsType, std::string("src:") + r.source, r.type, false, 0, "", "/"});
  }
  // The added mounts must be read before their folders are converted, or they would have no
  // letters of their own.
  platform::RefreshVolumes();
  std::string backup, drive;
  ASSERT_TRUE(platform::ToWindowsPath(dir_ / "mnt/backup", &backup));
  EXPECT_EQ(NetworkDriveRemoteName(backup[0]).str(), "\\\\nas\\backup");
  for (const auto& r : rows) {
    ASSERT_TRUE(platform::ToWindowsPath(dir_ / r.folder, &drive)) << r.folder;
    // Z would mean that the folder was reached through the mount of / and not through its own
    // entry.
    ASSERT_NE(drive[0], 'Z') << r.folder;
    EXPECT_EQ(NetworkDriveRemoteName(drive[0]).str(), r.remote) << r.folder;
  }
  EXPECT_EQ(NetworkDriveRemoteName('C').str(), "");
  EXPECT_EQ(NetworkDriveRemoteName('Q').str(), "");
  // Unmounted, the letter reaches nothing.
  fake_->mounted = false;
  platform::RefreshVolumes();
  EXPECT_EQ(NetworkDriveRemoteName(backup[0]).str(), "");
}

// Q belongs to no mount here, which gives a third error beside the one for text without a letter
// and the one for an unmounted share.
TEST_F(NetworkResourcesTest, LetterThatIsNoNetworkDriveIsInvalid) {
  EXPECT_FALSE(ConnectNetworkDrive("Q:\\x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DRIVE);
}

// The error of the failed try must still be readable after the wrapper returns.
TEST_F(NetworkResourcesTest, RetryGivesUpAfterTwoTriesWithTheLastError) {
  EXPECT_TRUE(ConnectNetworkDriveWithRetry("C:\\data"));
  EXPECT_FALSE(ConnectNetworkDriveWithRetry("Q:\\x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DRIVE);
}

// Both names lead to one folder and are still separate entries. They come back in lower case:
// "Docs" is listed as "docs".
TEST_F(NetworkResourcesTest, SharesOfTheTableAreListedByServer) {
  std::filesystem::create_directories(dir_ / "shares/a");
  ASSERT_TRUE(platform::SetShareFolder("\\\\srv\\Docs", dir_ / "shares/a"));
  ASSERT_TRUE(platform::SetShareFolder("\\\\other\\music", dir_ / "shares/a"));
  CStringList all;
  // A null server lists the shares of all servers; the names are searched for, so their order does
  // not matter.
  ListNetworkShares(nullptr, all);
  std::vector<std::string> names;
  for (POSITION p = all.GetHeadPosition(); p;) names.push_back(all.GetNext(p).str());
  EXPECT_NE(std::find(names.begin(), names.end(), "\\\\other\\music"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "\\\\srv\\docs"), names.end());
  CStringList one;
  // The server is matched without regard to case, and \\other\music is left out.
  ListNetworkShares("\\\\SRV", one);
  ASSERT_EQ(one.GetCount(), 1);
  EXPECT_EQ(one.GetHead().str(), "\\\\srv\\docs");
}

TEST_F(NetworkResourcesTest, LongListStopsAtOneHundredWithTheMarker) {
  std::filesystem::create_directories(dir_ / "shares/a");
  // The padded numbers s000 to s119 give 120 different names, 20 more than the listing takes.
  for (int i = 0; i < 120; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\\\srv\\s%03d", i);
    ASSERT_TRUE(platform::SetShareFolder(name, dir_ / "shares/a"));
  }
  CStringList list;
  // An entry already in the list shows that listing appends. It does not count towards the limit:
  // 1 kept, 100 shares and 1 marker make 102.
  list.AddTail("kept");
  ListNetworkShares("\\\\srv", list);
  ASSERT_EQ(list.GetCount(), 1 + 100 + 1);
  EXPECT_EQ(list.GetHead().str(), "kept");
  EXPECT_EQ(list.GetTail().str(), "__ and more - listing stopped __");
}

}  // namespace
