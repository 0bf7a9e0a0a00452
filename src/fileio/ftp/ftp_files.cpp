/*
 * Searches, queries and changes files and directories on an FTP server through WinInet, with paths
 * of the form "FTP01:/dir/name". The queries go through FtpFindFirst, which hides how differently
 * servers answer a listing, and FtpFindClose ends each search. Delete, remove and rename run
 * single tries inside WithFtpRetries, while FTP_mkdir_R has its own loop on the same counter.
 * Retry count and low-level mode are thread-local, so a search must be closed on the thread that
 * opened it, and before the next command on that session. The last error is set after the trace
 * calls.
 */
#include "fileio/ftp/ftp_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/char_tests.h"
#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/text_helpers.h"
#include "base/waits.h"
#include "platform/files/files.h"
#include "fileio/file_system.h"
#include "fileio/ftp/ftp_internal.h"
#include "fileio/ftp/ftp_paths.h"

namespace {

// Searched for while a connection's LowLevelServer state is still 0. A server that answers this
// name with an entry ignores the name it is given, so its listings have to be filtered here.
constexpr const char* kProbeName = "73615d2332737df1737sdg23317fg1313ur15214978";

// The retry budget and the LowLevelServer mode belong to the calling thread, so a failure on one
// thread never uses up the retries of another and no search ends another thread's mode.
thread_local int t_retries = 0;
// Set by FtpFindFirst when it changed the session's directory for a search. While it is set, the
// first result is filtered by FtpFindFilter, and FtpFindClose moves the session back to the root.
thread_local bool t_lowLevel = false;
thread_local HINTERNET t_lowLevelSession = nullptr;

// The cast comes before the shift because shifting a 32-bit value by 32 bits is undefined. High 1
// and low 5 give 4294967301.
ULONGLONG SizeOf(const WIN32_FIND_DATAA& fd) {
  return (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
}

// Both fields are cleared together, so a later FtpFindClose sends no directory change to the
// session of a finished search.
void LeaveLowLevel() {
  t_lowLevel = false;
  t_lowLevelSession = nullptr;
}

// Closes the session a failed try used (the thread's one for `path` when it is not known).
void CloseFailedSession(const char* name, HINTERNET session, const MyCString& path) {
  if (!session) session = FTPHandle(path, 0, TRUE);
  if (session && !CloseFTPSessionHandle(session))
    FtpTraceLine(MyCString(name) + "()... Error " + Num(GetLastError()) + " closing Session Handle", TRUE);
}

// An error of a failed server call that must never read as success.
DWORD Failure(DWORD e) { return e ? e : static_cast<DWORD>(ERROR_INTERNET_EXTENDED_ERROR); }

// The last name of a (slash-converted) FTP path. Only the connection prefix ends in a colon: a
// colon further on belongs to a name ("FTP01:/a/c:d" ends in "c:d").
MyCString LastFtpComponent(MyCString path) {
  // One trailing slash is dropped first, so "FTP01:/a/b/" ends in "b" and not in an empty name.
  if (path.Right(1) == "/") path = path.Left(path.GetLength() - 1);
  const int start = IsFTPPath(path) ? 6 : 0;
  // With no slash the cut falls on the prefix colon at index 5, so "FTP01:file" gives "file".
  // Without a prefix it is -1 and the whole text is returned.
  int cut = std::max(path.ReverseFind('/'), start - 1);
  return path.Mid(cut + 1);
}

MyCString WithSeparator(const MyCString& dir) {
  MyCString d = dir;
  if (d.Right(1) != "\\" && d.Right(1) != "/") d += "\\";
  return d;
}

}  // namespace

int& FtpRetryCounter() { return t_retries; }

// The counter is raised before the test, so failures one to three since the last success allow
// another try and the fourth ends it. Both refusals leave the trace level, which is why callers
// return without leaving it again.
bool FtpRetryAllowed(const char* name, DWORD e, BOOL retryLineIsError) {
  const MyCString op(name);
  if (!IsRetryableFtpError(e)) {
    FtpTraceLeave();
    FtpTraceLine(op + "(): Error " + Num(e), TRUE);
    SetLastError(e);
    return false;
  }
  if (++t_retries > 3) {
    FtpTraceLeave();
    FtpTraceLine(op + "(): Retry Limit Exceeded", TRUE);
    SetLastError(e);
    return false;
  }
  FtpTraceLine(op + "(): Error " + Num(e) + " - Retry", retryLineIsError);
  return true;
}

// Codes that mean the session or its data connection is gone, so a new session can help. An error
// such as a missing file would come back the same way and is reported at once.
BOOL IsRetryableFtpError(DWORD code) {
  return code == ERROR_INVALID_HANDLE || code == CXERR_FTP_DATA_CONNECTION ||
         code == ERROR_INTERNET_CONNECTION_ABORTED || code == ERROR_INTERNET_CONNECTION_RESET ||
         code == ERROR_FTP_DROPPED;
}

void ConvertToFtpSlashes(MyCString& path) { path.Replace('\\', '/'); }

// ---- searching ----------------------------------------------------------------------------

HINTERNET FtpFindFirst(const MyCString& pathIn, WIN32_FIND_DATAA& fd, DWORD flags) {
  MyCString path = pathIn;
  ConvertToFtpSlashes(path);
  FtpTraceLine("FtpFindFirst(" + path + ")");
  FtpTraceEnter();
  const int number = FtpConnectionNumber(path);
  HINTERNET session = nullptr;
  HINTERNET found = nullptr;
  // One try. A return of 0 ends the retries even when nothing matched, so callers can tell
  // "nothing there" (null, error 0) from a failed search (null, error set).
  auto attempt = [&](bool* final) -> DWORD {
    session = FTPHandle(path, 0, FALSE);
    if (!session) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) SetFileError(code, MyCString());  // no reply of an earlier attempt
      FtpTraceLeave();
      FtpTraceLine("FtpFindFirst(): No Session Handle, Error " + Num(code), TRUE);
      *final = true;
      return code;
    }
    MyCString name = Remote(path);
    FtpConnectionRecord record;
    FtpRecordCopy(number, record);
    // 0 means not yet tested. The outcome, 1 or -1, is stored in the connection table, so later
    // searches skip the extra round trip.
    if (record.LowLevelServer == 0) {
      FtpTraceLine("FtpFindFirst()... retrieving LowLevelServer information");
      WIN32_FIND_DATAA probe;
      HINTERNET h = FtpFindFirstFileA(session, kProbeName, &probe, flags, 0);
      record.LowLevelServer = h ? 1 : -1;
      if (h) InternetCloseHandle(h);
      SetFtpLowLevelServer(number, record.LowLevelServer);
    }
    if (record.LowLevelServer == 1) {
      FtpTraceLine("FtpFindFirst()... it is a LowLevelServer");
      int slash = name.ReverseFind('/');
      MyCString dir = slash >= 0 ? name.Left(slash) : MyCString();
      if (dir.Left(1) != "/") dir = "/" + dir;
      // `final` makes WithFtpRetries skip FtpRetryAllowed, so this branch has to leave the trace
      // level itself.
      if (!FtpSetCurrentDirectoryA(session, dir)) {
        DWORD e = GetFtpError(0);
        LeaveLowLevel();
        FtpTraceLeave();
        *final = true;
        return e;
      }
      name = name.Mid(slash + 1);
      t_lowLevel = true;
      t_lowLevelSession = session;
    }
    auto search = [&]() {
      HINTERNET h = FtpFindFirstFileA(session, name, &fd, flags, 0);
      DWORD e = h ? 0 : GetFtpError(0);
      if (h)
        FtpTraceLine("FtpFindFirst()... FtpFindFirstFile() != NULL");
      else if (e == ERROR_NO_MORE_FILES)
        FtpTraceLine("FtpFindFirst()... FtpFindFirstFile() == NULL, Returncode: 18 = No More Files");
      else
        FtpTraceLine("FtpFindFirst()... FtpFindFirstFile() == NULL, Error: " + Num(e), TRUE);
      return std::make_pair(h, e);
    };
    // FtpFindFilter takes `h` by reference and sets it to null when no entry fits the pattern, so
    // `found` must be assigned after the filter has run.
    auto finish = [&](HINTERNET h, const char* pass) -> DWORD {
      FtpTraceLeave();
      FtpTraceLine(MyCString("FtpFindFirst(): OK ") + pass + (h ? " (File Found)" : " (File not Found)"));
      if (h && t_lowLevel)
        FtpFindFilter(h, fd, path);
      else if (!h)
        LeaveLowLevel();
      found = h;
      return 0;
    };
    FtpTraceLine("FtpFindFirst()... before FtpFindFirstFile()");
    auto [h, e] = search();
    // "No more files" is an answer, not a failure: the search worked and has no match.
    if (h || e == ERROR_NO_MORE_FILES) return finish(h, "1");
    if (e == ERROR_FTP_TRANSFER_IN_PROGRESS) FtpTraceLine("FtpFindFirst(): ERROR_FTP_TRANSFER_IN_PROGRESS", TRUE);
    if (flags & INTERNET_FLAG_RELOAD) {
      FtpTraceLine("FtpFindFirst()... before FtpFindFirstFile() INTERNET_FLAG_RELOAD");
      // With a reload requested, the same search is sent once more before the retry rule applies.
      // On this second pass "file not found" also counts as an answer; after the first pass it
      // would be returned as an error.
      std::tie(h, e) = search();
      if (h || e == ERROR_NO_MORE_FILES || e == ERROR_FILE_NOT_FOUND) return finish(h, "2");
    }
    LeaveLowLevel();
    if (e == 0) {  // refused without a cause: nothing is found
      FtpTraceLeave();
      FtpTraceLine("FtpFindFirst(): Error 0", TRUE);
    }
    return e;
  };
  if (!WithFtpRetries("FtpFindFirst", attempt, [&] { CloseFailedSession("FtpFindFirst", session, path); }, FALSE))
    return nullptr;
  return found;
}

// Accepts a null handle, so callers can close after a failed search too. The caller's variable is
// null afterwards.
BOOL FtpFindClose(HINTERNET& find) {
  // The low-level search moved the session into the searched directory; from the root again, later
  // relative paths resolve as before.
  if (t_lowLevel && t_lowLevelSession) FtpSetCurrentDirectoryA(t_lowLevelSession, "/");
  LeaveLowLevel();
  if (find) InternetCloseHandle(find);
  find = nullptr;
  return TRUE;
}

// Moves on from the entry in `fd` to the first one that fits the last name of the path: with
// "*.txt" and entries a.doc and b.txt it stops at b.txt. A caller that continues with
// InternetFindNextFileA gets unfiltered entries and must compare the names itself. At the end of
// the listing the search is closed and `find` is null.
BOOL FtpFindFilter(HINTERNET& find, WIN32_FIND_DATAA& fd, const MyCString& path) {
  MyCString p = IsFTPPath(path) ? path.Mid(6) : path;
  MyCString pattern = p.Mid(p.ReverseFind('/') + 1);
  if (pattern == "*") return TRUE;
  for (;;) {
    if (MatchWildcard(pattern, fd.cFileName)) return TRUE;
    if (!InternetFindNextFileA(find, &fd)) {
      DWORD e = GetFtpError(0);
      FtpFindClose(find);
      SetLastError(e);
      return FALSE;
    }
  }
}

// ---- queries ------------------------------------------------------------------------------

ULONGLONG GetFileSize_FTP(const MyCString& pathIn) {
  MyCString path = pathIn;
  ConvertToFtpSlashes(path);
  FtpTraceLine("GetFileSize_FTP(" + path + ")");
  FtpTraceEnter();
  WIN32_FIND_DATAA fd;
  HINTERNET h = FtpFindFirst(path, fd, INTERNET_FLAG_RELOAD);
  DWORD code = GetLastError();
  if (h) {
    ULONGLONG size = SizeOf(fd);
    FtpFindClose(h);
    FtpTraceLeave();
    FtpTraceLine("GetFileSize_FTP() == " + Num(size) + " Bytes");
    SetLastError(0);
    return size;
  }
  FtpTraceLeave();
  FtpTraceLine("GetFileSize_FTP(): Error " + Num(code));
  // FtpFindFirst reports "no match" with error 0, which would read as an empty file here. The
  // replacement keeps the two apart: 0 bytes with error 0 is an empty file, 0 bytes with an error
  // is a failure.
  SetLastError(code ? code : ERROR_FILE_NOT_FOUND);
  return 0;
}

// An empty path counts as existing. FALSE with a nonzero last error means that the search failed,
// not that the server denied the entry.
BOOL ExistsOnDisk_FTP(const MyCString& pathIn, BOOL alsoDirectories) {
  if (pathIn.IsEmpty()) return TRUE;
  MyCString path = pathIn;
  ConvertToFtpSlashes(path);
  FtpTraceLine("ExistsOnDisk_FTP(" + path + ")");
  FtpTraceEnter();
  WIN32_FIND_DATAA fd;
  HINTERNET h = FtpFindFirst(path, fd, INTERNET_FLAG_RELOAD);
  DWORD err = GetLastError();
  if (h || !alsoDirectories) {
    BOOL found = h != nullptr;
    FtpFindClose(h);
    FtpTraceLeave();
    FtpTraceLine(found ? "ExistsOnDisk_FTP() r1 Found" : "ExistsOnDisk_FTP() r1 not Found");
    SetLastError(err);
    return found;
  }
  if (path.Right(1) == "*") {
    FtpTraceLeave();
    FtpTraceLine("ExistsOnDisk_FTP() r2 not found");
    SetLastError(err);
    return FALSE;
  }
  MyCString q = path;
  if (q.Right(1) == "/") q = q.Left(q.GetLength() - 1);
  MyCString component = LastFtpComponent(q);
  // The first search can miss a directory, for instance an empty one whose contents the server
  // lists. So the parent is searched with a wildcard: "FTP01:/a/b/" becomes "FTP01:/a/b*", and the
  // loop passes over "bc" until "b" appears.
  h = FtpFindFirst(q + "*", fd, INTERNET_FLAG_RELOAD);
  err = GetLastError();
  BOOL found = FALSE;
  // Names on the server are compared exactly: two names that differ in case are two entries.
  while (h && !found) {
    if (component == fd.cFileName || IsDots(fd.cFileName)) found = TRUE;
    else if (!InternetFindNextFileA(h, &fd)) break;
  }
  FtpFindClose(h);
  FtpTraceLeave();
  FtpTraceLine("ExistsOnDisk_FTP() r3 == " + IntToString(found));
  SetLastError(err);
  return found;
}

BOOL IsFile_FTP(const MyCString& pathIn) {
  if (pathIn.IsEmpty()) return FALSE;
  MyCString path = pathIn;
  ConvertToFtpSlashes(path);
  FtpTraceLine("IsFile_FTP(" + path + ")");
  FtpTraceEnter();
  WIN32_FIND_DATAA fd;
  HINTERNET h = FtpFindFirst(path, fd, INTERNET_FLAG_RELOAD);
  if (!h) {
    DWORD e = GetLastError();
    FtpTraceLeave();
    FtpTraceLine("IsFile_FTP() FindHandle == NULL", TRUE);
    SetLastError(e);
    return FALSE;
  }
  MyCString component = LastFtpComponent(path);
  BOOL result = component == fd.cFileName && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // Closed before the parent is searched, because the session cannot carry a second command while
  // this listing is open.
  FtpFindClose(h);
  if (result) {
    // A directory holding a file of its own name lists that file: ask the parent.
    MyCString p = path;
    if (p.Right(1) == "/") p = p.Left(p.GetLength() - 1);
    int slash = p.ReverseFind('/');
    // A name directly behind the prefix has no slash, so its parent is the bare prefix "FTP01:".
    MyCString parent = slash >= 0 ? p.Left(slash) + "/*" : p.Left(p.Find(':') + 1);
    h = FtpFindFirst(parent, fd, INTERNET_FLAG_RELOAD);
    while (h) {
      if (component == fd.cFileName && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        result = FALSE;
        break;
      }
      if (!InternetFindNextFileA(h, &fd)) break;
    }
    FtpFindClose(h);
  }
  FtpTraceLeave();
  FtpTraceLine("IsFile_FTP() == " + IntToString(result));
  SetLastError(0);
  return result;
}

BOOL ExistsAnythingInDir_FTP(const MyCString& directory) {
  MyCString search = WithSeparator(directory);
  if (search.Right(1) != "*") search += "*";
  ConvertToFtpSlashes(search);
  FtpTraceLine("ExistsAnythingInDir_FTP(" + search + ")");
  FtpTraceEnter();
  WIN32_FIND_DATAA fd;
  HINTERNET h = FtpFindFirst(search, fd, INTERNET_FLAG_RELOAD);
  DWORD e = GetLastError();
  BOOL result = FALSE;
  while (h && !result) {
    // The dot entries stand for the directory itself and its parent, so a listing with nothing
    // else counts as empty.
    if (!IsDots(fd.cFileName)) result = TRUE;
    else if (!InternetFindNextFileA(h, &fd)) break;
  }
  FtpFindClose(h);
  FtpTraceLeave();
  FtpTraceLine("ExistsAnythingInDir_FTP() == " + IntToString(result));
  SetLastError(e);
  return result;
}

ULONGLONG GetSizeKomplett_FTP(const MyCString& directory) {
  MyCString dir = WithSeparator(directory);
  ConvertToFtpSlashes(dir);
  FtpTraceLine("GetSizeKomplett_FTP(" + dir + ")");
  FtpTraceEnter();
  ULONGLONG total = 0;
  std::vector<MyCString> subdirs;
  WIN32_FIND_DATAA fd;
  HINTERNET h = FtpFindFirst(dir + "*", fd, INTERNET_FLAG_RELOAD);
  while (h) {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Subdirectories are noted and entered after the listing is closed, as each recursion opens
      // a search of its own. Without the test for dot entries the recursion would enter the same
      // directory again and again.
      if (!IsDots(fd.cFileName)) subdirs.push_back(dir + fd.cFileName);
    } else {
      total += SizeOf(fd);
    }
    if (!InternetFindNextFileA(h, &fd)) break;
  }
  FtpFindClose(h);
  // Files of 100 and 200 bytes here and one of 50 in a subdirectory give 350.
  for (const auto& sub : subdirs) total += GetSizeKomplett_FTP(sub);
  FtpTraceLeave();
  FtpTraceLine("GetSizeKomplett_FTP() == " + Num(total) + " Bytes");
  SetLastError(0);
  return total;
}

// ---- changes ------------------------------------------------------------------------------

BOOL DeleteFile_FTP(const MyCString& pathIn) {
  if (pathIn.IsEmpty()) return TRUE;
  MyCString path = pathIn;
  ConvertToFtpSlashes(path);
  FtpTraceLine("DeleteFile_FTP(" + path + ")");
  FtpTraceEnter();
  // Declared outside the try, so that the closing step can reach the session the failed try used.
  HINTERNET session = nullptr;
  const BOOL ok = WithFtpRetries(
      "DeleteFile_FTP",
      [&](bool*) -> DWORD {
        session = FTPHandle(path, 0, FALSE);
        if (FtpDeleteFileA(session, Remote(path))) return 0;
        const DWORD e = GetFtpError(0);
        return e == ERROR_FILE_NOT_FOUND ? 0 : Failure(e);  // a missing file counts as deleted
      },
      [&] { CloseFailedSession("DeleteFile_FTP", session, path); });
  if (!ok) return FALSE;
  FtpTraceLeave();
  FtpTraceLine("DeleteFile_FTP(): OK");
  return TRUE;
}

BOOL RemoveDir_FTP(const MyCString& pathIn) {
  MyCString path = pathIn;
  ConvertToFtpSlashes(path);
  FtpTraceLine("RemoveDir(" + path + ")");
  FtpTraceEnter();
  // A directory with entries is refused before a remove command is sent, with the error a local
  // removal would give.
  if (ExistsAnythingInDir_FTP(path)) {
    FtpTraceLeave();
    FtpTraceLine("RemoveDir(): Error 145", TRUE);
    SetLastError(ERROR_DIR_NOT_EMPTY);
    return FALSE;
  }
  HINTERNET session = nullptr;
  const BOOL ok = WithFtpRetries(
      "RemoveDir",
      [&](bool*) -> DWORD {
        session = FTPHandle(path, 0, FALSE);
        return FtpRemoveDirectoryA(session, Remote(path)) ? 0 : Failure(GetFtpError(0));
      },
      [&] { CloseFailedSession("RemoveDir", session, path); });
  if (!ok) return FALSE;
  FtpTraceLeave();
  FtpTraceLine("RemoveDir(): OK");
  return TRUE;
}

BOOL RenameFile_FTP(const MyCString& oldIn, const MyCString& newIn) {
  MyCString from = oldIn, to = newIn;
  ConvertToFtpSlashes(from);
  ConvertToFtpSlashes(to);
  FtpTraceLine("RenameFile_(" + from + ", " + to + ")");
  FtpTraceEnter();
  // The six characters are the whole connection prefix, so "FTP01:" and "FTP02:" differ here. A
  // rename is carried out within one session and cannot move a file between connections.
  if (from.Left(6) != to.Left(6)) {
    FtpTraceLeave();
    FtpTraceLine("RenameFile_(): Tried to rename to different location", TRUE);
    SetLastError(CXERR_RENAME_REFUSED);
    return FALSE;
  }
  HINTERNET session = nullptr;
  const BOOL ok = WithFtpRetries(
      "RenameFile_",
      [&](bool* final) -> DWORD {
        session = FTPHandle(from, 0, FALSE);
        if (FtpRenameFileA(session, Remote(from), Remote(to))) return 0;
        const DWORD e = GetFtpError(0);
        // A missing source stays missing on a new session, so the retries end here, and the trace
        // level is left in this branch.
        if (e == ERROR_FILE_NOT_FOUND) {
          *final = true;
          FtpTraceLeave();
          FtpTraceLine("RenameFile_(): File not found", TRUE);
        }
        return Failure(e);
      },
      [&] { CloseFailedSession("RenameFile_", session, from); });
  if (!ok) return FALSE;
  FtpTraceLeave();
  FtpTraceLine("RenameFile_(): OK");
  return TRUE;
}

// Works on the part before the last slash: "FTP01:/a/b/file.txt" and "FTP01:/a/b/" both create
// "/a/b". A path that means a directory must therefore end in a slash, or its last name is taken
// for a file. Level 0 is the outermost call.
int FTP_mkdir_R(const MyCString& pathIn, int level) {
  MyCString path = pathIn;
  ConvertToFtpSlashes(path);
  FtpTraceLine("FTP_mkdir_R(" + path + ")");
  FtpTraceEnter();
  int slash = path.ReverseFind('/');
  MyCString dir = slash >= 0 ? path.Left(slash) : MyCString();
  // Each return goes through here, so the trace level is left once, a success refills the retry
  // budget, and the last error is set after tracing.
  auto done = [&](const MyCString& line, int result, BOOL error, DWORD code) {
    FtpTraceLeave();
    FtpTraceLine(line, error);
    if (result > 0) t_retries = 0;
    SetLastError(code);
    return result;
  };
  if (dir.IsEmpty()) return done("FTP_mkdir_R() Path is empty", level == 0 ? 1 : -1, FALSE, 0);
  // The server root (FTPnn:) and the connection prefix alone exist by definition.
  if (dir.GetLength() <= 6) return done("FTP_mkdir_R() OK (exists)", 1, FALSE, 0);
  for (;;) {
    DWORD error = 0;
    HINTERNET session = FTPHandle(dir, 0, FALSE);
    if (!session) {
      error = GetLastError();
      FtpTraceLine("FTP_mkdir_R(): SessionHandle == NULL", TRUE);
    } else {
      // Creating comes before asking, which costs a single command when just the last directory is
      // missing. If the create failed because the directory is there, the existence check turns
      // that into success.
      if (FtpCreateDirectoryA(session, Remote(dir))) return done("FTP_mkdir_R() OK", 1, FALSE, 0);
      if (ExistsOnDisk_FTP(dir, TRUE)) return done("FTP_mkdir_R() OK (exists)", 1, FALSE, 0);
      if (level >= 50)
        return done("FTP_mkdir_R() Recursion level " + IntToString(level) + " exceeded", -1, TRUE,
                    ERROR_PATH_NOT_FOUND);
      error = GetLastError();
      // The recursion cuts off one more name: for "FTP01:/a/b" it creates "FTP01:/a". It ends at
      // the prefix, which counts as existing.
      if (FTP_mkdir_R(dir, level + 1) < 0) {
        DWORD upper = GetFtpError(0);
        if (upper) error = upper;
        return done("FTP_mkdir_R(): not OK (creation of upper level not possible)", -1, TRUE, error);
      }
      // Fetched again because retries inside the calls above may have closed the earlier session.
      session = FTPHandle(dir, 0, FALSE);
      if (session && FtpCreateDirectoryA(session, Remote(dir))) return done("FTP_mkdir_R(): OK", 1, FALSE, 0);
      error = GetFtpError(0);
      // The outermost call alone repeats a failed create; a deeper one hands its error up, where
      // it ends the whole operation.
      if (level > 0 || !IsRetryableFtpError(error))
        return done("FTP_mkdir_R() nicht OK (Error " + Num(error) + ")", -1, TRUE, error);
    }
    if (++t_retries > 3) return done("FTP_mkdir_R(): Retry Limit Exceeded", -1, TRUE, error);
    FtpTraceLine("FTP_mkdir_R(): Error " + Num(error) + " - Retry", TRUE);
    if (session && !CloseFTPSessionHandle(session))
      FtpTraceLine("FTP_mkdir_R()... Error " + Num(GetLastError()) + " closing Session Handle", TRUE);
    WaitMilliseconds(100);
  }
}

// Deletes the files first, then each subfolder by recursion, then the folder itself if asked,
// since a folder must be empty before it can go. A failed delete does not end the work: it is
// added to `errorList`, when one is given, and the first error code becomes the last error.
BOOL LoescheDirKomplettForce_FTP(const MyCString& directory, StringArray* errorList, BOOL removeItself,
                                 volatile int* stopFlag) {
  FileSystem& fs = FileSystemFor(directory);
  MyCString dir = directory;
  if (dir.Right(1) != "\\" && dir.Right(1) != "/") dir += "\\";
  ConvertToFtpSlashes(dir);
  FtpTraceLine("LoescheDirKomplettForce_FTP(" + dir + ")");
  FtpTraceEnter();
  BOOL result = TRUE;
  DWORD kept = 0;
  auto stopped = [&] { return stopFlag && *stopFlag != 0; };
  // The names are taken first: a server carries no other command while a listing is open.
  std::vector<FileStatus> entries;
  fs.List(dir + "*", &entries, kAllEntries);
  for (const FileStatus& e : entries) {
    if (stopped()) break;
    if (e.IsFolder()) continue;
    const MyCString file = dir + e.name;
    if (!fs.Delete(file)) {
      DWORD code = GetLastError();
      result = FALSE;
      if (!kept) kept = code;
      if (errorList) errorList->Add("*** File >" + file + "< could not be FTP deleted (Error " + UIntToString(code) + ")");
    }
  }
  for (const FileStatus& e : entries) {
    if (stopped()) break;
    if (!e.IsFolder()) continue;
    // The recursive call stands left of && so that it runs even after an earlier failure; the
    // other order would skip the remaining subfolders.
    result = LoescheDirKomplettForce_FTP(dir + e.name, errorList, TRUE, stopFlag) && result;
    if (!result && !kept) kept = GetLastError();
  }
  if (removeItself && !fs.RemoveFolder(dir.Left(dir.GetLength() - 1))) {
    result = FALSE;
    if (!kept) kept = GetLastError();
  }
  FtpTraceLeave();
  FtpTraceLine("LoescheDirKomplettForce_FTP() == " + UIntToString(static_cast<unsigned>(result)));
  SetLastError(kept);
  return result;
}
