#pragma once
// The job's values that a run's database works with. They are copied from the job record when
// the run starts (a test sets them by hand) and only read afterwards. The job number names the
// job's key (Path%03d); a run without a job key (a negative number) leaves the volume counters
// and the busy mark alone.
#include "base/date_time.h"
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class SourcePathRecord;
struct RunSettings;

class RunJobValues {
 public:
  RunJobValues();

  // Takes the values of the job record, its last completed copy and the run's settings.
  void TakeFrom(const SourcePathRecord& job, const TimeValue& lastCopyDone, const RunSettings& settings);

  bool HasJobKey() const { return jobNumber >= 0; }
  // Adds the run's kilobytes to the volume counters under the parameter set's application key.
  void AddVolumeCounters(DWORD primaryKilobytes, DWORD archiveKilobytes) const;
  // Clears bit 0x2 of the job's AppBusy: the destination holds nothing the database misses.
  void ClearCopyingBusyBit() const;
  // Bit 0x2 of the job's AppBusy: a run broke off after it began to change the destination and
  // no database part lists its copies yet.
  bool CopyingBusyBitSet() const;

  MyCString sourcePath;            // the job's source path (first root)
  MyCString description;
  int jobNumber = -1;
  BOOL singleFileSource = FALSE;
  BOOL zipJob = FALSE;             // packs into ZIP parts
  BOOL jobOptionBit14 = FALSE;     // bit 14 of the job's Flags: the archive volume always counts
  // GenFlags bit 0x2000: the parameter set's archive volume counts the jobs of bit 14 only.
  BOOL markedJobsArchiveTotal = FALSE;
  BOOL clearArchiveBit = FALSE;    // a copied source file loses its archive attribute
  // Flags bit 10: a new database's first run records the files by CRC instead of copying them;
  // its reference entries stand for copies the user keeps elsewhere.
  BOOL registersByCrc = FALSE;
  DateValue lastCopyDoneDate;      // MinimumTime when none
};
