#include "fileio/tree_deletion.h"

#include <cstring>

#include "base/char_tests.h"
#include "fileio/temp_directory.h"
#include "base/waits.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "fileio/file_queries.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_paths.h"
#include "fileio/path_checks.h"

namespace {

constexpr const char* kSecondRefusalLine = "missing. For security no deletion will be done.";

MyCString Code(DWORD e) {
  MyCString n;
  n.Format("%u", static_cast<unsigned>(e));
  return n;
}



// The components of a path, split at backslashes and slashes (FTP paths may carry either).
std::vector<MyCString> Components(const MyCString& path) {
  std::vector<MyCString> parts;
  MyCString part;
  for (int i = 0; i < path.GetLength(); ++i) {
    char c = path[i];
    if (c == '\\' || c == '/') {
      parts.push_back(part);
      part.Empty();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

bool HasDotComponent(const MyCString& path) {
  for (const MyCString& c : Components(path))
    if (c == "." || c == "..") return true;
  return false;
}

// Four digits, '-', two digits, '-', two digits: the whole name.
bool IsDateTerm(const MyCString& name) {
  if (name.GetLength() != 10 || name[4] != '-' || name[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(name[i])) return false;
  return true;
}

MyCString LastComponent(const MyCString& path) {
  MyCString p = path;
  while (!p.IsEmpty() && (p[p.GetLength() - 1] == '\\' || p[p.GetLength() - 1] == '/')) p = p.Left(p.GetLength() - 1);
  std::vector<MyCString> parts = Components(p);
  return parts.back();
}

void Refuse(StringArray* messages, const MyCString& firstLine) {
  if (!messages) return;
  messages->Add(firstLine);
  messages->Add(kSecondRefusalLine);
}

bool IsSymlinkItself(const MyCString& path) {
  DWORD keep = GetLastError();
  DWORD a = GetFileAttributesA(GetWithoutTrailingBackslash(path));
  SetLastError(keep);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A numbered form of the program's temporary folder `base`, or an operation's subfolder
// ("op-XXXXXX") directly inside one.
bool IsOwnTempPath(const MyCString& path, const MyCString& base) {
  if (base.IsEmpty() || HasDotComponent(path)) return false;
  MyCString root = MakeNumberedPath(base, 0);
  if (IsSamePath(MakeNumberedPath(path, 0), root) && GetTrailingNumber(path, TRUE) != 0) return true;
  MyCString p = GetWithoutTrailingBackslash(path);
  int slash = p.ReverseFind('\\');
  if (slash < 0) return false;
  MyCString name = p.Mid(slash + 1);
  MyCString parent = p.Left(slash + 1);
  return name.GetLength() == 9 && name.Left(3) == "op-" && IsSamePath(MakeNumberedPath(parent, 0), root) &&
         GetTrailingNumber(parent, TRUE) != 0;
}

}  // namespace

BOOL LoescheDirKomplettForce(const MyCString& path, StringArray* messages, BOOL removeDirectory, volatile int* stop) {
  if (path.IsEmpty()) return TRUE;
  if (IsFTPPath(path)) return LoescheDirKomplettForce_FTP(path, messages, removeDirectory, stop);
  MyCString dir = GetWithTrailingBackslash(path);
  MyCString bare = GetWithoutTrailingBackslash(path);

  // A link in place of the directory: its target is not part of the tree.
  if (IsSymlinkItself(bare)) {
    if (!removeDirectory || DeleteFileA(bare)) {
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    DWORD e = GetLastError();
    if (messages) messages->Add("*** Directory >" + path + "< could not be deleted. (Error " + Code(e) + ")");
    SetLastError(e);
    return FALSE;
  }

  BOOL result = TRUE;
  DWORD kept = 0;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(dir + "*", &d);
  if (h == INVALID_HANDLE_VALUE) {
    kept = GetLastError();
  } else {
    for (bool more = true; more && (!stop || *stop == 0);) {
      if (!IsDots(d.cFileName)) {
        MyCString entry = dir + d.cFileName;
        // The walk never reports a symlink as a directory: links are deleted as files.
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          if (!LoescheDirKomplettForce(entry, messages, TRUE, stop)) result = FALSE;
        } else if (!DeleteFile_(entry, 100)) {
          DWORD e = GetLastError();
          result = FALSE;
          if (messages) {
            messages->Add("*** File >" + entry + "< could not be deleted (Error " + Code(e) + ")");
            SetLastError(e);
          }
        }
      }
      more = FindNextFileA(h, &d) != FALSE;
    }
    kept = GetLastError();
    FindClose(h);
  }

  if (removeDirectory) {
    if (!RemoveDirectoryA(bare)) {
      DWORD e = GetLastError();
      if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
        SetLastError(ERROR_SUCCESS);
        return result;
      }
      if (messages) messages->Add("*** Directory >" + path + "< could not be deleted. (Error " + Code(e) + ")");
      SetLastError(e);
      return FALSE;
    }
  }
  if (kept == ERROR_PATH_NOT_FOUND || kept == ERROR_FILE_NOT_FOUND) kept = 0;  // nothing to delete
  SetLastError(kept == ERROR_NO_MORE_FILES ? 0 : kept);
  return result;
}

BOOL LoescheDatDir(const MyCString& path, StringArray* messages, volatile int* stop, const MyCString& destination) {
  if (path.IsEmpty()) return TRUE;
  bool ok = IsDateTerm(LastComponent(path)) && !HasDotComponent(path);
  if (ok && !destination.IsEmpty())
    ok = !HasDotComponent(destination) && IsPathInside(destination, path) &&
         !IsSamePath(GetWithoutTrailingBackslash(destination), GetWithoutTrailingBackslash(path));
  if (!ok) {
    Refuse(messages, "*** Dat-Dir-Term in Path >" + path + "<");
    return FALSE;
  }
  return LoescheDirKomplettForce(path, messages, TRUE, stop);
}

BOOL LoescheTempDir(StringArray* messages, BOOL removeDirectory, int reportNumber, const MyCString& path) {
  StringArray* list = (reportNumber < 0 || reportNumber == GetTempDirNumber()) ? messages : nullptr;
  bool own = path.IsEmpty();
  MyCString target = own ? GetAppTempDir() : path;
  if (target.IsEmpty()) return FALSE;
  MyCString base = GetAppTempDir();
  if (base.IsEmpty()) base = GetTempDirectory();
  if (!IsOwnTempPath(target, base)) {
    Refuse(list, "*** '\\Temp\\' or ':\\TMP' in Path >" + target + "<");
    return FALSE;
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (LoescheDirKomplettForce(target, list, removeDirectory, nullptr)) return TRUE;
    WaitMilliseconds(10);
    if (LoescheDirKomplettForce(target, list, removeDirectory, nullptr)) return TRUE;
    if (!own) return FALSE;
    // Held open by someone: leave it for the next start and move on to the next number.
    int number = GetTempDirNumber() + 1;
    SetTempDirNumber(number);
    target = MakeNumberedPath(target, number);
    SetAppTempDir(target);
  }
  return FALSE;
}

void DeleteAllTempDirs(BOOL removeParent, StringArray* messages) {
  int report = GetTempDirNumber();
  SetTempDirNumber(0);
  MyCString base = GetTempDirectory();
  SetAppTempDir(base);
  int firstFree = -1;
  if (!base.IsEmpty()) {
    for (int number = 0; number < 1000;) {
      // The folders are named as the temporary folder itself names them (CX, CX1, CX2, ...).
      MyCString dir = MakeNumberedPath(base, number);
      if (!ExistsOnDisk(dir + "*")) {
        if (removeParent) RemoveDirectoryA(GetWithoutTrailingBackslash(dir));
        if (firstFree < 0) firstFree = number;
        break;
      }
      if (LoescheTempDir(messages, TRUE, report, dir) && firstFree < 0) firstFree = number;
      ++number;
      SetTempDirNumber(number);
      SetAppTempDir(MakeNumberedPath(base, number));
    }
    if (removeParent) {
      MyCString parent = GetWithoutTrailingBackslash(base);
      int slash = parent.ReverseFind('\\');
      if (slash > 0) RemoveDirectoryA(parent.Left(slash));
    }
  }
  SetTempDirNumber(firstFree > 0 ? firstFree : 0);
  SetAppTempDir("");
}
