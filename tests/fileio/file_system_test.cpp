#include "fileio/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/errors/errors.h"
#include "support/drive_form.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The one decision: what the file system handed back for a path says of itself.
TEST(FileSystemForTest, TheImplementationAnswersForItsPaths) {
  struct Case {
    const char* path;
    bool remote;
    char separator;
  };
  const Case cases[] = {
      {"FTP01:\\dest\\a.txt", true, '/'},  {"FTP99:/x", true, '/'},        {"FTP1:\\x", false, '\\'},
      {"C:\\dest\\a.txt", false, '\\'},    {"\\\\srv\\share\\x", false, '\\'}, {"", false, '\\'},
      {"FTP01:", true, '/'},  // the root of a connection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileSystem& f = FileSystemFor(c.path);
    EXPECT_EQ(f.IsRemote(), c.remote);
    EXPECT_EQ(f.Separator(), c.separator);
    EXPECT_EQ(f.ShowsLinks(), !c.remote);
    EXPECT_EQ(f.KeepsAttributes(), !c.remote);
  }
  // A test's file system stands in for the local one only.
  FaultyFileSystem faulty;
  {
    FileSystemOverride use(faulty);
    EXPECT_EQ(&FileSystemFor("C:\\x"), &faulty);
    EXPECT_NE(&FileSystemFor("FTP01:\\x"), &faulty);
  }
  EXPECT_EQ(&FileSystemFor("C:\\x"), &LocalFileSystem());
}

// Listing tells an empty folder from a missing one by the last error, and stops at `most`.
TEST(LocalFileSystemTest, ListingsOfFullEmptyAndMissingFolders) {
  TempDir dir;
  dir.WriteFile("full/a.txt", "a");
  dir.WriteFile("full/b.txt", "bb");
  fs::create_directories(dir / "full/sub");
  fs::create_directories(dir / "empty");
  FileSystem& local = LocalFileSystem();
  std::vector<FileStatus> entries;

  ASSERT_TRUE(local.List(DriveForm(dir / "full/*"), &entries, kAllEntries));
  EXPECT_EQ(entries.size(), 3u);
  for (const FileStatus& e : entries) EXPECT_EQ(e.IsFolder(), e.name == "sub") << e.name.str();
  ASSERT_TRUE(local.List(DriveForm(dir / "full/*"), &entries, 1));
  EXPECT_EQ(entries.size(), 1u);

  ASSERT_TRUE(local.List(DriveForm(dir / "empty/*"), &entries, kAllEntries));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  ASSERT_TRUE(local.List(DriveForm(dir / "missing/*"), &entries, kAllEntries));
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND) << GetLastError();

  FileStatus status;
  ASSERT_TRUE(local.Stat(DriveForm(dir / "full/b.txt"), &status));
  EXPECT_EQ(status.size, 2u);
  EXPECT_FALSE(status.IsFolder());
  EXPECT_FALSE(local.Stat(DriveForm(dir / "full/none.txt"), &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The guard gives back the error it kept, whatever the cleanup set meanwhile.
TEST(LastErrorKeeperTest, CleanupDoesNotTakeTheError) {
  SetLastError(ERROR_ACCESS_DENIED);
  {
    LastErrorKeeper keep;
    SetLastError(0);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  {
    LastErrorKeeper keep;
    SetLastError(ERROR_DISK_FULL);
    keep.Keep();
    SetLastError(0);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
}

}  // namespace
