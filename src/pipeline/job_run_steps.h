#pragma once
// One job's Work or RetryWork, composed of its stages: the database (busy mark, place, parts
// read), the scan of the source, the change judgement and the choice of the backup date and full
// backup, the deletion of old backups, the copies and their verify, the database part and control
// file into the destination, and the finish (the job's values). Each stage holds its own state
// and returns what it decides (job_run_decisions.h); the run hands each decision to the stages
// after it and collects the run's error from their results. What ends the job (an error),
// what a stage asks of the job's later passes (retry bits, the files to retry) and what it
// leaves for them (dates, counts) it returns too: the stages read the job's state through a
// const reference, and the run alone writes it. The context holds only what every
// stage works with (the program, the job, the settings, the run's database, where the run
// works) and the log. The run itself holds the order of the stages, the start and the paths,
// and what is pending between passes. Lives on the worker thread for one call of Work.
//
// JobRun's methods: job_run.cpp (Work and what joins the stages), job_run_prepare.cpp (the
// start, the paths and the scan with the part read) and job_run_retry.cpp (RetryWork).
#include <memory>

#include "base/mycstring.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/database_to_destination.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_copy.h"
#include "pipeline/job_run_database.h"
#include "pipeline/job_run_decisions.h"
#include "pipeline/job_run_deletion.h"
#include "pipeline/job_run_events.h"
#include "pipeline/job_run_finish.h"
#include "pipeline/job_run_judgement.h"
#include "pipeline/job_run_scan.h"
#include "pipeline/run_settings.h"

class HeldTrees;
class CopyApplication;
class CStringList;
class JobRunState;
class SourcePathRecord;
struct PathAccessRun;

class JobRun {
 public:
  JobRun(CopyApplication& app, SourcePathRecord& job, JobRunState& state);
  ~JobRun();
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  void Work();
  // The retry of the files in the job's retry list, into the date directory of the job's last
  // Work: no scan, no new backup date, no deletion of old backups.
  void RetryWork();

 private:
  // ---- Preparation; each FALSE ends the job.
  // Where and when the run works.
  void FixPlace(bool retryMode);
  // A removable destination that is gone defers the job (copyrun/deferred_jobs.h): TRUE.
  bool Deferred();
  bool Start();
  bool ReachPaths();
  // The database stage's part opened; what ended the job there becomes the job's.
  bool OpenDatabase();
  // The destination, the database folder and the temporary folder become the run's own trees:
  // nothing below them is followed through a link, what the run makes there is private.
  void GuardOwnTrees();
  bool ScanAndRead();
  // The job's progress starts: counters cleared, the job's weight in the overall bar.
  void BeginProgress();
  // The files to copy as the display and the estimate count them.
  void ShowFilesToCopy();
  bool ReachFtpDestination(PathAccessRun& access, int* error);
  // ---- Between the stages (job_run.cpp)
  // The backup date and full backup chosen, the date directory made; FALSE ends the job.
  bool PrepareCopy();
  // The judgement's date becomes the run's: its database values (RunValues::backupDate with its
  // part, the one place every stage and the report read the run's date from) and, for the
  // retries of the job, the job state's date of its Work.
  void TakeBackupDate(const DateValue& date);
  // A run that copied nothing new into an older part's time belongs to the date of the last
  // completed copy (DatabaseToDestination::DateOfLastCompletedCopy): its empty date directory
  // goes, and the database's values and the date directory become that date's. The job's
  // retries still store under the date its Work chose: a file that failed now is of now, and
  // the last copy's date directory keeps what it held.
  void TakeDateOfLastCopy(const DateValue& date);
  // The deletion prepared, the older parts it needs read, the scan's tree let go, and what the
  // rules select before the copy deleted.
  void PrepareDeletion();
  // The copies (`deletion`: whose disk-full recovery makes room; null for a retry), and the
  // retry they ask for made the job's.
  void CopyFiles(JobRunDeletion* deletion);
  // What a stage asks of the job's later passes made the job's: the run alone writes its
  // retry bits and its error.
  void Apply(const RetryRequest& retry);
  // What the finish of a Work leaves for the job's later passes made the job's.
  void Apply(const FinishedWork& finished);
  // Retrying single files makes no sense on a full destination: a run whose error is 112
  // gives up its retry list.
  void GiveUpFileRetriesWhenFull();
  void AfterCopy();
  // The verify of the copies; bad ones put the database and control file into the destination
  // again.
  void VerifyCopies();
  // The job's thinning lines not yet queued go into `pending` (null: only noted as queued).
  void QueueThinning(CStringList* pending);
  // ---- Retry of the failed files (job_run_retry.cpp)
  bool PrepareRetry();
  void EndRetry();

  CopyApplication& app_;
  SourcePathRecord& job_;
  JobRunState& state_;
  const RunSettings settings_;     // read when the run starts
  RunPlace place_;
  JobRunEvents events_;
  CopyRunDatabase db_;
  JobRunContext run_;
  // What the stages decided, handed on.
  DateChoice choice_;      // the judgement's; a retry keeps the defaults
  MyCString dateDir_;      // the copy stage's, moved by the database's placing
  CopyOutcome outcome_;    // the copies' error, collected from the stages after them
  JobRunDatabase database_;
  JobRunScan scan_{run_};
  JobRunJudgement judgement_{run_, events_};
  // Goes before the records it refers to (the database's).
  JobRunDeletion deletion_{run_};
  JobRunCopy copy_{run_, events_};
  DatabaseToDestination toDestination_{run_, copy_.ZipRun()};
  JobRunFinish finish_{run_};
  std::unique_ptr<HeldTrees> guarded_;  // the trees the run writes into
  // The job's source folder, held from before its scan (a retry pass: before its copies): the
  // copies read the files below it as the scan found them, never through a link.
  std::unique_ptr<HeldTrees> scanned_;
};
