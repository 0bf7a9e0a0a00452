/*
 * Answers questions about paths and deletes, renames or replaces files, mostly by passing the path
 * to the file system FileSystemFor picks for it. The later queries about local folders turn the
 * path into a Linux one with ToLinuxPath and ask the system directly; a path without such a form
 * gets the negative answer. The thread's last error ties the parts together: the helpers restore
 * it after their own lookups, and the retries in DeleteFile_ decide by it.
 */
#include "fileio/file_queries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/char_tests.h"
#include "base/date_directories.h"
#include "base/message_box.h"
#include "base/numbers.h"
#include "base/text_helpers.h"
#include "base/waits.h"
#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "platform/files/files.h"
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "fileio/screen_paths.h"
#include "fileio/text_files.h"

namespace {


MyCString WithBackslash(const MyCString& path) {
  MyCString p = path;
  AppendBackslashIfMissing(p);
  return p;
}

// The parent folder of a path is there (so a missing file is really gone, not unreachable).
bool ParentExists(const MyCString& path) {
  int slash = path.ReverseFind('\\');
  if (slash < 0) return true;  // relative to the working folder
  MyCString parent = path.Left(slash + 1);
  // A drive root keeps its backslash: for C:\a.txt the folder looked up is C:\, for C:\d\a.txt it
  // is C:\d.
  if (parent.GetLength() > 3 || parent.GetAt(1) != ':') parent = GetWithoutTrailingBackslash(parent);
  // The lookup may set an error of its own, but DeleteFile_ can return right after it and must
  // still report the error of its delete.
  LastErrorKeeper keep;
  DWORD a = GetFileAttributesA(parent);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsSymlink(const MyCString& path) {
  LastErrorKeeper keep;
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// "%s" of a loaded text replaced by `arg` (the text is never used as a format).
MyCString FillIn(UINT id, const MyCString& arg) {
  MyCString text = LoadStr(id);
  int at = text.Find("%s");
  if (at >= 0) text = text.Left(at) + arg + text.Mid(at + 2);
  return text;
}


}  // namespace

// ---- Queries ----

BOOL ExistsOnDisk(const MyCString& path, BOOL alsoDirectories) { return FileSystemFor(path).Exists(path, alsoDirectories); }

BOOL RenameFile_(const MyCString& oldPath, const MyCString& newPath) {
  return FileSystemFor(oldPath).Rename(oldPath, newPath, FALSE);
}

BOOL RemoveDir(const MyCString& path) { return FileSystemFor(path).RemoveFolder(path); }

BOOL IsExistingFile(const MyCString& path) { return FileSystemFor(path).IsFile(path); }

BOOL ExistsAnythingInDir(const MyCString& directory) {
  if (directory.IsEmpty() || directory[0] == '-') return FALSE;
  return FileSystemFor(directory).HoldsAnything(directory);
}

BOOL ExistsDateDirectory(const MyCString& directory) {
  if (directory.IsEmpty()) return FALSE;
  // The pattern only narrows the listing to names beginning with 20; the folder bit and
  // IsDateDirName decide.
  return AnyEntry(WithBackslash(directory) + "20*",
                  [](const FileStatus& e) { return e.IsFolder() && IsDateDirName(e.name); });
}

TimeValue GetFileTime(const MyCString& path) {
  FileStatus status;
  if (FileSystemFor(path).Stat(path, &status)) {
    SetLastError(ERROR_SUCCESS);
    return TimeValue(status.lastWrite, -1);
  }
  if (GetLastError() == 0) SetLastError(ERROR_FILE_NOT_FOUND);
  return MinimumTime;
}

ULONGLONG GetFileSize_(const MyCString& path) {
  FileStatus status;
  if (FileSystemFor(path).Stat(path, &status)) {
    SetLastError(ERROR_SUCCESS);
    return status.size;
  }
  // 0 is also the size of an empty file, so a failure must leave a code by which the caller can
  // tell the two apart.
  if (GetLastError() == 0) SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

// Calls itself for each subfolder: files of 10 and 20 bytes beside a subfolder holding 5 give 35.
// After a walk the last error is 0, whatever the listings left.
ULONGLONG GetSizeKomplett(const MyCString& directory) {
  if (directory.IsEmpty()) return 0;
  ULONGLONG total = 0;
  const MyCString dir = WithBackslash(directory);
  std::vector<FileStatus> entries;
  FileSystemFor(dir).List(dir + "*", &entries, kAllEntries);
  // The walk never reports a symlink as a directory, so it stays inside the tree.
  for (const FileStatus& e : entries) total += e.IsFolder() ? GetSizeKomplett(dir + e.name) : e.size;
  SetLastError(0);
  return total;
}

// ---- Deletion and markers ----

BOOL DeleteFile_(const MyCString& path, int wait) {
  FileSystem& fs = FileSystemFor(path);
  if (fs.Delete(path)) return TRUE;
  // A server has its own retries, and no attributes to clear.
  if (fs.Characteristics().retriesLostConnection) return FALSE;
  // The first refusal is what a caller learns once all retries are used up, since later attempts
  // may fail for another reason.
  const DWORD first = GetLastError();
  // With a wait of 100, a file that never goes costs seven deletes (one above, six here) and six
  // waits, 600 ms in all, before FALSE.
  for (int attempt = 0; attempt <= 5; ++attempt) {
    // Attributes are cleared on the file itself, never on what a symlink points at.
    if (attempt < 2 && !IsSymlink(path)) SetFileAttribute(path, 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    if (fs.Delete(path)) return TRUE;
    // Gone now, but only when its folder is still there: a vanished destination is an error.
    if (GetLastError() == ERROR_PATH_NOT_FOUND && ParentExists(path)) {
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    if (wait < 0) return FALSE;
    WaitMilliseconds(wait);
  }
  SetLastError(first);
  return FALSE;
}

BOOL RenameReplacing(const MyCString& from, const MyCString& to) {
  FileSystem& fs = FileSystemFor(to);
  if (fs.KeepsAttributes() && ExistsOnDisk(to, FALSE))
    SetFileAttribute(to, 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  if (fs.Rename(from, to, TRUE)) return TRUE;
  // Where paths are the system's own, the failed rename is final and the old file is not deleted
  // for a second try. Elsewhere the delete comes only after the rename was refused, and if it
  // fails too, the rename's code is the one reported.
  if (fs.Characteristics().systemPaths) return FALSE;
  const DWORD refused = GetLastError();
  if (!fs.Delete(to)) {
    SetLastError(refused);
    return FALSE;
  }
  return fs.Rename(from, to, TRUE);
}

BOOL DeleteFilesInDir(const MyCString& directory, StringArray* messages) {
  MyCString dir = directory;
  RemoveTrailingBackslash(dir);
  BOOL result = TRUE;
  std::vector<FileStatus> entries;
  FileSystemFor(dir).List(dir + "\\*", &entries, kAllEntries);
  for (const FileStatus& d : entries) {
    if (d.IsFolder()) continue;
    MyCString file = dir + "\\" + d.name;
    if (!DeleteFile_(file, 100)) {
      result = FALSE;
      if (messages) messages->Add("*** File >" + file + "< could not be deleted.");
    }
  }
  return result;
}

BOOL CheckPathExistsAsk(const MyCString& path, BOOL create, BOOL ask) {
  MyCString p = path;
  RemoveTrailingBackslash(p);
  if (p.GetLength() < 2) return FALSE;
  // The first test finds a folder by its contents, the second finds the path by its own name.
  BOOL exists = ExistsOnDisk(p + "\\*", TRUE) || ExistsOnDisk(p, FALSE);
  if (exists) return TRUE;
  if (create) {
    if (ask && ShowMessageBox(nullptr, FillIn(2200, ScreenPathOf(p)), MB_YESNO | MB_ICONQUESTION) == IDNO) return FALSE;
    // MakeDirectories creates folders only up to the last separator: without the backslash, C:\a\b
    // would get C:\a and no b.
    AppendBackslashIfMissing(p);
    // The caller goes on only with a path that is really there.
    return FileSystemFor(p).MakeDirectories(p) >= 0;
  }
  if (!ask) return FALSE;
  return ShowMessageBox(nullptr, FillIn(2201, ScreenPathOf(p)), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

MyCString DesktopPathOf(const MyCString& path) {
  std::string linux;
  if (path.IsEmpty() || !platform::ToLinuxPath(path.str(), &linux)) return MyCString();
  return MyCString(linux);
}

BOOL GetLocalFolderDevice(const MyCString& path, ULONGLONG* device) {
  std::string linux;
  if (!platform::ToLinuxPath(path.str(), &linux)) return FALSE;
  struct stat st {};
  // lstat describes a link itself, so a link to a folder fails the S_ISDIR test; `device` is then
  // left untouched.
  if (::lstat(linux.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FALSE;
  *device = static_cast<ULONGLONG>(st.st_dev);
  return TRUE;
}

BOOL CanMakeWritableFolder(const MyCString& folder) {
  namespace fs = std::filesystem;
  std::string linux;
  if (folder.IsEmpty() || !platform::ToLinuxPath(std::string(folder.str()), &linux)) return FALSE;
  std::error_code ec;
  // Climbs until something exists: for /m/a/b with only /m there, /m decides. Normalizing first
  // removes any "..", so that each parent_path step really goes up.
  for (fs::path path = fs::path(linux).lexically_normal();; path = path.parent_path()) {
    if (fs::exists(fs::status(path, ec))) {
      // Making an entry in a folder takes both the write and the search permission. A file found
      // here ends the climb with FALSE.
      return fs::is_directory(fs::status(path, ec)) && access(path.c_str(), W_OK | X_OK) == 0 ? TRUE : FALSE;
    }
    // The parent of the root is the root itself, so without this test the loop would not end.
    if (!path.has_relative_path()) return FALSE;
  }
}

BOOL IsFolderBarred(const MyCString& folder) {
  std::string linux;
  if (folder.IsEmpty() || !platform::ToLinuxPath(std::string(folder.str()), &linux)) return FALSE;
  struct stat st {};
  // stat needs search permission only on the folders above, so it succeeds on a barred folder.
  // errno is read straight after access, and just EACCES counts, not other failures.
  return ::stat(linux.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(linux.c_str(), X_OK) != 0 &&
                 errno == EACCES
             ? TRUE
             : FALSE;
}

WriteFolderState QueryWriteFolder(const MyCString& folder) {
  namespace fs = std::filesystem;
  std::string linux;
  if (folder.IsEmpty() || !platform::ToLinuxPath(std::string(folder.str()), &linux)) return WriteFolderState::NoDrive;
  std::error_code ec;
  const fs::path path = fs::path(linux).lexically_normal();
  const fs::file_status st = fs::symlink_status(path, ec);
  if (fs::exists(st)) {
    // The status is that of the entry itself, so a link to an empty folder is Taken. A folder
    // whose contents cannot be read is Taken as well, and so is a filled one, writable or not.
    if (!fs::is_directory(st) || !fs::is_empty(path, ec) || ec) return WriteFolderState::Taken;
    return access(path.c_str(), W_OK | X_OK) == 0 ? WriteFolderState::Empty : WriteFolderState::NotWritable;
  }
  const fs::path parent = path.has_relative_path() ? path.parent_path() : path;
  // Just one level may be missing here, unlike in CanMakeWritableFolder: for /m/a/b with only /m
  // there, the answer is NotWritable.
  if (!fs::is_directory(fs::symlink_status(parent, ec)))
    return fs::exists(parent.root_path()) ? WriteFolderState::NotWritable : WriteFolderState::NoDrive;
  return access(parent.c_str(), W_OK | X_OK) == 0 ? WriteFolderState::New : WriteFolderState::NotWritable;
}
