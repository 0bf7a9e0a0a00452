// Trees held for reading (a source as scanned) and for writing (a destination): one walk below
// both, never through a link and never up; the root as the user named it; a folder outside every
// root as before. What differs is the root: a read one is the folder the scan opened, a written
// one is its name.
#include "platform/files/held_trees.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class HeldTreesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "root/sub/deep");
    fs::create_directories(dir_ / "elsewhere/inner");
    ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / "root/hop").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ / "root").c_str(), (dir_ / "named").c_str()), 0);
  }
  // Opens `path` as the purpose's own opener does; -1 with errno.
  static int Open(platform::HeldFor purpose, const std::string& path) {
    if (purpose == platform::HeldFor::writing) return platform::OpenFolderGuarded(path);
    bool inTree = false;
    const int fd = platform::OpenScannedFolder(path, &inTree);
    return inTree ? fd : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  // The inode of the folder `fd` (closed), 0 for none.
  static ino_t InodeOf(int fd) {
    struct stat st {};
    const bool known = fd >= 0 && ::fstat(fd, &st) == 0;
    if (fd >= 0) ::close(fd);
    return known ? st.st_ino : 0;
  }
  static ino_t InodeAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  TempDir dir_;
};

TEST_F(HeldTreesTest, BelowEitherRootNoLinkIsFollowedAndNothingClimbsOut) {
  struct Case {
    const char* path;  // below the temporary folder
    int error;         // 0: opened, the folder at the path
  } cases[] = {
      {"named", 0},              // the root as the user named it, through a link
      {"named/sub/deep", 0},
      {"named/sub/", 0},
      {"named/hop", ELOOP},      // a link below the root
      {"named/hop/inner", ELOOP},
      {"named/sub/../sub", EACCES},
      {"elsewhere/inner", 0},    // outside the root: as before
  };
  for (const platform::HeldFor purpose : {platform::HeldFor::reading, platform::HeldFor::writing}) {
    const char* shown = purpose == platform::HeldFor::reading ? "reading" : "writing";
    platform::HeldTree tree(purpose, dir_ / "named");
    for (const Case& c : cases) {
      errno = 0;
      const int fd = Open(purpose, dir_ / c.path);
      const int err = errno;
      if (c.error != 0) {
        EXPECT_LT(fd, 0) << shown << " " << c.path;
        EXPECT_EQ(err, c.error) << shown << " " << c.path;
        if (fd >= 0) ::close(fd);
        continue;
      }
      EXPECT_EQ(InodeOf(fd), InodeAt(dir_ / c.path)) << shown << " " << c.path;
    }
  }
  // Held by nobody any more: a link on the way is followed again.
  EXPECT_EQ(InodeOf(platform::OpenFolderGuarded(dir_ / "named/hop/inner")), InodeAt(dir_ / "elsewhere/inner"));
  bool inTree = true;
  EXPECT_LT(platform::OpenScannedFolder(dir_ / "named/hop/inner", &inTree), 0);
  EXPECT_FALSE(inTree);
  EXPECT_FALSE(platform::IsBelowGuardedRoot(dir_ / "named/sub"));
}

TEST_F(HeldTreesTest, AReadRootIsTheFolderTheScanOpenedAWrittenOneItsName) {
  platform::HeldTree read(platform::HeldFor::reading, dir_ / "named");
  platform::GuardedTree written(dir_ / "named");
  EXPECT_TRUE(read.ThroughLink());
  unsigned long long device = 0, inode = 0;
  ASSERT_TRUE(read.Identity(&device, &inode));
  EXPECT_EQ(inode, InodeAt(dir_ / "root"));
  EXPECT_TRUE(platform::IsBelowGuardedRoot(dir_ / "named/sub"));
  EXPECT_FALSE(platform::IsBelowGuardedRoot(dir_ / "named"));

  // The folder renamed away and another one put at its name.
  fs::rename(dir_ / "root", dir_ / "moved");
  fs::create_directories(dir_ / "root/sub");
  bool inTree = false;
  EXPECT_EQ(InodeOf(platform::OpenScannedFolder(dir_ / "named/sub", &inTree)), InodeAt(dir_ / "moved/sub"));
  EXPECT_TRUE(inTree);
  EXPECT_EQ(InodeOf(platform::OpenFolderGuarded(dir_ / "named/sub")), InodeAt(dir_ / "root/sub"));
}

TEST_F(HeldTreesTest, AReadSourceThatNamesAFileHoldsItsFolder) {
  const std::string file = dir_.WriteFile("root/sub/file.txt", "x");
  platform::HeldTree read(platform::HeldFor::reading, file);
  unsigned long long device = 0, inode = 0;
  ASSERT_TRUE(read.Identity(&device, &inode));
  EXPECT_EQ(inode, InodeAt(dir_ / "root/sub"));
  struct stat st {};
  const int fd = platform::OpenSourceFile(file, &st);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  ASSERT_EQ(::symlink(file.c_str(), (dir_ / "root/sub/link.txt").c_str()), 0);
  errno = 0;
  EXPECT_LT(platform::OpenSourceFile(dir_ / "root/sub/link.txt", &st), 0);
  EXPECT_EQ(errno, ELOOP);
}

}  // namespace
