// Where the job's database lives: in a folder of its own on the local disk (by the job value
// LocalDataStorage 1, and always for an FTP destination), else in the destination.
//
// A change of place moves the database files: the new folder is made, every file is copied
// into it and made durable, the job switches to it, and only then are the files the new side
// holds complete deleted from the old side. A move that breaks off leaves the job on the old
// side with everything there; the next run tries again.
#include <vector>

#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_names.h"
#include "catalog/local_database_parts.h"
#include "catalog/database_part_search.h"
#include "pipeline/checked_file_copy.h"
#include "copyrun/copy_application.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "pipeline/job_run_steps.h"
#include "platform/errors/errors.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace {

constexpr DWORD kMoveBufferSize = 2000000;
constexpr int kKeepLocally = 1;

// The files of a database folder that belong to the job's database.
bool IsDatabaseFile(const MyCString& name) {
  return StartsWithNoCase(name, kDataBaseFilePrefix) || name.CompareNoCase(kControlFileName) == 0 ||
         StartsWithNoCase(name, "CXMaintenanceBatch");
}

std::vector<FileStatus> DatabaseFiles(const MyCString& folder) {
  std::vector<FileStatus> entries;
  std::vector<FileStatus> files;
  if (!FileSystemFor(folder).List(GetWithTrailingBackslash(folder) + "*", &entries, static_cast<size_t>(-1)))
    return files;
  for (const FileStatus& e : entries)
    if (!e.IsFolder() && IsDatabaseFile(e.name)) files.push_back(e);
  return files;
}

bool SameFolder(const MyCString& a, const MyCString& b) {
  return GetWithTrailingBackslash(a) == GetWithTrailingBackslash(b);
}

}  // namespace

bool JobRunDatabase::PlaceDatabase() {
  const int setting = run_.settings.localDataStorage;
  // Where a file cannot be read and written in place (an FTP server's file is a stream: no seek,
  // no rename over the old part) the part and the control file are always kept locally.
  // LocalDataStorage 2 (in the destination) therefore holds for other destinations only.
  const bool local = !run_.place.destination.randomAccess || setting == kKeepLocally;
  // The maintenance program may be rewriting the files: they move in a later run.
  const bool movable = !(busyAtStart_ & kBusyMaintenance);
  if (local) {
    const MyCString folder = GetLocalDataBaseDir(&run_.job);
    if (movable && !SameFolder(folder, run_.job.LocalDBPath)) MoveDatabase(GetJobDataBaseDir(&run_.job), folder);
  } else if (movable && !run_.job.LocalDBPath.IsEmpty()) {
    MoveDatabase(run_.job.LocalDBPath, GetWithTrailingBackslash(run_.place.dest));
  }
  placed_.dbDir = GetJobDataBaseDir(&run_.job);
  if (run_.job.LocalDBPath.IsEmpty()) return true;
  BOOL zip = FALSE;
  int part = -1;
  if (!GetDataBaseFilePath(placed_.dbDir, part, zip).IsEmpty()) return true;
  if (CreateLocalDataBase(&run_.job)) return true;
  const DWORD error = GetLastError();
  if (error == 0 || error == ERROR_FILE_NOT_FOUND) return true;  // nothing to fetch: a new database
  MyCString text;
  text.Format("Could not create local Data Base File (Error %d)", static_cast<int>(error));
  run_.app.WriteErrorLog(text, TRUE, TRUE);
  run_.app.ReportError(error, {MyCString("Could not create local Data Base File"),
                           placed_.dbDir + kDataBaseFilePrefix + "..." + kDataBaseFileExtension});
  error_ = static_cast<int>(error);
  SetLastError(error);
  return false;
}

bool JobRunDatabase::MoveDatabase(MyCString from, MyCString to) {
  run_.app.Semaphore().CountStep();
  const bool toLocal = !SameFolder(to, GetWithTrailingBackslash(run_.place.dest));
  std::vector<BYTE> buffer(kMoveBufferSize);
  DestinationSpace unknown;
  CheckedFileCopy copier(run_.app.Flags(), unknown);
  DWORD error = 0;
  if (FileSystemFor(to).MakeDirectories(GetWithTrailingBackslash(to)) < 1) {
    error = GetLastError();
  } else if (!CopyDirectoryFiles(copier, from, to, buffer.data(), kMoveBufferSize) || !FileSystemFor(to).SyncWritten()) {
    error = GetLastError();
  } else {
    // Complete means: every database file of the old side is on the new side at its size.
    for (const FileStatus& file : DatabaseFiles(from)) {
      FileStatus copy;
      if (!FileSystemFor(to).Stat(GetWithTrailingBackslash(to) + file.name, &copy) || copy.size != file.size) {
        error = CXERR_DB_INCOMPLETE;
        break;
      }
    }
  }
  if (error == 0 && run_.app.Flags().StopRequested()) error = ERROR_CANCELLED;
  if (error != 0) {
    MyCString text;
    text.Format("Could not move the Data Base Files from >%s< to >%s< (Error %d): they stay where they are",
                static_cast<LPCTSTR>(from), static_cast<LPCTSTR>(to), static_cast<int>(error));
    run_.app.WriteErrorLog(text, TRUE, TRUE);
    return false;
  }
  run_.app.Semaphore().CountStep();
  if (toLocal) {
    run_.job.LocalDBPath = GetWithTrailingBackslash(to);
    App().WriteProfileString(run_.JobSection(), "LocalDBPath", run_.job.LocalDBPath);
  } else {
    run_.job.LocalDBPath.Empty();
    DeleteAppRegistryValue(run_.JobSection(), "LocalDBPath", FALSE);
  }
  // The new side is in use: the old one gives up its database files.
  for (const FileStatus& file : DatabaseFiles(from)) DeleteFile_(GetWithTrailingBackslash(from) + file.name, 100);
  if (!SameFolder(from, GetWithTrailingBackslash(run_.place.dest))) RemoveDir(GetWithoutTrailingBackslash(from));
  return true;
}
