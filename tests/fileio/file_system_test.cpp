#include "fileio/file_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/error_texts.h"
#include "base/missing_hook.h"
#include "fileio/ftp_file_access.h"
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
    EXPECT_EQ(f.Characteristics().sessionPerThread, c.remote);
    EXPECT_EQ(f.Characteristics().retriesLostConnection, c.remote);
    EXPECT_EQ(f.Characteristics().systemPaths, !c.remote);
    EXPECT_EQ(f.Separator(), c.separator);
    EXPECT_EQ(f.ShowsLinks(), !c.remote);
    EXPECT_EQ(f.KeepsAttributes(), !c.remote);
    EXPECT_EQ(f.TellsFreeSpace(), !c.remote);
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

// A server's reply goes with the failure that drew it, in one report, and with nothing else.
TEST(FileErrorTest, AReplyGoesOnlyWithItsOwnFailure) {
  TempDir dir;
  const MyCString missing = DriveForm(dir.path() + "/missing.txt");
  const MyCString present = DriveForm(dir.WriteFile("present.txt", "x"));
  ULONGLONG size = 0;
  struct Case {
    const char* after;  // what happens between the refusal and its report
    std::function<void()> step;
    DWORD code;
    const char* reply;
  };
  const Case cases[] = {
      {"nothing", [] {}, ERROR_FILE_NOT_FOUND, "550 No such file"},
      {"a local failure with the same code",
       [&] { EXPECT_EQ(FileSystemFor(missing).OpenRead(missing, ReadPurpose::kPlain, &size).Take<FileHandle>(), nullptr); }, ERROR_FILE_NOT_FOUND, ""},
      {"an operation that worked, then the same code set elsewhere",
       [&] {
         EXPECT_NE(FileSystemFor(present).OpenRead(present, ReadPurpose::kPlain, &size).Take<FileHandle>(), nullptr);
         SetLastError(ERROR_FILE_NOT_FOUND);
       },
       ERROR_FILE_NOT_FOUND, ""},
      {"another code set elsewhere", [] { SetLastError(ERROR_ACCESS_DENIED); }, ERROR_ACCESS_DENIED, ""},
      {"a cleanup that fails, under a keeper",
       [&] {
         LastErrorKeeper keep;
         EXPECT_EQ(FileSystemFor(missing).OpenRead(missing, ReadPurpose::kPlain, &size).Take<FileHandle>(), nullptr);
         EXPECT_FALSE(FileSystemFor(missing).Rename(missing, missing + "2", FALSE));
       },
       ERROR_FILE_NOT_FOUND, "550 No such file"},
      {"the failure told with another code", [] { RecodeFileError(CXERR_DRIVE_ACCESS); }, CXERR_DRIVE_ACCESS,
       "550 No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    SetFileError(ERROR_FILE_NOT_FOUND, "550 No such file");
    c.step();
    const FileError error = TakeFileError();
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.serverReply.str(), c.reply);
    // Taken once: the next report of the same failure has no reply.
    EXPECT_EQ(TakeFileError().code, c.code);
    EXPECT_TRUE(TakeFileError().serverReply.IsEmpty());
  }
  // A reply that came with a success is none.
  SetFileError(0, "226 Transfer complete");
  EXPECT_TRUE(TakeFileError().serverReply.IsEmpty());
}

// A program that installed no FTP layer does not take a server path for a local one: every
// operation fails with 49 and the wiring error is said once.
TEST(FileSystemForTest, AServerPathWithoutAnFtpLayerFailsAndSaysSo) {
  FtpFileAccess* installed = GetFtpFileAccess();
  SetFtpFileAccess(nullptr);
  std::vector<std::string> reports;
  ResetMissingHookReports();
  SetMissingHookHandler([&reports](const std::string& line) { reports.push_back(line); });
  FileSystem& f = FileSystemFor("FTP01:\\dest\\a.txt");
  EXPECT_NE(&f, &LocalFileSystem());
  ULONGLONG size = 1;
  EXPECT_EQ(f.OpenRead("FTP01:\\dest\\a.txt", ReadPurpose::kPlain, &size).Take<FileHandle>(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(CXERR_NO_FTP_ACCESS));
  EXPECT_EQ(f.OpenWrite("FTP01:\\dest\\a.txt").Take<FileHandle>(), nullptr);
  EXPECT_FALSE(f.Exists("FTP01:\\dest", TRUE));
  EXPECT_EQ(f.Attributes("FTP01:\\dest"), 0xFFFFFFFFu);
  EXPECT_EQ(f.MakeDirectories("FTP01:\\dest\\a.txt"), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(CXERR_NO_FTP_ACCESS));
  EndThreadSessions();
  EXPECT_TRUE(TakeFileError().serverReply.IsEmpty());
  SetMissingHookHandler(nullptr);
  SetFtpFileAccess(installed);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("no FTP layer"), std::string::npos) << reports[0];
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

// A local Stat tells the permission bits, owner and group a copy keeps, from the look that found
// the entry: a link is followed, a link to nothing tells none.
TEST(LocalFileSystemTest, StatTellsModeOwnerAndGroup) {
  TempDir dir;
  dir.WriteFile("file.txt", "a");
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::chmod((dir / "file.txt").c_str(), 0640), 0);
  ASSERT_EQ(::chmod((dir / "folder").c_str(), 0710), 0);
  fs::create_symlink(dir / "file.txt", dir / "link");
  fs::create_symlink(dir / "gone.txt", dir / "dangling");
  // As root the file gets an owner and group of no one, so that they are read, not assumed.
  const bool root = ::geteuid() == 0;
  const long owner = root ? 4321 : static_cast<long>(::geteuid());
  const long group = root ? 4322 : static_cast<long>(::getegid());
  if (root) {
    ASSERT_EQ(::chown((dir / "file.txt").c_str(), 4321, 4322), 0);
  }
  struct Case {
    const char* name;
    long mode, owner, group;
  };
  const Case cases[] = {
      {"file.txt", 0640, owner, group},
      {"folder", 0710, static_cast<long>(::geteuid()), static_cast<long>(::getegid())},
      {"link", 0640, owner, group},
      {"dangling", -1, -1, -1},
  };
  for (const Case& c : cases) {
    FileStatus status;
    ASSERT_TRUE(LocalFileSystem().Stat(DriveForm(dir / c.name), &status)) << c.name;
    EXPECT_EQ(status.mode, c.mode) << c.name;
    EXPECT_EQ(status.owner, c.owner) << c.name;
    EXPECT_EQ(status.group, c.group) << c.name;
  }
}

// The reader of a long run of copies keeps the folder of the file before: each file of a run that
// goes from folder to folder, and back, is the file its whole path names. A carried name is the
// file of its Linux form unless a file of that very name is there; a dot name is the folder.
TEST(LocalFileSystemTest, AKeptFolderReaderReadsTheFileEachPathNames) {
  TempDir dir;
  const std::string colon = "\xEF\x80\xBA";  // a carried ':'
  dir.WriteFile("a/one", "a1");
  dir.WriteFile("a/two", "a2");
  dir.WriteFile("a/x:y", "a-colon");
  dir.WriteFile("b/one", "b1");
  dir.WriteFile("b/x:y", "b-colon");
  dir.WriteFile("b/x" + colon + "y", "b-carried");
  struct Case {
    std::string path;  // below the folder
    const char* content;  // nullptr: not read
  };
  const Case cases[] = {
      {"a\\one", "a1"}, {"a\\two", "a2"}, {"a\\x" + colon + "y", "a-colon"}, {"b\\one", "b1"},
      {"b\\x" + colon + "y", "b-carried"}, {"b\\..", nullptr}, {"b\\one", "b1"}, {"a\\one", "a1"},
      {"a\\gone", nullptr}, {"a\\two", "a2"}, {"a\\..\\b\\one", "b1"}, {"b\\.", nullptr}, {"a\\one", "a1"},
  };
  std::unique_ptr<FileReader> reader =
      LocalFileSystem().OpenRead(MyCString(), ReadPurpose::kFolderKept).Take<FileReader>();
  ASSERT_TRUE(reader);
  const std::string folder = DriveForm(dir.path()).str();
  for (const Case& c : cases) {
    FileReader::Status status;
    const bool opened = reader->Open(MyCString(folder + "\\" + c.path), status);
    ASSERT_EQ(opened, c.content != nullptr) << c.path;
    if (!opened) continue;
    std::string content(64, '\0');
    size_t got = 0;
    ASSERT_TRUE(reader->Read(content.data(), content.size(), &got)) << c.path;
    content.resize(got);
    EXPECT_EQ(content, c.content) << c.path;
    reader->Close();
  }
}

// The light folder listing names the same folders as the full search of the folder: links,
// FIFOs and files are no folders, a name a Windows name cannot hold comes in its carried form,
// and a folder the user names through a link is read where the link points.
TEST(LocalFileSystemTest, FolderNamesAgreeWithTheSearch) {
  TempDir dir;
  for (const char* f : {"Data", "data", ".git", "a:b", "deep/below"}) fs::create_directories(dir / ("full/" + std::string(f)));
  dir.WriteFile("full/file.txt", "x");
  fs::create_directory_symlink(dir / "full/Data", dir / "full/link to folder");
  fs::create_symlink(dir / "nowhere", dir / "full/dangling");
  ASSERT_EQ(::mkfifo((dir / "full/fifo").c_str(), 0600), 0);
  fs::create_directory_symlink(dir / "full", dir / "named");
  fs::create_directories(dir / "empty");

  FileSystem& local = LocalFileSystem();
  auto sorted = [](std::vector<MyCString> v) {
    std::vector<std::string> out;
    for (const MyCString& n : v) out.push_back(n.str());
    std::sort(out.begin(), out.end());
    return out;
  };
  for (const char* folder : {"full", "full/", "named", "empty"}) {
    SCOPED_TRACE(folder);
    std::vector<MyCString> light, searched;
    ASSERT_TRUE(local.ListFolders(DriveForm(dir / std::string(folder)), &light));
    ASSERT_TRUE(local.FileSystem::ListFolders(DriveForm(dir / std::string(folder)), &searched));
    EXPECT_EQ(sorted(light), sorted(searched));
  }
  std::vector<MyCString> names;
  ASSERT_TRUE(local.ListFolders(DriveForm(dir / "full"), &names));
  EXPECT_EQ(sorted(names), (std::vector<std::string>{".git", "Data", "a\xEF\x80\xBA" "b", "data", "deep"}));

  EXPECT_FALSE(local.ListFolders(DriveForm(dir / "missing"), &names));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(local.ListFolders(DriveForm(dir / "full/file.txt"), &names));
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
