/*
 * Walks the folders below a root depth first and works out their levels on the way back up,
 * building the tree of kept nodes as it returns. SearchBackupFolders lists the root once to size
 * the progress, then Level lists it again and recurses. One Walk is shared by the whole recursion,
 * and its reference to the caller's BackupFolderSearch carries the cancel in and the progress out.
 */
#include "recovery/backup_folder_search.h"

#include <algorithm>

#include "base/date_directories.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"

namespace {

// The root is depth 0; a folder at depth 5 is still listed, but its subfolders keep level 0.
constexpr int kLastDepth = 5;

struct Walk {
  BackupFolderSearch& search;
  MyCString root;  // with its backslash
  bool local = false;
  bool lostConnectionTold = false;  // an unreadable folder may mean the server is lost
  ULONGLONG device = 0;
  int folderCount = 1;
  int rootDone = 0;
};

MyCString WithSlash(const MyCString& path) {
  return path.IsEmpty() || path[path.GetLength() - 1] == '\\' ? path : path + "\\";
}

// The level of `folder`; its kept subfolders in `kept`. `any`: a subfolder other than a date
// directory was met.
int Level(Walk& walk, const MyCString& folder, int depth, std::vector<BackupFolderNode>* kept, bool* any) {
  std::vector<MyCString> names;
  if (!FileSystemFor(folder + "*").ListFolders(folder, &names)) {
    // Unreadable: empty, unless the server itself cannot be read any more.
    std::vector<MyCString> top;
    if (walk.lostConnectionTold && !FileSystemFor(walk.root + "*").ListFolders(walk.root, &top)) walk.search.Lost = true;
    return 0;
  }
  bool hasBackups = false;
  int highest = 0;
  for (const MyCString& name : names) {
    // Leaving the loop early still returns the level reached from the names handled so far.
    if (walk.search.Cancel || walk.search.Lost) break;
    if (IsDateDirName(name)) {
      // One information-file test per folder is enough.
      if (!hasBackups && !GetDateDirInfoFile(folder + name).IsEmpty()) hasBackups = true;
      continue;
    }
    if (any) *any = true;
    const MyCString path = folder + name + "\\";
    BackupFolderNode node;
    node.Name = name;
    ULONGLONG device = 0;
    // A local folder whose device cannot be read counts as another disk and is not entered.
    const bool sameDisk = !walk.local || (GetLocalFolderDevice(path, &device) && device == walk.device);
    if (depth < kLastDepth && sameDisk) node.Level = Level(walk, path, depth + 1, &node.Children, nullptr);
    if (depth == 0) {
      ++walk.rootDone;
      walk.search.Progress = std::min(1.0, static_cast<double>(walk.rootDone) / walk.folderCount);
    }
    // Level 0 must not be raised, or folders without backups would count. Example: B holds backups
    // and gets 1, its parent A gets 2, so the root keeps A, while B is not kept.
    if (node.Level != 0) highest = std::max(highest, node.Level + 1);
    if (node.Level >= 2) kept->push_back(std::move(node));
  }
  if (hasBackups && highest < 1) highest = 1;
  return highest;
}

}  // namespace

std::vector<BackupFolderNode> SearchBackupFolders(const MyCString& root, BackupFolderSearch& search, bool* anyFolder) {
  const MyCString folder = WithSlash(root);
  Walk walk{search, folder};
  walk.local = GetLocalFolderDevice(folder, &walk.device) != FALSE;
  walk.lostConnectionTold = FileSystemFor(folder + "*").Characteristics().retriesLostConnection;
  std::vector<MyCString> names;
  if (FileSystemFor(folder + "*").ListFolders(folder, &names)) {
    // Leaves out date directories as Level does, so rootDone can reach this count; at least 1
    // avoids dividing by zero.
    const auto count = std::count_if(names.begin(), names.end(), [](const MyCString& n) { return !IsDateDirName(n); });
    walk.folderCount = std::max<int>(static_cast<int>(count), 1);
  } else if (walk.lostConnectionTold) {
    // The server cannot be reached.
    search.Lost = true;
    *anyFolder = false;
    return {};
  }
  std::vector<BackupFolderNode> kept;
  bool any = false;
  Level(walk, folder, 0, &kept, &any);
  *anyFolder = any;
  return kept;
}
