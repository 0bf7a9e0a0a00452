#pragma once
// One ZIP part of a backup date during a job run: which files have their version of this date
// in it, split into versions the per-file rules protect, versions that may go, and versions
// already taken out of the run's view that wait for the maintenance program to re-pack the
// part. The lists hold the run's file records (not owned); a removed entry leaves a null slot,
// so the slot numbers kept in the versions' list marks stay valid.
#include "base/arrays.h"
#include "platform/afx/object.h"
#include "platform/errors/wintypes.h"

class BackupDateRecord;
class FileRecord;
class VersionRecord;

// List marks of a version (VersionRecord::listMark): which list it stands in, and its slot.
enum : DWORD {
  LM_KEPT = 0x80000000,
  LM_DELETABLE = 0x40000000,
  LM_PENDING_REMOVAL = 0x20000000,
  // With LM_KEPT: kept only because a backup that stays or the source still needs it.
  LM_HELD = 0x10000000,
  LM_SLOT_MASK = 0x0FFFFFFF,
};

class ZipPartRecord : public CObject {
 public:
  explicit ZipPartRecord(int partNumber);
  ~ZipPartRecord() override = default;
  ZipPartRecord(const ZipPartRecord&) = delete;
  ZipPartRecord& operator=(const ZipPartRecord&) = delete;

  int LiveEntries() const { return kept.GetNonNullCount() + deletable.GetNonNullCount(); }
  // Bytes of the entries of all three lists, each file counted at least 100 bytes, plus 1000
  // for part 0 (it also holds the database copy).
  LONGLONG UncompressedBytes() const;
  // Bytes of the pending removals, each at least 100.
  LONGLONG PendingBytes() const;

  int partNumber;
  CountedPointerArray kept;            // FileRecord*
  CountedPointerArray deletable;       // FileRecord*
  CountedPointerArray pendingRemoval;  // FileRecord*
  int zipSizeKB = -1;                  // -1 not read yet, -2 could not be read
  float compressionFactor = 0.0f;      // ZIP size per uncompressed size, at least 0.01
  bool updateExpected = false;         // the pending removals already pass the update threshold
};

// The ZIP part record of `part` in a date's part array, or null.
ZipPartRecord* ZipPartOf(const BackupDateRecord& date, int part);
// The same, created (the array grown with null slots) when missing.
ZipPartRecord* ZipPartFor(BackupDateRecord& date, int part);

// A version enters or leaves the kept versions of its date: a zipped one the kept list of its
// ZIP part (whose sizes and names are asked for), an unzipped one only the count of its date
// (nothing asks which files those are, and a run holds one per file: a list would cost eight
// bytes each). Entering sets the version's list mark (LM_KEPT, with LM_HELD when `held`);
// leaving is a no-op for a version not marked kept and leaves the mark to the caller.
void EnterKept(BackupDateRecord& date, FileRecord* file, VersionRecord* v, bool held = false);
void LeaveKept(BackupDateRecord& date, FileRecord* file, const VersionRecord* v);
