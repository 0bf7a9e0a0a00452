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
  run_.Stage(1000);
  BeginProgress();
  app_.Job().retryRun = app_.Result().retryPass;
  run_.dest = GetDestPath(&job_, TRUE);
  RemoveTrailingBackslash(run_.dest);
  app_.Job().destPath = run_.dest;
  if (DeferIfDestinationLost(app_, state_)) return false;
  run_.Stage(10);
  app_.Mailbox().SetBits("Visible", 0x1);
  if (job_.SourcePath.IsEmpty() || run_.dest.IsEmpty()) {
    const char* text = job_.SourcePath.IsEmpty() ? "Source Path is empty" : "Destination Path is empty";
    app_.Messages().push_back(MyCString(kLogContinuation) + text);
    app_.ReportError(93, {MyCString(text)});
    state_.lastError = 93;
    return false;
  }
  database_.MarkBusy();
  run_.Stage(11);
  LoescheTempDir(nullptr, FALSE, -1);
  run_.ftp = FileSystemFor(run_.dest).IsRemote();
  state_.retryState = 0;
  state_.lastError = 0;
  DoSpecialTrace(kTraceFtp, "Work(): Source Path >" + job_.SourcePath + "<");
  DoSpecialTrace(kTraceFtp, "        Dest Path   >" + run_.dest + "<");
  DoSpecialTrace(kTraceDelete, "----  Starting Destpath >" + run_.dest + "<");
  app_.Ticks().jobStart = database_.StartTick();
  if (app_.Ticks().runStart == 0) app_.Ticks().runStart = database_.StartTick();
  app_.Ticks().copyStart = 0;
  run_.now = GetCurrentDateTime();
  app_.Job().startTime = run_.now;
  if (state_.jobTime.GetTime() == 0) state_.jobTime = run_.now;
  app_.WriteErrorLog(app_.WriteReportHeader(), FALSE, FALSE);
  app_.WriteDisplayTextId(1, app_.Result().retryPass ? kIdsRepeatedRun : kIdsSearchingFiles, 800);
  app_.WriteDisplayText(2, CopyApplication::GetJobLabel(&job_, TRUE));
  app_.WriteDisplayText(3, MyCString());
  return true;
}

void JobRun::SetUpRunDatabase() {
  db_.Job().TakeFrom(job_, state_.lastCopyDoneDate, settings_);
  db_.Run().runStart = run_.now;
  MyCString root = job_.SourcePath;
  RemoveTrailingBackslash(root);
  root_ = std::make_unique<PathNodeRecord>(nullptr);
  root_->path = root + "\\";
  db_.Roots().Add(root, root_.get());
}

bool JobRun::ReachPaths() {
  PathAccessRun access;
  access.sourcePath = job_.SourcePath;
  access.destPath = run_.dest;
  access.retryMode = run_.retryMode;
  access.retrySwitch = JobConfig().GetGenFlagOption(4) != FALSE;
  access.retryPassesLeft = RetryPassesLeft(app_, settings_);
  access.runLogFlags = app_.Log().RunLogFlags();
  JobPathAccess paths(app_, access);
  int error = 0;
  const bool reached = run_.ftp ? ReachFtpDestination(access, &error) : paths.Check(&error) != 0;
  state_.retryState |= static_cast<DWORD>(access.retryState);
  if (!reached || access.directoryCreated < 1) {
    if (error == 0) error = ERROR_PATH_NOT_FOUND;
    if (access.accessErrorText.IsEmpty()) {
      MyCString text;
      text.Format("**** Disk Error %d: %s (DST) >%s<", error, static_cast<LPCTSTR>(GetErrorText(error)),
                  static_cast<LPCTSTR>(run_.dest));
      app_.WriteErrorLog(text, TRUE, TRUE);
    }
    state_.lastError = static_cast<DWORD>(error);
    return false;
  }
  run_.Stage(12);
  run_.seekErrorMode = job_.JobNumber >= 0 && settings_.seekErrors >= kSeekErrorLimit;
  // The database in its place first: the trees guarded are where the run will write.
  const bool placed = database_.PlaceDatabase();
  GuardOwnTrees();
  return placed;
}

void JobRun::GuardOwnTrees() {
  guarded_.reset();
  guarded_ = std::make_unique<platform::GuardedTree>();
  if (!run_.ftp) guarded_->Guard(GetWithoutTrailingBackslash(run_.dest).str());
  // A database folder inside the destination is guarded with it (as a root of its own a link there
  // would be followed).
  const MyCString db = GetWithoutTrailingBackslash(run_.dbDir);
  const MyCString destRoot = GetWithTrailingBackslash(GetWithoutTrailingBackslash(run_.dest));
  const bool inDestination = !run_.ftp && (db + "\\").Left(destRoot.GetLength()) == destRoot;
  if (!db.IsEmpty() && !FileSystemFor(db).IsRemote() && !inDestination) guarded_->Guard(db.str());
  const MyCString temp = GetWithoutTrailingBackslash(ProgramTempDirectory());
  if (!temp.IsEmpty()) {
    // The program's own temporary folder (ZIP staging, downloads) is its owner's alone.
    platform::SetOwnerAndModeOf(temp.str(), 0700, -1, -1);
    guarded_->Guard(temp.str());
  }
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
  options.initialCrc = run_.initialCrc;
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
    run_.brokenOff = true;
    return false;
  }
  db_.Counts().filesToCopy = outcome.filesToCopy;
  db_.Run().copyDate = DayOf(run_.now, settings_.dayChangeSeconds);
  db_.Run().backupDate = db_.Run().copyDate;  // until chosen: the judgement's end of the backup day
  judgement_ = std::make_unique<ChangeJudgement>(app_, db_, judgementRules, job_.SourcePath, run_.dest,
                                                 settings_.dayChangeSeconds);
  if (job_.ZipPacking) judgement_->SetZipAccess(OldVersionZipAccess());
  events_.ConnectJudgement(judgement_.get());
  if (run_.partRead >= 0) {
    db_.Reader().File().SeekToBegin();
    db_.ReadDataBase(run_.partRead, 1, 1);
    database_.TakeLostEntriesFromCopies();
  }
  events_.ConnectJudgement(nullptr);
  if (database_.BusyAtStart() & kBusyCopying) database_.RepairBrokenOffRun();
  run_.Stage(15);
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
  run_.Stage(80);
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
  run_.fullBackup = DecideFullBackup(full);
  if (!run_.fullBackup) {
    if (judgement_->CrcTestsPending() > 0) judgement_->CompareByCrc();
    if (judgement_->OldCrcTestsPending() > 0) judgement_->CompareOldVersionCrc();
  }
  if (app_.Flags().StopRequested()) db_.Counts().filesToCopy = 0;
  run_.Stage(81);
  db_.Run().SetBackupDate(backupDate);
  db_.Run().olderPart = run_.partRead >= 0 && run_.partRead < db_.Run().currentPart ? TRUE : FALSE;
  if (db_.Run().olderPart) app_.WriteErrorLog("Using old Data Base File: " + ScreenPathOf(run_.dbFileName), TRUE, TRUE);
  if (run_.fullBackup && !run_.initialCrc) {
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
  if (run_.fullBackup && (full.fullBackupNext || full.fullBackupBit)) run_.initialCrc = false;
  if (!run_.initialCrc) app_.Result().registrationOnly = false;
  app_.Job().backupDate = backupDate;
  state_.latestBackupDate = backupDate;
  app_.Job().fullBackup = run_.fullBackup;
  app_.Job().newDatabase = run_.newDatabase;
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
