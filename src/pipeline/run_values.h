#pragma once
// The values of one run of a job that the database reader and writer, the control file and
// the copy loop share: its dates, its ZIP parts and its flags (RunValues), and what it counted
// (RunCounters). The current part is the database part of the backup date; SetBackupDate keeps
// the two together (a test may set a part of its own).
#include "base/date_time.h"
#include "platform/errors/wintypes.h"

class RunValues {
 public:
  RunValues();

  // The backup date and its database part.
  void SetBackupDate(const DateValue& date);

  TimeValue runStart;
  DateValue copyDate;              // the run's calendar day (a day earlier before the day change)
  DateValue backupDate;
  int currentPart = 0;             // the database part of the backup date
  TimeValue newestLastWrite;       // the newest last-write time among the files found
  TimeValue latestPrimaryBackup;   // the newest date of the database's primary backups
  int lastZipPart = -1;            // the last ZIP part of the backup date, -1 none
  int currentZipPart = -1;         // ZIP part being written
  int stageCode = 0;
  BOOL olderPart = FALSE;          // the newest part found is older than the current part
  BOOL retryRun = FALSE;
  BOOL stopRequest = FALSE;
  BOOL sameDay = FALSE;            // plain job copying again on the same day (versions reused)
  BOOL destinationIncomplete = FALSE;  // crash recovery keeps AppBusy bit 0x2
  BOOL databaseWritten = FALSE;    // the part of the backup date was written
  // The part is written away from the job's database folder (a ZIP job's, in the temporary
  // folder): AppBusy bit 0x2 stays until it lies beside its place, where the next run finds it.
  BOOL partWrittenAway = FALSE;
};

// The counts of a run. The kilobytes wait here until the database writer adds them to the
// volume counters; TakeVolume hands them over once.
class RunCounters {
 public:
  // A copy stored by this run: its bytes count into the source bytes and, unless it went into
  // a ZIP part, into the bytes stored in the destination.
  void CountStoredCopy(LONGLONG bytes, bool zipped);
  // The kilobytes not yet added to the volume counters, cleared; FALSE when there are none.
  bool TakeVolume(DWORD* primary, DWORD* archive);

  int filesToCopy = 0;
  int filesCopied = 0;
  int changedFiles = 0;
  int progressSteps = 0;
  DWORD primaryKB = 0;             // kilobytes copied, for the volume counters
  DWORD archiveKB = 0;
  LONGLONG runBytes = 0;           // bytes this run stored in the destination
  LONGLONG sourceBytes = 0;        // bytes of the source files copied
};
