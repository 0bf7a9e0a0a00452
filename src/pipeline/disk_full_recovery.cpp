/*
 * Copies a file and, when the destination is full, deletes old backups and tries again, at most
 * twice. The first deletion asks for the file's size, the second for more. When the disk is still
 * full after that, a flag shared with the caller ends such attempts for later files too. On
 * failure the last error is set again for the caller.
 */
#include "pipeline/disk_full_recovery.h"

#include <algorithm>

#include "pipeline/checked_file_copy.h"
#include "fileio/file_queries.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/deletion_run.h"
#include "platform/errors/errors.h"
#include "settings/source_path_record.h"

namespace {
constexpr int kDiskFullMode = 2;
constexpr LONGLONG kSecondDeletionMargin = 10000000;
}  // namespace

LONGLONG SecondDeletionBytes(LONGLONG fileBytes) {
  // A file of 1,000,000 bytes asks for 3,000,000, one of 100,000,000 for 110,000,000; from
  // 5,000,000 bytes on the fixed margin is the smaller choice.
  return std::min(3 * fileBytes, fileBytes + kSecondDeletionMargin);
}

DiskFullRecovery::DiskFullRecovery(DeletionRun& run, DeletionProcessor& processor, bool& gaveUp, CopyFile copy)
    : run_(run), gaveUp_(gaveUp), copy_(std::move(copy)) {
  // The processor is captured by reference and must outlive this object, unless the hook is
  // replaced.
  makeRoom = [&processor](LONGLONG bytes) { processor.Run(kDiskFullMode, bytes); };
}

bool DiskFullRecovery::RulesWinSpace() const {
  const SourcePathRecord& job = run_.job;
  // With neither setting, SelectBackupsToDelete protects every date it did not select, so there
  // are no further dates to give up.
  return job.DeleteEnabled && (job.DeleteUnderFreeSpace || job.DeleteFlag9);
}

void DiskFullRecovery::MakeRoom(LONGLONG bytes) {
  madeRoom_ = true;
  makeRoom(bytes);
}

void DiskFullRecovery::TraceError(int step, DWORD error, const MyCString& target) const {
  MyCString line;
  line.Format("(%d) Fehler %lu beim Schreiben von %s", step, static_cast<unsigned long>(error),
              static_cast<LPCTSTR>(target));
  run_.Trace(line, true);
}

BOOL DiskFullRecovery::CopyWithDiskFullRecovery(const MyCString& source, const MyCString& target) {
  return CopyWithDiskFullRecovery(source, target, copy_);
}

BOOL DiskFullRecovery::CopyPartWithDiskFullRecovery(const MyCString& staged, const MyCString& target) {
  return CopyWithDiskFullRecovery(staged, target, copyPart ? copyPart : copy_);
}

BOOL DiskFullRecovery::CopyWithDiskFullRecovery(const MyCString& source, const MyCString& target,
                                                const CopyFile& copy) {
  if (copy(source, target)) return TRUE;
  // Read at once, because the calls that follow may overwrite the thread's last error.
  DWORD error = GetLastError();
  if (!run_.space.IsOnDestination(run_.destPath)) {
    SetLastError(error);
    return FALSE;
  }
  if (error != ERROR_DISK_FULL || !RulesWinSpace() || gaveUp_) {
    TraceError(1, error, target);
    SetLastError(error);
    return FALSE;
  }

  run_.Trace(MyCString("Nicht genug Speicher zum Schreiben von ") + target + "\r\n     1. Nachlöschen:");
  const LONGLONG size = static_cast<LONGLONG>(GetFileSize_(source));
  MakeRoom(size);
  if (copy(source, target)) {
    run_.Trace("Kopieren nach Löschen erfolgreich");
    return TRUE;
  }
  error = GetLastError();
  // Only a full disk justifies deleting more backups; another error ends the attempt here.
  if (error != ERROR_DISK_FULL) {
    TraceError(2, error, target);
    SetLastError(error);
    return FALSE;
  }

  run_.Trace(MyCString("Nicht genug Speicher zum Schreiben von ") + target + "\r\n     2. Nachlöschen:");
  MakeRoom(SecondDeletionBytes(size));
  if (copy(source, target)) {
    run_.Trace("Kopieren nach 2. Löschen erfolgreich");
    return TRUE;
  }
  error = GetLastError();
  if (error == ERROR_DISK_FULL) {
    run_.Trace("Kopieren nach 2. Löschen nicht erfolgreich", true);
    gaveUp_ = true;
  } else {
    TraceError(3, error, target);
  }
  SetLastError(error);
  return FALSE;
}
