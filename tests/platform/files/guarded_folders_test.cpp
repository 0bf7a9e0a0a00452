// A guarded tree (a destination): nothing below it is created, entered or written through a
// link another user planted, and what is made there is its owner's alone whatever the umask.
#include "platform/files/guarded_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/open_folders.h"
#include "platform/volumes/volumes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

// Drive C: is the isolated home folder; the destination is C:\dest, "elsewhere" lies outside it.
class GuardedFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    fs::create_directories(dir_ / "home/dest");
    fs::create_directories(dir_ / "elsewhere");
    ::chmod((dir_ / "home/dest").c_str(), 01777);
    oldMask_ = ::umask(0);  // the most open umask: the tree's own files stay private anyway
  }
  void TearDown() override { ::umask(oldMask_); }
  std::string L(const std::string& name) const { return dir_ / ("home/dest/" + name); }
  TempDir dir_;
  mode_t oldMask_ = 022;
};

TEST_F(GuardedFoldersTest, NothingIsWrittenThroughALinkBelowTheRoot) {
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), L("2026-12-13").c_str()), 0);
  platform::GuardedTree guard("C:\\dest");
  struct Case {
    const char* name;
    std::function<bool()> write;
  } cases[] = {
      {"a folder in it", [] { return CreateDirectoryA("C:\\dest\\2026-12-13\\sub") != FALSE; }},
      {"the linked folder itself", [] { return CreateDirectoryA("C:\\dest\\2026-12-13") != FALSE; }},
      {"a file opened to write", [] {
         CFile f;
         return f.Open("C:\\dest\\2026-12-13\\Chronoarchive.txt", CFile::modeCreate | CFile::modeWrite) != FALSE;
       }},
      {"a file rewritten", [] {
         CFile f;
         return f.Open("C:\\dest\\2026-12-13\\part.dat", CFile::modeCreate | CFile::modeWrite | CFile::modeNewInPlace) !=
                FALSE;
       }},
      {"a copy's new file", [] {
         dev_t device = 0;
         const int fd = platform::CreateNewFile("C:\\dest\\2026-12-13\\copy.txt", &device);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       }},
      {"a sibling", [] {
         std::string sibling;
         return CreateUniqueSibling("C:\\dest\\2026-12-13\\a.txt", &sibling) != FALSE;
       }},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(c.write()) << c.name;
    EXPECT_EQ(GetLastError(), platform::ERROR_STOPPED_ON_SYMLINK) << c.name;
  }
  // A search below it does not list the other side either.
  WIN32_FIND_DATAA d;
  EXPECT_EQ(FindFirstFileA("C:\\dest\\2026-12-13\\*", &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), platform::ERROR_STOPPED_ON_SYMLINK);
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  // Nor is a name deleted on the other side.
  const std::string victim = dir_.WriteFile("elsewhere/victim.txt", "keep");
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA("C:\\dest\\2026-12-13\\victim.txt"));
  EXPECT_EQ(GetLastError(), platform::ERROR_STOPPED_ON_SYMLINK);
  EXPECT_TRUE(fs::exists(victim));
  fs::remove(victim);

  // The root itself may be a link the user named; without a guard the link is followed as before.
  {
    platform::GuardedTree other("C:\\dest\\2026-12-13");
    EXPECT_TRUE(CreateDirectoryA("C:\\dest\\2026-12-13\\sub"));
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "elsewhere/sub"));
}

TEST_F(GuardedFoldersTest, WhatIsMadeBelowTheRootIsTheOwnersAlone) {
  {
    platform::GuardedTree guard("C:\\dest");
    ASSERT_TRUE(CreateDirectoryA("C:\\dest\\2026-12-13"));
    CFile part;
    ASSERT_TRUE(part.Open("C:\\dest\\part.dat", CFile::modeCreate | CFile::modeWrite));
    ASSERT_TRUE(part.Write("x", 1));
    ASSERT_TRUE(part.Close());
    CFile control;
    ASSERT_TRUE(control.Open("C:\\dest\\2026-12-13\\Chronoarchive.txt",
                             CFile::modeCreate | CFile::modeWrite | CFile::modeNewInPlace));
    ASSERT_TRUE(control.Close());
    dev_t device = 0;
    const int fd = platform::CreateNewFile("C:\\dest\\2026-12-13\\copy.txt", &device);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ModeOf(L("2026-12-13/copy.txt")), 0600u);  // while it is written
    ASSERT_TRUE(platform::SetNewFileTimesAndAttributes(fd, nullptr, nullptr, FILE_ATTRIBUTE_ARCHIVE, 0640));
    ::close(fd);
  }
  EXPECT_EQ(ModeOf(L("2026-12-13")), 0700u);
  EXPECT_EQ(ModeOf(L("part.dat")), 0600u);
  EXPECT_EQ(ModeOf(L("2026-12-13/Chronoarchive.txt")), 0600u);
  EXPECT_EQ(ModeOf(L("2026-12-13/copy.txt")), 0640u);
  // Outside a guarded tree the umask decides, as before.
  ASSERT_TRUE(CreateDirectoryA("C:\\dest\\open"));
  EXPECT_EQ(ModeOf(L("open")), 0777u);
}

TEST_F(GuardedFoldersTest, ANewFileTakesTheGivenModeAndReadOnlyClearsItsWriteBits) {
  struct Case {
    long mode;
    DWORD attributes;
    unsigned expected;
  } cases[] = {
      {0600, FILE_ATTRIBUTE_ARCHIVE, 0600},
      {0640, FILE_ATTRIBUTE_READONLY, 0440},
      {0755, FILE_ATTRIBUTE_HIDDEN, 0755},
      {-1, FILE_ATTRIBUTE_ARCHIVE, 0666u & ~platform::ProcessUmaskValue()},  // none known: as a new file
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(n++);
    dev_t device = 0;
    const int fd = platform::CreateNewFile("C:\\dest\\" + name, &device);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::SetNewFileTimesAndAttributes(fd, nullptr, nullptr, c.attributes, c.mode));
    ::close(fd);
    EXPECT_EQ(ModeOf(L(name)), c.expected) << c.mode;
    EXPECT_EQ((GetFileAttributesA(("C:\\dest\\" + name).c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0,
              (c.attributes & FILE_ATTRIBUTE_HIDDEN) != 0)
        << c.mode;
  }
}

}  // namespace
