/*
 * Takes one backup job through its stages in a fixed order and folds what each stage returns into
 * the job's state. The stage objects work through one shared context and do not write that state
 * themselves; the methods here do. A JobRun serves a single pass, while the state outlives it and
 * carries the retry bits, queued files and errors into the next pass. The order matters: the
 * backup date names the date directory, the copies decide the outcome, and the verify may still
 * add retries before the results are finished.
 */
#include "pipeline/job_run.h"

#include <optional>

#include "copyrun/backup_password_manager.h"
#include "copyrun/copy_application.h"
#include "copyrun/deferred_jobs.h"
#include "copyrun/multi_version_thinning.h"
#include "copyrun/run_finish.h"
#include "base/date_directories.h"
#include "base/date_texts.h"
#include "base/path_strings.h"
#include "fileio/file_system.h"
#include "fileio/held_trees.h"
#include "fileio/screen_paths.h"
#include "fileio/trace.h"
#include "pipeline/deletion_run.h"
#include "pipeline/job_run_steps.h"
#include "pipeline/record_lines.h"
#include "pipeline/source_identity.h"
#include "platform/errors/errors.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

JobRun::JobRun(CopyApplication& app, SourcePathRecord& job, JobRunState& state)
    : app_(app), job_(job), state_(state), settings_(RunSettings::Read(job.JobNumber)), events_(app),
      run_(app, job, state, settings_, db_, place_), database_(run_) {
  // The dates are read once per state, so a second JobRun on the same state, such as the retry at
  // the end of Work, keeps the dates Apply stored. A negative job number has no section to read.
  if (!state_.copyDatesRead && job.JobNumber >= 0) {
    const MyCString section = MakePathName(job.JobNumber);
    state_.lastCopyDate = ParseDateTime(MyCString(App().GetProfileString(section, "LastCopyDate", "")));
    state_.lastCopyDoneDate = ParseDateTime(MyCString(App().GetProfileString(section, "LastCopyDoneDate", "")));
  }
  state_.copyDatesRead = true;
  events_.ConnectRun(job_, db_);
  db_.SetEvents(&events_);
}

JobRun::~JobRun() = default;

// The stages in the inner condition stop at the first that fails; the other branch then closes the
// database file and still reports messages and totals. The steps after both branches also run when
// Start returns false.
void JobRun::Work() {
  if (Start()) {
    if (ReachPaths() && OpenDatabase() && ScanAndRead() && PrepareCopy()) {
      PrepareDeletion();
      CopyFiles(&deletion_);
      AfterCopy();
      finish_.ReportDiskError(outcome_.error);
      VerifyCopies();
      Apply(finish_.Finish({database_.Placed(), choice_, outcome_, dateDir_, database_.StartTick()}));
      app_.WriteReportTotals(db_.Run().backupDate);
      state_.lastError = static_cast<DWORD>(outcome_.error);
      // Emptied when the copies succeed, so that a folder from an earlier pass is not reported
      // again.
      state_.failedFolder = outcome_.error != 0 ? copy_.FolderNotMade() : MyCString();
      if (outcome_.error == 0 && !outcome_.brokenOff && !app_.Flags().RunStopped())
        RememberSourceFolder(run_.JobSection(), job_.SourcePath, *scanned_);
    } else {
      db_.Reader().File().Close();
      run_.TakeDatabaseMessages();
      app_.WriteReportTotals(db_.Run().backupDate);
    }
  }
  database_.ClearBusyMark();
  // Backups deleted for room change the database: the maintenance program brings it up to date
  // before the whole job comes again.
  if (copy_.DiskFullDeleted() && (state_.retryState & kRetryWholeJob)) StartPendingMaintenance(app_);
  // An error counts for the whole program run only when no retry is pending that could still cure
  // it, and it never replaces the error of an earlier job.
  if (state_.lastError != 0 && app_.Result().firstError == 0 && state_.retryState == 0) {
    app_.Result().firstError = state_.lastError;
    app_.Result().firstErrorDetail = state_.lastErrorDetail;
    app_.Result().firstErrorText = state_.TextOfLastError();
  }
  app_.EndJobProgress();
  // Turned into the stopped flag before the retry check below, so a stop asked for during this job
  // also prevents the immediate retry.
  if (app_.Flags().StopRequested()) {
    app_.Flags().SetRunStopped(true);
    app_.Flags().SetStopRequest(false);
  }
  app_.Mailbox().SetInt("ASecondsRest", -1);
  // The files that failed are tried once more at once (the retry passes try again later).
  if (!app_.Flags().RunStopped() && state_.retryList.GetCount() > 0) JobRun(app_, job_, state_).RetryWork();
  DoSpecialTrace(kTraceFtp, "Work(): Finished");
}

void JobRun::TakeBackupDate(const DateValue& date) {
  db_.Run().SetBackupDate(date);
  state_.latestBackupDate = date;
}

void JobRun::TakeDateOfLastCopy(const DateValue& date) {
  // Must come first: dateDir_ still names this run's own directory here. After the reassignment
  // below the same call would hit the folder of the earlier copy. AfterCopy calls this before the
  // database copy, which then goes to the earlier date's folder.
  FileSystemFor(dateDir_).RemoveFolder(dateDir_);
  db_.Run().olderPart = FALSE;
  db_.Run().SetBackupDate(date);
  dateDir_ = GetWithTrailingBackslash(place_.dest) + MakeDateDirName(date);
  db_.Run().sameDay = TRUE;
}

bool JobRun::PrepareCopy() {
  choice_ = judgement_.ChooseDateAndFullBackup(database_.Placed());
  const PlacedDatabase& placed = database_.Placed();
  db_.Run().sameDay = choice_.sameDay ? TRUE : FALSE;
  // The count and the backup date must be set before PrepareDateDirectory: it makes no directory
  // when the count is 0, and it builds the directory name from the date.
  db_.Counts().filesToCopy = choice_.filesToCopy;
  app_.Job().fullBackup = choice_.fullBackup;
  app_.Job().newDatabase = placed.newDatabase;
  app_.Job().filesToCopy = choice_.filesToCopy;
  state_.filesToCopy = choice_.filesToCopy;
  TakeBackupDate(choice_.backupDate);
  db_.Run().olderPart = placed.OlderThan(db_.Run().currentPart) ? TRUE : FALSE;
  if (db_.Run().olderPart) app_.WriteErrorLog("Using old Data Base File: " + ScreenPathOf(placed.fileName), TRUE, TRUE);
  ShowFilesToCopy();
  const int prepared = copy_.PrepareDateDirectory(database_.BusyAtStart(), database_.Placed(), choice_);
  // Done before the error test, because a directory that could not be made may have queued its
  // files for retry. Entries left in copy_ would be deleted with it.
  copy_.MoveQueuedRetriesTo(state_.retryList);
  if (const int error = prepared) {
    // Set here because Work takes the error from outcome_ only when all the preparing stages
    // succeeded.
    state_.lastError = static_cast<DWORD>(error);
    state_.failedFolder = copy_.FolderNotMade();
    return false;
  }
  dateDir_ = copy_.DateDirectory();
  return true;
}

void JobRun::PrepareDeletion() {
  // Needs the space that PrepareDateDirectory recorded, so it cannot run before PrepareCopy.
  deletion_.PrepareDeletion(copy_.Space(), database_.Placed().partRead);
  // The deletion may reach backups of older quarters than the part read: each of those parts is
  // read too, so that the deletion sees every version it may delete or must keep, and a part it
  // rewrites still lists what stays. A part that could not be read is not rewritten.
  const int lowest = deletion_.LowestPartToRewrite();
  if (lowest != kNoPartToRewrite && !database_.ReadOlderParts(lowest)) deletion_.RewriteNoOlderPart();
  scan_.ReleaseSourceTree();
  deletion_.DeleteBeforeCopy();
}

// The outcome is merged, not assigned: retry bits already set stay, and tooManyErrors changes only
// when the copies give a value. With a null deletion the copy loop has no disk-full recovery.
void JobRun::CopyFiles(JobRunDeletion* deletion) {
  outcome_ = copy_.CopyFiles(database_.Placed(), choice_, deletion);
  copy_.MoveQueuedRetriesTo(state_.retryList);
  if (outcome_.tooManyErrors) state_.tooManyErrors = *outcome_.tooManyErrors;
  state_.retryState |= outcome_.retryAsked;
}

// Bits are withdrawn before others are asked for, so a bit in both ends up set. With state 0x3,
// withdrawn 0x1 and asked 0, 0x2 remains.
void JobRun::Apply(const RetryRequest& retry) {
  state_.retryState = (state_.retryState & ~retry.withdrawn) | retry.asked;
  if (retry.dropRetryList) state_.ClearRetryList();
}

void JobRun::Apply(const FinishedWork& finished) {
  state_.lastCopyDate = finished.lastCopyDate;
  if (finished.lastCopyDoneDate) state_.lastCopyDoneDate = *finished.lastCopyDoneDate;
  state_.filesToCopy = finished.filesToCopy;
  state_.filesCopied = finished.filesCopied;
  state_.worked = true;
  // Without a ratio the earlier one stays and no weight is added to the progress.
  if (finished.copyRatio) {
    state_.copyRatio = *finished.copyRatio;
    app_.Weights().copyRatio = *finished.copyRatio;
    app_.Weights().done += finished.weightDone;
  }
  app_.Job().Take(finished.counts);
  if (finished.fullBackupNextCleared) job_.FullBackupNext = 0;
}

// Retrying single files is pointless on a full destination, so their bit and the list go; a
// request to redo the whole job stays. AfterCopy calls this twice because NoteFilesNotStored can
// turn an error of 0 into disk full.
void JobRun::GiveUpFileRetriesWhenFull() {
  if (outcome_.error == static_cast<int>(ERROR_DISK_FULL)) Apply(RetryRequest{kRetryFiles, 0, true});
}

void JobRun::AfterCopy() {
  app_.Semaphore().CountStep();
  Apply(copy_.AfterCopyLoop(outcome_.error));
  // Only an unset job time is filled in, so the first redo time holds.
  if (copy_.RedoTime() && state_.jobTime.GetTime() == 0) state_.jobTime = *copy_.RedoTime();
  GiveUpFileRetriesWhenFull();
  if (deletion_.Prepared() && !app_.Flags().RunStopped() && !outcome_.brokenOff) {
    Apply(deletion_.FinishDeletion());
    state_.maintenanceCommands.RemoveAll();
    state_.maintenanceCommands.AddTail(&deletion_.PendingMaintenance());
    // The end of the deletion queued the job's thinning; a retry pass of this run adds none again.
    QueueThinning(nullptr);
  }
  if (!app_.Flags().RunStopped() && !app_.Flags().StopRequested()) db_.NoteChangesNotStored();
  const FilesNotStored notStored = copy_.NoteFilesNotStored(outcome_);
  state_.filesNotStored = notStored.files;
  state_.notStoredError = notStored.filesError;
  outcome_.error = notStored.error;
  GiveUpFileRetriesWhenFull();
  // A server that failed during the copies may keep part of an upload it could not be asked to
  // delete: the next run repairs the date directory as after a broken run.
  if (place_.destination.failedWriteLeavesPart && (outcome_.error != 0 || outcome_.brokenOff))
    db_.Run().destinationIncomplete = TRUE;
  if (const std::optional<DateValue> last = toDestination_.DateOfLastCompletedCopy()) TakeDateOfLastCopy(*last);
  const int second = toDestination_.CopyDataBaseToDestination(database_.Placed(), choice_, dateDir_);
  // An error of the copies outranks one from storing the database. UpdateSchedules below must see
  // the merged result.
  if (outcome_.error == 0) outcome_.error = second;
  run_.Stage(84);
  choice_.fullBackupNext = finish_.UpdateSchedules(choice_, outcome_);
}

// Files that fail the verify are queued here, in time for the immediate retry at the end of Work.
// When the verify found errors, the database copies are put to the destination again.
void JobRun::VerifyCopies() {
  if (copy_.VerifyCopies()) toDestination_.PutAgainAfterVerify(database_.Placed(), choice_, dateDir_);
  state_.retryState |= copy_.KeepVerifyFailures();
  copy_.MoveQueuedRetriesTo(state_.retryList);
}

// Each new line is noted in the state, which outlasts this JobRun; a null list means it is only
// noted.
void JobRun::QueueThinning(CStringList* pending) {
  CStringList thinning;
  events_.AddThinningEntries(thinning);
  for (const MyCString& line : finish_.ThinningNotQueued(thinning)) {
    state_.thinningQueued.AddTail(line);
    if (pending) AddStringOnce(*pending, line);
  }
}

void PipelineJobRunner::Work(CopyApplication& app, SourcePathRecord& job, JobRunState& state) {
  JobRun(app, job, state).Work();
}

void PipelineJobRunner::RetryWork(CopyApplication& app, SourcePathRecord& job, JobRunState& state) {
  JobRun(app, job, state).RetryWork();
}

void PipelineJobRunner::CheckDeferredJob(CopyApplication& app, SourcePathRecord& job, JobRunState& state) {
  ::CheckDeferredJob(app, job, state, *this);
}

// The runner is built on the first call and lives until the program ends; callers must not delete
// it.
JobRunner& CopyProgramJobRunner() {
  static PipelineJobRunner runner;
  return runner;
}
