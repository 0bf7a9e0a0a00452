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
constexpr int kSeekErrorLimit = 5;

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

bool JobRun::ReachPaths() {
  PathAccessRun access;
  access.sourcePath = job_.SourcePath;
  access.destPath = run_.dest;
  access.retryMode = run_.retryMode;
  access.retrySwitch = JobConfig().GetGenFlagOption(4) != FALSE;
  access.retryPassesLeft = run_.RetryPassesLeft();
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
  if (!scan_.ScanSource()) return false;
  judgement_ = std::make_unique<ChangeJudgement>(app_, db_, JudgementRules::FromJob(job_), job_.SourcePath, run_.dest,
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
  scan_.AfterRead();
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
