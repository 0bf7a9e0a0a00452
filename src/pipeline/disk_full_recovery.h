#pragma once
// A copy into the job's destination that makes room when the destination drive is full: when
// the job's rules allow deleting old backups to win space, old backups are deleted until the
// file fits and the copy is tried again, twice at most (the second time for more room). A run
// that still finds the disk full after that gives the recovery up for the rest of the run.
// Each step is written to the deletion trace.
#include <functional>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class DeletionProcessor;
class DeletionRun;

class DiskFullRecovery {
 public:
  // Copies one file; FALSE with the error as the last error (112 a full disk).
  using CopyFile = std::function<BOOL(const MyCString& source, const MyCString& target)>;

  // `gaveUp` is the run's flag (cleared at the start of a run, set here).
  DiskFullRecovery(DeletionRun& run, DeletionProcessor& processor, bool& gaveUp, CopyFile copy);

  // FALSE with the copy's error as the last error.
  BOOL CopyWithDiskFullRecovery(const MyCString& source, const MyCString& target);
  // The same with another copy (a staged ZIP part is copied as it is, without a CRC).
  BOOL CopyWithDiskFullRecovery(const MyCString& source, const MyCString& target, const CopyFile& copy);

  // Deletes old backups until `bytes` more are free; default the deletion processor in its
  // disk-full mode.
  std::function<void(LONGLONG bytes)> makeRoom;
  // The copy of a staged ZIP part (default: the copy above).
  CopyFile copyPart;
  BOOL CopyPartWithDiskFullRecovery(const MyCString& staged, const MyCString& target);

  // TRUE once old backups were deleted to make room in this run.
  bool MadeRoom() const { return madeRoom_; }

 private:
  void MakeRoom(LONGLONG bytes);
  bool RulesWinSpace() const;
  void TraceError(int step, DWORD error, const MyCString& target) const;

  DeletionRun& run_;
  bool& gaveUp_;
  CopyFile copy_;
  bool madeRoom_ = false;
};

// The room the second attempt asks for: three times the file, at most 10,000,000 bytes more
// than the file.
LONGLONG SecondDeletionBytes(LONGLONG fileBytes);
