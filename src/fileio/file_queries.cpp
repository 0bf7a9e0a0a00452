#include "fileio/file_queries.h"

#include <cstring>

#include "base/char_tests.h"
#include "base/message_box.h"
#include "base/numbers.h"
#include "base/text_helpers.h"
#include "base/waits.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "fileio/directories.h"
#include "fileio/ftp/file_queries_ftp.h"
#include "fileio/text_files.h"

namespace {


bool IsDirectory(const WIN32_FIND_DATAA& d) { return (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

ULONGLONG SizeOf(const WIN32_FIND_DATAA& d) {
  return (static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

MyCString WithBackslash(const MyCString& path) {
  MyCString p = path;
  AppendBackslashIfMissing(p);
  return p;
}

// A find handle that is closed on every way out.
class Search {
 public:
  explicit Search(const MyCString& pattern) { h_ = FindFirstFileA(pattern, &data_); }
  ~Search() { Close(); }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  bool Found() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Next() { return FindNextFileA(h_, &data_) != FALSE; }
  void Close() {
    if (h_ != INVALID_HANDLE_VALUE) {
      DWORD e = GetLastError();
      FindClose(h_);
      SetLastError(e);
      h_ = INVALID_HANDLE_VALUE;
    }
  }
  const WIN32_FIND_DATAA& Data() const { return data_; }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data_;
};

// A name that looks like a generated short name: a "~" with at least one more character before
// the last "." (before the end when there is none).
bool LooksLikeShortName(const MyCString& name) {
  int end = name.ReverseFind('.');
  if (end < 0) end = name.GetLength();
  int tilde = name.Find('~');
  return tilde >= 0 && tilde + 1 < end;
}

BOOL ExistsWithWildcardDirectory(const MyCString& path) {
  int star = path.Find('*');
  int cut = path.Find('\\', star);
  MyCString head = path.Left(cut);
  MyCString rest = path.Mid(cut);
  MyCString headDir = head.Left(head.ReverseFind('\\') + 1);
  Search s(head);
  for (bool more = s.Found(); more; more = s.Next()) {
    const WIN32_FIND_DATAA& d = s.Data();
    if (!IsDirectory(d) || IsDots(d.cFileName)) continue;
    if (ExistsOnDisk(headDir + d.cFileName + rest, FALSE)) return TRUE;
  }
  s.Close();
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

// The parent folder of a path is there (so a missing file is really gone, not unreachable).
bool ParentExists(const MyCString& path) {
  int slash = path.ReverseFind('\\');
  if (slash < 0) return true;  // relative to the working folder
  MyCString parent = path.Left(slash + 1);
  if (parent.GetLength() > 3 || parent.GetAt(1) != ':') parent = GetWithoutTrailingBackslash(parent);
  DWORD keep = GetLastError();
  DWORD a = GetFileAttributesA(parent);
  SetLastError(keep);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsSymlink(const MyCString& path) {
  DWORD keep = GetLastError();
  DWORD a = GetFileAttributesA(path);
  SetLastError(keep);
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

BOOL ExistsOnDisk(const MyCString& path, BOOL alsoDirectories) {
  if (ftpq::IsFtpPath(path)) return ftpq::ExistsOnDisk(path, alsoDirectories);
  if (path.IsEmpty()) return TRUE;
  int star = path.Find('*');
  if (star >= 0 && star < path.ReverseFind('\\')) return ExistsWithWildcardDirectory(path);

  MyCString p = path;
  if (p.GetLength() == 2 && p[1] == ':') p += "\\";
  if (p.GetLength() == 3 && p[1] == ':' && p[2] == '\\') {
    p += "*";
  } else if (p.GetLength() > 2 && p[0] == '\\' && p[1] == '\\') {
    int d = FindNthChar(p, '\\', 3);
    if (d > 0 && d + 1 < p.GetLength()) {
      int f = FindNthChar(p, '\\', 4);
      if (f < 0) {
        p += "\\";
        f = p.GetLength() - 1;
      }
      if (p.GetLength() == f + 1) p += "*";
    }
  }

  BOOL found = FALSE;
  MyCString name;
  {
    Search s(p);
    for (bool more = s.Found(); more; more = s.Next()) {
      if (IsDots(s.Data().cFileName)) continue;
      found = TRUE;
      name = s.Data().cFileName;
      break;
    }
  }
  if (found && LooksLikeShortName(name)) {
    MyCString last = p.Mid(p.ReverseFind('\\') + 1);
    bool counts = false;
    if (last.Find('*') < 0) counts = last.CompareNoCase(name) == 0;
    else if (last == "*") counts = true;
    else counts = MatchWildcard(last, name) != FALSE;
    if (!counts) found = FALSE;
  }
  if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
  return found;
}

BOOL ExistsAnythingInDir(const MyCString& directory) {
  if (directory.IsEmpty() || directory[0] == '-') return FALSE;
  if (ftpq::IsFtpPath(directory)) return ftpq::ExistsAnythingInDir(directory);
  MyCString pattern = directory;
  if (pattern[pattern.GetLength() - 1] != '*') {
    AppendBackslashIfMissing(pattern);
    pattern += "*";
  }
  Search s(pattern);
  for (bool more = s.Found(); more; more = s.Next())
    if (!IsDots(s.Data().cFileName)) return TRUE;
  return FALSE;
}

namespace {

bool IsDateDirectoryName(const char* n) {
  if (std::strlen(n) != 10 || n[0] != '2' || n[4] != '-' || n[7] != '-') return false;
  for (int i : {1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(n[i])) return false;
  return true;
}

}  // namespace

BOOL ExistsDateDirectory(const MyCString& directory) {
  if (directory.IsEmpty()) return FALSE;
  MyCString pattern = WithBackslash(directory) + "20*";
  if (ftpq::IsFtpPath(directory)) {
    ftpq::Search s(pattern);
    for (bool more = s.Found(); more; more = s.Next())
      if (IsDirectory(s.Data()) && IsDateDirectoryName(s.Data().cFileName)) return TRUE;
    return FALSE;
  }
  Search s(pattern);
  for (bool more = s.Found(); more; more = s.Next())
    if (IsDirectory(s.Data()) && IsDateDirectoryName(s.Data().cFileName)) return TRUE;
  return FALSE;
}

namespace {

bool IsArchiveFileName(const char* n) {
  return IsDots(n) || std::strcmp(n, kArchivedFilesName) == 0 || std::strcmp(n, kArchivedMarkerName) == 0;
}

}  // namespace

BOOL ExistsAnythingButArchiveFiles(const MyCString& directory) {
  MyCString pattern = WithBackslash(directory) + "*";
  if (ftpq::IsFtpPath(directory)) {
    ftpq::Search s(pattern);
    for (bool more = s.Found(); more; more = s.Next())
      if (!IsArchiveFileName(s.Data().cFileName)) return TRUE;
    return FALSE;
  }
  Search s(pattern);
  for (bool more = s.Found(); more; more = s.Next())
    if (!IsArchiveFileName(s.Data().cFileName)) return TRUE;
  return FALSE;
}

BOOL ExistsDataBaseFile(const MyCString& directory) {
  if (directory.IsEmpty()) return FALSE;
  MyCString pattern = WithBackslash(directory) + "ChronarkData-*";
  BOOL found = FALSE;
  DWORD error = 0;
  auto isPart = [](const char* n) { return EndsWithNoCase(n, ".dat"); };
  if (ftpq::IsFtpPath(directory)) {
    ftpq::Search s(pattern, FALSE);
    for (bool more = s.Found(); more && !found; more = found ? true : s.Next())
      if (isPart(s.Data().cFileName)) found = TRUE;
    error = GetLastError();
  } else {
    Search s(pattern);
    for (bool more = s.Found(); more && !found; more = found ? true : s.Next())
      if (isPart(s.Data().cFileName)) found = TRUE;
    error = GetLastError();
  }
  SetLastError(found ? 0 : error);
  return found;
}

TimeValue GetFileTime(const MyCString& path) {
  if (ftpq::IsFtpPath(path)) return ftpq::GetFileTime(path);
  SetLastError(ERROR_SUCCESS);
  Search s(path);
  DWORD error = GetLastError();
  if (s.Found()) {
    TimeValue t(s.Data().ftLastWriteTime, -1);
    s.Close();
    SetLastError(ERROR_SUCCESS);
    return t;
  }
  SetLastError(error ? error : ERROR_FILE_NOT_FOUND);
  return MinimumTime;
}

ULONGLONG GetFileSize_(const MyCString& path) {
  if (ftpq::IsFtpPath(path)) return ftpq::GetFileSize(path);
  SetLastError(ERROR_SUCCESS);
  Search s(path);
  DWORD error = GetLastError();
  if (s.Found()) {
    ULONGLONG size = SizeOf(s.Data());
    s.Close();
    SetLastError(ERROR_SUCCESS);
    return size;
  }
  SetLastError(error ? error : ERROR_FILE_NOT_FOUND);
  return 0;
}

ULONGLONG GetSizeKomplett(const MyCString& directory) {
  if (directory.IsEmpty()) return 0;
  if (ftpq::IsFtpPath(directory)) return ftpq::GetSizeKomplett(directory);
  ULONGLONG total = 0;
  MyCString dir = WithBackslash(directory);
  Search s(dir + "*");
  for (bool more = s.Found(); more; more = s.Next()) {
    const WIN32_FIND_DATAA& d = s.Data();
    if (IsDots(d.cFileName)) continue;
    // The walk never reports a symlink as a directory, so it stays inside the tree.
    if (IsDirectory(d)) total += GetSizeKomplett(dir + d.cFileName);
    else total += SizeOf(d);
  }
  return total;
}

// ---- Deletion and markers ----

BOOL DeleteFile_(const MyCString& path, int wait) {
  if (ftpq::IsFtpPath(path)) return ftpq::DeleteFile(path);
  if (DeleteFileA(path)) return TRUE;
  DWORD first = GetLastError();
  if (first == ERROR_FILE_NOT_FOUND) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  for (int attempt = 0; attempt <= 5; ++attempt) {
    // Attributes are cleared on the file itself, never on what a symlink points at.
    if (attempt < 2 && !IsSymlink(path)) SetFileAttribute(path, 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    if (DeleteFileA(path)) return TRUE;
    DWORD e = GetLastError();
    // Gone now, but only when its folder is still there: a vanished destination is an error.
    if (e == ERROR_FILE_NOT_FOUND || (e == ERROR_PATH_NOT_FOUND && ParentExists(path))) {
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    if (wait < 0) return FALSE;
    WaitMilliseconds(wait);
  }
  SetLastError(first);
  return FALSE;
}

BOOL DeleteFilesInDir(const MyCString& directory, StringArray* messages) {
  MyCString dir = directory;
  RemoveTrailingBackslash(dir);
  BOOL result = TRUE;
  Search s(dir + "\\*");
  for (bool more = s.Found(); more; more = s.Next()) {
    const WIN32_FIND_DATAA& d = s.Data();
    if (IsDirectory(d) || IsDots(d.cFileName)) continue;
    MyCString file = dir + "\\" + d.cFileName;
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
  BOOL exists = ExistsOnDisk(p + "\\*", TRUE) || ExistsOnDisk(p, FALSE);
  if (exists) return TRUE;
  if (create) {
    if (ask && ShowMessageBox(nullptr, FillIn(2200, p), MB_YESNO | MB_ICONQUESTION) == IDNO) return FALSE;
    AppendBackslashIfMissing(p);
    // The caller goes on only with a path that is really there.
    return CreateDirectoryPath(p, 0, FALSE) >= 0;
  }
  if (!ask) return FALSE;
  return ShowMessageBox(nullptr, FillIn(2201, p), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

BOOL WriteArchivedMarker(const MyCString& directory) {
  MyCString path = WithBackslash(directory) + kArchivedMarkerName;
  COutFile file;
  if (!file.Init(path, FALSE, 0, FALSE)) return FALSE;
  BOOL written = file.WriteLine(kArchivedMarkerText);
  if (!written) {
    DWORD e = GetLastError();
    file.Abort();
    SetLastError(e);
    return FALSE;
  }
  return file.Close();
}
