#pragma once
// The scheduler's own look at backup destinations: where a job's backup database parts are (it
// never reads the ZIP copy of a database and never fetches parts back), how many kilobytes a
// job backed up under one date, and the volume of a parameter set still to be archived without
// today's backups, which the archiving triggers compare with their limits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/mycstring.h"

class SchedulerLogs;

// The part file in `directory` (with its backslash), or empty. A miss is looked at once more
// after 100 ms unless `noRetry` or the previous lookup already missed in this directory at
// this part or a later one.
MyCString FindDataBasePart(const MyCString& directory, int part, BOOL noRetry);
// The part `part` (>= 0), or for a negative `part` the newest from today's part back to 0
// (stored into `part`). `zipped` is always FALSE here. Empty when there is none.
MyCString FindFirstDataBasePart(const MyCString& directory, int& part, BOOL& zipped);
// The wait before the second look (tests count the waits); empty: the real 100 ms.
void SetDataBasePartRetryWait(std::function<void(int ms)> wait);
// Forgets the last lookup.
void ResetDataBasePartLookup();

// Kilobytes backed up under `date` ("%Y-%m-%d") in the destination: the total of the date's
// primary-backup line of the newest database part. 0 when the date directory is missing or
// counts as archived (`markerTest`: its marker file exists; else its archive attribute is
// clear), when no part exists, or when the part is damaged (reported to `logs` when given).
int GetBackupVolumeOfDate(const MyCString& destination, const MyCString& date, BOOL markerTest,
                          SchedulerLogs* logs);

// The archive volume of each parameter set without today's backups: DynData\ArchVolume minus
// today's backups of the counted jobs. The jobs and their databases are scanned at most once
// per 5 seconds per parameter set; the settings are read on every call.
class ArchiveVolume {
 public:
  using Tick = std::function<int64_t()>;  // milliseconds of a monotonic clock
  static constexpr int64_t kRescanMs = 5000;

  explicit ArchiveVolume(SchedulerLogs* logs = nullptr, Tick tick = nullptr);
  int GetWithoutToday(int parSet);
  // The next call of every parameter set scans again.
  void Forget();

 private:
  SchedulerLogs* logs_;
  Tick tick_;
  std::mutex lock_;
  int result_[10] = {};
  int64_t computedAt_[10];
};

// GenFlags bits of the archive volume.
enum : int {
  kGenFlagArchivedByAttribute = 0x800,
  kGenFlagOnlyMarkedJobs = 0x2000,
  kGenFlagNoTodaySubtraction = 0x8000,
};
