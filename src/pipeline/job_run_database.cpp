// The job's database for one run: the busy mark, the part opened and read, the older parts, the
// part of a retry and the repair after a broken-off run.
#include <algorithm>

#include "base/error_texts.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "copyrun/copy_application.h"
#include "copyrun/retry_pause.h"
#include "fileio/file_queries.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "interop/window_messages.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_database.h"
#include "pipeline/job_run_steps.h"
#include "platform/errors/errors.h"
#include "settings/source_path_record.h"

namespace {

constexpr DWORD kMaintenanceFirstWaitMs = 10000;
constexpr DWORD kMaintenanceLaterWaitMs = 20000;
constexpr DWORD kMaintenanceStepMs = 2000;

}  // namespace

JobRunDatabase::JobRunDatabase(JobRunContext& run)
    : run_(run), app_(run.app), job_(run.job), state_(run.state), settings_(run.settings), db_(run.db) {}

void JobRunDatabase::ClearBusyMark() {
  if (busyMarked_) run_.SetBusyBits(0, kBusyRunning);
  busyMarked_ = false;
}

void JobRunDatabase::MarkBusy() {
  busyAtStart_ = run_.ReadBusy();
  run_.SetBusyBits(kBusyRunning, 0);
  busyMarked_ = true;
  if (busyAtStart_ & kBusyMaintenance) {
    // Asked to end; the wait for the maintenance program gives it time.
    WindowObject window = platform::ipc::FindWindow(GetMaintenanceWindowTitle(app_.ParSet()).str());
    if (window) SendMessageAsync(window, WM_TERMINATE, 0, kTerminateGuard);
  }
  startTick_ = app_.Clock().Now();
}

bool JobRunDatabase::OpenDatabase() {
  run_.Stage(13);
  app_.Semaphore().CountStep();
  BOOL zip = FALSE;
  int part = -1;
  SetLastError(0);
  const MyCString found = GetDataBaseFilePath(placed_.dbDir, part, zip);
  const DWORD lookupError = GetLastError();
  if (!found.IsEmpty()) placed_.fileName = placed_.dbDir + found;
  if (app_.Flags().StopRequested()) app_.Flags().SetRunStopped(true);
  if (placed_.fileName.IsEmpty() && lookupError != 0 && lookupError != ERROR_FILE_NOT_FOUND &&
      lookupError != ERROR_PATH_NOT_FOUND) {
    state_.lastError = lookupError;
    return false;
  }
  if (!WaitForMaintenance()) return false;
  placed_.newDatabase = placed_.fileName.IsEmpty();
  if (!placed_.newDatabase) {
    db_.Reader().SetFileName(placed_.fileName);
    if (db_.Reader().File().Init(placed_.fileName)) {
      app_.Semaphore().CountStep();
      placed_.partRead = part;
    } else {
      const DWORD error = GetLastError();
      db_.Reader().File().Close();
      if (error == 0 || error == ERROR_FILE_NOT_FOUND) {
        placed_.newDatabase = true;
        placed_.fileName.Empty();
      } else {
        // A part that is there and cannot be read (its intact copy could not be put in its
        // place either): a run without it would start a new history over the old one.
        EndWithUnreadablePart("Could not open Data Base File", error);
        return false;
      }
    }
  }
  run_.Stage(14);
  if (placed_.partRead >= 0 && !db_.ConvertDateDirToArchived(run_.place.dest)) {
    db_.Reader().File().Close();
    run_.Message("Could not read Data Base File >" + placed_.fileName + "<");
    app_.ReportError(GetLastError(), {MyCString("Could not read Data Base File"), placed_.fileName});
    placed_.partRead = -1;
  }
  if (db_.Dates().Count() > 0) {
    const DateValue newest = db_.Dates().At(db_.Dates().Count() - 1)->date;
    if (state_.lastCopyDate < newest) state_.lastCopyDate = newest;
    if (db_.Run().latestPrimaryBackup < newest) db_.Run().latestPrimaryBackup = newest;
  }
  return true;
}

void JobRunDatabase::EndWithUnreadablePart(const char* what, DWORD error) {
  if (error == 0) error = CXERR_READ;
  db_.Reader().File().Close();
  MyCString text;
  text.Format("Error %d: %s >%s<: the job ends before anything is written", static_cast<int>(error), what,
              static_cast<LPCTSTR>(placed_.fileName));
  app_.WriteErrorLog(text, TRUE, TRUE);
  app_.ReportError(error, {MyCString(what), placed_.fileName});
  error_ = static_cast<int>(error);
  state_.lastError = error;
  placed_.fileName.Empty();
}

bool JobRunDatabase::WaitForMaintenance() {
  // The maintenance program rewrites the same database: the job never copies while it works.
  for (int round = 1; run_.ReadBusy() & kBusyMaintenance; ++round) {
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
      if (!(run_.ReadBusy() & kBusyMaintenance)) break;
    }
  }
  return true;
}

bool JobRunDatabase::ReadOlderParts(int lowest) {
  const int below = std::min(placed_.partRead, db_.Run().currentPart);
  lowest = std::max(lowest, 0);
  if (placed_.partRead < 0 || lowest >= below) return true;
  auto& files = db_.Files();
  for (int n = 0; n < files.Count(); ++n)
    if (FileRecord* r = files.At(n)) r->savedVersionCount = static_cast<short>(r->GetVersionCount());
  bool complete = true;
  for (int part = lowest; part < below; ++part) {
    const MyCString name = placed_.dbDir + MakeDataBaseFileName(part);
    if (!ExistsOnDisk(name, FALSE)) continue;
    db_.Reader().SetFileName(name);
    if (!db_.Reader().File().Init(name)) {
      const DWORD error = GetLastError();
      db_.Reader().File().Close();
      run_.Message("Could not open Data Base File >" + name + "<");
      app_.ReportError(error, {MyCString("Could not open Data Base File"), name});
      complete = false;
      continue;
    }
    app_.Semaphore().CountStep();
    db_.ReadDataBase(part, 0, 0);
    db_.Reader().File().Close();
  }
  db_.Reader().SetFileName(placed_.fileName);
  run_.TakeDatabaseMessages();
  // The versions of the older parts go before those of the part read, each group in its order.
  for (int n = 0; n < files.Count(); ++n) {
    FileRecord* r = files.At(n);
    if (!r) continue;
    if (r->savedVersionCount > 0 && r->savedVersionCount < r->GetVersionCount()) r->RotateVersions(r->savedVersionCount);
    r->savedVersionCount = 0;
  }
  return complete;
}

bool JobRunDatabase::ReadDatabaseForRetry() {
  run_.Stage(113);
  db_.Run().lastZipPart = -1;
  BOOL zip = FALSE;
  int part = -1;
  SetLastError(0);
  const MyCString found = GetDataBaseFilePath(placed_.dbDir, part, zip);
  if (found.IsEmpty()) {
    // No part yet: the retried files start it.
    placed_.newDatabase = true;
    return true;
  }
  placed_.fileName = placed_.dbDir + found;
  db_.Reader().SetFileName(placed_.fileName);
  if (!db_.Reader().File().Init(placed_.fileName)) {
    // Writing a part without what the old one lists would lose it: the files wait instead.
    const DWORD error = GetLastError() != 0 ? GetLastError() : 40;
    db_.Reader().File().Close();
    MyCString text;
    text.Format("Error %d: Could not open Data Base File >%s<", static_cast<int>(error),
                static_cast<LPCTSTR>(placed_.fileName));
    app_.WriteErrorLog(text, FALSE, TRUE);
    app_.ReportError(error, {MyCString("Could not open Data Base File"), placed_.fileName});
    error_ = static_cast<int>(error);
    return false;
  }
  state_.lastError = 0;
  state_.lastErrorDetail = 0;
  placed_.partRead = part;
  db_.ReadDataBase(part, 1, 0);
  db_.ConvertDateDirToArchived(run_.place.dest);
  db_.Reader().File().Close();
  db_.Run().olderPart = placed_.partRead < db_.Run().currentPart ? TRUE : FALSE;
  run_.TakeDatabaseMessages();
  return true;
}

void JobRunDatabase::RepairBrokenOffRun() {
  CrashRecoveryArgs args;
  args.databaseDir = placed_.dbDir;
  args.destPath = run_.place.dest;
  args.relativeBase = RelativePathBase(job_.SourcePath, db_.Job().singleFileSource != FALSE);
  args.rules = JudgementRules::FromJob(job_);
  args.partRead = placed_.partRead;
  args.databaseUnread = placed_.partRead < 0 && !placed_.newDatabase;
  const CrashRecoveryResult repaired = InsertCrashResult(app_, db_, args);
  // The repaired run's date counts as done: a run on the same date continues it.
  if (repaired.inserted > 0 && !repaired.stopped && state_.lastCopyDoneDate < repaired.crashDate)
    state_.lastCopyDoneDate = repaired.crashDate;
  run_.TakeDatabaseMessages();
}
