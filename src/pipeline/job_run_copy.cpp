// The copies of a job's run: the date directory, the copy loop, what the copies leave for the
// run's result, and their verify.
#include <algorithm>
#include <memory>

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_messages.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/held_trees.h"
#include "fileio/screen_paths.h"
#include "fileio/temp_directory.h"
#include "pipeline/copy_loop.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_verify.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/database_to_destination.h"
#include "pipeline/disk_full_recovery.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_copy.h"
#include "pipeline/job_run_deletion.h"
#include "pipeline/job_run_events.h"
#include "pipeline/retry_queue.h"
#include "pipeline/run_text_ids.h"
#include "platform/errors/errors.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"

namespace {

constexpr UINT kIdsCopyingFiles = 1349;
constexpr UINT kIdsNew = 1329;
constexpr UINT kIdsFullBackup = 1330;
constexpr UINT kIdsVerifying = 3906;
constexpr DWORD kDiskFull = 112;

}  // namespace

JobRunCopy::JobRunCopy(JobRunContext& run, JobRunEvents& events) : run_(run), events_(events) {}

JobRunCopy::~JobRunCopy() {
  for (int i = 0; i < retryQueued_.GetCount(); ++i) delete static_cast<RetryEntry*>(retryQueued_.GetAt(i));
}

void JobRunCopy::MoveQueuedRetriesTo(PointerArray& retryList) {
  for (int i = 0; i < retryQueued_.GetCount(); ++i) retryList.Add(retryQueued_.GetAt(i));
  retryQueued_.RemoveAll();
}

int JobRunCopy::PrepareDateDirectory(int busyAtStart, const PlacedDatabase& placed, const DateChoice& choice) {
  run_.Stage(82);
  dateDir_ = GetWithTrailingBackslash(run_.place.dest) + MakeDateDirName(run_.db.Run().backupDate);
  if (const int error = DateDirectoryMade().error) return error;
  // The disk this run starts to write to is the job's from now on, even when the run is then
  // broken off: a run that finds it pulled is not ready, never the first onto its empty folder.
  if (run_.place.destination.systemPaths) RememberDestinationVolume(run_.place.dest);
  if (run_.db.Counts().filesToCopy > 0) {
    BackupDateRecord* record = run_.db.Dates().Insert(run_.db.Run().backupDate);
    if (choice.fullBackup || placed.newDatabase) record->flags |= BD_FULL_BACKUP;
  }
  loopRun_.dateDirectory = dateDir_;
  loopRun_.relativeBase = RelativePathBase(run_.job.SourcePath, run_.db.Job().singleFileSource != FALSE);
  // A run before this one ended half-way (its busy bits were still set): what it left half
  // written goes before the broken run's control file is replaced.
  if (busyAtStart & (kBusyRunning | kBusyCopying))
    RemoveStaleTemporaryFiles(placed.dbDir, run_.place.dest, dateDir_);
  else
    RemoveLeftDatabaseWorkFiles(placed.dbDir);
  run_.db.WriteControlFile(run_.place.seekErrorMode ? ProgramTempDirectory() : placed.dbDir);
  run_.TakeDatabaseMessages();
  // A server tells no free space: the copies find out.
  const LONGLONG freeBytes = run_.place.destination.tellsFreeSpace ? GetFreeDiskSpace(run_.place.dest) : -1;
  space_.Set(run_.place.dest, freeBytes);
  if (freeBytes < 0 && run_.place.destination.tellsFreeSpace) {
    const int cut = run_.place.dest.Find('\\', 2);
    run_.app.Messages().push_back(MyCString(kLogContinuation) + "Cannot determine free space on drive " +
                              ScreenPathOf(cut >= 0 ? MyCString(run_.place.dest.Left(cut + 1)) : run_.place.dest));
  }
  return 0;
}

CopyOutcome JobRunCopy::PrepareRetryDateDirectory(const DateValue& backupDate, const PlacedDatabase& placed) {
  dateDir_ = GetWithTrailingBackslash(run_.place.dest) + MakeDateDirName(backupDate);
  if (CopyOutcome failed = DateDirectoryMade(); failed.error != 0) return failed;
  loopRun_.dateDirectory = dateDir_;
  loopRun_.relativeBase = RelativePathBase(run_.job.SourcePath, false);
  run_.db.WriteControlFile(run_.place.seekErrorMode ? ProgramTempDirectory() : placed.dbDir);
  run_.TakeDatabaseMessages();
  // A server tells no free space: the copies find out.
  space_.Set(run_.place.dest, run_.place.destination.tellsFreeSpace ? GetFreeDiskSpace(run_.place.dest) : -1);
  return CopyOutcome();
}

CopyOutcome JobRunCopy::DateDirectoryMade() {
  CopyOutcome failed;
  if (run_.db.Counts().filesToCopy <= 0 || MakeDateDirectory()) return failed;
  const DWORD error = GetLastError() != 0 ? GetLastError() : 40;
  MyCString text;
  text.Format("**** Disk Error %d: %s (DST) >%s<: the job ends before anything is written", static_cast<int>(error),
              static_cast<LPCTSTR>(GetErrorText(error)), static_cast<LPCTSTR>(dateDir_));
  run_.app.WriteErrorLog(text, TRUE, TRUE);
  if (run_.place.retryMode && run_.place.destination.retriesLostConnection) failed.retryAsked = RequeueFilesToCopy();
  failed.error = static_cast<int>(error);
  return failed;
}

CopyOutcome JobRunCopy::CopyFiles(const PlacedDatabase& placed, const DateChoice& choice, JobRunDeletion* deletion) {
  CopyOutcome outcome;
  if (run_.db.Counts().filesToCopy <= 0) {
    // A first run without the first copy has nothing to copy, yet every file found enters the
    // database as it is now, so that the next run saves only what changed.
    if (choice.initialCrc) {
      for (int n = 0; n < run_.db.Files().Count(); ++n)
        if (FileRecord* r = run_.db.Files().At(n); r && (r->flags & FR_FOUND))
          AddInitialCrcVersion(r, run_.db.Run().backupDate);
    }
    return outcome;
  }
  run_.app.Ticks().copyStart = run_.app.Clock().Now();
  run_.app.WriteDisplayTextId(1, run_.place.retryMode ? kIdsRepeatedRun : kIdsCopyingFiles, 1000);
  run_.app.WriteDisplayText(2, CopyApplication::GetJobLabel(&run_.job, TRUE));
  run_.app.WriteDisplayTextId(3, placed.newDatabase ? kIdsNew : (choice.fullBackup ? kIdsFullBackup : 0));
  if (!MakeDateDirectory()) {
    outcome.error = GetLastError() != 0 ? static_cast<int>(GetLastError()) : 40;
    if (outcome.error == static_cast<int>(platform::ERROR_STOPPED_ON_SYMLINK)) {
      // Someone put a link where the date directory goes: nothing is written through it.
      MyCString text;
      text.Format("**** Disk Error %d: %s (DST) >%s<", outcome.error, static_cast<LPCTSTR>(GetErrorText(outcome.error)),
                  static_cast<LPCTSTR>(dateDir_));
      run_.app.WriteErrorLog(text, TRUE, TRUE);
    }
    if (run_.place.retryMode && run_.place.destination.retriesLostConnection) outcome.retryAsked = RequeueFilesToCopy();
    return outcome;
  }
  // A date directory that receives new files is no longer completely archived.
  if (run_.place.destination.keepsAttributes) SetFileAttribute(dateDir_, 0x20, 0);
  const MyCString archived = dateDir_ + "\\CX_Archived.txt";
  if (ExistsOnDisk(archived, FALSE)) DeleteFile_(archived, 0);
  if (!run_.app.Flags().StopRequested()) {
    run_.SetBusyBits(kBusyCopying, 0);
    loopRun_.verify = run_.job.Verify != 0;
    loopRun_.readOnlyCopies = run_.job.ReadOnlyCopies != 0;
    loopRun_.retrySwitch = JobConfig().GetGenFlagOption(4) != FALSE;
    // A retry puts the files that fail again back into the retry list.
    loopRun_.retryPassesLeft = run_.place.retryMode || !run_.app.Result().retryPass ? 1 : 0;
    loopRun_.diskFullRetry = loopRun_.RetryPossible();
    loopRun_.initialCrc = choice.initialCrc;
    loopRun_.deleteFlag9 = run_.job.DeleteFlag9 != 0;
    loopRun_.destPath = run_.place.dest;
    PrepareZipOutput();
    CopyLoop loop(run_.app, run_.db, retryQueued_, space_, loopRun_);
    // A retry deletes no old backups, so it has no disk-full recovery either.
    std::unique_ptr<DiskFullRecovery> recovery;
    if (deletion && deletion->Prepared()) {
      recovery = std::make_unique<DiskFullRecovery>(
          deletion->Run(), deletion->Processor(), diskFullGaveUp_,
          [&loop](const MyCString& s, const MyCString& t) { return loop.CopyChecked(s, t); });
      recovery->copyPart = [&loop](const MyCString& s, const MyCString& t) { return loop.CopyPartChecked(s, t); };
      events_.ConnectDeletion(deletion->Processor(), *recovery);
    }
    loop.CopyFiles(&outcome.error);
    events_.DisconnectDeletion();
    diskFullDeleted_ = recovery && recovery->MadeRoom();
    AfterZipOutput();
    // The lines of the last copies go to the file now (after the copies' sync), not only with
    // the database: a run broken off from here on leaves every copy it made listed.
    if (run_.db.Control().IsOpen()) run_.db.Control().Flush();
    outcome.brokenOff = loopRun_.jobBrokenOff;
    outcome.retryAsked = loopRun_.retryAsked | zipRun_.retryAsked;
    outcome.tooManyErrors = loopRun_.tooManyErrors;
  }
  if (run_.app.Flags().StopRequested()) {
    run_.app.Flags().SetRunStopped(true);
    run_.app.Flags().SetStopRequest(false);
  }
  run_.Stage(83);
  if (run_.db.Counts().filesCopied <= 0) return outcome;
  run_.app.Result().filesCopiedThisRun = true;
  if (!run_.db.Run().sameDay) {
    LONGLONG extra = static_cast<LONGLONG>(GetFileSize_(placed.dbDir + kControlFileName));
    if (!placed.fileName.IsEmpty()) extra += static_cast<LONGLONG>(GetFileSize_(placed.fileName));
    run_.db.Counts().runBytes += extra;
  }
  const DWORD kb = static_cast<DWORD>((run_.db.Counts().runBytes + 512) / 1024);
  BackupDateRecord* record = run_.db.Dates().Insert(run_.db.Run().backupDate);
  record->volume += kb;
  record->stored = 1;
  run_.db.Counts().primaryKB += kb;
  run_.db.Counts().archiveKB += kb;
  return outcome;
}

RetryRequest JobRunCopy::AfterCopyLoop(int error) {
  RetryRequest retry;
  if (CheckRemovable(error)) retry = {~DWORD{0}, 0, true};
  for (MyCString& text : loopRun_.pendingCopyTexts) run_.app.Messages().push_back(text);
  loopRun_.pendingCopyTexts.clear();
  return retry;
}

FilesNotStored JobRunCopy::NoteFilesNotStored(const CopyOutcome& outcome) {
  int error = outcome.error;
  const CopyLoopRun::FullDestination& full = loopRun_.fullDestination;
  int notStored = 0;
  if (!full.source.IsEmpty() || error == static_cast<int>(kDiskFull) || (error != 0 && outcome.brokenOff)) {
    // Unless the whole job comes again in the next pass (the end-of-run deletion made room).
    if (error == 0 && !(run_.state.retryState & kRetryWholeJob)) error = static_cast<int>(kDiskFull);
    // What the retry list holds still has its chance, unless the destination is full.
    const int waiting = error == static_cast<int>(kDiskFull) ? 0 : run_.state.retryList.GetCount();
    notStored = std::max(0, run_.db.Counts().filesToCopy - run_.db.Counts().filesCopied - waiting);
  }
  // A Work counts the job anew (a whole-job pass replaces what the one before left); a retry
  // adds the files it could not store.
  FilesNotStored result;
  result.files = (run_.place.retryMode ? run_.state.filesNotStored : 0) + notStored;
  result.filesError = run_.state.notStoredError;
  if (notStored > 0 && (!run_.place.retryMode || run_.state.notStoredError == 0))
    result.filesError = error != 0 ? static_cast<DWORD>(error) : kDiskFull;
  if (notStored > 0 && !full.source.IsEmpty())
    AddCopyMessage(run_.app.Result().failedFiles, full.source, run_.job.JobNumber, 0, kDiskFull, full.location,
                   full.target, 0);
  result.error = error;
  return result;
}

bool JobRunCopy::VerifyCopies() {
  if (run_.job.Verify && run_.db.Counts().filesCopied > 0 && !run_.app.Flags().RunStopped()) {
    if (loopRun_.verifySkip) {
      run_.app.Messages().push_back(MyCString(kLogContinuation) + "Verify Skipped due to error");
    } else {
      run_.app.WriteDisplayTextId(1, kIdsVerifying, 800);
      CopyVerify(run_.app, run_.db, loopRun_).VerifyFiles();
      return loopRun_.verifyErrors > 0;
    }
  }
  return false;
}

DWORD JobRunCopy::RequeueFilesToCopy() {
  DWORD asked = 0;
  for (int i = 0; i < run_.db.Files().Count(); ++i) {
    auto* f = run_.db.Files().At(i);
    if ((f->flags & FR_TO_COPY) && QueueForRetry(f, retryQueued_)) asked = kRetryFiles;
  }
  return asked;
}
