#pragma once
// Database folders: the serial order of the writes into one folder, the choice of a database
// folder for a node that the external scan made, and the clean-up of the central data path.
//
// Every write of a database file (a part rewrite, the primary-backup section rewrite, removing
// the folder's control file) holds the folder's lock, so two writers of one folder never
// interleave, whichever thread they run on; writers of different folders run side by side.
#include <memory>
#include <mutex>
#include <vector>

#include "base/mycstring.h"
#include "browser/browser_state.h"

class DatabaseFolderLock {
 public:
  // Waits until no other write of the folder runs (paths compare without a trailing backslash).
  explicit DatabaseFolderLock(const MyCString& folder);
  ~DatabaseFolderLock();
  DatabaseFolderLock(const DatabaseFolderLock&) = delete;
  DatabaseFolderLock& operator=(const DatabaseFolderLock&) = delete;

 private:
  std::shared_ptr<std::mutex> mutex_;
};

// The test file written to see whether a job's database folder can be written.
inline constexpr const char* kFolderTestFileName = "Chronoarchive_test72348.tmp";
// Numbered candidates tried below the central data path before giving up.
inline constexpr int kCentralCandidates = 400;

// Gives a node of the external scan (IsExternal) a database folder: the writable folder of a
// job or old directory with the same source path that no other node uses, else a folder below
// the central data path named after its relative destination, numbered when taken. `nodes` are
// the other database nodes. FALSE (the node stays external) when every numbered candidate is
// taken: two nodes never share a folder.
BOOL AssignDataBaseDir(BrowserState& state, SourcePathIndexRecord& node,
                       const std::vector<const SourcePathIndexRecord*>& nodes);

// Removes the folders of the central data path that hold nothing but a control file, and the
// central data path itself when nothing is left in it.
void CleanUpCentralData();
