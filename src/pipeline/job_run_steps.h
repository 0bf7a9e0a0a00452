#pragma once
// One job's Work, told in steps: the preparation (job_run_prepare.cpp: start values, paths,
// busy mark, database, scan, backup date and full backup), the copy and finish
// (job_run_finish.cpp) and the database copy into the destination (database_to_destination.cpp).
// Lives on the worker thread for one call of Work.
#include <memory>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "pipeline/checked_file_copy.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/change_judgement.h"
#include "pipeline/copy_loop.h"
#include "pipeline/database_to_destination.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_copy.h"
#include "pipeline/job_run_database.h"
#include "pipeline/job_run_deletion.h"
#include "pipeline/job_run_events.h"
#include "pipeline/job_run_judgement.h"
#include "pipeline/job_run_scan.h"
#include "pipeline/run_settings.h"
#include "pipeline/source_scan.h"
#include "pipeline/zip_output.h"

namespace platform {
class GuardedTree;
}
class BackupPasswordManager;
class CopyApplication;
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
  bool Start();
  bool ReachPaths();
  // The destination, the database folder and the temporary folder become the run's own trees:
  // nothing below them is followed through a link, what the run makes there is private.
  void GuardOwnTrees();
  bool ScanAndRead();
  // The job's progress starts: counters cleared, the job's weight in the overall bar.
  void BeginProgress();
  // The files to copy as the display and the estimate count them.
  void ShowFilesToCopy();
  // ---- Copy and finish
  void PrepareDeletion();
  void AfterCopy();
  void ReportDiskError();
  void VerifyAndFinish();
  void WriteJobValues();
  // ---- Retry of the failed files (job_run_retry.cpp)
  bool PrepareRetry();
  void EndRetry();
  void LearnRunDuration();
  // The job's "-DelMult" lines not yet queued in this program run go into `pending` (null: only
  // noted as queued).
  void QueueThinning(CStringList* pending);
  // ---- ZIP parts and FTP destinations (job_run_zip.cpp)
  bool ReachFtpDestination(PathAccessRun& access, int* error);

  CopyApplication& app_;
  SourcePathRecord& job_;
  JobRunState& state_;
  const RunSettings settings_;     // read when the run starts
  JobRunEvents events_;
  CopyRunDatabase db_;
  JobRunContext run_;
  JobRunDatabase database_;
  JobRunScan scan_{run_};
  JobRunJudgement judgement_{run_, events_};
  // Goes before the records it refers to (the database's).
  JobRunDeletion deletion_{run_};
  JobRunCopy copy_{run_, events_, deletion_};
  DatabaseToDestination toDestination_{run_, copy_.ZipRun()};
  std::unique_ptr<platform::GuardedTree> guarded_;
};

// A destination on a CD/DVD drive: the notice for the user and the copy-log line naming the
// drive. FALSE for any other destination (empty, "-", UNC, FTP or another drive type).
bool CdDvdDestinationHint(const MyCString& destination, MyCString* notice, MyCString* logLine);

// The length of the source path without its final backslash, or of the folder of a single
// file: a record's name from there on is its path below the date directory.
int RelativePathBase(const MyCString& sourcePath, bool singleFile);
