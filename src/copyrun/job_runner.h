#pragma once
// The job run as the job loop sees it: one job's whole run (Work), the retry of the files that
// failed (RetryWork) and the check of a job whose removable destination was not ready, each on
// the current job of the application. The pipeline's job run implements it; tests script one.
//
// What the loop reads after each call lives in the job's JobRunState: RetryState, the retry
// list, the job's error, its counts and its maintenance commands. A run that must end sets the
// run-stopped flag (RunFlags); the loop counts the jobs done of the first pass itself.
#include "base/arrays.h"
#include "base/date_time.h"
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

class CopyApplication;
class SourcePathRecord;

// RetryState bits.
enum : DWORD {
  kRetryFiles = 0x1,     // single files failed; the retry list holds them
  kRetryWholeJob = 0x2,  // the whole job is to run again
  kRetryDeferred = 0x4,  // the removable destination was not ready
  kRetryForced = 0x8,    // retry even when the retry count is used up
};

class JobRunState {
 public:
  JobRunState() = default;
  ~JobRunState() { ClearRetryList(); }
  JobRunState(const JobRunState&) = delete;
  JobRunState& operator=(const JobRunState&) = delete;

  // Deletes every entry of the retry list.
  void ClearRetryList();

  DWORD retryState = 0;
  PointerArray retryList;       // CObject*, owned
  DWORD lastError = 0;
  int lastErrorDetail = 0;
  // The folder the job's last error was about (its date directory it could not make), empty
  // when the error names none; and the job as the user knows it, for the run's end message.
  MyCString failedFolder;
  MyCString label;
  // The user's words for an error whose code's common text would mislead (error 1920 is a
  // restore's "link not restored"); they count only while lastError is still that code.
  DWORD ownTextError = 0;
  MyCString ownErrorText;
  MyCString TextOfLastError() const { return lastError != 0 && lastError == ownTextError ? ownErrorText : MyCString(); }
  CStringList maintenanceCommands;  // appended to the job's batch file at the end of the run
  CStringList thinningQueued;   // the "-DelMult" lines the job's passes of this run queued already
  // The run's totals of the job: the files its first Work found to copy, and the files copied
  // by it and by every later pass (a retry or the whole job again), so that both count the
  // same set of files.
  int filesToCopy = 0;
  int filesCopied = 0;
  bool worked = false;          // a Work of the job reached its totals
  double copyRatio = 0.0;       // share of its files its earlier pass copied (its weight done)
  // Files of the job's last attempts that were not stored (a full destination, an error that
  // broke the job off), and the error.
  int filesNotStored = 0;
  DWORD notStoredError = 0;
  bool tooManyErrors = false;   // stopped because too many single files failed
  bool heldByMaintenance = false;  // left out of a pass: the maintenance program holds it
  int ordinal = 0;              // the job's number among the run's active jobs (ANrIst), 0 inactive
  // The job's time in this program run: set by its first attempt (0 until then), kept while the
  // job waits for its removable destination, cleared when it runs after all.
  TimeValue jobTime;
  // The backup date the job's last Work chose: a retry stores its files under it, also after
  // the Work was dated back to the job's last completed copy (it copied nothing then).
  DateValue latestBackupDate;
  // The job's LastCopyDate and LastCopyDoneDate (MinimumTime when none): read from its key by
  // its first attempt in this program run, then kept here and changed by the attempts, so a
  // later attempt works from what an earlier one left.
  bool copyDatesRead = false;
  TimeValue lastCopyDate = MinimumTime;
  TimeValue lastCopyDoneDate = MinimumTime;
};

class JobRunner {
 public:
  virtual ~JobRunner() = default;
  virtual void Work(CopyApplication& app, SourcePathRecord& job, JobRunState& state) = 0;
  virtual void RetryWork(CopyApplication& app, SourcePathRecord& job, JobRunState& state) = 0;
  virtual void CheckDeferredJob(CopyApplication& app, SourcePathRecord& job, JobRunState& state) = 0;
};

// The job run of a program built without the pipeline's: every job ends with error 120 and a
// copy-log line, so such a run never looks like a backup.
JobRunner& UnbuiltJobRunner();
