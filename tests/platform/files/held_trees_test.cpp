// Trees held for reading (a source as scanned) and for writing (a destination): one walk below
// both, never through a link and never up; the root as the user named it; a folder outside every
// root as before. Either root is the folder its path led to when it was held (a written one not
// made yet: at its first open); a written root whose path leads elsewhere later (its disk went,
// another folder took its name) is not ready, and is never made again by its path.
#include "platform/files/held_trees.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/errors/errors.h"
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

TEST_F(HeldTreesTest, EitherRootIsTheFolderItWasHeldAtAndAWrittenOneThatLeadsElsewhereIsNotReady) {
  platform::HeldTree read(platform::HeldFor::reading, dir_ / "named");
  platform::GuardedTree written(dir_ / "named");
  EXPECT_TRUE(read.ThroughLink());
  unsigned long long device = 0, inode = 0;
  ASSERT_TRUE(read.Identity(&device, &inode));
  EXPECT_EQ(inode, InodeAt(dir_ / "root"));
  EXPECT_TRUE(platform::IsBelowGuardedRoot(dir_ / "named/sub"));
  EXPECT_FALSE(platform::IsBelowGuardedRoot(dir_ / "named"));
  EXPECT_TRUE(platform::WrittenTreesStand());
  EXPECT_EQ(platform::HeldRootStanding(dir_ / "named"), 0);

  // The folder renamed away and another one put at its name (as a disk pulled and the empty
  // folder below it): what is written goes on into the folder held, until the path is looked at.
  fs::rename(dir_ / "root", dir_ / "moved");
  fs::create_directories(dir_ / "root/sub");
  bool inTree = false;
  EXPECT_EQ(InodeOf(platform::OpenScannedFolder(dir_ / "named/sub", &inTree)), InodeAt(dir_ / "moved/sub"));
  EXPECT_TRUE(inTree);
  EXPECT_EQ(InodeOf(platform::OpenFolderGuarded(dir_ / "named/sub")), InodeAt(dir_ / "moved/sub"));
  SetLastError(0);
  EXPECT_FALSE(platform::WrittenTreesStand());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  // From then on nothing below it is reached, and the root is not made again by its path.
  errno = 0;
  EXPECT_LT(platform::OpenFolderGuarded(dir_ / "named/sub"), 0);
  EXPECT_EQ(errno, ENOMEDIUM);
  EXPECT_EQ(platform::HeldRootStanding(dir_ / "named"), ENOMEDIUM);
  EXPECT_EQ(platform::HeldRootStanding(dir_.path()), ENOMEDIUM);  // a folder above it
  EXPECT_EQ(platform::HeldRootStanding(dir_ / "elsewhere"), -1);
  // What the run left there may still be removed from the folder held.
  EXPECT_EQ(InodeOf(platform::OpenFolderGuarded(dir_ / "named/sub", true)), InodeAt(dir_ / "moved/sub"));
}

// A folder written below a root is looked at again by its path: renamed away, or removed and
// made again, it is gone; the root itself and a folder outside every root are not noted.
TEST_F(HeldTreesTest, AWrittenFolderRenamedAwayOrMadeAgainIsGone) {
  fs::create_directories(dir_ / "root/a");
  fs::create_directories(dir_ / "root/b");
  fs::create_directories(dir_ / "outside");
  platform::GuardedTree written(dir_ / "root");
  const auto note = [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    platform::NoteWrittenFolder(fd, path, st.st_dev, st.st_ino);
    ::close(fd);
  };
  note(dir_ / "root");
  note(dir_ / "root/a");
  note(dir_ / "root/a/");  // noted again: once
  note(dir_ / "root/b");
  note(dir_ / "outside");
  EXPECT_EQ(platform::WrittenFoldersGone(), std::vector<std::string>{});
  fs::rename(dir_ / "root/a", dir_ / "root/moved");
  fs::remove(dir_ / "root/b");
  fs::create_directories(dir_ / "root/b");
  fs::remove(dir_ / "outside");
  EXPECT_EQ(platform::WrittenFoldersGone(), (std::vector<std::string>{dir_ / "root/a", dir_ / "root/b"}));
  // Still gone when the name is back; the folder made there is noted as one of its own.
  fs::rename(dir_ / "root/moved", dir_ / "root/a");
  note(dir_ / "root/b");
  EXPECT_EQ(platform::WrittenFoldersGone(), (std::vector<std::string>{dir_ / "root/a", dir_ / "root/b"}));
  EXPECT_TRUE(platform::WrittenTreesStand());
}

// A root made after it was held is the folder its first open finds.
TEST_F(HeldTreesTest, AWrittenRootMadeLaterIsTheFolderOfItsFirstOpen) {
  platform::GuardedTree written(dir_ / "later");
  EXPECT_EQ(platform::HeldRootStanding(dir_ / "later"), -1);  // not there yet: it may be made
  fs::create_directories(dir_ / "later/sub");
  EXPECT_EQ(InodeOf(platform::OpenFolderGuarded(dir_ / "later/sub")), InodeAt(dir_ / "later/sub"));
  EXPECT_EQ(platform::HeldRootStanding(dir_ / "later"), 0);
  fs::rename(dir_ / "later", dir_ / "later-moved");
  EXPECT_EQ(InodeOf(platform::OpenFolderGuarded(dir_ / "later/sub")), InodeAt(dir_ / "later-moved/sub"));
  EXPECT_FALSE(platform::WrittenTreesStand());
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
