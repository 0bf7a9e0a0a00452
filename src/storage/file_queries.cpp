/*
 * Answers questions about files and folders (presence, time, size), deletes files, writes the
 * archive marker, and formats sizes and edits path strings in place. Most queries first test for
 * an FTP path and hand it to ftpq; disk paths are then listed through a local Search, which closes
 * its find handle when it leaves scope. Many functions have a second result in the thread's last
 * error, so helpers that run in between save and restore it, and a caller must read it before
 * making another system call. The size and string functions at the end touch no files.
 */
#include "storage/file_queries.h"

#include <cstring>

#include "foundation/message_box.h"
#include "foundation/numbers.h"
#include "foundation/text_helpers.h"
#include "foundation/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "storage/directories.h"
#include "storage/file_queries_ftp.h"
#include "storage/myfile.h"

namespace {

// The constants are 64-bit so that limits such as 100 * kGB are computed without overflow.
constexpr ULONGLONG kKB = 1024ULL;
constexpr ULONGLONG kMB = 1048576ULL;
constexpr ULONGLONG kGB = 1073741824ULL;

bool IsDots(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

bool IsDirectory(const WIN32_FIND_DATAA& d) { return (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

ULONGLONG SizeOf(const WIN32_FIND_DATAA& d) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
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
  // Opening already loads the first entry into data_, so loops start with Found() and call Next()
  // only after handling that entry. Data() holds an entry only after Found() or Next() returned
  // true.
  explicit Search(const MyCString& pattern) { h_ = FindFirstFileA(pattern, &data_); }
  ~Search() { Close(); }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  bool Found() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Next() { return FindNextFileA(h_, &data_) != FALSE; }
  void Close() {
    if (h_ != INVALID_HANDLE_VALUE) {
      // FindClose may change the last error, so it is carried across the call; callers can then
      // return from inside a loop or read the error after the scope ends. Resetting h_ makes a
      // second Close, such as the destructor's, do nothing.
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
  // In "PROGRA~1.TXT" the tilde is at 6 and the dot at 8, so 7 < 8 holds. In "a~.txt" nothing
  // stands between tilde and dot, and 2 < 2 fails.
  return tilde >= 0 && tilde + 1 < end;
}

// Resolves a star in a folder name, which FindFirstFile accepts only in the last component.
// "C:\data\2*\log.txt" is cut into "C:\data\2*" and "\log.txt"; each matching folder is put in
// place of the pattern and the result asked again through ExistsOnDisk, which comes back here if
// the rest has another starred folder. The caller guarantees a backslash after the star, so cut is
// not negative.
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
  // The backslash stays on a drive root, since "C:" alone means the current folder of that drive
  // and not its root.
  if (parent.GetLength() > 3 || parent.GetAt(1) != ':') parent = GetWithoutTrailingBackslash(parent);
  DWORD keep = GetLastError();
  DWORD a = GetFileAttributesA(parent);
  SetLastError(keep);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsSymlink(const MyCString& path) {
  DWORD keep = GetLastError();
  // The attributes are those of the link itself. Every reparse point counts, so junctions do too;
  // a path whose attributes can't be read counts as no link.
  DWORD a = GetFileAttributesA(path);
  SetLastError(keep);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// "%s" of a loaded text replaced by `arg` (the text is never used as a format).
MyCString FillIn(UINT id, const MyCString& arg) {
  MyCString text = LoadStr(id);
  int at = text.Find("%s");
  // The first "%s" is replaced and a text without one comes back unchanged. Percent signs inside a
  // path stay as they are.
  if (at >= 0) text = text.Left(at) + arg + text.Mid(at + 2);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Folds a to z only, whatever the locale; bytes outside ASCII are compared as they are.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

MyCString Grouped(double value, int decimals) { return DoubleToStringGrouped(value, decimals, " "); }

}  // namespace

// ---- Queries ----

BOOL ExistsOnDisk(const MyCString& path, BOOL alsoDirectories) {
  if (ftpq::IsFtpPath(path)) return ftpq::ExistsOnDisk(path, alsoDirectories);
  // An empty path counts as existing, so callers that need a real path must test for that
  // themselves.
  if (path.IsEmpty()) return TRUE;
  int star = path.Find('*');
  if (star >= 0 && star < path.ReverseFind('\\')) return ExistsWithWildcardDirectory(path);

  MyCString p = path;
  // A root can't be looked up by FindFirstFile as an entry, so it is probed through its contents:
  // "C:" becomes "C:\" and then "C:\*".
  if (p.GetLength() == 2 && p[1] == ':') p += "\\";
  if (p.GetLength() == 3 && p[1] == ':' && p[2] == '\\') {
    p += "*";
  } else if (p.GetLength() > 2 && p[0] == '\\' && p[1] == '\\') {
    // A share root gets the same treatment. In "\\srv\share" the third backslash is at 5 and there
    // is no fourth, so one is added and the pattern becomes "\\srv\share\*". With something after
    // the fourth backslash the path stays as it is.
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
      // Dot entries don't count, so "folder\*" on an empty folder finds nothing.
      if (IsDots(s.Data().cFileName)) continue;
      found = TRUE;
      name = s.Data().cFileName;
      break;
    }
  }
  // Windows also matches a pattern against the short alias of a file, so the hit may bear another
  // name than the one asked for. When its name looks generated, it must match the last component
  // itself: equal but for case without a star, anything for a bare "*", otherwise by
  // MatchWildcard.
  if (found && LooksLikeShortName(name)) {
    MyCString last = p.Mid(p.ReverseFind('\\') + 1);
    bool counts = false;
    if (last.Find('*') < 0) counts = last.CompareNoCase(name) == 0;
    else if (last == "*") counts = true;
    else counts = MatchWildcard(last, name) != FALSE;
    if (!counts) found = FALSE;
  }
  // Whatever stopped the search, a disk path that isn't found reports this one error.
  if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
  return found;
}

BOOL ExistsAnythingInDir(const MyCString& directory) {
  if (directory.IsEmpty() || directory[0] == '-') return FALSE;
  if (ftpq::IsFtpPath(directory)) return ftpq::ExistsAnythingInDir(directory);
  MyCString pattern = directory;
  // A path that already ends in a star is used as the pattern, so "C:\logs\2*" asks whether
  // something there starts with 2.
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
  // The length is tested first, which keeps the fixed indexes inside the name. Only the shape is
  // checked: "2024-13-99" passes.
  if (std::strlen(n) != 10 || n[0] != '2' || n[4] != '-' || n[7] != '-') return false;
  for (int i : {1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(n[i])) return false;
  return true;
}

}  // namespace

BOOL ExistsDateDirectory(const MyCString& directory) {
  // Without this test an empty name would turn into "\20*" and search the root of the current
  // drive.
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
  // The comparison is exact, so a marker name in other letter case counts as ordinary content.
  return IsDots(n) || std::strcmp(n, kArchivedFilesName) == 0 || std::strcmp(n, kArchivedMarkerName) == 0;
}

}  // namespace

// FALSE also results when the folder can't be listed, not only when it holds nothing but archive
// files.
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
    // Once a part is found, Next() is skipped and the loop ends on its condition.
    for (bool more = s.Found(); more && !found; more = found ? true : s.Next())
      if (isPart(s.Data().cFileName)) found = TRUE;
    error = GetLastError();
  }
  // Without a hit the search's own error is passed on: ERROR_FILE_NOT_FOUND when no name fits the
  // pattern, ERROR_NO_MORE_FILES when names fit but none ends in ".dat".
  SetLastError(found ? 0 : error);
  return found;
}

TimeValue GetFileTime(const MyCString& path) {
  if (ftpq::IsFtpPath(path)) return ftpq::GetFileTime(path);
  // Cleared first, so that an older error isn't taken for the search's. The time comes from the
  // directory entry, without opening the file.
  SetLastError(ERROR_SUCCESS);
  Search s(path);
  DWORD error = GetLastError();
  if (s.Found()) {
    TimeValue t(s.Data().ftLastWriteTime, -1);
    s.Close();
    SetLastError(ERROR_SUCCESS);
    return t;
  }
  // A failure always leaves a nonzero error, by which callers can tell MinimumTime from a real
  // time.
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
  // The return value 0 stands for an empty file as well as for a failure; only the last error,
  // ERROR_SUCCESS or not, tells them apart.
  SetLastError(error ? error : ERROR_FILE_NOT_FOUND);
  return 0;
}

// Adds up the file sizes of the whole tree by calling itself for each subfolder, with one find
// handle open per level. A folder that can't be listed adds 0 and raises no error.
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
  // A file that is already missing is a success, since the wanted state is reached.
  // ERROR_PATH_NOT_FOUND is left to the loop, which looks at the parent folder first.
  if (first == ERROR_FILE_NOT_FOUND) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  // Up to six more tries, each failed one followed by the wait: with 100 ms a blocked file costs
  // at least 600 ms before FALSE. Protecting attributes are cleared in the first two tries only.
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
    // A negative wait means one retry after clearing the attributes, and the last error is then
    // that retry's.
    if (wait < 0) return FALSE;
    WaitMilliseconds(wait);
  }
  // After the last try the first error is reported, as it names the original obstacle.
  SetLastError(first);
  return FALSE;
}

BOOL DeleteFilesInDir(const MyCString& directory, StringArray* messages) {
  MyCString dir = directory;
  // One trailing backslash is removed so that the joins below put in exactly one.
  RemoveTrailingBackslash(dir);
  BOOL result = TRUE;
  Search s(dir + "\\*");
  for (bool more = s.Found(); more; more = s.Next()) {
    const WIN32_FIND_DATAA& d = s.Data();
    if (IsDirectory(d) || IsDots(d.cFileName)) continue;
    MyCString file = dir + "\\" + d.cFileName;
    // A failure doesn't end the loop: the remaining files are still deleted, and FALSE says that
    // at least one stayed. Subfolders are left alone, and messages may be null.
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
  // Rules out an empty path and a lone backslash; "C:" is the shortest path that goes on.
  if (p.GetLength() < 2) return FALSE;
  // The second query is needed for an empty folder, which has no entries besides the dots but is
  // itself found by name.
  BOOL exists = ExistsOnDisk(p + "\\*", TRUE) || ExistsOnDisk(p, FALSE);
  if (exists) return TRUE;
  if (create) {
    if (ask && ShowMessageBox(nullptr, FillIn(2200, p), MB_YESNO | MB_ICONQUESTION) == IDNO) return FALSE;
    AppendBackslashIfMissing(p);
    // The caller goes on only with a path that is really there.
    return CreateDirectoryPath(p, 0, FALSE) >= 0;
  }
  if (!ask) return FALSE;
  // Here TRUE means that the user wants to go on although the path is missing. No is the default
  // button, so Enter alone doesn't agree to it.
  return ShowMessageBox(nullptr, FillIn(2201, p), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

BOOL WriteArchivedMarker(const MyCString& directory) {
  MyCString path = WithBackslash(directory) + kArchivedMarkerName;
  COutFile file;
  if (!file.Init(path, FALSE, 0, FALSE)) return FALSE;
  BOOL written = file.WriteLine(kArchivedMarkerText);
  if (!written) {
    // Abort may change the last error, so the reason of the failed write is kept across it.
    DWORD e = GetLastError();
    file.Abort();
    SetLastError(e);
    return FALSE;
  }
  // The marker counts as written only when closing succeeds too.
  return file.Close();
}

// ---- Size texts ----

void FormatSizeParts(LONGLONG size, MyCString& number, MyCString& unit) {
  // Negative sizes are treated as 0, and 0 leaves both texts empty. The decimals shrink as the
  // value grows, which keeps about three significant digits: 1536 is 1.5 kB with two decimals,
  // 15360 is 15 kB with one, 153600 is 150 kB with none.
  ULONGLONG s = size < 0 ? 0 : static_cast<ULONGLONG>(size);
  double v = static_cast<double>(s);
  number.Empty();
  unit.Empty();
  if (s == 0) return;
  if (s < kKB) {
    number = IntToString(static_cast<int>(s));
    unit = "B";
  } else if (s < 10 * kKB) {
    number = Grouped(v / kKB, 2), unit = "kB";
  } else if (s < 100 * kKB) {
    number = Grouped(v / kKB, 1), unit = "kB";
  } else if (s < kMB) {
    number = Grouped(v / kKB, 0), unit = "kB";
  } else if (s < 10 * kMB) {
    number = Grouped(v / kMB, 2), unit = "MB";
  } else if (s < 100 * kMB) {
    number = Grouped(v / kMB, 1), unit = "MB";
  } else if (s < kGB) {
    number = Grouped(v / kMB, 0), unit = "MB";
  } else if (s < 10 * kGB) {
    number = Grouped(v / kGB, 2), unit = "GB";
  } else if (s < 100 * kGB) {
    number = Grouped(v / kGB, 1), unit = "GB";
  } else {
    number = Grouped(v / kGB, 0), unit = "GB";
  }
}

MyCString FormatSizeKB(int kilobytes) {
  // The input is already in kB, so 1024 starts MB and 1048576 starts GB: 1536 gives 1.5 MB with
  // two decimals. The largest int is just under 2048 GB, so no larger unit is needed. Zero gives a
  // text here, unlike in FormatSizeParts.
  LONGLONG k = kilobytes < 0 ? 0 : kilobytes;
  double v = static_cast<double>(k);
  if (k == 0) return Grouped(0, 1) + " kB";
  if (k < 1024) return IntToString(static_cast<int>(k)) + " kB";
  if (k < 10240) return Grouped(v / 1024, 2) + " MB";
  if (k < 102400) return Grouped(v / 1024, 1) + " MB";
  if (k < 1048576) return Grouped(v / 1024, 0) + " MB";
  if (k < 104857600) return Grouped(v / 1048576, 2) + " GB";
  return Grouped(v / 1048576, 1) + " GB";
}

MyCString FormatSizePrecise(LONGLONG size) {
  // Uses the same limits as FormatSizeParts with one more decimal, but spells out zero as "0
  // Bytes" and keeps two decimals from 10 GB on.
  ULONGLONG s = size < 0 ? 0 : static_cast<ULONGLONG>(size);
  double v = static_cast<double>(s);
  if (s < kKB) return IntToString(static_cast<int>(s)) + " Bytes";
  if (s < 10 * kKB) return Grouped(v / kKB, 3) + " kB";
  if (s < 100 * kKB) return Grouped(v / kKB, 2) + " kB";
  if (s < kMB) return Grouped(v / kKB, 1) + " kB";
  if (s < 10 * kMB) return Grouped(v / kMB, 3) + " MB";
  if (s < 100 * kMB) return Grouped(v / kMB, 2) + " MB";
  if (s < kGB) return Grouped(v / kMB, 1) + " MB";
  if (s < 10 * kGB) return Grouped(v / kGB, 3) + " GB";
  return Grouped(v / kGB, 2) + " GB";
}

MyCString FormatByteSize(LONGLONG size) {
  // Changes the unit later than the other formats: kBytes run up to 10 MB and MBytes up to 10 GB,
  // so 5242880 is shown as 5120 kBytes with one decimal. The limits 102400 and 1024000 are 100 and
  // 1000 kB.
  ULONGLONG s = size < 0 ? 0 : static_cast<ULONGLONG>(size);
  double v = static_cast<double>(s);
  if (s < kKB) return IntToString(static_cast<int>(s)) + " Bytes";
  if (s < 102400) return DoubleToString(v / kKB, 3) + " kBytes";
  if (s < 1024000) return DoubleToString(v / kKB, 2) + " kBytes";
  if (s < 10 * kMB) return DoubleToString(v / kKB, 1) + " kBytes";
  if (s < 100 * kMB) return DoubleToString(v / kMB, 3) + " MBytes";
  if (s < 1000 * kMB) return DoubleToString(v / kMB, 2) + " MBytes";
  if (s < 10 * kGB) return DoubleToString(v / kMB, 1) + " MBytes";
  if (s < 100 * kGB) return DoubleToString(v / kGB, 3) + " GBytes";
  return DoubleToString(v / kGB, 2) + " GBytes";
}

// ---- Path and string operations ----

void RemoveTrailingChar(MyCString& text, char ch) {
  int n = text.GetLength();
  // Takes off one character only; a text ending in two backslashes keeps one.
  if (n > 0 && text[n - 1] == ch) text = text.Left(n - 1);
}

// Unlike RemoveTrailingChar, this strips the whole run of trailing CR and LF characters.
void RemoveTrailingLineEnds(MyCString& text) { text.TrimRight("\r\n"); }

void RemoveTrailingBackslash(MyCString& text) { RemoveTrailingChar(text, '\\'); }

void RemoveLeadingChar(MyCString& text, char ch) {
  if (!text.IsEmpty() && text[0] == ch) text = text.Mid(1);
}

void AppendCharIfMissing(MyCString& text, char ch) {
  if (text.IsEmpty() || text[text.GetLength() - 1] != ch) text += ch;
}

// An empty text becomes "\", the root of the current drive, so callers must catch an empty path
// beforehand.
void AppendBackslashIfMissing(MyCString& text) { AppendCharIfMissing(text, '\\'); }

void PrependCharIfMissing(MyCString& text, char ch) {
  if (text.IsEmpty() || text[0] != ch) text = MyCString(ch, 1) + text;
}

MyCString GetWithoutTrailingBackslash(const MyCString& text) {
  MyCString t = text;
  RemoveTrailingBackslash(t);
  return t;
}

MyCString GetWithTrailingBackslash(const MyCString& text) { return WithBackslash(text); }

void AppendBackslashToDrive(MyCString& text) {
  if (text.GetLength() == 2 && text[1] == ':') text += "\\";
}

void AppendSeparatorDash(MyCString& text) {
  // A text that already ends in one of these five separators stays as it is; an empty one becomes
  // "-".
  if (!text.IsEmpty() && std::strchr(",-.=_", text[text.GetLength() - 1]) != nullptr) return;
  text += "-";
}

// Cuts the root off and returns how many characters went, 0 when there was no root to cut.
// "C:\a\b" becomes "a\b" with 3. For "\\srv\share\x" the backslash at 5 ends the server name, so
// "share\x" remains with 6: the share is kept.
int RemoveRootPath(MyCString& path) {
  if (path.GetLength() < 3) return 0;
  if (path[1] == ':' && path[2] == '\\') {
    path = path.Mid(3);
    return 3;
  }
  if (path[0] != '\\' || path[1] != '\\') return 0;
  int slash = path.Find('\\', 2);
  if (slash < 0) return 0;
  int r = slash + 1;
  path = path.Mid(r);
  return r;
}

BOOL IsSamePath(const MyCString& a, const MyCString& b) {
  int na = a.GetLength(), nb = b.GetLength();
  // Only the drive letter is compared without case, and only when both paths have one: "c:\Data"
  // equals "C:\Data", but "C:\data" does not.
  bool drive = na >= 2 && nb >= 2 && a[1] == ':' && b[1] == ':';
  int i = 0;
  for (; i < na && i < nb; ++i) {
    char x = a[i], y = b[i];
    if (i == 0 && drive) {
      x = FoldAscii(x);
      y = FoldAscii(y);
    }
    if (x != y) return FALSE;
  }
  // What the longer path has left must be backslashes only, so "C:\Data" and "C:\Data\" are the
  // same.
  const MyCString& longer = na > nb ? a : b;
  for (; i < longer.GetLength(); ++i)
    if (longer[i] != '\\') return FALSE;
  return TRUE;
}

BOOL EndsWithNoCase(LPCTSTR text, LPCTSTR ending) {
  // Tested before the text, so an empty or null ending fits even a null text.
  if (!ending || !*ending) return TRUE;
  if (!text) return FALSE;
  std::size_t n = std::strlen(text), m = std::strlen(ending);
  if (m > n) return FALSE;
  for (std::size_t i = 0; i < m; ++i)
    if (FoldAscii(text[n - m + i]) != FoldAscii(ending[i])) return FALSE;
  return TRUE;
}

BOOL EndsWithNoCase(const MyCString& text, const MyCString& ending) {
  return EndsWithNoCase(static_cast<LPCTSTR>(text), static_cast<LPCTSTR>(ending));
}

BOOL EndsWithNoCase(const MyCString& text, LPCTSTR ending) {
  return EndsWithNoCase(static_cast<LPCTSTR>(text), ending);
}

void ReplaceAll(MyCString& text, const MyCString& search, const MyCString& replacement) {
  // An empty search text would be found at every position without moving on, and the loop would
  // not end.
  if (search.IsEmpty()) return;
  const std::string& s = text.str();
  const std::string& f = search.str();
  // The result is built apart, because s refers into text and the other arguments may be the same
  // object. Replaced parts are not searched again: "aaa" with "aa" to "b" gives "ba", and "a" to
  // "aa" ends.
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = s.find(f); at != std::string::npos; at = s.find(f, from)) {
    out.append(s, from, at - from);
    out += replacement.str();
    from = at + f.size();
  }
  out.append(s, from, std::string::npos);
  text = MyCString(out);
}

void RemoveCharFromString(MyCString& text, char ch) { text.Remove(ch); }

void ConvertEscapeSequences(MyCString& text) {
  std::string& s = text.str();
  // Starting at the last but one character keeps i + 1 inside the string, and going backwards
  // means a replacement shifts only characters already handled. A doubled backslash is no escape:
  // two backslashes and an n become one backslash and a line feed.
  for (int i = static_cast<int>(s.size()) - 2; i >= 0; --i) {
    if (s[i] != '\\') continue;
    char c = s[i + 1];
    char r = c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : 0;
    if (r) s.replace(static_cast<std::size_t>(i), 2, 1, r);
  }
}

MyCString QuoteText(const MyCString& text) {
  int n = text.GetLength();
  if (n >= 2 && text[0] == '"' && text[n - 1] == '"') return text;
  // A single quote mark would pass as both opening and closing, so it becomes an empty quoted
  // pair. Quote marks inside a text are not escaped.
  if (n == 1 && text[0] == '"') return "\"\"";
  return "\"" + text + "\"";
}

void MoveString(char* destination, const char* source) {
  // memmove allows the two ranges to overlap, as when a text is shifted within its buffer. The
  // extra byte carries the terminator, and the destination needs room for it.
  std::memmove(destination, source, std::strlen(source) + 1);
}

// Counts on the digits themselves, so the number keeps its leading zeros and may be longer than an
// integer holds: "img099" becomes "img100". A text without trailing digits gets "01".
void IncrementTrailingNumber(MyCString& text) {
  std::string& s = text.str();
  int end = static_cast<int>(s.size());
  int first = end;
  while (first > 0 && IsDigit(s[first - 1])) --first;
  if (first == end) {
    s += "01";
    return;
  }
  for (int i = end - 1; i >= first; --i) {
    if (s[i] != '9') {
      ++s[i];
      return;
    }
    s[i] = '0';
  }
  // Reached only when all digits were nines and are now zeros; the added 1 widens the number,
  // "img99" to "img100".
  s.insert(static_cast<std::size_t>(first), 1, '1');
}

void DecrementTrailingNumber(MyCString& text) {
  std::string& s = text.str();
  int end = static_cast<int>(s.size());
  int first = end;
  bool nonZero = false;
  while (first > 0 && IsDigit(s[first - 1])) {
    --first;
    if (s[first] != '0') nonZero = true;
  }
  // No digits, or only zeros, leave the text unchanged. Past this point the borrow below is sure
  // to meet a nonzero digit.
  if (!nonZero) return;
  for (int i = end - 1; i >= first; --i) {
    if (s[i] != '0') {
      --s[i];
      return;
    }
    // The borrow passes through zeros and the width stays: "img100" becomes "img099", not "img99",
    // so this doesn't always undo IncrementTrailingNumber.
    s[i] = '9';
  }
}
