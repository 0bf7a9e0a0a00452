#pragma once
// The three operations of the copy loop that belong to the deletion of old backups: the copy of
// one file into the destination (which makes room when the disk is full), the deletion of the
// versions of a stored file that its new copy lets go, and the removal of backup dates that this
// left empty. The job run connects them (DeletionHooks); unset, a copy is the run's plain
// checked copy and nothing is deleted.
#include <functional>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class DeletionProcessor;
class DiskFullRecovery;
class FileRecord;

struct CopyLoopHooks {
  // FALSE with the error as the last error (112 a full disk).
  std::function<BOOL(const MyCString& source, const MyCString& target)> copyFile;
  // TRUE when a version left the database.
  std::function<BOOL(FileRecord* file)> deleteFileVersions;
  std::function<void(int selection)> deleteEmptiedBackupDates;
};

// The hooks of a job run that deletes old backups: copies go through the disk-full recovery
// (made with the copy loop's plain copy), a stored file's versions and the dates it emptied
// through the deletion processor. Both must outlive the copy loop.
CopyLoopHooks DeletionHooks(DeletionProcessor& processor, DiskFullRecovery& recovery);
