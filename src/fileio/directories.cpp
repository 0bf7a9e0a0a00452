#include "fileio/directories.h"

#include "base/error_texts.h"
#include "base/date_time.h"
#include <cctype>
#include "platform/errors/errors.h"
#include "fileio/file_system.h"
#include "fileio/storage_diagnostics.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/files/guarded_folders.h"

namespace {

constexpr DWORD kLowestHigh = 0x019DB35C;  // 1970-01-02 21:28:29 UTC
constexpr DWORD kHighestHigh = 34459277;   // 2069-12-30 23:52:55 UTC

// An entry of that name exists and is not a directory.
bool FileStandsThere(const MyCString& path) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(path, &d);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool InRange(const FILETIME& ft) { return ft.dwHighDateTime >= kLowestHigh && ft.dwHighDateTime <= kHighestHigh; }

}  // namespace

namespace {

// The missing folders of the path's folder part, level by level: the length of that part, or -1.
// A level that could not be made is tried once more from the start unless `noRetry`.
int MakeFolderLevels(const MyCString& path, BOOL noRetry) {
  const int n = path.ReverseFind('\\') + 1;
  if (n == 0) return 0;
  {
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(path.Left(n) + "*", &d);
    if (h != INVALID_HANDLE_VALUE) {
      FindClose(h);
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return n;
    }
  }
  int i = 2;
  if (n > 1 && path.GetAt(0) == '\\' && path.GetAt(1) == '\\') {
    if (n == 2) return 2;
    // Server and share are never created.
    i = path.Find('\\', 2);
    if (i < 0) i = n;
    if (i < n) {
      int share = path.Find('\\', i + 1);
      i = share < 0 || share > n ? n : share;
    }
  }
  // The levels that stand are not made again: from the folder's parent up to the first level
  // that stands, and only the ones below it are made (a deep copy's folder costs one look per
  // level missing, not one per level of its path).
  for (int up = path.Left(n - 1).ReverseFind('\\'); up > i && up > 3; up = path.Left(up).ReverseFind('\\')) {
    const DWORD standing = GetFileAttributesA(path.Left(up));
    if (standing == INVALID_FILE_ATTRIBUTES) continue;
    if (!(standing & FILE_ATTRIBUTE_DIRECTORY)) {
      SetLastError(CXERR_FILE_IS_DIRECTORY);
      return -1;
    }
    i = up;
    break;
  }
  while (i < n) {
    if (path.GetAt(i) == '\\') ++i;
    int next = path.Find('\\', i);
    i = next < 0 || next > n ? n : next;
    if (i >= n) break;
    MyCString level = path.Left(i);
    if (level.GetLength() <= 3) continue;  // a drive root is never created
    if (CreateDirectoryA(level)) continue;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
    if (error == ERROR_INVALID_FUNCTION) {
      SetLastError(ERROR_NOT_READY);
      return -1;
    }
    if (error == ERROR_ALREADY_EXISTS) {
      if (FileStandsThere(level)) {
        SetLastError(CXERR_FILE_IS_DIRECTORY);
        return -1;
      }
      continue;
    }
    SetLastError(error);
    if (noRetry) return -1;
    return MakeFolderLevels(path, TRUE);
  }
  return n;
}

}  // namespace

int MakeLocalFolders(const MyCString& path) { return MakeFolderLevels(path, FALSE); }

BOOL CreateParentDirectory(const MyCString& path) {
  FileSystem& fs = FileSystemFor(path);
  // A local name without a folder part has no folder to make.
  if (fs.Characteristics().systemPaths && path.ReverseFind('\\') < 0) return FALSE;
  if (fs.MakeDirectories(path) <= 0) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CreateParentDirectoryLike(const MyCString& target, const MyCString& source) {
  // The folders missing now, the deepest first, each with the folder above the source at the
  // same depth.
  std::vector<std::pair<MyCString, MyCString>> missing;
  const bool model = !source.IsEmpty() && FileSystemFor(source).KeepsAttributes() && FileSystemFor(target).KeepsAttributes();
  MyCString t = target;
  MyCString s = source;
  for (int depth = 0; model && depth < 256; ++depth) {
    const int tc = t.ReverseFind('\\');
    const int sc = s.ReverseFind('\\');
    if (tc <= 2 || sc <= 2) break;
    t = t.Left(tc);
    s = s.Left(sc);
    if (GetFileAttributesA(t) != INVALID_FILE_ATTRIBUTES) break;
    missing.emplace_back(t, s);
  }
  if (!CreateParentDirectory(target)) return FALSE;
  for (const auto& [folder, like] : missing) {
    unsigned mode = 0;
    long owner = -1, group = -1;
    if (!platform::GetOwnerAndModeOf(like.str(), &mode, &owner, &group)) continue;
    // The copy must still write into it, whatever the source folder allows.
    platform::SetOwnerAndModeOf(folder.str(), (mode & 0777) | 0700, owner, group);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetFileAttribute(const MyCString& path, BYTE set, BYTE clear) {
  if (!FileSystemFor(path).Characteristics().systemPaths) return TRUE;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  DWORD updated = (attributes | set) & ~static_cast<DWORD>(clear);
  if (updated == attributes) return TRUE;
  return SetFileAttributesA(path, updated);
}

BOOL GetFileAttribute(const MyCString& path, BYTE mask) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (StorageDiagnosticsOn()) std::fprintf(stderr, "*** GetFileAttribute(%s): Access Error\n", static_cast<LPCTSTR>(path));
    return FALSE;
  }
  return (attributes & mask & 0xFF) != 0;
}

BOOL GetFileStatus(const MyCString& path, CFileStatus& status) {
  std::string full;
  if (!GetFullPathNameA(path, &full)) {
    status.m_szFullName.Empty();
    return FALSE;
  }
  status.m_szFullName = full;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(path, &d);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(h);
  status.m_attribute = static_cast<BYTE>(d.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  status.m_size = d.nFileSizeLow;
  FILETIME write = d.ftLastWriteTime;
  if (write.dwHighDateTime < kLowestHigh) write = FILETIME{0, kLowestHigh};
  else if (write.dwHighDateTime > kHighestHigh) write = FILETIME{0, kHighestHigh};
  status.m_mtime = TimeValue(write, -1);
  status.m_ctime = InRange(d.ftCreationTime) ? CTime(TimeValue(d.ftCreationTime, -1)) : status.m_mtime;
  status.m_atime = InRange(d.ftLastAccessTime) ? CTime(TimeValue(d.ftLastAccessTime, -1)) : status.m_mtime;
  return TRUE;
}
