#include "maintenance/work_files.h"

#include "base/char_tests.h"
#include "base/path_strings.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_paths.h"
#include "fileio/temp_directory.h"
#include "fileio/tree_deletion.h"
#include "maintenance/batch_file.h"
#include "maintenance/maintenance_app.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/inet/wininet.h"

namespace maintenance {
namespace {

constexpr DWORD kGeneralFailure = 31;

bool IsNotFound(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

Listing ListLocal(const MyCString& directory, std::vector<DirEntry>& entries) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(GetWithTrailingBackslash(directory) + "*", &fd);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_NO_MORE_FILES) return Listing::Listed;
    SetLastError(e);
    return IsNotFound(e) ? Listing::Missing : Listing::Failed;
  }
  do {
    if (IsDots(fd.cFileName)) continue;
    entries.push_back({fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(h, &fd));
  DWORD e = GetLastError();
  FindClose(h);
  if (e != ERROR_NO_MORE_FILES && e != 0) {
    SetLastError(e);
    return Listing::Failed;
  }
  return Listing::Listed;
}

Listing ListFtp(const MyCString& directory, std::vector<DirEntry>& entries) {
  MyCString pattern = GetWithTrailingBackslash(directory) + "*";
  ConvertToFtpSlashes(pattern);
  WIN32_FIND_DATAA fd;
  HINTERNET h = FtpFindFirst(pattern, fd, INTERNET_FLAG_RELOAD);
  if (!h) {
    DWORD e = GetLastError();
    if (e != 0 && e != ERROR_NO_MORE_FILES && !IsNotFound(e)) return Listing::Failed;
    // Nothing listed: an empty directory, or none at all.
    if (ExistsOnDisk_FTP(GetWithoutTrailingBackslash(directory), TRUE)) return Listing::Listed;
    e = GetLastError();
    if (e == 0 || IsNotFound(e)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return Listing::Missing;
    }
    return Listing::Failed;
  }
  do {
    if (IsDots(fd.cFileName)) continue;
    entries.push_back({fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (InternetFindNextFileA(h, &fd));
  DWORD e = GetLastError();
  FtpFindClose(h);
  if (e != ERROR_NO_MORE_FILES && e != 0) {
    SetLastError(e);
    return Listing::Failed;
  }
  return Listing::Listed;
}

}  // namespace

MyCString ErrorText(DWORD code) {
  MyCString t;
  t.Format("%lu", static_cast<unsigned long>(code));
  return t;
}

BlockWorkFolder::BlockWorkFolder(CCXMaintenanceApp& app) : app_(app), saved_(app.TempDir) {
  if (saved_.IsEmpty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return;
  }
  path_ = MakeOwnTempSubfolder(saved_);
  if (!path_.IsEmpty()) app_.TempDir = path_;
}

BlockWorkFolder::~BlockWorkFolder() {
  if (path_.IsEmpty()) return;
  DWORD e = GetLastError();
  LoescheTempDir(nullptr, TRUE, -1, path_);
  app_.TempDir = saved_;
  SetLastError(e);
}

BOOL FetchFileToTemp(CCXMaintenanceApp& app, const MyCString& source, MyCString& local) {
  const int slash = source.ReverseFind('\\');
  if (slash < 1) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  local = app.TempDir + source.Mid(slash + 1);
  app.AbortCopy = 0;
  CopyState state;
  state.afterBlock = [&app](CopyState& s) {
    if (app.AbortCopy) s.stopRequest = 1;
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

BOOL SaveOverTarget(const MyCString& local, const MyCString& target) {
  const MyCString sibling = target + ".tmp";
  ULONGLONG counter = 0;
  if (CopyFile_(local, sibling, &counter) && ReplaceFileWith(sibling, target)) return TRUE;
  DWORD e = GetLastError();
  DeleteFile_(sibling, 100);
  SetLastError(e ? e : kGeneralFailure);
  return FALSE;
}

Listing ListDirectory(const MyCString& directory, std::vector<DirEntry>& entries) {
  entries.clear();
  return IsFTPPath(directory) ? ListFtp(directory, entries) : ListLocal(directory, entries);
}

}  // namespace maintenance
