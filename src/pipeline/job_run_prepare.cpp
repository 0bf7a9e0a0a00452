// One job's run up to the files to copy: the start, the paths reached and guarded, and the scan
// with the part read under the change judgement.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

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
#include "fileio/held_trees.h"
#include "fileio/trace.h"
#include "fileio/tree_deletion.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "interop/window_messages.h"
#include "pipeline/backup_date_rule.h"
#include "pipeline/failed_uploads.h"
#include "pipeline/older_destination.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/source_identity.h"
#include "pipeline/ftp_destination_access.h"
#include "pipeline/job_path_access.h"
#include "pipeline/job_run_steps.h"
#include "pipeline/record_lines.h"
#include "pipeline/run_text_ids.h"
#include "platform/errors/errors.h"
#include "platform/files/kill_points.h"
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
  FixPlace(false);
  app_.Job().destPath = place_.dest;
  if (Deferred()) return false;
  run_.Stage(10);
  app_.Mailbox().SetBits("Visible", 0x1);
  if (job_.SourcePath.IsEmpty() || place_.dest.IsEmpty()) {
    const char* text = job_.SourcePath.IsEmpty() ? "Source Path is empty" : "Destination Path is empty";
    app_.Messages().push_back(MyCString(kLogContinuation) + text);
    app_.ReportError(93, {MyCString(text)});
    state_.lastError = 93;
    return false;
  }
  database_.MarkBusy();
  run_.Stage(11);
  LoescheTempDir(nullptr, FALSE, -1);
  state_.retryState = 0;
  state_.lastError = 0;
  state_.failedFolder.Empty();
  DoSpecialTrace(kTraceFtp, "Work(): Source Path >" + job_.SourcePath + "<");
  DoSpecialTrace(kTraceFtp, "        Dest Path   >" + place_.dest + "<");
  DoSpecialTrace(kTraceDelete, "----  Starting Destpath >" + place_.dest + "<");
  app_.Ticks().jobStart = database_.StartTick();
  if (app_.Ticks().runStart == 0) app_.Ticks().runStart = database_.StartTick();
  app_.Ticks().copyStart = 0;
  app_.Job().startTime = place_.now;
  if (state_.jobTime.GetTime() == 0) state_.jobTime = place_.now;
  app_.WriteErrorLog(app_.WriteReportHeader(), FALSE, FALSE);
  app_.WriteDisplayTextId(1, app_.Result().retryPass ? kIdsRepeatedRun : kIdsSearchingFiles, 800);
  app_.WriteDisplayText(2, CopyApplication::GetJobLabel(&job_, TRUE));
  app_.WriteDisplayText(3, MyCString());
  return true;
}

bool JobRun::Deferred() {
  if (!DeferIfDestinationLost(app_, state_)) return false;
  // The job waits for its drive; nothing else of it is retried before.
  state_.retryState = kRetryDeferred;
  return true;
}

void JobRun::FixPlace(bool retryMode) {
  place_.retryMode = retryMode;
  place_.dest = GetDestPath(&job_, TRUE);
  RemoveTrailingBackslash(place_.dest);
  place_.destination = FileSystemFor(place_.dest).Characteristics();
  place_.now = GetCurrentDateTime();
  place_.seekErrorMode = job_.JobNumber >= 0 && settings_.seekErrors >= kSeekErrorLimit;
}

bool JobRun::ReachPaths() {
  PathAccessRun access;
  access.sourcePath = job_.SourcePath;
  access.destPath = place_.dest;
  access.retryMode = place_.retryMode;
  access.retrySwitch = JobConfig().GetGenFlagOption(4) != FALSE;
  access.retryPassesLeft = run_.RetryPassesLeft();
  access.runLogFlags = app_.Log().RunLogFlags();
  JobPathAccess paths(app_, access);
  int error = 0;
  // Each job's report and estimate go by its own destination, not by the job before it.
  app_.Activity().SetFtpDestination(place_.destination.sessionPerThread);
  const bool reached = place_.destination.sessionPerThread ? ReachFtpDestination(access, &error) : paths.Check(&error) != 0;
  state_.retryState |= static_cast<DWORD>(access.retryState);
  if (!reached || access.directoryCreated < 1) {
    if (error == 0) error = ERROR_PATH_NOT_FOUND;
    if (access.accessErrorText.IsEmpty()) {
      MyCString text;
      text.Format("**** Disk Error %d: %s (DST) >%s<", error, static_cast<LPCTSTR>(GetErrorText(error)),
                  static_cast<LPCTSTR>(place_.dest));
      app_.WriteErrorLog(text, TRUE, TRUE);
    }
    state_.lastError = static_cast<DWORD>(error);
    // The closing message names the folder that could not be reached or made, unless a later
    // pass tries again.
    RunResult& result = app_.Result();
    if (!access.accessErrorText.IsEmpty() && access.retryState == 0) {
      if (!result.resultText.IsEmpty()) result.resultText += "\n";
      result.resultText += access.accessErrorText;
    }
    return false;
  }
  run_.Stage(12);
  // What a failed upload of an earlier pass or run left on the server goes before anything new.
  if (place_.destination.failedWriteLeavesPart && job_.JobNumber >= 0)
    for (const MyCString& line : RemoveFailedUploads(run_.JobSection(), place_.dest)) run_.Message(line);
  // A disk in the destination's place that lacks the job's newest backup takes this one too; the
  // user is told.
  if (place_.destination.systemPaths && !place_.retryMode && job_.JobNumber >= 0) {
    const MyCString notice = OlderDestinationNotice(place_.dest, state_.lastCopyDoneDate);
    std::vector<MyCString>& notices = app_.Result().notices;
    if (!notice.IsEmpty() && std::find(notices.begin(), notices.end(), notice) == notices.end()) {
      run_.Message("--- " + notice);
      notices.push_back(notice);
    }
  }
  // The database in its place first: the trees guarded are where the run will write.
  const bool placed = database_.PlaceDatabase();
  if (!placed) state_.lastError = static_cast<DWORD>(database_.Error());
  GuardOwnTrees();
  return placed;
}

bool JobRun::OpenDatabase() {
  if (database_.OpenDatabase()) {
    if (const std::optional<DateValue>& newest = database_.Placed().newestBackup; newest && state_.lastCopyDate < *newest)
      state_.lastCopyDate = *newest;
    return true;
  }
  if (database_.HeldByMaintenance()) {
    // The whole job comes again once the maintenance program lets the database go.
    state_.retryState = kRetryWholeJob;
    state_.heldByMaintenance = true;
  } else {
    state_.lastError = static_cast<DWORD>(database_.Error());
  }
  return false;
}

bool JobRun::ReachFtpDestination(PathAccessRun& access, int* error) {
  const bool reached = CheckFtpDestination(app_, access, error) != 0;
  // The folder is there: no error of its making stays with the job.
  if (reached) *error = 0;
  return reached;
}

void JobRun::GuardOwnTrees() {
  guarded_.reset();
  guarded_ = std::make_unique<HeldTrees>(HeldFor::writing);
  guarded_->Hold(GetWithoutTrailingBackslash(place_.dest));
  // A database folder inside the destination is guarded with it (as a root of its own a link there
  // would be followed).
  const MyCString db = GetWithoutTrailingBackslash(database_.Placed().dbDir);
  const MyCString destRoot = GetWithTrailingBackslash(GetWithoutTrailingBackslash(place_.dest));
  const bool inDestination = place_.destination.guardsLinks && (db + "\\").Left(destRoot.GetLength()) == destRoot;
  if (!inDestination) guarded_->Hold(db);
  // The program's own temporary folder (ZIP staging, downloads) is its owner's alone.
  const MyCString temp = PrivateProgramTempDirectory();
  guarded_->Hold(temp);
}

bool JobRun::ScanAndRead() {
  scanned_ = std::make_unique<HeldTrees>(HeldFor::reading);
  scanned_->Hold(job_.SourcePath);
  // The folder of the last good run, not another one a link leads to now.
  const MyCString elsewhere = SourceLeadsElsewhere(run_.JobSection(), job_.SourcePath, *scanned_);
  if (!elsewhere.IsEmpty()) {
    app_.WriteErrorLog("** " + elsewhere, TRUE, TRUE);
    app_.ReportError(ERROR_CANT_ACCESS_FILE, {MyCString("Source Path leads to another folder"), job_.SourcePath});
    state_.lastError = ERROR_CANT_ACCESS_FILE;
    state_.ownTextError = ERROR_CANT_ACCESS_FILE;
    state_.ownErrorText = SourceLeadsElsewhereNotice(job_.SourcePath);
    return false;
  }
  state_.lastError = 0;
  state_.failedFolder.Empty();
  state_.lastErrorDetail = 0;
  const JobRunScan::Result scanned = scan_.ScanSource(database_.Placed().RegistersOnly(job_.InitialBackup != 0));
  state_.retryState |= scanned.retryState;
  if (scanned.error != 0) {
    state_.lastError = scanned.error;
    return false;
  }
  platform::PassStep("scanned");
  judgement_.StartJudging();
  if (const int part = database_.Placed().partRead; part >= 0) {
    db_.Reader().File().SeekToBegin();
    db_.ReadDataBase(part, 1, 1);
    database_.TakeLostEntriesFromCopies();
  }
  judgement_.StopJudging();
  if (database_.BusyAtStart() & kBusyCopying) {
    // The repaired run's date is a backup date like a finished run's: a run on the same date
    // continues it, and a run dated before it (the clock set back) stores under it.
    if (const std::optional<DateValue> date = database_.RepairBrokenOffRun()) {
      if (state_.lastCopyDoneDate < *date) state_.lastCopyDoneDate = *date;
      if (state_.lastCopyDate < *date) state_.lastCopyDate = *date;
    }
  }
  scan_.AfterRead();
  return true;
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
