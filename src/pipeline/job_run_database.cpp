// The job's database for one run: the busy mark, the part opened and read, the older parts, the
// part of a retry and the repair after a broken-off run.
#include <algorithm>
#include <optional>
#include <vector>

#include "base/error_texts.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "copyrun/copy_application.h"
#include "copyrun/retry_pause.h"
#include "fileio/file_queries.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "interop/window_messages.h"
#include "pipeline/copy_loop.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/crash_recovery.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_database.h"

#include <vector>
#include "platform/errors/errors.h"
#include "settings/app_context.h"
#include "settings/source_path_record.h"

namespace {

constexpr DWORD kMaintenanceFirstWaitMs = 10000;
constexpr DWORD kMaintenanceLaterWaitMs = 20000;
constexpr DWORD kMaintenanceStepMs = 2000;

}  // namespace

JobRunDatabase::JobRunDatabase(JobRunContext& run) : run_(run) {}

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
    WindowObject window = platform::ipc::FindWindow(GetMaintenanceWindowTitle(run_.app.ParSet()).str());
    if (window) SendMessageAsync(window, WM_TERMINATE, 0, kTerminateGuard);
  }
  startTick_ = run_.app.Clock().Now();
}

bool JobRunDatabase::OpenDatabase() {
  run_.Stage(13);
  run_.app.Semaphore().CountStep();
  BOOL zip = FALSE;
  int part = -1;
  SetLastError(0);
  const MyCString found = GetDataBaseFilePath(placed_.dbDir, part, zip);
  const DWORD lookupError = GetLastError();
  if (!found.IsEmpty()) placed_.fileName = placed_.dbDir + found;
  if (run_.app.Flags().StopRequested()) run_.app.Flags().SetRunStopped(true);
  if (placed_.fileName.IsEmpty() && lookupError != 0 && lookupError != ERROR_FILE_NOT_FOUND &&
      lookupError != ERROR_PATH_NOT_FOUND) {
    error_ = static_cast<int>(lookupError);
    return false;
  }
  if (!WaitForMaintenance()) return false;
  placed_.newDatabase = placed_.fileName.IsEmpty();
  if (!placed_.newDatabase) {
    run_.db.Reader().SetFileName(placed_.fileName);
    if (run_.db.Reader().File().Init(placed_.fileName)) {
      run_.app.Semaphore().CountStep();
      placed_.partRead = part;
    } else {
      const DWORD error = GetLastError();
      run_.db.Reader().File().Close();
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
  if (placed_.partRead >= 0 && !run_.db.ConvertDateDirToArchived(run_.place.dest)) {
    run_.db.Reader().File().Close();
    run_.Message("Could not read Data Base File >" + placed_.fileName + "<");
    run_.app.ReportError(GetLastError(), {MyCString("Could not read Data Base File"), placed_.fileName});
    placed_.partRead = -1;
  }
  if (run_.db.Dates().Count() > 0) {
    const DateValue newest = run_.db.Dates().At(run_.db.Dates().Count() - 1)->date;
    placed_.newestBackup = newest;
    if (run_.db.Run().latestPrimaryBackup < newest) run_.db.Run().latestPrimaryBackup = newest;
  }
  return true;
}

void JobRunDatabase::EndWithUnreadablePart(const char* what, DWORD error) {
  if (error == 0) error = CXERR_READ;
  run_.db.Reader().File().Close();
  MyCString text;
  text.Format("Error %d: %s >%s<: the job ends before anything is written", static_cast<int>(error), what,
              static_cast<LPCTSTR>(placed_.fileName));
  run_.app.WriteErrorLog(text, TRUE, TRUE);
  run_.app.ReportError(error, {MyCString(what), placed_.fileName});
  error_ = static_cast<int>(error);
  placed_.fileName.Empty();
}

bool JobRunDatabase::WaitForMaintenance() {
  // The maintenance program rewrites the same database: the job never copies while it works.
  for (int round = 1; run_.ReadBusy() & kBusyMaintenance; ++round) {
    const bool window = platform::ipc::FindWindow(GetMaintenanceWindowTitle(run_.app.ParSet()).str()) != nullptr;
    if (!window && round == 1) {
      // The program opens its window before it takes a job and keeps it until it ends: a mark
      // without a live window is one a killed program left. It would hold the job for good;
      // its next start cleans what it may have left half written in the date directories.
      run_.SetBusyBits(0, kBusyMaintenance);
      App().WriteProfileInt(run_.JobSection(), "MaintenanceWorkLeft", 1);
      MyCString text;
      text.Format("The maintenance program ended while it held this job: the job goes on >%s<",
                  static_cast<LPCTSTR>(run_.job.SourcePath));
      run_.app.WriteErrorLog(text, TRUE, TRUE);
      break;
    }
    if (!window || round > 2) {
      MyCString text;
      text.Format("The maintenance program works on this job: the job is done later >%s<",
                  static_cast<LPCTSTR>(run_.job.SourcePath));
      run_.app.WriteErrorLog(text, TRUE, TRUE);
      heldByMaintenance_ = true;
      return false;
    }
    const DWORD elapsed = run_.app.Clock().Now() - startTick_;
    const LONGLONG remaining = static_cast<LONGLONG>(kMaintenanceFirstWaitMs) - elapsed +
                               (round > 1 ? kMaintenanceLaterWaitMs : 0);
    for (LONGLONG step = remaining > 0 ? remaining / kMaintenanceStepMs + 1 : 0; step > 0; --step) {
      run_.app.Clock().Wait(kMaintenanceStepMs);
      if (!(run_.ReadBusy() & kBusyMaintenance)) break;
    }
  }
  return true;
}

bool JobRunDatabase::ReadOlderParts(int lowest) {
  const int below = std::min(placed_.partRead, run_.db.Run().currentPart);
  lowest = std::max(lowest, 0);
  if (placed_.partRead < 0 || lowest >= below) return true;
  auto& files = run_.db.Files();
  // The versions each record held before the older parts, kept here for the parts' read alone
  // rather than in every record through the whole run.
  std::vector<int> held(static_cast<size_t>(files.Count()));
  for (int n = 0; n < files.Count(); ++n)
    if (FileRecord* r = files.At(n)) held[static_cast<size_t>(n)] = r->GetVersionCount();
  bool complete = true;
  for (int part = lowest; part < below; ++part) {
    const MyCString name = placed_.dbDir + MakeDataBaseFileName(part);
    if (!ExistsOnDisk(name, FALSE)) continue;
    run_.db.Reader().SetFileName(name);
    if (!run_.db.Reader().File().Init(name)) {
      const DWORD error = GetLastError();
      run_.db.Reader().File().Close();
      run_.Message("Could not open Data Base File >" + name + "<");
      run_.app.ReportError(error, {MyCString("Could not open Data Base File"), name});
      complete = false;
      continue;
    }
    run_.app.Semaphore().CountStep();
    run_.db.ReadDataBase(part, 0, 0);
    run_.db.Reader().File().Close();
  }
  run_.db.Reader().SetFileName(placed_.fileName);
  run_.TakeDatabaseMessages();
  // The versions of the older parts go before those of the part read, each group in its order.
  for (int n = 0; n < static_cast<int>(held.size()); ++n) {
    FileRecord* r = files.At(n);
    const int before = held[static_cast<size_t>(n)];
    if (r && before > 0 && before < r->GetVersionCount()) r->RotateVersions(before);
  }
  return complete;
}

bool JobRunDatabase::ReadDatabaseForRetry() {
  run_.Stage(113);
  run_.db.Run().lastZipPart = -1;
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
  run_.db.Reader().SetFileName(placed_.fileName);
  if (!run_.db.Reader().File().Init(placed_.fileName)) {
    // Writing a part without what the old one lists would lose it: the files wait instead.
    const DWORD error = GetLastError() != 0 ? GetLastError() : 40;
    run_.db.Reader().File().Close();
    MyCString text;
    text.Format("Error %d: Could not open Data Base File >%s<", static_cast<int>(error),
                static_cast<LPCTSTR>(placed_.fileName));
    run_.app.WriteErrorLog(text, FALSE, TRUE);
    run_.app.ReportError(error, {MyCString("Could not open Data Base File"), placed_.fileName});
    error_ = static_cast<int>(error);
    return false;
  }
  placed_.partRead = part;
  run_.db.ReadDataBase(part, 1, 0);
  run_.db.ConvertDateDirToArchived(run_.place.dest);
  run_.db.Reader().File().Close();
  run_.TakeDatabaseMessages();
  return true;
}

std::optional<DateValue> JobRunDatabase::RepairBrokenOffRun() {
  CrashRecoveryArgs args;
  args.databaseDir = placed_.dbDir;
  args.destPath = run_.place.dest;
  args.relativeBase = RelativePathBase(run_.job.SourcePath, run_.db.Job().singleFileSource != FALSE);
  args.rules = JudgementRules::FromJob(run_.job);
  args.partRead = placed_.partRead;
  args.databaseUnread = placed_.partRead < 0 && !placed_.newDatabase;
  const CrashRecoveryResult repaired = InsertCrashResult(run_.app, run_.db, args);
  std::optional<DateValue> repairedDate;
  if (repaired.inserted > 0 && !repaired.stopped) {
    repairedDate = repaired.crashDate;
    if (run_.db.Run().latestPrimaryBackup < *repairedDate) run_.db.Run().latestPrimaryBackup = *repairedDate;
  }
  run_.TakeDatabaseMessages();
  return repairedDate;
}
