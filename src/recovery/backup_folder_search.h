#pragma once
// Which folders below a root lead to stored backups, for the backup-folder choice of an external
// scan. A backup folder holds date directories with an information file; a folder's level is the
// highest level of its subfolders plus 1, else 1 when it is a backup folder itself, else 0. The
// tree keeps the subfolders of level 2 and above (they contain backup folders); date
// directories are never listed. The search goes six levels deep, follows no link and stays on
// the file system of its root, so a link loop or a system folder cannot make it run away.
//
// A folder that cannot be listed counts as empty. On a server a listing that fails may mean the
// connection is gone: when the root cannot be listed either, the search ends and says so (Lost),
// instead of handing back a tree that silently misses what it could not read.
#include <atomic>
#include <vector>

#include "base/mycstring.h"

struct BackupFolderNode {
  MyCString Name;
  int Level = 0;
  std::vector<BackupFolderNode> Children;  // in the order listed
};

struct BackupFolderSearch {
  std::atomic<bool> Cancel{false};  // set by the window; the search ends at its next folder
  std::atomic<double> Progress{0};  // share of the root's subfolders done, never above 1
  std::atomic<bool> Lost{false};    // the server went away: the result holds what was read before
};

// The kept subfolders of `root`; `anyFolder` tells whether the root has a subfolder other than
// date directories (without one the tree is empty).
std::vector<BackupFolderNode> SearchBackupFolders(const MyCString& root, BackupFolderSearch& search, bool* anyFolder);
