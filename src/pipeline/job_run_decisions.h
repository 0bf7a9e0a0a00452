#pragma once
// What the stages of a job's run decide, as values the run hands from one stage to the next: where
// and when the run works, where the job's database is and which part was read, the backup date
// with the full backup, what the copies leave for the rest of the run, and what a stage asks of
// the job's later passes. Each value has one maker; the stages after it read it, and the run
// alone makes the job's error and retry bits of them.
#include <optional>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "copyrun/job_run_values.h"
#include "fileio/file_system.h"
#include "platform/errors/wintypes.h"

// Where and when the run works, fixed when it starts (the run's own).
struct RunPlace {
  MyCString dest;              // the destination, drive resolved, no trailing backslash
  TimeValue now;
  FileSystemCharacteristics destination;  // what the destination's file system can do
  bool retryMode = false;      // RetryWork runs
  bool seekErrorMode = false;  // the control file is written in the temporary folder
};

// The database stage's finding: the job's database folder and the part the run read.
struct PlacedDatabase {
  MyCString dbDir;      // trailing backslash
  MyCString fileName;   // the part read; empty for a new database
  int partRead = -1;
  bool newDatabase = false;
  // The newest backup date the part read lists: the job's last copy was no earlier.
  std::optional<DateValue> newestBackup;

  // The part read is older than the part of the run's date (`currentPart`): it is rewritten as
  // the current one (RunValues::olderPart, which the run sets from it).
  bool OlderThan(int currentPart) const { return partRead >= 0 && partRead < currentPart; }

  // A new database of a job that wants no first copy: the run registers the files it finds and
  // copies none of them.
  bool RegistersOnly(bool firstCopyWanted) const { return newDatabase && !firstCopyWanted; }
};

// The judgement's choice. A retry chooses nothing: it keeps the defaults.
struct DateChoice {
  DateValue backupDate;     // read once, by the run, which makes it its database's (RunValues)
  bool fullBackup = false;
  bool initialCrc = false;  // the run only registers the files (see RegistersOnly)
  int fullBackupNext = 0;   // the job's FullBackupNext as the schedules leave it
  // The job's last completed copy was on the backup date: the run continues that date's
  // directory (RunValues::sameDay, which the run sets from it).
  bool sameDay = false;
  // The files the run copies: the judgement's count, none when a stop was asked for; the run
  // makes it its database's, the report's and the job's.
  int filesToCopy = 0;
};

// What the copies leave for the rest of the run.
struct CopyOutcome {
  int error = 0;           // the run's error: the first one a stage after the copies meets too
  bool brokenOff = false;  // an error broke the job off during the copies
  DWORD retryAsked = 0;    // the RetryState bits the copies ask for (copyrun/job_runner.h)
  // The copy loop ran: whether its budget of single-file errors ran out.
  std::optional<bool> tooManyErrors;
};

// The files the copies could not store (a full destination, an error that broke the job off),
// as the job's state counts them in this program run, and the run's error after them.
struct FilesNotStored {
  int error = 0;
  int files = 0;           // a Work counts anew, a retry adds its own
  DWORD filesError = 0;    // the error that kept them out
};

// What a stage after the copies changes in the job's later passes: the RetryState bits it
// withdraws and those it asks for, and whether the files waiting in the job's retry list are
// given up. The stage returns it; the run alone applies it to the job's state.
struct RetryRequest {
  DWORD withdrawn = 0;  // taken away first
  DWORD asked = 0;
  bool dropRetryList = false;
};

// What the finish of a Work leaves in the job's state for its later passes: its copy dates as
// written to the job's key, its totals across the passes, and the share of its files this pass
// copied; and for the rest of the run: this Work's counts for the job's values and report, the
// run's weight done, and the job's FullBackupNext cleared in its key. The finish returns it; the
// run alone makes it the job's and the run's.
struct FinishedWork {
  TimeValue lastCopyDate;
  std::optional<TimeValue> lastCopyDoneDate;  // a Work that copied files
  // The job's totals: a whole-job pass adds its copies to the first Work's.
  int filesToCopy = 0;
  int filesCopied = 0;
  std::optional<double> copyRatio;  // none for a pass the whole job follows again
  JobRunCounts counts;
  LONGLONG weightDone = 0;      // added to the run's weight done (with a copy ratio)
  bool fullBackupNextCleared = false;
};
