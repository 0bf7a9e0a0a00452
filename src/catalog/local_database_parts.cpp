/*
 * Fills a job's local database folder with the database parts found in the destination's date
 * directories, going from newer directories to older ones and trying the ZIP copy where the plain
 * file cannot be copied. Both public loaders run this one search; they differ in the destinations
 * they accept and in how they treat a search that brought nothing. A destination that cannot be
 * reached, or has no date directories, is marked in a table shared by the threads under a mutex.
 * Later loads stop at that mark until one completes or the job list is read again.
 */
#include "catalog/local_database_parts.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/date_directories.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "catalog/zip_database_copy.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/job_paths.h"
#include "fileio/temp_directory.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "settings/job_configuration.h"

namespace {

bool StopRequested() { return CurrentCopyState().stopRequest.load() != 0; }

}  // namespace

namespace {
// Copies every part the destination's date directories hold a copy of into the job's
// LocalDBPath; `fetched` tells whether any came.
BOOL LoadDataBaseParts(SourcePathRecord* job, bool* fetched);
}  // namespace

BOOL LoadFTPDataBaseParts(SourcePathRecord* job) {
  if (!job || FileSystemFor(GetDestPath(job, TRUE)).Characteristics().randomAccess) {
    SetLastError(0);
    return FALSE;
  }
  bool fetched = false;
  // `fetched` is not passed on, so the answer is TRUE even when no directory held a part;
  // CreateLocalDataBase turns that case into error 2.
  return LoadDataBaseParts(job, &fetched);
}

BOOL CreateLocalDataBase(SourcePathRecord* job) {
  if (!job) {
    SetLastError(0);
    return FALSE;
  }
  bool fetched = false;
  if (!LoadDataBaseParts(job, &fetched)) return FALSE;
  if (fetched) return TRUE;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

namespace {

// The databases whose fetch failed, by destination and local folder, with the reading of the
// job list they failed in.
struct FailedLoads {
  std::mutex lock;
  std::map<std::string, unsigned> byDatabase;
};
FailedLoads& Failed() {
  static FailedLoads failed;
  return failed;
}
// The line break keeps the two paths apart, so different pairs cannot run together into the same
// key.
std::string DataBaseKey(const SourcePathRecord& job) { return job.DestPath.str() + '\n' + job.LocalDBPath.str(); }

void MarkFailedDataBaseLoad(const SourcePathRecord& job) {
  FailedLoads& failed = Failed();
  std::lock_guard<std::mutex> g(failed.lock);
  failed.byDatabase[DataBaseKey(job)] = JobConfig().LoadCount();
}

}  // namespace

bool DataBaseLoadFailed(const SourcePathRecord& job) {
  FailedLoads& failed = Failed();
  std::lock_guard<std::mutex> g(failed.lock);
  const auto it = failed.byDatabase.find(DataBaseKey(job));
  // A mark counts only while the load count is the one it was stored with; an older one stays in
  // the map but has no effect.
  return it != failed.byDatabase.end() && it->second == JobConfig().LoadCount();
}

void ForgetFailedDataBaseLoad(const SourcePathRecord& job) {
  FailedLoads& failed = Failed();
  std::lock_guard<std::mutex> g(failed.lock);
  failed.byDatabase.erase(DataBaseKey(job));
}

namespace {

BOOL LoadDataBaseParts(SourcePathRecord* job, bool* fetched) {
  MyCString dest = GetDestPath(job, TRUE);
  AppendBackslashIfMissing(dest);
  const MyCString separator(FileSystemFor(dest).Separator(), 1);
  if (DataBaseLoadFailed(*job)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  MyCString local = job->LocalDBPath;
  if (local.IsEmpty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  AppendBackslashIfMissing(local);
  // A folder that cannot be made is the failure to tell, not the later missing file.
  if (FileSystemFor(local).MakeDirectories(local) < 0) return FALSE;
  if (FileSystemFor(dest).Characteristics().sessionPerThread && !FileSystemFor(dest).Reach(dest)) {
    MarkFailedDataBaseLoad(*job);
    return FALSE;
  }
  TimeArray dates;
  // The search below walks back from the last entry, so it needs the dates in ascending order.
  ListDateDirs(dest + "20*", dates);
  if (dates.IsEmpty()) {
    MarkFailedDataBaseLoad(*job);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const int count = dates.GetCount();
  std::vector<bool> tried(static_cast<size_t>(count), false);
  MyCString temp = ProgramTempDirectory();
  if (!temp.IsEmpty()) AppendBackslashIfMissing(temp);
  int reached = count - 1;
  for (int part = GetDataBasePartIndex(GetCurrentDateTime()); part >= 0; --part) {
    while (reached >= 0 && GetDataBasePartIndex(dates.GetAt(reached)) > part) --reached;
    if (reached < 0) break;
    int from = reached;
    // The search may start one directory past the part's own period, if that one has not been
    // looked into yet. With directories of parts 4, 5, 5, part 5 found in the last one leaves the
    // middle one untried, so part 4 starts there and not at the first.
    if (reached + 1 < count && !tried[static_cast<size_t>(reached + 1)]) from = reached + 1;
    const MyCString name = MakeDataBaseFileName(part);
    const MyCString target = local + name;
    for (int i = from; i >= 0; --i) {
      if (StopRequested()) break;
      tried[static_cast<size_t>(i)] = true;
      const MyCString dateDir = dest + MakeDateDirName(dates.GetAt(i));
      if (CopyFileSimple(dateDir + separator + name, target)) {
        *fetched = true;
        break;
      }
      // Without a temporary folder the ZIP copy is not tried, and the search goes on to the next
      // older directory.
      if (temp.IsEmpty()) continue;
      if (ExtractFromZipDataBaseCopy(dateDir + separator + kZipDataBaseCopyName, name, local, temp) > 0) {
        *fetched = true;
        break;
      }
    }
  }
  // New parts were written in place: they reach the disk before the browser lists their files.
  if (!FileSystemFor(local).SyncWritten()) return FALSE;
  ForgetFailedDataBaseLoad(*job);
  SetLastError(0);
  return TRUE;
}

}  // namespace

