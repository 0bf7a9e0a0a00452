// The end of a job's run: the schedules, the disk error, the job's values and totals.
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
#include "pipeline/copy_run_database.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_database.h"
#include "pipeline/job_run_events.h"
#include "pipeline/job_run_finish.h"
#include "pipeline/job_run_judgement.h"
#include "pipeline/job_run_steps.h"
#include "pipeline/run_text_ids.h"
#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace {

constexpr UINT kIdsFinishing = 1331;
constexpr UINT kIdsCdDvdDestination = 3652;
constexpr int kDefaultRunDuration = 5000;
constexpr int kNoHistoryWeight = 10000;

}  // namespace

JobRunFinish::JobRunFinish(JobRunContext& run, JobRunEvents& events, JobRunJudgement& judgement,
                           JobRunDatabase& database)
    : run_(run), app_(run.app), job_(run.job), state_(run.state), db_(run.db), events_(events),
      judgement_(judgement), database_(database) {}

void JobRunFinish::UpdateSchedules() {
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

int RelativePathBase(const MyCString& sourcePath, bool singleFile) {
  MyCString root = sourcePath;
  RemoveTrailingBackslash(root);
  if (!singleFile) return root.GetLength();
  const int slash = root.ReverseFind('\\');
  return slash >= 0 ? slash : root.GetLength();
}

bool CdDvdDestinationHint(const MyCString& destination, MyCString* notice, MyCString* logLine) {
  if (destination.IsEmpty() || destination[0] == '-' || destination.Left(2) == "\\\\" ||
      !FileSystemFor(destination).Characteristics().systemPaths)
    return false;
  if (!IsCdRomPath(destination)) return false;
  const MyCString drive = destination.Left(2);
  notice->Format(LoadStr(kIdsCdDvdDestination), static_cast<LPCTSTR>(drive));
  *logLine = "CD/DVD drive " + drive + " as Destination Drive";
  return true;
}

void JobRunFinish::QueueThinning(CStringList* pending) {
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

void JobRunFinish::ReportDiskError() {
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

void JobRunFinish::Finish() {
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
  // The disk a good run wrote to is the one the next run must find there.
  if (run_.errorCode == 0 && !run_.brokenOff && !app_.Flags().RunStopped() && !run_.ftp)
    RememberDestinationVolume(run_.dest);
  LearnRunDuration();
}

void JobRunFinish::WriteJobValues() {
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

void JobRunFinish::LearnRunDuration() {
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
