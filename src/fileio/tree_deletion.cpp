#include "fileio/tree_deletion.h"

#include <cstring>

#include "base/char_tests.h"
#include "base/date_directories.h"
#include "fileio/temp_directory.h"
#include "base/waits.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/folder_handle.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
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

bool IsOperationFolderName(const MyCString& name) { return name.GetLength() == 9 && name.Left(3) == "op-"; }

// The program's temporary folder. A program that works in an operation's subfolder has made
// that its temporary folder; the folder it lies in is then the base.
MyCString ProgramTempBase() {
  MyCString base = GetAppTempDir();
  if (base.IsEmpty()) return GetTempDirectory();
  const MyCString p = GetWithoutTrailingBackslash(base);
  const int slash = p.ReverseFind('\\');
  if (slash > 0 && IsOperationFolderName(p.Mid(slash + 1))) return p.Left(slash + 1);
  return base;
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
  return IsOperationFolderName(name) && IsSamePath(MakeNumberedPath(parent, 0), root) &&
         GetTrailingNumber(parent, TRUE) != 0;
}

}  // namespace

namespace {

bool IsMissing(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

void AddDirectoryLine(StringArray* messages, const MyCString& path, DWORD e) {
  if (messages) messages->Add("*** Directory >" + path + "< could not be deleted. (Error " + Code(e) + ")");
}

// Removes the file or link `diskName` of `folder`, once more after a short wait when it is busy.
bool RemoveFileEntry(FileSystem& fs, const platform::FolderHandle& folder, const std::string& diskName) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) WaitMilliseconds(100);
    if (fs.DeleteIn(folder, diskName) || IsMissing(GetLastError())) return true;
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
  }
  return false;
}

// Deletes what `folder` holds; `dir` names it (with its trailing backslash) in the messages.
// Every step is taken below the folder's descriptor: a subfolder swapped for a link while this
// runs is removed as a link, and nothing outside the tree is reached.
BOOL DeleteContent(FileSystem& fs, const platform::FolderHandle& folder, const MyCString& dir, StringArray* messages,
                   volatile int* stop, DWORD* kept) {
  std::vector<platform::FolderHandle::Entry> entries;
  if (!folder.List(&entries)) {
    *kept = GetLastError();
    return FALSE;
  }
  BOOL result = TRUE;
  for (const auto& e : entries) {
    if (stop && *stop != 0) break;
    MyCString entry = dir + e.name.c_str();
    if (e.folder) {
      platform::FolderHandle child;
      if (child.OpenChild(folder, e.diskName)) {
        DWORD inner = 0;
        if (!DeleteContent(fs, child, entry + "\\", messages, stop, &inner)) result = FALSE;
        if (!fs.DeleteIn(folder, e.diskName, true) && !IsMissing(GetLastError())) {
          DWORD code = GetLastError();
          AddDirectoryLine(messages, entry, code);
          *kept = code;
          result = FALSE;
        }
        continue;
      }
      if (IsMissing(GetLastError())) continue;
      if (!folder.IsLink(e.diskName)) {
        DWORD code = GetLastError();
        AddDirectoryLine(messages, entry, code);
        *kept = code;
        result = FALSE;
        continue;
      }
      // Swapped for a link meanwhile: the link is an entry like a file.
    }
    if (!RemoveFileEntry(fs, folder, e.diskName)) {
      DWORD code = GetLastError();
      result = FALSE;
      *kept = code;
      if (messages) messages->Add("*** File >" + entry + "< could not be deleted (Error " + Code(code) + ")");
    }
  }
  return result;
}

enum class Walk { Done, LinkOnTheWay };

// The local tree deletion. With `anchor`, the way from the anchor down to the tree must hold no
// link (`*walk` tells when one refused it).
BOOL DeleteLocalTree(const MyCString& path, const MyCString& anchor, StringArray* messages, BOOL removeDirectory,
                     volatile int* stop, Walk* walk) {
  *walk = Walk::Done;
  FileSystem& fs = FileSystemFor(path);
  MyCString bare = GetWithoutTrailingBackslash(path);
  platform::FolderHandle parent;
  std::string disk;
  if (!parent.OpenParentOf(bare.str(), anchor.str(), &disk)) {
    DWORD e = GetLastError();
    if (IsMissing(e)) {
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    if (!anchor.IsEmpty() && e == ERROR_ACCESS_DENIED) *walk = Walk::LinkOnTheWay;
    else AddDirectoryLine(messages, path, e);
    SetLastError(e);
    return FALSE;
  }
  platform::FolderHandle folder;
  if (!folder.OpenChild(parent, disk)) {
    DWORD e = GetLastError();
    if (IsMissing(e)) {
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    // A link in place of the directory: its target is not part of the tree.
    if (parent.IsLink(disk)) {
      if (!removeDirectory || fs.DeleteIn(parent, disk)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
      }
      e = GetLastError();
    }
    AddDirectoryLine(messages, path, e);
    SetLastError(e);
    return FALSE;
  }
  DWORD kept = 0;
  BOOL result = DeleteContent(fs, folder, GetWithTrailingBackslash(path), messages, stop, &kept);
  if (removeDirectory && !fs.DeleteIn(parent, disk, true)) {
    DWORD e = GetLastError();
    if (IsMissing(e)) {
      SetLastError(ERROR_SUCCESS);
      return result;
    }
    AddDirectoryLine(messages, path, e);
    SetLastError(e);
    return FALSE;
  }
  if (IsMissing(kept)) kept = 0;
  SetLastError(kept);
  return result;
}

}  // namespace

BOOL LoescheDirKomplettForce(const MyCString& path, StringArray* messages, BOOL removeDirectory, volatile int* stop) {
  if (path.IsEmpty()) return TRUE;
  return FileSystemFor(path).DeleteTree(path, messages, removeDirectory, stop);
}

BOOL DeleteFolderTree(const MyCString& path, StringArray* messages, BOOL removeDirectory, volatile int* stop) {
  Walk walk;
  return DeleteLocalTree(path, MyCString(), messages, removeDirectory, stop, &walk);
}

BOOL LoescheDatDir(const MyCString& path, StringArray* messages, volatile int* stop, const MyCString& destination) {
  if (path.IsEmpty()) return TRUE;
  bool ok = IsDateDirName(LastComponent(path)) && !HasDotComponent(path);
  if (ok && !destination.IsEmpty())
    ok = !HasDotComponent(destination) && IsPathInside(destination, path) &&
         !IsSamePath(GetWithoutTrailingBackslash(destination), GetWithoutTrailingBackslash(path));
  if (!ok) {
    Refuse(messages, "*** Dat-Dir-Term in Path >" + path + "<");
    return FALSE;
  }
  if (destination.IsEmpty() || !FileSystemFor(path).ShowsLinks()) return LoescheDirKomplettForce(path, messages, TRUE, stop);
  // The way down from the destination is walked as it stands on the disk: a link on it (one
  // that leads out of the destination) refuses the deletion.
  Walk walk;
  BOOL result = DeleteLocalTree(path, destination, messages, TRUE, stop, &walk);
  if (walk == Walk::LinkOnTheWay) Refuse(messages, "*** Dat-Dir-Term in Path >" + path + "<");
  return result;
}

BOOL LoescheTempDir(StringArray* messages, BOOL removeDirectory, int reportNumber, const MyCString& path) {
  StringArray* list = (reportNumber < 0 || reportNumber == GetTempDirNumber()) ? messages : nullptr;
  bool own = path.IsEmpty();
  MyCString target = own ? GetAppTempDir() : path;
  if (target.IsEmpty()) return FALSE;
  const MyCString base = ProgramTempBase();
  if (!IsOwnTempPath(target, base)) {
    Refuse(list, "*** '\\Temp\\' or ':\\TMP' in Path >" + target + "<");
    return FALSE;
  }
  // Walked from the folder that holds the temporary folders: no link on the way is followed.
  MyCString anchor = GetWithoutTrailingBackslash(MakeNumberedPath(base, 0));
  int slash = anchor.ReverseFind('\\');
  anchor = slash > 0 ? MyCString(anchor.Left(slash)) : MyCString();
  auto deleteTree = [&]() {
    Walk walk;
    return DeleteLocalTree(target, anchor, list, removeDirectory, nullptr, &walk);
  };
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (deleteTree()) return TRUE;
    WaitMilliseconds(10);
    if (deleteTree()) return TRUE;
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

void DeleteFoldersBelow(const MyCString& base, const std::vector<MyCString>& folders) {
  const MyCString anchor = GetWithoutTrailingBackslash(base);
  if (anchor.IsEmpty() || HasDotComponent(anchor)) return;
  FileSystem& fs = FileSystemFor(anchor);
  if (!fs.ShowsLinks()) return;  // a local folder only
  const auto isFolder = [&fs](const MyCString& path) {
    FileStatus status;
    return fs.Stat(path, &status) && status.IsFolder() && (status.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  };
  bool deleted = false;
  for (const MyCString& folder : folders) {
    const MyCString path = GetWithoutTrailingBackslash(folder);
    if (HasDotComponent(path) || !IsPathInside(anchor, path) || IsSamePath(anchor, path) || !isFolder(path)) continue;
    Walk walk;
    if (DeleteLocalTree(path, anchor, nullptr, TRUE, nullptr, &walk)) deleted = true;
  }
  if (!deleted) return;
  MyCString dir = anchor;
  for (int i = 0; i < 3 && !dir.IsEmpty(); ++i) {
    if (!isFolder(dir) || !fs.RemoveFolder(dir)) break;
    const int slash = dir.ReverseFind('\\');
    if (slash <= 0) break;
    dir = dir.Left(slash);
  }
}
