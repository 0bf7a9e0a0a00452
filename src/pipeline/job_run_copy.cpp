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
#include "fileio/screen_paths.h"
#include "fileio/temp_directory.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_verify.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/database_to_destination.h"
#include "pipeline/disk_full_recovery.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_copy.h"
#include "pipeline/job_run_deletion.h"
#include "pipeline/job_run_events.h"
#include "pipeline/job_run_steps.h"
#include "pipeline/retry_queue.h"
#include "pipeline/run_text_ids.h"
#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"

namespace {

constexpr UINT kIdsCopyingFiles = 1349;
constexpr UINT kIdsNew = 1329;
constexpr UINT kIdsFullBackup = 1330;
constexpr UINT kIdsVerifying = 3906;
constexpr DWORD kDiskFull = 112;

}  // namespace

JobRunCopy::JobRunCopy(JobRunContext& run, JobRunEvents& events, JobRunDeletion& deletion)
    : run_(run), app_(run.app), job_(run.job), state_(run.state), db_(run.db), events_(events),
      deletion_(deletion) {}

JobRunCopy::~JobRunCopy() = default;

bool JobRunCopy::PrepareDateDirectory(int busyAtStart) {
  run_.Stage(82);
  run_.dateDir = GetWithTrailingBackslash(run_.dest) + MakeDateDirName(db_.Run().backupDate);
  if (!DateDirectoryMade()) return false;
  if (db_.Counts().filesToCopy > 0) {
    BackupDateRecord* record = db_.Dates().Insert(db_.Run().backupDate);
    if (run_.fullBackup || run_.newDatabase) record->flags |= BD_FULL_BACKUP;
  }
  loopRun_.dateDirectory = run_.dateDir;
  loopRun_.relativeBase = RelativePathBase(job_.SourcePath, db_.Job().singleFileSource != FALSE);
  // A run before this one ended half-way (its busy bits were still set): what it left half
  // written goes before the broken run's control file is replaced.
  if (busyAtStart & (kBusyRunning | kBusyCopying)) RemoveStaleTemporaryFiles(run_.dbDir, run_.dest, run_.dateDir);
  db_.WriteControlFile(run_.seekErrorMode ? ProgramTempDirectory() : run_.dbDir);
  run_.TakeDatabaseMessages();
  // A server tells no free space: the copies find out.
  const LONGLONG freeBytes = run_.ftp ? -1 : GetFreeDiskSpace(run_.dest);
  space_.Set(run_.dest, freeBytes);
  if (freeBytes < 0 && !run_.ftp) {
    const int cut = run_.dest.Find('\\', 2);
    app_.Messages().push_back(MyCString(kLogContinuation) + "Cannot determine free space on drive " +
                              ScreenPathOf(cut >= 0 ? MyCString(run_.dest.Left(cut + 1)) : run_.dest));
  }
  return true;
}

bool JobRunCopy::PrepareRetryDateDirectory(const DateValue& backupDate) {
  run_.dateDir = GetWithTrailingBackslash(run_.dest) + MakeDateDirName(backupDate);
  if (!DateDirectoryMade()) return false;
  loopRun_.dateDirectory = run_.dateDir;
  loopRun_.relativeBase = RelativePathBase(job_.SourcePath, false);
  db_.WriteControlFile(run_.seekErrorMode ? ProgramTempDirectory() : run_.dbDir);
  run_.TakeDatabaseMessages();
  // A server tells no free space: the copies find out.
  space_.Set(run_.dest, run_.ftp ? -1 : GetFreeDiskSpace(run_.dest));
  return true;
}

bool JobRunCopy::DateDirectoryMade() {
  if (db_.Counts().filesToCopy <= 0 || MakeDateDirectory()) return true;
  const DWORD error = GetLastError() != 0 ? GetLastError() : 40;
  MyCString text;
  text.Format("**** Disk Error %d: %s (DST) >%s<: the job ends before anything is written", static_cast<int>(error),
              static_cast<LPCTSTR>(GetErrorText(error)), static_cast<LPCTSTR>(run_.dateDir));
  app_.WriteErrorLog(text, TRUE, TRUE);
  run_.errorCode = static_cast<int>(error);
  state_.lastError = error;
  if (run_.retryMode && run_.ftp) RequeueFilesToCopy();
  return false;
}

void JobRunCopy::CopyFiles() {
  if (db_.Counts().filesToCopy <= 0) {
    // A first run without the first copy has nothing to copy, yet every file found enters the
    // database as it is now, so that the next run saves only what changed.
    if (run_.initialCrc) {
      for (int n = 0; n < db_.Files().Count(); ++n)
        if (FileRecord* r = db_.Files().At(n); r && (r->flags & FR_FOUND)) AddInitialCrcVersion(r, db_.Run().backupDate);
    }
    return;
  }
  app_.Ticks().copyStart = app_.Clock().Now();
  app_.WriteDisplayTextId(1, run_.retryMode ? kIdsRepeatedRun : kIdsCopyingFiles, 1000);
  app_.WriteDisplayText(2, CopyApplication::GetJobLabel(&job_, TRUE));
  app_.WriteDisplayTextId(3, run_.newDatabase ? kIdsNew : (run_.fullBackup ? kIdsFullBackup : 0));
  if (!MakeDateDirectory()) {
    run_.errorCode = GetLastError() != 0 ? static_cast<int>(GetLastError()) : 40;
    if (run_.errorCode == static_cast<int>(platform::ERROR_STOPPED_ON_SYMLINK)) {
      // Someone put a link where the date directory goes: nothing is written through it.
      MyCString text;
      text.Format("**** Disk Error %d: %s (DST) >%s<", run_.errorCode, static_cast<LPCTSTR>(GetErrorText(run_.errorCode)),
                  static_cast<LPCTSTR>(run_.dateDir));
      app_.WriteErrorLog(text, TRUE, TRUE);
    }
    if (run_.retryMode && run_.ftp) RequeueFilesToCopy();
    return;
  }
  // A date directory that receives new files is no longer completely archived.
  if (!run_.ftp) SetFileAttribute(run_.dateDir, 0x20, 0);
  const MyCString archived = run_.dateDir + "\\CX_Archived.txt";
  if (ExistsOnDisk(archived, FALSE)) DeleteFile_(archived, 0);
  if (!app_.Flags().StopRequested()) {
    run_.SetBusyBits(kBusyCopying, 0);
    loopRun_.verify = job_.Verify != 0;
    loopRun_.readOnlyCopies = job_.ReadOnlyCopies != 0;
    loopRun_.retrySwitch = JobConfig().GetGenFlagOption(4) != FALSE;
    // A retry puts the files that fail again back into the retry list.
    loopRun_.retryPassesLeft = run_.retryMode || !app_.Result().retryPass ? 1 : 0;
    loopRun_.diskFullRetry = loopRun_.RetryPossible();
    loopRun_.initialCrc = run_.initialCrc;
    loopRun_.deleteFlag9 = job_.DeleteFlag9 != 0;
    loopRun_.destPath = run_.dest;
    PrepareZipOutput();
    CopyLoop loop(app_, db_, state_, space_, loopRun_);
    // A retry deletes no old backups, so it has no disk-full recovery either.
    std::unique_ptr<DiskFullRecovery> recovery;
    if (deletion_.Prepared()) {
      recovery = std::make_unique<DiskFullRecovery>(
          deletion_.Run(), deletion_.Processor(), diskFullGaveUp_,
          [&loop](const MyCString& s, const MyCString& t) { return loop.CopyChecked(s, t); });
      recovery->copyPart = [&loop](const MyCString& s, const MyCString& t) { return loop.CopyPartChecked(s, t); };
      events_.ConnectDeletion(deletion_.Processor(), *recovery);
    }
    loop.CopyFiles(&run_.errorCode);
    events_.DisconnectDeletion();
    diskFullDeleted_ = recovery && recovery->MadeRoom();
    AfterZipOutput();
    // The lines of the last copies go to the file now (after the copies' sync), not only with
    // the database: a run broken off from here on leaves every copy it made listed.
    if (db_.Control().IsOpen()) db_.Control().Flush();
    run_.brokenOff = run_.brokenOff || loopRun_.jobBrokenOff;
  }
  if (app_.Flags().StopRequested()) {
    app_.Flags().SetRunStopped(true);
    app_.Flags().SetStopRequest(false);
  }
  run_.Stage(83);
  if (db_.Counts().filesCopied <= 0) return;
  app_.Result().filesCopiedThisRun = true;
  if (!db_.Run().sameDay) {
    LONGLONG extra = static_cast<LONGLONG>(GetFileSize_(run_.dbDir + kControlFileName));
    if (!run_.dbFileName.IsEmpty()) extra += static_cast<LONGLONG>(GetFileSize_(run_.dbFileName));
    db_.Counts().runBytes += extra;
  }
  const DWORD kb = static_cast<DWORD>((db_.Counts().runBytes + 512) / 1024);
  BackupDateRecord* record = db_.Dates().Insert(db_.Run().backupDate);
  record->volume += kb;
  record->stored = 1;
  db_.Counts().primaryKB += kb;
  db_.Counts().archiveKB += kb;
}

void JobRunCopy::AfterCopyLoop() {
  CheckRemovable();
  for (MyCString& text : loopRun_.pendingCopyTexts) app_.Messages().push_back(text);
  loopRun_.pendingCopyTexts.clear();
  if (run_.errorCode == static_cast<int>(kDiskFull)) {
    state_.retryState &= ~static_cast<DWORD>(kRetryFiles);
    state_.ClearRetryList();
  }
}

void JobRunCopy::NoteFilesNotStored() {
  const CopyLoopRun::FullDestination& full = loopRun_.fullDestination;
  int notStored = 0;
  if (!full.source.IsEmpty() || run_.errorCode == static_cast<int>(kDiskFull) || (run_.errorCode != 0 && run_.brokenOff)) {
    // Unless the whole job comes again in the next pass (the end-of-run deletion made room).
    if (run_.errorCode == 0 && !(state_.retryState & kRetryWholeJob)) run_.errorCode = static_cast<int>(kDiskFull);
    if (run_.errorCode == static_cast<int>(kDiskFull)) {
      state_.retryState &= ~static_cast<DWORD>(kRetryFiles);
      state_.ClearRetryList();
    }
    // What the retry list holds still has its chance.
    notStored = std::max(0, db_.Counts().filesToCopy - db_.Counts().filesCopied - state_.retryList.GetCount());
  }
  // A Work counts the job anew (a whole-job pass replaces what the one before left); a retry
  // adds the files it could not store.
  if (!run_.retryMode) state_.filesNotStored = 0;
  state_.filesNotStored += notStored;
  if (notStored > 0 && (!run_.retryMode || state_.notStoredError == 0))
    state_.notStoredError = run_.errorCode != 0 ? static_cast<DWORD>(run_.errorCode) : kDiskFull;
  if (notStored > 0 && !full.source.IsEmpty())
    AddCopyMessage(app_.Result().failedFiles, full.source, job_.JobNumber, 0, kDiskFull, full.location, full.target, 0);
}

void JobRunCopy::VerifyCopies(DatabaseToDestination& toDestination) {
  if (job_.Verify && db_.Counts().filesCopied > 0 && !app_.Flags().RunStopped()) {
    if (loopRun_.verifySkip) {
      app_.Messages().push_back(MyCString(kLogContinuation) + "Verify Skipped due to error");
    } else {
      app_.WriteDisplayTextId(1, kIdsVerifying, 800);
      CopyVerify(app_, db_, loopRun_).VerifyFiles();
      if (loopRun_.verifyErrors > 0) {
        int ignored = 0;
        toDestination.CopyDataBaseToDestination(&ignored);
        // The lines the verify marked "E" in the placed control file reach its copy in the
        // date directory, so a later repair reads them.
        if (db_.Control().Path() == run_.dbDir + kControlFileName) toDestination.PlaceControlFile(&ignored);
      }
    }
  }
  KeepVerifyFailures();
}

void JobRunCopy::RequeueFilesToCopy() {
  for (int i = 0; i < db_.Files().Count(); ++i) {
    auto* f = db_.Files().At(i);
    if (f->flags & FR_TO_COPY) QueueForRetry(f, state_);
  }
}
