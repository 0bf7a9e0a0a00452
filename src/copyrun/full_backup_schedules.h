#pragma once
// The schedule records of a job that say when a run of it makes a full backup: asked before the
// job's run, advanced after it. They are the keys Schedule%03d inside the job key Path%03d of the
// parameter set (HKCU), records with Target 2; the first record whose Target reads 0 ends them.
#include "base/date_time.h"
#include "platform/errors/wintypes.h"

// The run values the schedules read and write (kept by the copy program's application object).
struct FullBackupScheduleRun {
  int jobNumber = 0;            // number of the current job (its key Path%03d)
  DateValue copyDate;           // the run's copy date
  BOOL sameDay = FALSE;         // the job's last completed copy was on the backup date
  BOOL fullBackup = FALSE;      // the job's run made a full backup
  int filesCopied = 0;          // files copied in the job's run
  int* fullBackupNext = nullptr;  // the job's in-memory FullBackupNext
};

// TRUE when a full backup is due for the backup date; may move the backup date later.
BOOL EvaluateSchedules(const FullBackupScheduleRun& run, DateValue& backupDate);
// Advances the NextDate of one record of the job by one period; d gets the new date. FALSE when
// the record is not an active full-backup schedule or its kind has no next date (a once-only
// record is then marked deleted unless keep is set).
BOOL AdvanceScheduleDate(int jobNumber, int record, DateValue& d, BOOL keep);
// After the job's run: counters down, dates past the backup date.
void UpdateFullBackupSchedules(const FullBackupScheduleRun& run, const DateValue& backupDate);
