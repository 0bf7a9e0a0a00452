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
#include "pipeline/job_run_finish.h"
#include "pipeline/run_text_ids.h"
#include "platform/errors/errors.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace {

constexpr UINT kIdsFinishing = 1331;
constexpr UINT kIdsCdDvdDestination = 3652;
// Assumed as the old duration when the job's key holds no RunDuration yet.
constexpr int kDefaultRunDuration = 5000;
// A job loaded with this duration takes its measured time without averaging it with the old one.
constexpr int kNoHistoryWeight = 10000;

}  // namespace

JobRunFinish::JobRunFinish(JobRunContext& run) : run_(run) {}

// The schedules change the local copy through the pointer; when they are skipped, the judgement's
// value comes back unchanged.
int JobRunFinish::UpdateSchedules(const DateChoice& choice, const CopyOutcome& outcome) {
  int fullBackupNext = choice.fullBackupNext;
  // A copy that broke off still counts once it has stored at least one file; a stopped run does
  // not, whatever it copied.
  if (!run_.app.Flags().RunStopped() && (!outcome.brokenOff || run_.db.Counts().filesCopied > 0)) {
    FullBackupScheduleRun schedule;
    schedule.jobNumber = run_.job.JobNumber;
    schedule.copyDate = run_.db.Run().copyDate;
    schedule.sameDay = run_.db.Run().sameDay;
    schedule.fullBackup = choice.fullBackup ? TRUE : FALSE;
    schedule.filesCopied = run_.db.Counts().filesCopied;
    schedule.fullBackupNext = &fullBackupNext;
    UpdateFullBackupSchedules(schedule, run_.db.Run().backupDate);
  }
  return fullBackupNext;
}

bool CdDvdDestinationHint(const MyCString& destination, MyCString* notice, MyCString* logLine) {
  // The empty test has to come first, since the next one reads the first character. Only system
  // paths go on to the drive-type query.
  if (destination.IsEmpty() || destination[0] == '-' || destination.Left(2) == "\\\\" ||
      !FileSystemFor(destination).Characteristics().systemPaths)
    return false;
  if (!IsCdRomPath(destination)) return false;
  // The first two characters are the drive: "E:\Backup" gives "E:".
  const MyCString drive = destination.Left(2);
  notice->Format(LoadStr(kIdsCdDvdDestination), static_cast<LPCTSTR>(drive));
  *logLine = "CD/DVD drive " + drive + " as Destination Drive";
  return true;
}

// Lines are compared without regard to case, both with those queued earlier and with those already
// picked here. With nothing queued, "-DelMult A" and "-delmult a" yield only the first. Nothing is
// marked as queued here; that is left to the caller.
std::vector<MyCString> JobRunFinish::ThinningNotQueued(const CStringList& thinning) const {
  std::vector<MyCString> fresh;
  for (POSITION at = thinning.GetHeadPosition(); at;) {
    const MyCString& line = thinning.GetNext(at);
    bool queued = false;
    for (POSITION q = run_.state.thinningQueued.GetHeadPosition(); q && !queued;)
      queued = run_.state.thinningQueued.GetNext(q).CompareNoCase(line) == 0;
    for (size_t i = 0; i < fresh.size() && !queued; ++i) queued = fresh[i].CompareNoCase(line) == 0;
    if (!queued) fresh.push_back(line);
  }
  return fresh;
}

void JobRunFinish::ReportDiskError(int error) {
  if (error == 0) return;
  MyCString text;
  text.Format("**** Disk Error %d: %s", error, static_cast<LPCTSTR>(GetErrorText(static_cast<DWORD>(error))));
  run_.Message(text);
  // A disc in a CD/DVD drive cannot be written file by file: the log says why the copy failed.
  MyCString notice, line;
  if (CdDvdDestinationHint(run_.place.dest, &notice, &line)) {
    // An error already recorded as the run's first one keeps its place.
    if (run_.app.Result().firstError == 0) {
      run_.app.Result().firstError = static_cast<DWORD>(error);
      run_.app.Result().firstErrorDetail = run_.state.lastErrorDetail;
    }
    run_.app.Messages().push_back(MyCString(kLogContinuation) + line);
  }
}

FinishedWork JobRunFinish::Finish(const Inputs& in) {
  FinishedWork finished;
  run_.Stage(85);
  if (run_.job.Verify) run_.app.WriteDisplayTextId(1, kIdsFinishing, 500);
  if (run_.db.Counts().filesCopied <= 0) RemoveDir(in.dateDir);
  WriteJobValues(in, finished);
  run_.TakeDatabaseMessages();
  finished.counts = {run_.db.Counts().filesCopied, run_.db.Counts().filesToCopy, run_.db.Counts().runBytes,
                     run_.state.retryList.GetCount()};
  // The configuration program's note that the current password has not been used yet is used up.
  if (run_.job.ZipPacking && run_.job.ZipPassword && run_.db.Counts().filesCopied > 0)
    DeleteAppRegistryValue("DynData", "BackupsWithPW", FALSE);
  // `state.worked` tells that an earlier Work of this job has already counted its files. If that
  // one copied 6 of 10 and this one copies the other 4, the job stands at 10 of 10, not at 4 of 4.
  if (run_.state.worked) {
    // The whole job again: what this Work found still to copy belongs to the first one's total.
    finished.filesCopied = run_.state.filesCopied + run_.db.Counts().filesCopied;
    finished.filesToCopy = run_.state.filesToCopy;
  } else {
    finished.filesCopied = run_.db.Counts().filesCopied;
    finished.filesToCopy = run_.db.Counts().filesToCopy;
  }
  // A repeat can copy more than the first Work had left, say files added since: 6 + 7 copied
  // against 10 to copy raises the total to 13, so the copied count does not exceed it.
  if (finished.filesToCopy < finished.filesCopied) finished.filesToCopy = finished.filesCopied;
  run_.Stage(88);
  run_.app.Semaphore().CountStep();
  // The disk a good run wrote to is the one the next run must find there.
  if (in.outcome.error == 0 && !in.outcome.brokenOff && !run_.app.Flags().RunStopped() &&
      run_.place.destination.systemPaths)
    RememberDestinationVolume(run_.place.dest);
  LearnRunDuration(in, finished);
  return finished;
}

void JobRunFinish::WriteJobValues(const Inputs& in, FinishedWork& finished) {
  const MyCString section = run_.JobSection();
  const bool stopped = run_.app.Flags().RunStopped();
  // The stored value is cleared only when the choice has come down to 0; a request still open, or
  // a run that was stopped or broke off with nothing copied, leaves the key as it is.
  if ((!in.outcome.brokenOff || run_.db.Counts().filesCopied > 0) && !stopped && in.choice.fullBackupNext == 0) {
    App().WriteProfileInt(section, "FullBackupNext", 0);
    finished.fullBackupNextCleared = true;
  }
  // Written even for a stopped or broken-off run, whereas LastCopyDoneDate needs at least one
  // copied file and takes the backup date, not the copy date. The judgement compares that date
  // with a new backup date to tell a second run of the same day.
  App().WriteProfileString(section, "LastCopyDate", run_.db.Run().copyDate.Format(0));
  finished.lastCopyDate = run_.db.Run().copyDate;
  if (run_.db.Counts().filesCopied > 0) {
    App().WriteProfileString(section, "LastCopyDoneDate", run_.db.Run().backupDate.Format(0));
    finished.lastCopyDoneDate = TimeValue(run_.db.Run().backupDate);
  }
}

void JobRunFinish::LearnRunDuration(const Inputs& in, FinishedWork& finished) {
  // While the whole job is to be repeated, its ratio and weight are not set here.
  if (!(run_.state.retryState & kRetryWholeJob)) {
    const RunCounters& counts = run_.db.Counts();
    // Nothing to copy counts as fully done, which also avoids dividing by zero. With 30 of 40
    // files copied, a RunDuration of 5000 gives a weight of 3750.
    const double ratio =
        counts.filesToCopy > 0 ? static_cast<double>(counts.filesCopied) / counts.filesToCopy : 1.0;
    finished.copyRatio = ratio;
    finished.weightDone = static_cast<LONGLONG>(run_.job.RunDuration * ratio);
  }
  run_.Stage(89);
  // Unsigned subtraction stays right when the tick count wraps past zero during the run.
  const DWORD elapsed = run_.app.Clock().Now() - in.startTick;
  // Only a run that went through says something about the job's usual duration; the weight above
  // is set regardless.
  if (elapsed <= 1 || run_.job.JobNumber < 0 || in.outcome.brokenOff || run_.app.Flags().RunStopped()) return;
  long long d = elapsed;
  // A full backup or a new database takes longer than the usual run, so only a sixth of its time
  // counts: 60000 becomes 10000.
  if (in.choice.fullBackup || in.placed.newDatabase) d /= 6;
  const long long old = App().GetProfileInt(run_.JobSection(), "RunDuration", kDefaultRunDuration);
  if (old != 0) {
    // One slow run may count at most ten times the old value, and then moves the average by a
    // tenth. With 5000 stored and 80000 measured, the cap gives 50000 and the average (45000 +
    // 50000) / 10 = 9500. A stored 0 skips both steps.
    d = std::min(d, old * 10);
    if (run_.job.RunDuration != kNoHistoryWeight) d = (old * 9 + d) / 10;
  }
  // Integer division can leave 0, as when a full backup of 4 ticks is divided by 6 and not
  // averaged; 3000 is stored instead, so the job keeps a duration above zero.
  App().WriteProfileInt(run_.JobSection(), "RunDuration", d > 0 ? static_cast<int>(d) : 3000);
}
