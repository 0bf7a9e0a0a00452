/*
 * Keeps a run's dates and counts consistent as they change.
 */
#include "pipeline/run_values.h"

#include "catalog/database_names.h"

RunValues::RunValues()
    : runStart(MinimumTime), copyDate(MinimumTime, TRUE), backupDate(MinimumTime, TRUE), newestLastWrite(MinimumTime),
      latestPrimaryBackup(MinimumTime) {}

void RunValues::SetBackupDate(const DateValue& date) {
  backupDate = date;
  currentPart = GetDataBasePartIndex(date);
}

void RunCounters::CountStoredCopy(LONGLONG bytes, bool zipped) {
  // A zipped copy of 1000 bytes raises sourceBytes by 1000 and leaves runBytes alone.
  if (!zipped) runBytes += bytes;
  sourceBytes += bytes;
}

bool RunCounters::TakeVolume(DWORD* primary, DWORD* archive) {
  *primary = primaryKB;
  *archive = archiveKB;
  // Clearing here keeps a second call from adding the same kilobytes again.
  primaryKB = 0;
  archiveKB = 0;
  return *primary != 0 || *archive != 0;
}
