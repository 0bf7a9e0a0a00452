// One job's run from the date directory to the job values.
#include <algorithm>
#include <malloc.h>
#include <memory>

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/screen_paths.h"
#include "fileio/temp_directory.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_messages.h"
#include "copyrun/full_backup_schedules.h"
#include "copyrun/multi_version_thinning.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "pipeline/copy_verify.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/deletion_run.h"
#include "pipeline/disk_full_recovery.h"
#include "pipeline/job_run_steps.h"
#include "pipeline/run_text_ids.h"
#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace {

constexpr UINT kIdsCopyingFiles = 1349;
constexpr UINT kIdsNew = 1329;
constexpr UINT kIdsFullBackup = 1330;
constexpr UINT kIdsFinishing = 1331;
constexpr UINT kIdsVerifying = 3906;
constexpr UINT kIdsCdDvdDestination = 3652;
constexpr DWORD kDiskFull = 112;
constexpr int kDefaultRunDuration = 5000;
constexpr int kNoHistoryWeight = 10000;

}  // namespace

int RelativePathBase(const MyCString& sourcePath, bool singleFile) {
  MyCString root = sourcePath;
  RemoveTrailingBackslash(root);
  if (!singleFile) return root.GetLength();
  const int slash = root.ReverseFind('\\');
  return slash >= 0 ? slash : root.GetLength();
}

void JobRun::PrepareDateDirectory() {
  run_.Stage(82);
  run_.dateDir = GetWithTrailingBackslash(run_.dest) + MakeDateDirName(db_.Run().backupDate);
  if (db_.Counts().filesToCopy > 0) {
    BackupDateRecord* record = db_.Dates().Insert(db_.Run().backupDate);
    if (run_.fullBackup || run_.newDatabase) record->flags |= BD_FULL_BACKUP;
  }
  loopRun_.dateDirectory = run_.dateDir;
  loopRun_.relativeBase = RelativePathBase(job_.SourcePath, db_.Job().singleFileSource != FALSE);
  // A run before this one ended half-way (its busy bits were still set): what it left half
  // written goes before the broken run's control file is replaced.
  if (database_.BusyAtStart() & (kBusyRunning | kBusyCopying)) RemoveStaleTemporaryFiles(run_.dbDir, run_.dest, run_.dateDir);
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
  PrepareDeletion();
}

void JobRun::PrepareDeletion() {
  deletion_.PrepareDeletion(space_);
  // The deletion may reach backups of older quarters than the part read: each of those parts is
  // read too, so that the deletion sees every version it may delete or must keep, and a part it
  // rewrites still lists what stays. A part that could not be read is not rewritten.
  const int lowest = deletion_.LowestPartToRewrite();
  if (lowest != kNoPartToRewrite && !database_.ReadOlderParts(lowest)) deletion_.RewriteNoOlderPart();
  scan_.ReleaseSourceTree();
  deletion_.DeleteBeforeCopy();
}

void JobRun::CopyFiles() {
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

void JobRun::AfterCopy() {
  app_.Semaphore().CountStep();
  CheckRemovable();
  for (MyCString& text : loopRun_.pendingCopyTexts) app_.Messages().push_back(text);
  loopRun_.pendingCopyTexts.clear();
  if (run_.errorCode == static_cast<int>(kDiskFull)) {
    state_.retryState &= ~static_cast<DWORD>(kRetryFiles);
    state_.ClearRetryList();
  }
  if (deletion_.Prepared() && !app_.Flags().RunStopped() && !run_.brokenOff) {
    deletion_.FinishDeletion();
    // The end of the deletion queued the job's thinning; a retry pass of this run adds none again.
    QueueThinning(nullptr);
  }
  NoteFilesNotStored();
  int second = 0;
  toDestination_.CopyDataBaseToDestination(&second);
  if (run_.errorCode == 0) run_.errorCode = second;
  run_.Stage(84);
  if (!app_.Flags().RunStopped() && (!run_.brokenOff || db_.Counts().filesCopied > 0)) {
    FullBackupScheduleRun schedule;
    schedule.jobNumber = job_.JobNumber;
    schedule.copyDate = db_.Run().copyDate;
    schedule.sameDay = db_.Run().sameDay;
    schedule.fullBackup = run_.fullBackup ? TRUE : FALSE;
    schedule.filesCopied = db_.Counts().filesCopied;
    schedule.fullBackupNext = &judgement_.FullBackupNext();
    UpdateFullBackupSchedules(schedule, db_.Run().backupDate);
  }
}

void JobRun::NoteFilesNotStored() {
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

bool CdDvdDestinationHint(const MyCString& destination, MyCString* notice, MyCString* logLine) {
  if (destination.IsEmpty() || destination[0] == '-' || destination.Left(2) == "\\\\" ||
      FileSystemFor(destination).IsRemote())
    return false;
  if (!IsCdRomPath(destination)) return false;
  const MyCString drive = destination.Left(2);
  notice->Format(LoadStr(kIdsCdDvdDestination), static_cast<LPCTSTR>(drive));
  *logLine = "CD/DVD drive " + drive + " as Destination Drive";
  return true;
}

void JobRun::QueueThinning(CStringList* pending) {
  CStringList thinning;
  events_.AddThinningEntries(thinning);
  for (POSITION at = thinning.GetHeadPosition(); at;) {
    const MyCString& line = thinning.GetNext(at);
    bool queued = false;
    for (POSITION q = state_.thinningQueued.GetHeadPosition(); q && !queued;)
      queued = state_.thinningQueued.GetNext(q).CompareNoCase(line) == 0;
    if (queued) continue;
    state_.thinningQueued.AddTail(line);
    if (pending) AddStringOnce(*pending, line);
  }
}

void JobRun::ReportDiskError() {
  if (run_.errorCode == 0) return;
  MyCString text;
  text.Format("**** Disk Error %d: %s", run_.errorCode, static_cast<LPCTSTR>(GetErrorText(static_cast<DWORD>(run_.errorCode))));
  run_.Message(text);
  // A disc in a CD/DVD drive cannot be written file by file: the log says why the copy failed.
  MyCString notice, line;
  if (CdDvdDestinationHint(run_.dest, &notice, &line)) {
    if (app_.Result().firstError == 0) {
      app_.Result().firstError = static_cast<DWORD>(run_.errorCode);
      app_.Result().firstErrorDetail = state_.lastErrorDetail;
    }
    app_.Messages().push_back(MyCString(kLogContinuation) + line);
  }
}

void JobRun::VerifyAndFinish() {
  VerifyCopies();
  run_.Stage(85);
  if (job_.Verify) app_.WriteDisplayTextId(1, kIdsFinishing, 500);
  if (db_.Counts().filesCopied <= 0) RemoveDir(run_.dateDir);
  WriteJobValues();
  run_.TakeDatabaseMessages();
  JobRunValues& values = app_.Job();
  values.filesCopied = db_.Counts().filesCopied;
  values.filesToCopy = db_.Counts().filesToCopy;
  values.bytesCopied = db_.Counts().runBytes;
  values.retryEntries = state_.retryList.GetCount();
  app_.WriteReportTotals();
  // The configuration program's note that the current password has not been used yet is used up.
  if (job_.ZipPacking && job_.ZipPassword && db_.Counts().filesCopied > 0)
    DeleteAppRegistryValue("DynData", "BackupsWithPW", FALSE);
  if (state_.worked) {
    // The whole job again: what this Work found still to copy belongs to the first one's total.
    state_.filesCopied += db_.Counts().filesCopied;
  } else {
    state_.filesCopied = db_.Counts().filesCopied;
    state_.filesToCopy = db_.Counts().filesToCopy;
    state_.worked = true;
  }
  if (state_.filesToCopy < state_.filesCopied) state_.filesToCopy = state_.filesCopied;
  run_.Stage(88);
  app_.Semaphore().CountStep();
  state_.lastError = static_cast<DWORD>(run_.errorCode);
  LearnRunDuration();
}

void JobRun::VerifyCopies() {
  if (job_.Verify && db_.Counts().filesCopied > 0 && !app_.Flags().RunStopped()) {
    if (loopRun_.verifySkip) {
      app_.Messages().push_back(MyCString(kLogContinuation) + "Verify Skipped due to error");
    } else {
      app_.WriteDisplayTextId(1, kIdsVerifying, 800);
      CopyVerify(app_, db_, loopRun_).VerifyFiles();
      if (loopRun_.verifyErrors > 0) {
        int ignored = 0;
        toDestination_.CopyDataBaseToDestination(&ignored);
        // The lines the verify marked "E" in the placed control file reach its copy in the
        // date directory, so a later repair reads them.
        if (db_.Control().Path() == run_.dbDir + kControlFileName) toDestination_.PlaceControlFile(&ignored);
      }
    }
  }
  KeepVerifyFailures();
}

void JobRun::WriteJobValues() {
  const MyCString section = run_.JobSection();
  const bool stopped = app_.Flags().RunStopped();
  if ((!run_.brokenOff || db_.Counts().filesCopied > 0) && !stopped && judgement_.FullBackupNext() == 0) {
    App().WriteProfileInt(section, "FullBackupNext", 0);
    job_.FullBackupNext = 0;
  }
  App().WriteProfileString(section, "LastCopyDate", db_.Run().copyDate.Format(0));
  state_.lastCopyDate = db_.Run().copyDate;
  if (db_.Counts().filesCopied > 0) {
    App().WriteProfileString(section, "LastCopyDoneDate", db_.Run().backupDate.Format(0));
    state_.lastCopyDoneDate = db_.Run().backupDate;
  }
}

void JobRun::LearnRunDuration() {
  if (!(state_.retryState & kRetryWholeJob)) {
    const RunCounters& counts = db_.Counts();
    const double ratio =
        counts.filesToCopy > 0 ? static_cast<double>(counts.filesCopied) / counts.filesToCopy : 1.0;
    app_.Weights().copyRatio = ratio;
    state_.copyRatio = ratio;
    app_.Weights().done += static_cast<LONGLONG>(job_.RunDuration * ratio);
  }
  run_.Stage(89);
  const DWORD elapsed = app_.Clock().Now() - database_.StartTick();
  if (elapsed <= 1 || job_.JobNumber < 0 || run_.brokenOff || app_.Flags().RunStopped()) return;
  long long d = elapsed;
  if (run_.fullBackup || run_.newDatabase) d /= 6;
  const long long old = App().GetProfileInt(run_.JobSection(), "RunDuration", kDefaultRunDuration);
  if (old != 0) {
    d = std::min(d, old * 10);
    if (job_.RunDuration != kNoHistoryWeight) d = (old * 9 + d) / 10;
  }
  App().WriteProfileInt(run_.JobSection(), "RunDuration", d > 0 ? static_cast<int>(d) : 3000);
}
