/*
 * Fills the copy loop's hooks with lambdas that forward each call and its result unchanged to the
 * run's recovery or deletion processor.
 */
#include "pipeline/copy_loop_hooks.h"

#include "pipeline/deletion_processor.h"
#include "pipeline/disk_full_recovery.h"

CopyLoopHooks DeletionHooks(DeletionProcessor& processor, DiskFullRecovery& recovery) {
  CopyLoopHooks hooks;
  // Captured by reference, so copies of the hooks all work on the same recovery object.
  hooks.copyFile = [&recovery](const MyCString& source, const MyCString& target) {
    return recovery.CopyWithDiskFullRecovery(source, target);
  };
  hooks.deleteFileVersions = [&processor](FileRecord* file) { return processor.DeleteFileVersions(file); };
  hooks.deleteEmptiedBackupDates = [&processor](int selection) { processor.DeleteEmptiedBackupDates(selection); };
  return hooks;
}
