/*
 * Keeps one mutex per folder path in a process-wide table, finds a folder for a node of the
 * external scan, and clears out central folders without real content. AssignDataBaseDir tries the
 * jobs' folders first and then numbered central ones, changing the node only once a folder is
 * settled. CleanUpCentralData takes the folder lock around its deletions.
 */
#include "browser/database_folders.h"

#include <map>
#include <string>

#include "base/char_tests.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/path_checks.h"
#include "fileio/program_paths.h"
#include "settings/source_path_record.h"

namespace {

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
// Weak pointers let a mutex go with its last DatabaseFolderLock; the expired entry stays and is
// refilled on the next use. Access it only under TableMutex.
std::map<std::string, std::weak_ptr<std::mutex>>& Table() {
  static std::map<std::string, std::weak_ptr<std::mutex>> t;
  return t;
}

// The folder can hold a new file that is removed again.
bool CanWriteFolder(const MyCString& dir) {
  // Joined without a separator, so `dir` must still end with its backslash.
  const MyCString test = dir + kFolderTestFileName;
  if (FileSystemFor(test).MakeDirectories(test) < 0) return false;
  std::unique_ptr<FileHandle> file = FileSystemFor(test).OpenWrite(test).Take<FileHandle>();
  if (!file) return false;
  file->Close();
  // A test file that cannot be deleted also makes the folder count as not writable.
  return DeleteFile_(test, 0) != FALSE;
}

bool UsedByNode(const std::vector<const SourcePathIndexRecord*>& nodes, const SourcePathIndexRecord& self,
                const MyCString& dir, bool exact) {
  for (const SourcePathIndexRecord* n : nodes) {
    if (n == &self || !n) continue;
    if (exact ? n->DataBaseDir == dir : IsSamePath(n->DataBaseDir, dir) != FALSE) return true;
  }
  return false;
}

// Lists the names in a local folder ("." and ".." left out); directories flagged.
struct Entry {
  MyCString Name;
  bool Directory;
};
std::vector<Entry> ListFolder(const MyCString& folder) {
  std::vector<Entry> out;
  const MyCString pattern = GetWithTrailingBackslash(folder) + "*";
  std::vector<FileStatus> entries;
  FileSystemFor(pattern).List(pattern, &entries, kAllEntries);
  for (FileStatus& e : entries) out.push_back({std::move(e.name), e.IsFolder()});
  return out;
}

}  // namespace

DatabaseFolderLock::DatabaseFolderLock(const MyCString& folder) {
  const std::string key = GetWithoutTrailingBackslash(folder).str();
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    std::weak_ptr<std::mutex>& slot = Table()[key];
    mutex_ = slot.lock();
    if (!mutex_) {
      mutex_ = std::make_shared<std::mutex>();
      slot = mutex_;
    }
  }
  // Taken after the table mutex is released, so waiting for one folder does not hold up locks on
  // others.
  mutex_->lock();
}

// The body runs before the shared pointer is destroyed, so the mutex still exists when it is
// unlocked.
DatabaseFolderLock::~DatabaseFolderLock() { mutex_->unlock(); }

BOOL AssignDataBaseDir(BrowserState& state, SourcePathIndexRecord& node,
                       const std::vector<const SourcePathIndexRecord*>& nodes) {
  if (!node.IsExternal) return TRUE;
  if (!node.SourcePaths.IsEmpty()) {
    const MyCString source = node.SourcePaths.GetHead();
    state.Host.WaitForOldDirsLoaded();
    for (SourcePathRecord* job : state.Host.JobsAndOldJobs()) {
      if (!job || !IsSamePath(job->SourcePath, source)) continue;
      MyCString dir = GetJobDataBaseDir(job);
      if (dir.IsEmpty() || !CanWriteFolder(dir)) continue;
      // Stripped only after the write test, which needs the trailing backslash.
      dir = GetWithoutTrailingBackslash(dir);
      if (UsedByNode(nodes, node, dir, false)) {
        state.AddScanMessage(MyCString("Double Use of Destination Path >") + dir + "<");
        // A matching folder used by another node ends the search; later jobs are not tried and the
        // central path is used.
        break;
      }
      node.DataBaseDir = dir;
      node.IsExternal = 0;
      return TRUE;
    }
  }
  MyCString dir = GetCentralDataPath() + node.DataBaseDir;
  // The plain name is checked before any number is changed. On FALSE the node keeps its relative
  // name, since only the local copy was altered.
  for (int tries = 0; UsedByNode(nodes, node, dir, true); ++tries) {
    if (tries >= kCentralCandidates) return FALSE;
    dir = GetWithTrailingBackslash(dir);
    IncrementDirNumber(dir);
    dir = GetWithoutTrailingBackslash(dir);
  }
  node.DataBaseDir = dir;
  node.IsExternal = 0;
  return TRUE;
}

void CleanUpCentralData() {
  const MyCString central = GetCentralDataPath();
  bool content = false;
  for (const Entry& e : ListFolder(central)) {
    if (!e.Directory) {
      content = true;
      continue;
    }
    const MyCString dir = central + e.Name;
    // An empty folder keeps this true as well and is removed, which is why the control file's
    // existence is checked below.
    bool onlyControl = true;
    for (const Entry& inner : ListFolder(dir))
      if (inner.Name.CompareNoCase(kControlFileName) != 0) onlyControl = false;
    if (!onlyControl) {
      content = true;
      continue;
    }
    DatabaseFolderLock lock(dir);
    const MyCString control = dir + "\\" + kControlFileName;
    if (ExistsOnDisk(control, FALSE)) DeleteFile_(control, 0);
    // A folder that cannot be removed counts as content, so the central path is left in place.
    if (!RemoveDir(dir)) content = true;
  }
  if (!content) RemoveDir(GetWithoutTrailingBackslash(central));
}
