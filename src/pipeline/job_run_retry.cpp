// The retry of the files that failed: right after the job's Work and in each retry pass of the
// job loop. The files go into the date directory of the job's last Work, on the same day: no
// new set of ZIP parts, no database sizes added again, nothing old deleted.
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/temp_directory.h"
#include "catalog/database_part_search.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_ftp_close.h"
#include "copyrun/deferred_jobs.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/held_trees.h"
#include "fileio/tree_deletion.h"
#include "pipeline/backup_date_rule.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/job_run_steps.h"
#include "pipeline/retry_queue.h"
#include "pipeline/run_text_ids.h"
#include "platform/errors/errors.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"

void JobRun::RetryWork() {
  run_.Stage(110);
  app_.Semaphore().CountStep();
  BeginProgress();
  app_.Job().retryRun = true;
  FixPlace(true);
  app_.Job().destPath = place_.dest;
  // The list stays for the run when the drive comes back.
  if (Deferred()) return;
  run_.Stage(111);
  state_.retryState = 0;
  LoescheTempDir(nullptr, FALSE, -1);
  // The report header begins with the pass's start time.
  app_.Job().startTime = place_.now;
  app_.WriteErrorLog(app_.WriteReportHeader(), FALSE, FALSE);
  app_.WriteDisplayTextId(1, kIdsRepeatedRun, 800);
  app_.WriteDisplayText(2, CopyApplication::GetJobLabel(&job_, TRUE));
  app_.WriteDisplayText(3, MyCString());
  // Unreachable paths end the pass without a job error; the list waits for the next one.
  const DWORD errorBefore = state_.lastError;
  const bool reached = ReachPaths();
  if (!reached || state_.retryList.GetCount() == 0) {
    if (!reached) {
      state_.lastError = errorBefore;
      if (state_.retryList.GetCount() > 0) state_.retryState |= kRetryFiles;
    }
    return;
  }
  if (PrepareRetry()) {
    scanned_ = std::make_unique<HeldTrees>(HeldFor::reading);
    scanned_->Hold(job_.SourcePath);
    CopyFiles(nullptr);
    AfterCopy();
    finish_.ReportDiskError(outcome_.error);
    VerifyCopies();
    run_.Stage(185);
    if (db_.Counts().filesCopied <= 0 && place_.destination.systemPaths) RemoveDir(dateDir_);
    run_.TakeDatabaseMessages();
    app_.Job().Take({db_.Counts().filesCopied, db_.Counts().filesToCopy, db_.Counts().runBytes,
                     state_.retryList.GetCount()});
    app_.WriteReportTotals(db_.Run().backupDate);
    // The retried files are part of the job's total already.
    state_.filesCopied += db_.Counts().filesCopied;
    if (state_.filesToCopy < state_.filesCopied) state_.filesToCopy = state_.filesCopied;
  }
  EndRetry();
}

bool JobRun::PrepareRetry() {
  database_.MarkBusy();
  if (!database_.WaitForMaintenance()) {
    // The maintenance program still holds the job's database: the files wait for a later pass.
    state_.retryState = kRetryFiles;
    state_.heldByMaintenance = true;
    return false;
  }
  const DateValue backupDate = MinimumTime < state_.latestBackupDate ? state_.latestBackupDate : DateValue(place_.now);
  scan_.SetUpRunDatabase();
  db_.Run().retryRun = TRUE;
  db_.Run().sameDay = TRUE;
  db_.Run().SetBackupDate(backupDate);
  db_.Run().copyDate = DayOf(place_.now, settings_.dayChangeSeconds);
  scan_.TakeRetryList();
  state_.ClearRetryList();
  ShowFilesToCopy();
  if (!database_.ReadDatabaseForRetry()) {
    outcome_.error = database_.Error();
    return false;
  }
  db_.Run().olderPart = database_.Placed().OlderThan(db_.Run().currentPart) ? TRUE : FALSE;
  const CopyOutcome prepared = copy_.PrepareRetryDateDirectory(backupDate, database_.Placed());
  copy_.MoveQueuedRetriesTo(state_.retryList);
  outcome_.error = prepared.error;
  if (outcome_.error != 0) {
    state_.lastError = static_cast<DWORD>(outcome_.error);
    state_.failedFolder = copy_.FolderNotMade();
    state_.retryState |= prepared.retryAsked;
    return false;
  }
  dateDir_ = copy_.DateDirectory();
  run_.Stage(114);
  db_.Dates().Insert(backupDate);
  return true;
}

void JobRun::EndRetry() {
  app_.Semaphore().CountStep();
  if (place_.destination.sessionPerThread) CloseCopyProgramFtp();
  const bool keep = !app_.Flags().RunStopped() && JobConfig().GetGenFlagOption(4) != FALSE;
  if (keep && state_.retryList.GetCount() > 0) {
    if (state_.retryState == 0) state_.retryState = kRetryFiles;
  } else if (!(state_.retryState & kRetryFiles) || !keep) {
    state_.ClearRetryList();
    state_.retryState &= ~static_cast<DWORD>(kRetryFiles);
  }
  state_.lastError = static_cast<DWORD>(outcome_.error);
  state_.failedFolder = outcome_.error != 0 ? copy_.FolderNotMade() : MyCString();
  if (outcome_.error != 0 && app_.Result().firstError == 0)
    app_.Result().firstError = static_cast<DWORD>(outcome_.error);
  database_.ClearBusyMark();
  QueueThinning(&state_.maintenanceCommands);
  app_.ShowJobTotals();
  app_.Mailbox().SetInt("ASecondsRest", -1);
  if (app_.Flags().StopRequested()) {
    app_.Flags().SetRunStopped(true);
    app_.Flags().SetStopRequest(false);
  }
}
