#include "maintenance/work_files.h"

#include <algorithm>
#include <random>
#include <string>

#include "base/char_tests.h"
#include "base/date_directories.h"
#include "base/path_strings.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "platform/files/files.h"
#include "fileio/held_trees.h"
#include "fileio/temp_directory.h"
#include "fileio/tree_deletion.h"
#include "maintenance/maintenance_app.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/inet/wininet.h"

namespace maintenance {
namespace {

constexpr DWORD kGeneralFailure = 31;

}  // namespace

MyCString ErrorText(DWORD code) {
  MyCString t;
  t.Format("%lu", static_cast<unsigned long>(code));
  return t;
}

BlockWorkFolder::BlockWorkFolder(CCXMaintenanceApp& app) : app_(app), saved_(app.Start().tempDir) {
  if (saved_.IsEmpty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return;
  }
  path_ = MakeOwnTempSubfolder(saved_);
  if (!path_.IsEmpty()) app_.Start().tempDir = path_;
}

BlockWorkFolder::~BlockWorkFolder() {
  if (path_.IsEmpty()) return;
  DWORD e = GetLastError();
  LoescheTempDir(nullptr, TRUE, -1, path_);
  app_.Start().tempDir = saved_;
  SetLastError(e);
}

BOOL FetchFileToTemp(CCXMaintenanceApp& app, const MyCString& source, MyCString& local) {
  const int slash = source.ReverseFind('\\');
  if (slash < 1) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  local = app.Start().tempDir + source.Mid(slash + 1);
  app.Stop().abortCopy = 0;
  CopyState state;
  state.afterBlock = [&app](CopyState& s) {
    if (app.Stop().abortCopy) s.stopRequest = 1;
  };
  BOOL ok;
  {
    CopyStateScope scope(state);
    ULONGLONG counter = 0;
    ok = CopyFile_(source, local, &counter);
  }
  if (ok) {
    app.Trace("File >" + source + "< fetched");
    return TRUE;
  }
  DWORD e = GetLastError();
  app.Trace("Could not fetch File >" + source + "<", TRUE);
  SetLastError(e ? e : kGeneralFailure);
  return FALSE;
}

BOOL ReplaceFileWith(const MyCString& from, const MyCString& to) {
  // A work copy written in place reaches the disk before it takes the file's name.
  if (!SyncWrittenFile(from)) return FALSE;
  return RenameReplacing(from, to);
}

MyCString WorkCopyOf(const MyCString& path) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937 random{std::random_device{}()};
  std::string tag;
  for (int i = 0; i < 6; ++i) tag += kLetters[random() % (sizeof kLetters - 1)];
  const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return MyCString(path.Left(slash + 1)) + platform::TemporaryNameFor(path.Mid(slash + 1).str(), tag).c_str();
}

BOOL OpenWorkCopy(COutFile& out, const MyCString& workCopy, int bufferSize) {
  out.m_bNewInPlace = TRUE;
  return out.Init(workCopy, FALSE, bufferSize);
}

namespace {

// A work copy on a local disk that a writer still holds (a browser writing the job's database,
// another program's rewrite) is not a left one: it stays, and the next pass takes it if it is left.
BOOL RemoveLeftWorkCopy(const MyCString& path) {
  if (FileSystemFor(path).Characteristics().systemPaths) return DeleteLeftWorkFileA(path);
  return DeleteFile_(path, 100);
}

}  // namespace

BOOL RemoveLeftWorkCopies(const MyCString& folder) {
  std::vector<DirEntry> entries;
  switch (ListDirectory(folder, entries)) {
    case Listing::Missing:
      return TRUE;
    case Listing::Failed:
      return GetLastError() == platform::ERROR_STOPPED_ON_SYMLINK;
    case Listing::Listed:
      break;
  }
  const MyCString dir = GetWithTrailingBackslash(folder);
  BOOL all = TRUE;
  for (const DirEntry& e : entries)
    if (!e.directory && platform::IsTemporaryName(e.name) && !RemoveLeftWorkCopy(dir + e.name.c_str()) &&
        !IsNotFound(GetLastError()))
      all = FALSE;
  return all;
}

BOOL RemoveLeftWorkCopiesInDateDirectories(const MyCString& destination) {
  std::vector<DirEntry> entries;
  if (ListDirectory(destination, entries) == Listing::Failed) return FALSE;
  const MyCString dir = GetWithTrailingBackslash(destination);
  BOOL all = TRUE;
  for (const DirEntry& e : entries)
    if (e.directory && IsDateDirName(MyCString(e.name.c_str())) && !RemoveLeftWorkCopies(dir + e.name.c_str())) all = FALSE;
  return all;
}

BOOL SaveOverTarget(const MyCString& local, const MyCString& target) {
  const MyCString sibling = WorkCopyOf(target);
  ULONGLONG counter = 0;
  // The new sibling is written in place without a flush of its own: sync it before it replaces
  // the target, so that a power cut never leaves an empty file under the target's name.
  if (CopyFile_(local, sibling, &counter) && FileSystemFor(sibling).SyncWritten() && ReplaceFileWith(sibling, target)) return TRUE;
  DWORD e = GetLastError();
  DeleteFile_(sibling, 100);
  SetLastError(e ? e : kGeneralFailure);
  return FALSE;
}

Listing ListDirectory(const MyCString& directory, std::vector<DirEntry>& entries) {
  entries.clear();
  std::vector<FileStatus> found;
  if (!FileSystemFor(directory).List(GetWithTrailingBackslash(directory) + "*", &found, kAllEntries))
    return Listing::Failed;
  for (const FileStatus& f : found) entries.push_back({f.name.str(), f.IsFolder()});
  if (!found.empty()) return Listing::Listed;
  const DWORD e = GetLastError();
  if (e == ERROR_NO_MORE_FILES) return Listing::Listed;
  // Nothing listed: an empty directory (a server lists nothing for it), or none at all.
  if (ExistsOnDisk(GetWithoutTrailingBackslash(directory), TRUE)) {
    SetLastError(0);
    return Listing::Listed;
  }
  const DWORD missing = GetLastError();
  if (missing != 0 && !IsNotFound(missing)) return Listing::Failed;
  SetLastError(IsNotFound(e) ? e : static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  return Listing::Missing;
}

}  // namespace maintenance
