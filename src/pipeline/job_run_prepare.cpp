// One job's run up to the backup date and the full-backup decision.
#include <cmath>

#include "base/date_texts.h"
#include "base/error_texts.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "fileio/screen_paths.h"
#include "fileio/temp_directory.h"
#include "catalog/database_part_search.h"
#include "copyrun/copy_application.h"
#include "copyrun/full_backup_schedules.h"
#include "copyrun/deferred_jobs.h"
#include "copyrun/retry_pause.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/trace.h"
#include "fileio/tree_deletion.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "interop/window_messages.h"
#include "pipeline/backup_date_rule.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/job_path_access.h"
#include "pipeline/job_run_steps.h"
#include "pipeline/record_lines.h"
#include "pipeline/run_text_ids.h"
#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

namespace {

constexpr UINT kIdsSearchingFiles = 1328;
constexpr int kFirstPassRetries = 999999999;
constexpr int kSeekErrorLimit = 5;
constexpr DWORD kMaintenanceFirstWaitMs = 10000;
constexpr DWORD kMaintenanceLaterWaitMs = 20000;
constexpr DWORD kMaintenanceStepMs = 2000;

// The files the database holds below source folders the scan could not read keep their state:
// they count as found (not deleted from the source, so no rule removes them for it) and are not
// copied, until a run can read the folder again.
void KeepStateBelow(const std::vector<ScanOutcome::UnreadableFolder>& folders, CopyRunDatabase& db) {
  if (folders.empty()) return;
  for (int i = 0; i < db.Files().Count(); ++i) {
    FileRecord* f = db.Files().At(i);
    if (!f || (f->flags & FR_FOUND)) continue;
    const MyCString name = f->GetName();
    for (const ScanOutcome::UnreadableFolder& folder : folders) {
      if (name.GetLength() > folder.path.GetLength() && name.Left(folder.path.GetLength()) == folder.path) {
        f->flags |= FR_FOUND | FR_STATE_KEPT;
        break;
      }
    }
  }
}

// One line per run for what the scan did not take: symbolic links, FIFOs and sockets.
void LogLeftOutEntries(CopyApplication& app, const ScanOutcome& outcome) {
  if (outcome.leftOutEntries == 0) return;
  MyCString text;
  text.Format("%d symbolic links, FIFOs or sockets in the source are not backed up:", outcome.leftOutEntries);
  for (const MyCString& path : outcome.leftOutExamples) text += " >" + path + "<";
  if (outcome.leftOutEntries > static_cast<int>(outcome.leftOutExamples.size())) text += " ...";
  app.WriteErrorLog(text, TRUE, TRUE);
}

// The retry passes still to come: the first pass counts as unlimited.
int RetryPassesLeft(CopyApplication& app, const RunSettings& settings) {
  return app.Result().retryPass ? settings.retryCount : kFirstPassRetries;
}

}  // namespace

bool JobRun::Start() {
  app_.Semaphore().CountStep();
  Stage(1000);
  BeginProgress();
  app_.Job().retryRun = app_.Result().retryPass;
  dest_ = GetDestPath(&job_, TRUE);
  RemoveTrailingBackslash(dest_);
  app_.Job().destPath = dest_;
  if (DeferIfDestinationLost(app_, state_)) return false;
  Stage(10);
  app_.Mailbox().SetBits("Visible", 0x1);
  if (job_.SourcePath.IsEmpty() || dest_.IsEmpty()) {
    const char* text = job_.SourcePath.IsEmpty() ? "Source Path is empty" : "Destination Path is empty";
    app_.Messages().push_back(MyCString(kLogContinuation) + text);
    app_.ReportError(93, {MyCString(text)});
    state_.lastError = 93;
    return false;
  }
  MarkBusy();
  Stage(11);
  LoescheTempDir(nullptr, FALSE, -1);
  ftp_ = FileSystemFor(dest_).Characteristics().ownSessions;
  state_.retryState = 0;
  state_.lastError = 0;
  DoSpecialTrace(kTraceFtp, "Work(): Source Path >" + job_.SourcePath + "<");
  DoSpecialTrace(kTraceFtp, "        Dest Path   >" + dest_ + "<");
  DoSpecialTrace(kTraceDelete, "----  Starting Destpath >" + dest_ + "<");
  app_.Ticks().jobStart = startTick_;
  if (app_.Ticks().runStart == 0) app_.Ticks().runStart = startTick_;
  app_.Ticks().copyStart = 0;
  now_ = GetCurrentDateTime();
  app_.Job().startTime = now_;
  if (state_.jobTime.GetTime() == 0) state_.jobTime = now_;
  app_.WriteErrorLog(app_.WriteReportHeader(), FALSE, FALSE);
  app_.WriteDisplayTextId(1, app_.Result().retryPass ? kIdsRepeatedRun : kIdsSearchingFiles, 800);
  app_.WriteDisplayText(2, CopyApplication::GetJobLabel(&job_, TRUE));
  app_.WriteDisplayText(3, MyCString());
  return true;
}

void JobRun::MarkBusy() {
  busyAtStart_ = ReadBusy();
  SetBusyBits(kBusyRunning, 0);
  busyMarked_ = true;
  if (busyAtStart_ & kBusyMaintenance) {
    // Asked to end; the wait for the maintenance program gives it time.
    WindowObject window = platform::ipc::FindWindow(GetMaintenanceWindowTitle(app_.ParSet()).str());
    if (window) SendMessageAsync(window, WM_TERMINATE, 0, kTerminateGuard);
  }
  startTick_ = app_.Clock().Now();
}

void JobRun::SetUpRunDatabase() {
  db_.Job().TakeFrom(job_, state_.lastCopyDoneDate, settings_);
  db_.Run().runStart = now_;
  MyCString root = job_.SourcePath;
  RemoveTrailingBackslash(root);
  root_ = std::make_unique<PathNodeRecord>(nullptr);
  root_->path = root + "\\";
  db_.Roots().Add(root, root_.get());
}

bool JobRun::ReachPaths() {
  PathAccessRun access;
  access.sourcePath = job_.SourcePath;
  access.destPath = dest_;
  access.retryMode = retryMode_;
  access.retrySwitch = JobConfig().GetGenFlagOption(4) != FALSE;
  access.retryPassesLeft = RetryPassesLeft(app_, settings_);
  access.runLogFlags = app_.Log().RunLogFlags();
  JobPathAccess paths(app_, access);
  int error = 0;
  const bool reached = ftp_ ? ReachFtpDestination(access, &error) : paths.Check(&error) != 0;
  state_.retryState |= static_cast<DWORD>(access.retryState);
  if (!reached || access.directoryCreated < 1) {
    if (error == 0) error = ERROR_PATH_NOT_FOUND;
    if (access.accessErrorText.IsEmpty()) {
      MyCString text;
      text.Format("**** Disk Error %d: %s (DST) >%s<", error, static_cast<LPCTSTR>(GetErrorText(error)),
                  static_cast<LPCTSTR>(dest_));
      app_.WriteErrorLog(text, TRUE, TRUE);
    }
    state_.lastError = static_cast<DWORD>(error);
    return false;
  }
  Stage(12);
  seekErrorMode_ = job_.JobNumber >= 0 && settings_.seekErrors >= kSeekErrorLimit;
  // The database in its place first: the trees guarded are where the run will write.
  const bool placed = PlaceDatabase();
  GuardOwnTrees();
  return placed;
}

void JobRun::GuardOwnTrees() {
  guarded_.reset();
  guarded_ = std::make_unique<platform::GuardedTree>();
  if (!ftp_) guarded_->Guard(GetWithoutTrailingBackslash(dest_).str());
  // A database folder inside the destination is guarded with it (as a root of its own a link there
  // would be followed).
  const MyCString db = GetWithoutTrailingBackslash(dbDir_);
  const MyCString destRoot = GetWithTrailingBackslash(GetWithoutTrailingBackslash(dest_));
  const bool inDestination = !ftp_ && (db + "\\").Left(destRoot.GetLength()) == destRoot;
  if (!db.IsEmpty() && FileSystemFor(db).Characteristics().guardsLinks && !inDestination) guarded_->Guard(db.str());
  const MyCString temp = GetWithoutTrailingBackslash(ProgramTempDirectory());
  if (!temp.IsEmpty()) {
    // The program's own temporary folder (ZIP staging, downloads) is its owner's alone.
    SetOwnerAndMode(temp, 0700, -1, -1);
    guarded_->Guard(temp.str());
  }
}

bool JobRun::OpenDatabase() {
  Stage(13);
  app_.Semaphore().CountStep();
  BOOL zip = FALSE;
  int part = -1;
  SetLastError(0);
  const MyCString found = GetDataBaseFilePath(dbDir_, part, zip);
  const DWORD lookupError = GetLastError();
  if (!found.IsEmpty()) dbFileName_ = dbDir_ + found;
  if (app_.Flags().StopRequested()) app_.Flags().SetRunStopped(true);
  if (dbFileName_.IsEmpty() && lookupError != 0 && lookupError != ERROR_FILE_NOT_FOUND &&
      lookupError != ERROR_PATH_NOT_FOUND) {
    state_.lastError = lookupError;
    return false;
  }
  if (!WaitForMaintenance()) return false;
  newDatabase_ = dbFileName_.IsEmpty();
  if (!newDatabase_) {
    db_.Reader().SetFileName(dbFileName_);
    if (db_.Reader().File().Init(dbFileName_)) {
      app_.Semaphore().CountStep();
      partRead_ = part;
    } else {
      const DWORD error = GetLastError();
      db_.Reader().File().Close();
      if (error == 0 || error == ERROR_FILE_NOT_FOUND) {
        newDatabase_ = true;
      } else {
        Message("Could not open Data Base File >" + dbFileName_ + "<");
        app_.ReportError(error, {MyCString("Could not open Data Base File"), dbFileName_});
        errorCode_ = static_cast<int>(error);
      }
      dbFileName_.Empty();
    }
  }
  initialCrc_ = newDatabase_ && !job_.InitialBackup;
  Stage(14);
  if (partRead_ >= 0 && !db_.ConvertDateDirToArchived(dest_)) {
    db_.Reader().File().Close();
    Message("Could not read Data Base File >" + dbFileName_ + "<");
    app_.ReportError(GetLastError(), {MyCString("Could not read Data Base File"), dbFileName_});
    partRead_ = -1;
  }
  if (db_.Dates().Count() > 0) {
    const DateValue newest = db_.Dates().At(db_.Dates().Count() - 1)->date;
    if (state_.lastCopyDate < newest) state_.lastCopyDate = newest;
    if (db_.Run().latestPrimaryBackup < newest) db_.Run().latestPrimaryBackup = newest;
  }
  return true;
}

bool JobRun::WaitForMaintenance() {
  // The maintenance program rewrites the same database: the job never copies while it works.
  for (int round = 1; ReadBusy() & kBusyMaintenance; ++round) {
    const bool window = platform::ipc::FindWindow(GetMaintenanceWindowTitle(app_.ParSet()).str()) != nullptr;
    if (!window || round > 2) {
      MyCString text;
      text.Format("The maintenance program works on this job: the job is done later >%s<",
                  static_cast<LPCTSTR>(job_.SourcePath));
      app_.WriteErrorLog(text, TRUE, TRUE);
      state_.retryState = kRetryWholeJob;
      state_.heldByMaintenance = true;
      return false;
    }
    const DWORD elapsed = app_.Clock().Now() - startTick_;
    const LONGLONG remaining = static_cast<LONGLONG>(kMaintenanceFirstWaitMs) - elapsed +
                               (round > 1 ? kMaintenanceLaterWaitMs : 0);
    for (LONGLONG step = remaining > 0 ? remaining / kMaintenanceStepMs + 1 : 0; step > 0; --step) {
      app_.Clock().Wait(kMaintenanceStepMs);
      if (!(ReadBusy() & kBusyMaintenance)) break;
    }
  }
  return true;
}

bool JobRun::ScanAndRead() {
  state_.lastError = 0;
  state_.lastErrorDetail = 0;
  db_.Counts().filesToCopy = 0;
  db_.Counts().filesCopied = 0;
  db_.Run().newestLastWrite = MinimumTime;
  SetUpRunDatabase();
  MyCString root = job_.SourcePath;
  RemoveTrailingBackslash(root);
  ScanOptions options;
  options.includeSubdirectories = job_.WithSubdirectories != 0;
  options.missingSourceIsTemporary = job_.SourceMissingIsError != 0;  // Flags bit 19 clear
  options.initialCrc = initialCrc_;
  options.zipJob = job_.ZipPacking != 0;
  options.retrySwitch = JobConfig().GetGenFlagOption(4) != FALSE;
  options.retryPassesLeft = RetryPassesLeft(app_, settings_);
  options.runLogFlags = app_.Log().RunLogFlags();
  options.skippedFolders = {ProgramTempDirectory(), job_.DestPath, job_.LocalDBPath};
  const JudgementRules judgementRules = JudgementRules::FromJob(job_);
  options.archiveBits = judgementRules.UsesArchiveBits();
  SourceScan scan(app_, db_, ScanRules::FromJob(job_), options);
  int scanError = 0;
  scan.ScanSourcePath(job_.SourcePath, root_.get(), &scanError, false, false);
  const ScanOutcome& outcome = scan.Outcome();
  LogLeftOutEntries(app_, outcome);
  state_.retryState |= static_cast<DWORD>(outcome.retryState);
  for (const MyCString& path : outcome.unavailableSourcePaths) app_.Result().unavailableSources.push_back(path);
  app_.Job().singleFileSource = outcome.singleFileSource;
  db_.Job().singleFileSource = outcome.singleFileSource ? TRUE : FALSE;
  // A source that is not there would make every stored file look deleted: nothing is written.
  if (outcome.jobBrokenOff || scanError != 0 || !ExistsOnDisk(root, TRUE)) {
    const DWORD code = scanError != 0 ? static_cast<DWORD>(scanError) : ERROR_PATH_NOT_FOUND;
    if (scanError == 0 && !outcome.jobBrokenOff)
      app_.WriteErrorLog("** Source Path not available, nothing saved >" + job_.SourcePath + "<", TRUE, TRUE);
    state_.lastError = code;
    brokenOff_ = true;
    return false;
  }
  db_.Counts().filesToCopy = outcome.filesToCopy;
  db_.Run().copyDate = DayOf(now_, settings_.dayChangeSeconds);
  db_.Run().backupDate = db_.Run().copyDate;  // until chosen: the judgement's end of the backup day
  judgement_ = std::make_unique<ChangeJudgement>(app_, db_, judgementRules, job_.SourcePath, dest_,
                                                 settings_.dayChangeSeconds);
  if (job_.ZipPacking) judgement_->SetZipAccess(OldVersionZipAccess());
  events_.ConnectJudgement(judgement_.get());
  if (partRead_ >= 0) {
    db_.Reader().File().SeekToBegin();
    db_.ReadDataBase(partRead_, 1, 1);
    TakeLostEntriesFromCopies();
  }
  events_.ConnectJudgement(nullptr);
  if (busyAtStart_ & kBusyCopying) RepairBrokenOffRun();
  Stage(15);
  for (int i = 0; i < db_.Files().Count(); ++i) {
    auto* f = db_.Files().At(i);
    if ((f->flags & FR_FOUND) && !(f->flags & FR_CRC_PENDING) && db_.Run().newestLastWrite < f->lastWrite)
      db_.Run().newestLastWrite = f->lastWrite;
  }
  KeepStateBelow(outcome.unreadableFolders, db_);
  // An unreadable folder makes the run one with errors, whatever else it stores.
  if (!outcome.unreadableFolders.empty() && app_.Result().secondError == 0)
    app_.Result().secondError = outcome.unreadableFolders.front().error;
  return true;
}

void JobRun::ChooseDateAndFullBackup() {
  BackupDateInputs dates;
  dates.dateRule = settings_.dateRule;
  dates.copyDate = db_.Run().copyDate;
  dates.lastCopyDate = state_.lastCopyDate;
  dates.newestFileTime = db_.Run().newestLastWrite;
  dates.latestPrimaryBackup = db_.Run().latestPrimaryBackup;
  dates.dayChangeSeconds = settings_.dayChangeSeconds;
  DateValue backupDate = ChooseBackupDate(dates);
  Stage(80);
  db_.Run().sameDay =
      MinimumTime < state_.lastCopyDoneDate && IsSameDay(state_.lastCopyDoneDate, backupDate) ? TRUE : FALSE;
  fullBackupNext_ = job_.FullBackupNext;
  FullBackupScheduleRun schedule;
  schedule.jobNumber = job_.JobNumber;
  schedule.copyDate = db_.Run().copyDate;
  schedule.sameDay = db_.Run().sameDay;
  schedule.fullBackupNext = &fullBackupNext_;
  FullBackupInputs full;
  full.scheduleDue = EvaluateSchedules(schedule, backupDate) != FALSE;
  full.needed = db_.Counts().filesToCopy > 0 || job_.FullBackupEvenUnchanged;
  full.fullBackupNext = fullBackupNext_ != 0;
  full.fullBackupBit = app_.Masks().FullBackup(job_.JobNumber);
  full.noFullBackupBit = app_.Masks().NoFullBackup(job_.JobNumber);
  fullBackup_ = DecideFullBackup(full);
  if (!fullBackup_) {
    if (judgement_->CrcTestsPending() > 0) judgement_->CompareByCrc();
    if (judgement_->OldCrcTestsPending() > 0) judgement_->CompareOldVersionCrc();
  }
  if (app_.Flags().StopRequested()) db_.Counts().filesToCopy = 0;
  Stage(81);
  db_.Run().SetBackupDate(backupDate);
  db_.Run().olderPart = partRead_ >= 0 && partRead_ < db_.Run().currentPart ? TRUE : FALSE;
  if (db_.Run().olderPart) app_.WriteErrorLog("Using old Data Base File: " + ScreenPathOf(dbFileName_), TRUE, TRUE);
  if (fullBackup_ && !initialCrc_) {
    int count = 0;
    for (int i = 0; i < db_.Files().Count(); ++i) {
      auto* f = db_.Files().At(i);
      if (!(f->flags & FR_FOUND) || (f->flags & FR_STATE_KEPT)) continue;
      f->flags = (f->flags | FR_TO_COPY) & ~FR_CRC_PENDING;
      ++count;
    }
    db_.Counts().filesToCopy = count;
  }
  db_.Reader().File().Close();
  if (fullBackup_ && (full.fullBackupNext || full.fullBackupBit)) initialCrc_ = false;
  if (!initialCrc_) app_.Result().registrationOnly = false;
  app_.Job().backupDate = backupDate;
  state_.latestBackupDate = backupDate;
  app_.Job().fullBackup = fullBackup_;
  app_.Job().newDatabase = newDatabase_;
  app_.Job().filesToCopy = db_.Counts().filesToCopy;
  state_.filesToCopy = db_.Counts().filesToCopy;
  ShowFilesToCopy();
}

void JobRun::BeginProgress() {
  app_.BeginJobProgress(state_.ordinal, app_.Result().jobsOfRun);
  // The job's share of the overall bar; a later pass of the job fills only what its earlier
  // passes left.
  app_.Weights().job = job_.RunDuration;
  app_.Weights().copyRatio = state_.copyRatio;
}

void JobRun::ShowFilesToCopy() {
  JobCounters& counters = app_.Counters();
  counters.toProcess = db_.Counts().filesToCopy;
  counters.toCopy = db_.Counts().filesToCopy;
  counters.fileRecords = db_.Files().Count();
}
