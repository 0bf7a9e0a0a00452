/*
 * Checks how folders are made for a path about to be written, and how attributes and file times
 * are read and set. Each test names an entry twice: in Windows form for the functions under test,
 * and in Linux form to prepare the disk or look at the result directly. Both forms must reach the
 * same folder, so the fixture sets up the environment and the folder "home/w" before a test runs.
 * Failures are judged by the return value together with GetLastError.
 */
#include "fileio/directories.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/date_time.h"
#include "fileio/file_system.h"
#include "platform/files/guarded_folders.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DirectoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    fs::create_directories(dir_ / "home/w");
  }
  std::string L(const std::string& rel) const { return dir_ / ("home/w/" + rel); }
  static MyCString W(const std::string& rel) { return MyCString(("C:\\w\\" + rel).c_str()); }
  TempDir dir_;
};

// The result is 1 or -1, and both count as true in a condition, so the tests compare with the
// number.
int MakeDirectories(const MyCString& path) { return LocalFileSystem().MakeDirectories(path); }

TEST_F(DirectoriesTest, MakeDirectoriesLevelByLevel) {
  EXPECT_EQ(MakeDirectories("file.txt"), 1);  // no folder part: nothing to make
  MyCString path = W("a\\b\\c\\file.txt");
  EXPECT_EQ(MakeDirectories(path), 1);
  EXPECT_TRUE(fs::is_directory(L("a/b/c")));
  EXPECT_FALSE(fs::exists(L("a/b/c/file.txt")));  // the file name part is never created
  // An existing directory part answers at once.
  EXPECT_EQ(MakeDirectories(path), 1);
}

// Below a guarded tree the folders made are their owner's alone, and a link on the way is refused
// instead of being followed.
TEST_F(DirectoriesTest, MakeDirectoriesBelowAGuardedTreeArePrivateAndFollowNoLink) {
  fs::create_directories(L("g"));
  fs::create_directories(L("elsewhere"));
  fs::create_directory_symlink(L("elsewhere"), L("g/link"));
  platform::GuardedTree guard(W("g").str());
  // With no umask bits in the way, the owner-only permissions checked below can come only from the
  // code that makes the folders.
  const mode_t mask = ::umask(0);
  EXPECT_EQ(MakeDirectories(W("g\\p\\q\\f.txt")), 1);
  EXPECT_EQ(MakeDirectories(W("g\\link\\sub\\f.txt")), -1);
  // Saved at once, before later calls can change the thread's last error.
  const DWORD error = GetLastError();
  ::umask(mask);
  EXPECT_EQ(error, platform::ERROR_STOPPED_ON_SYMLINK);
  EXPECT_EQ(fs::status(L("g/p")).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(L("g/p/q")).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(L("elsewhere/sub")));
}

TEST_F(DirectoriesTest, FileInTheWayGives47) {
  dir_.WriteFile("home/w/blocker", "file");
  EXPECT_EQ(MakeDirectories(W("blocker\\sub\\f.txt")), -1);
  EXPECT_EQ(GetLastError(), 47u);
  // Here the file itself stands where the parent folder should be; above it blocked a level
  // further up.
  EXPECT_FALSE(CreateParentDirectory(W("blocker\\f.txt")));
  EXPECT_EQ(GetLastError(), 47u);
}

TEST_F(DirectoriesTest, NetworkPathNeverCreatesServerOrShare) {
  std::string share = dir_ / "share";
  fs::create_directories(share);
  ASSERT_TRUE(platform::SetShareFolder("\\\\srv\\data", share));
  EXPECT_EQ(MakeDirectories("\\\\srv\\data\\x\\y\\f.txt"), 1);
  EXPECT_TRUE(fs::is_directory(share + "/x/y"));
  // An unknown share is unreachable; nothing is created anywhere.
  EXPECT_EQ(MakeDirectories("\\\\other\\none\\x\\f.txt"), -1);
  // Only the two leading backslashes, without server or share: there is nothing to make, which
  // counts as success.
  EXPECT_EQ(MakeDirectories("\\\\"), 1);
}

TEST_F(DirectoriesTest, CreateParentDirectoryTwoLevels) {
  // Unlike MakeDirectories, a path without a folder part is a failure here.
  EXPECT_FALSE(CreateParentDirectory("nobackslash"));
  EXPECT_TRUE(CreateParentDirectory(W("p\\q\\file.txt")));
  EXPECT_TRUE(fs::is_directory(L("p/q")));
  EXPECT_TRUE(CreateParentDirectory(W("p\\q\\file.txt")));  // already there
  EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(DirectoriesTest, AttributeBits) {
  dir_.WriteFile("home/w/f.txt", "x");
  MyCString p = W("f.txt");
  ASSERT_TRUE(SetFileAttribute(p, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 0));
  EXPECT_TRUE(GetFileAttribute(p, FILE_ATTRIBUTE_READONLY));
  // One matching bit is enough: hidden is set and system is not.
  EXPECT_TRUE(GetFileAttribute(p, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_FALSE(GetFileAttribute(p, FILE_ATTRIBUTE_SYSTEM));
  // Clearing read-only and hidden leaves a normal file.
  ASSERT_TRUE(SetFileAttribute(p, 0, 3));
  EXPECT_FALSE(GetFileAttribute(p, 3));
  EXPECT_TRUE(SetFileAttribute(p, 0, 3));  // nothing to change
  // A missing file has no attributes, even when asked with a mask of many bits.
  EXPECT_FALSE(GetFileAttribute(W("missing"), 0xFF));
  EXPECT_FALSE(SetFileAttribute(W("missing"), 1, 0));
  EXPECT_TRUE(GetFileAttribute(W(""), FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(DirectoriesTest, FileStatusBoundsTimes) {
  // Format gives local time, so a fixed zone keeps the expected texts the same on every machine.
  setenv("TZ", "UTC", 1);
  tzset();
  dir_.WriteFile("home/w/old.txt", "12345");
  // Times in 1601: all three come out at the lower bound.
  struct timespec t[2] = {{-11644473600LL + 10, 0}, {-11644473600LL + 10, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, L("old.txt").c_str(), t, 0), 0);
  CFileStatus st;
  ASSERT_TRUE(GetFileStatus(W("old.txt"), st));
  EXPECT_EQ(st.m_mtime.Format("%Y-%m-%d %H:%M:%S"), "1970-01-02 21:28:29");
  EXPECT_EQ(st.m_atime.GetTime(), st.m_mtime.GetTime());
  EXPECT_EQ(st.m_size, 5u);
  EXPECT_EQ(st.m_szFullName, W("old.txt"));
  // Far in the future: the upper bound.
  struct timespec f[2] = {{4102444800LL, 0}, {4102444800LL, 0}};  // 2100
  ASSERT_EQ(::utimensat(AT_FDCWD, L("old.txt").c_str(), f, 0), 0);
  ASSERT_TRUE(GetFileStatus(W("old.txt"), st));
  EXPECT_EQ(st.m_mtime.Format("%Y-%m-%d %H:%M:%S"), "2069-12-30 23:52:55");
  EXPECT_FALSE(GetFileStatus(W("none.txt"), st));
  unsetenv("TZ");
  tzset();
}

}  // namespace
