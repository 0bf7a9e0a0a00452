// Files opened, created and looked up relative to open folders, as the copies of a run use them.
#include "platform/files/open_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/guarded_folders.h"
#include "platform/files/written_files.h"
#include "platform/volumes/volumes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Drive C: is the isolated home folder; the test works in C:\w.
class OpenFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    fs::create_directories(dir_ / "home/w");
  }
  std::string L(const std::string& name) const { return dir_ / ("home/w/" + name); }
  static std::string W(const std::string& name) { return "C:\\w\\" + name; }
  // Names a new file must not take: a file of the user's and a link to another one.
  void PutStandingNames() {
    dir_.WriteFile("home/w/taken.txt", "the user's");
    dir_.WriteFile("home/w/other.txt", "other");
    ASSERT_EQ(::symlink(L("other.txt").c_str(), L("link.txt").c_str()), 0);
  }
  struct NameCase {
    const char* to;
    DWORD error;  // 0: named
  };
  static std::vector<NameCase> StandingNameCases() {
    return {{"free.txt", 0},
            {"taken.txt", ERROR_FILE_EXISTS},
            {"link.txt", ERROR_FILE_EXISTS}};  // a link at the name is taken, never followed
  }
  void ExpectStandingNamesKept() const {
    EXPECT_EQ(TempDir::ReadFile(L("taken.txt")), "the user's");
    EXPECT_EQ(TempDir::ReadFile(L("other.txt")), "other");
    EXPECT_TRUE(fs::is_symlink(L("link.txt")));
  }
  TempDir dir_;
};

TEST_F(OpenFoldersTest, OpenForReadingTakesRegularFilesOnly) {
  dir_.WriteFile("home/w/file.txt", "content");
  ASSERT_EQ(::symlink(L("file.txt").c_str(), L("link.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo(L("fifo").c_str(), 0600), 0);
  fs::create_directories(L("folder"));
  struct Case {
    const char* name;
    DWORD error;  // 0: opens
  } cases[] = {
      {"file.txt", 0},  {"link.txt", 0},  // a link is followed, as every open for reading is
      {"fifo", ERROR_ACCESS_DENIED},      // refused at once, never waited on
      {"folder", ERROR_ACCESS_DENIED},    {"none.txt", ERROR_FILE_NOT_FOUND},
      {"none\\x.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::OpenedFile file;
    const BOOL opened = platform::OpenFileToRead(W(c.name), &file);
    ASSERT_EQ(opened != FALSE, c.error == 0);
    if (!opened) {
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    char buffer[16];
    size_t got = 0;
    EXPECT_TRUE(platform::ReadFromFile(file.fd, buffer, sizeof buffer, &got));
    EXPECT_EQ(std::string(buffer, got), "content");
    EXPECT_EQ(file.size, 7u);
    EXPECT_EQ(file.attributes, GetFileAttributesA(W("file.txt").c_str()));
    ::close(file.fd);
  }
  // A name Windows cannot hold comes carried and is opened under its Linux name.
  dir_.WriteFile("home/w/a:b.txt", "carried");
  platform::OpenedFile carried;
  ASSERT_TRUE(platform::OpenFileToRead(W(platform::CarryName("a:b.txt")), &carried));
  EXPECT_EQ(carried.size, 7u);
  ::close(carried.fd);
}

TEST_F(OpenFoldersTest, NewFilesAreCreatedOnlyWhereTheNameIsFree) {
  dir_.WriteFile("home/w/taken.txt", "the user's");
  ASSERT_EQ(::symlink(L("taken.txt").c_str(), L("link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(L("nowhere").c_str(), L("dangling.txt").c_str()), 0);
  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {
      {"new.txt", 0},
      {"taken.txt", ERROR_FILE_EXISTS},
      {"link.txt", ERROR_FILE_EXISTS},      // never written through a link
      {"dangling.txt", ERROR_FILE_EXISTS},  // nor created through one
      {"missing\\new.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_t device = 0;
    const int fd = platform::CreateNewFile(W(c.name), &device);
    ASSERT_EQ(fd >= 0, c.error == 0);
    if (fd < 0) {
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    EXPECT_TRUE(platform::WriteToFile(fd, "new", 3));
    EXPECT_TRUE(platform::CloseNewFile(fd, device));
    EXPECT_EQ(TempDir::ReadFile(L(c.name)), "new");
  }
  EXPECT_EQ(TempDir::ReadFile(L("taken.txt")), "the user's");
  EXPECT_FALSE(fs::exists(L("nowhere")));
}

// A copy whose owner and group are the ones a new file gets anyway is created with its bits and
// needs no call for them afterwards; any other is its owner's alone until it is given them.
TEST_F(OpenFoldersTest, ANewFileGetsItsFinalModeAtCreationOnlyWhereNothingElseWouldChangeIt) {
  const mode_t umask = platform::ProcessUmaskValue();
  const bool root = ::geteuid() == 0;
  const long me = static_cast<long>(::geteuid());
  const long myGroup = static_cast<long>(::getegid());
  struct Case {
    const char* name;
    long mode, owner, group;
    bool atCreation;  // created with the bits and the owner's write bit
  } cases[] = {
      {"plain", 0640, me, myGroup, (0640 & umask) == 0},
      {"unknown-owner", 0604, -1, -1, (0604 & umask) == 0},
      {"read-only", 0440, me, myGroup, (0640 & umask) == 0},
      {"umask-cut", 0666, me, myGroup, (0666 & umask) == 0},
      {"other-owner", 0640, 4321, myGroup, !root && (0640 & umask) == 0},
      {"other-group", 0640, me, 4321, !root && (0640 & umask) == 0},
  };
  const FILETIME write = platform::FileTimeFromUnix(1100000000, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_t device = 0;
    bool set = true;
    const platform::NewFileOwnership wanted{c.mode, c.owner, c.group};
    const int fd = platform::CreateNewFile(W(c.name), &device, &wanted, &set);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(set, c.atCreation);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    // Never more open than what it is to become while its bytes are written.
    EXPECT_EQ(st.st_mode & 07777, c.atCreation ? static_cast<mode_t>(c.mode | S_IWUSR) : 0600u);
    EXPECT_TRUE(platform::SetNewFileTimesAndAttributes(fd, nullptr, &write, FILE_ATTRIBUTE_ARCHIVE, c.mode, c.owner,
                                                       c.group, set));
    EXPECT_TRUE(platform::CloseNewFile(fd, device));
    ASSERT_EQ(::stat(L(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.mode));
    if (root) {
      EXPECT_EQ(static_cast<long>(st.st_uid), c.owner < 0 ? me : c.owner);
      EXPECT_EQ(static_cast<long>(st.st_gid), c.group < 0 ? myGroup : c.group);
    }
  }
}

TEST_F(OpenFoldersTest, ABoundCacheFollowsItsFoldersAndNoticesARemovedOne) {
  platform::FolderCache cache;
  platform::FolderCacheScope bind(cache);
  fs::create_directories(L("a"));
  dev_t device = 0;
  int fd = platform::CreateNewFile(W("a\\one.txt"), &device);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(platform::CloseNewFile(fd, device));
  EXPECT_GT(platform::UnsyncedFileSystems(), 0u);  // noted for the batch's sync
  // The folder is replaced by a new one of the same name: the next file lands in the new one.
  fs::remove_all(L("a"));
  fs::create_directories(L("a"));
  fd = platform::CreateNewFile(W("a\\two.txt"), &device);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(platform::CloseNewFile(fd, device));
  EXPECT_TRUE(fs::exists(L("a/two.txt")));
  ULONGLONG size = 1;
  FILETIME written{};
  EXPECT_TRUE(platform::LookUpFile(W("a\\two.txt"), &size, &written));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(platform::LookUpFile(W("a"), &size, &written));  // a folder is no file
  EXPECT_TRUE(platform::SyncWrittenFileSystems());
}

TEST_F(OpenFoldersTest, ANewFileIsNamedOnlyWhereTheNameIsFree) {
  platform::FolderCache cache;
  platform::FolderCacheScope bind(cache);
  PutStandingNames();
  fs::create_directories(L("sub"));
  std::vector<NameCase> cases = StandingNameCases();
  cases.push_back({"sub\\x.txt", ERROR_NOT_SAME_DEVICE});  // only within its folder
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.to);
    dir_.WriteFile("home/w/.new.abc123.cxtmp", "new copy");
    const BOOL named = platform::RenameNewFile(W(".new.abc123.cxtmp"), W(c.to));
    ASSERT_EQ(named != FALSE, c.error == 0);
    if (named) {
      EXPECT_EQ(TempDir::ReadFile(L("free.txt")), "new copy");
      EXPECT_FALSE(fs::exists(L(".new.abc123.cxtmp")));
      continue;
    }
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(TempDir::ReadFile(L(".new.abc123.cxtmp")), "new copy");
  }
  ExpectStandingNamesKept();
  EXPECT_FALSE(fs::exists(L("sub/x.txt")));
}

TEST_F(OpenFoldersTest, AnUnnamedFileLeavesNothingUntilItIsNamedAndNeverTakesANameThatStands) {
  platform::FolderCache cache;
  platform::FolderCacheScope bind(cache);
  PutStandingNames();
  for (const NameCase& c : StandingNameCases()) {
    SCOPED_TRACE(c.to);
    auto entries = [&] { return std::distance(fs::directory_iterator(L("")), fs::directory_iterator()); };
    const auto before = entries();
    dev_t device = 0;
    const int fd = platform::CreateUnnamedFile(W(c.to), &device);
    if (fd < 0 && GetLastError() == ERROR_NOT_SUPPORTED) GTEST_SKIP() << "no unnamed files on this file system";
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(platform::WriteToFile(fd, "new copy", 8));
    EXPECT_EQ(entries(), before);  // nothing new there
    const BOOL named = platform::NameUnnamedFile(fd, W(c.to));
    EXPECT_EQ(named != FALSE, c.error == 0);
    if (!named) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    ::close(fd);
  }
  EXPECT_EQ(TempDir::ReadFile(L("free.txt")), "new copy");
  ExpectStandingNamesKept();
  EXPECT_EQ(std::distance(fs::directory_iterator(L("")), fs::directory_iterator()), 4);
}

TEST_F(OpenFoldersTest, TimesAndAttributesReadBackAsSet) {
  const FILETIME access = platform::FileTimeFromUnix(1000000000, 123456700);
  const FILETIME write = platform::FileTimeFromUnix(1100000000, 987654300);
  const DWORD cases[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
                         FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN};
  int n = 0;
  for (DWORD attributes : cases) {
    SCOPED_TRACE(attributes);
    const std::string name = "f" + std::to_string(n++);
    dev_t device = 0;
    const int fd = platform::CreateNewFile(W(name), &device);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::SetNewFileTimesAndAttributes(fd, &access, &write, attributes));
    EXPECT_TRUE(platform::CloseNewFile(fd, device));
    EXPECT_EQ(GetFileAttributesA(W(name).c_str()), attributes);
    FILETIME a{}, w{};
    ASSERT_TRUE(GetFileTimes(W(name).c_str(), nullptr, &a, &w));
    EXPECT_EQ(platform::UnixFromFileTime(w), 1100000000);
    EXPECT_EQ(w.dwLowDateTime, write.dwLowDateTime);
    EXPECT_EQ(a.dwLowDateTime, access.dwLowDateTime);
  }
  EXPECT_TRUE(platform::SyncWrittenFileSystems());
}

}  // namespace
