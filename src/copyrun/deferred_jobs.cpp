/*
 * Handles jobs whose removable destination is missing. DeferIfDestinationLost logs the reason and
 * stamps the job's time; CheckDeferredJob later either runs the job or passes the date of that
 * time to RegisterRedo, which enters the job into a schedule record. The record lives in the
 * profile, so RegisterRedo finds it by its values and rewrites them one by one.
 */
#include "copyrun/deferred_jobs.h"

#include "catalog/database_names.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_log.h"
#include "fileio/drive_queries.h"
#include "settings/app_context.h"
#include "settings/job_bit_names.h"
#include "settings/registry_keys.h"
#include "settings/schedule_records.h"
#include "settings/source_path_record.h"

namespace {

constexpr int kStageDeferredCheck = 1000;
constexpr int kStageRedo = 1001;

bool IsRedoRecord(const MyCString& section) {
  return App().GetProfileInt(section, "Target", 0) == TARGET_COPY &&
         App().GetProfileInt(section, "TimeSelection", 0) == TIME_KEPT_APART;
}

// The first k whose Path%03d has no source path.
int CountJobs() {
  // Counting ends at the first gap, so paths after an empty number are not counted.
  int k = 0;
  while (!MyCString(App().GetProfileString(MakePathName(k), "SourcePath", "")).IsEmpty()) ++k;
  return k;
}

}  // namespace

bool IsDriveLostError(DWORD error) {
  // 21: the drive letter of a volume that is no longer mounted.
  return error == 3 || error == 21 || error == 40 || error == 55 || error == 98 || error == 1006;
}

bool DeferIfDestinationLost(CopyApplication& app, JobRunState& state) {
  if (!app.IsDestinationLost(3, 0)) return false;
  state.jobTime = GetCurrentDateTime();
  // The header begins with the run's own time, which the job has not set yet.
  app.Job().startTime = state.jobTime;
  app.WriteErrorLog(app.WriteReportHeader(), FALSE, FALSE);
  app.WriteErrorLog(MyCString(kLogContinuation) + "Removable Drive not ready. Do it later", FALSE, FALSE);
  const MyCString why = VolumeNotReadyReason(app.Job().destPath.IsEmpty() && app.CurrentJob()
                                                 ? GetDestPath(app.CurrentJob(), TRUE)
                                                 : app.Job().destPath);
  if (!why.IsEmpty()) app.WriteErrorLog(MyCString(kLogContinuation) + why, FALSE, FALSE);
  return true;
}

void CheckDeferredJob(CopyApplication& app, SourcePathRecord& job, JobRunState& state, JobRunner& runner) {
  app.Flags().SetStage(kStageDeferredCheck);
  // Cleared before the choice, so the job is no longer marked as deferred on either way out.
  state.retryState &= ~static_cast<DWORD>(kRetryDeferred);
  if (IsVolumeOfPathThere(GetDestPath(&job, TRUE))) {
    state.jobTime = TimeValue();  // Work takes the current time
    runner.Work(app, job, state);
    return;
  }
  // A job time of zero means none was stamped; the current time then supplies the date.
  const TimeValue time = state.jobTime.GetTime() != 0 ? state.jobTime : GetCurrentDateTime();
  RegisterRedo(app, job.JobNumber, DateValue(time));
}

int RegisterRedo(CopyApplication& app, int jobNumber, const DateValue& jobDate) {
  app.Flags().SetStage(kStageRedo);
  AppContext& a = App();
  int position = 0;
  bool active = false;
  for (;; ++position) {
    const MyCString section = MakeScheduleName(position);
    // Target 0 marks an unused position, and an absent record reads the same, so the search stops
    // at the first such position at the latest.
    if (a.GetProfileInt(section, "Target", 0) == 0) {
      a.WriteProfileInt(section, "Target", TARGET_COPY);
      a.WriteProfileInt(section, "TimeSelection", TIME_KEPT_APART);
      break;
    }
    // A record the configuration deleted is no rule any more.
    if (a.GetProfileInt(section, "Deleted", 0) == 0 && IsRedoRecord(section)) {
      active = a.GetProfileInt(section, "Active", 0) != 0;
      break;
    }
  }
  const MyCString section = MakeScheduleName(position);
  if (!active) {
    // With 40 jobs, 39 / 32 gives 1 and words 0 and 1 are removed; with no jobs, -1 / 32 truncates
    // to 0 and word 0 still goes.
    const int groups = (CountJobs() - 1) / 32;
    for (int g = 0; g <= (groups > 0 ? groups : 0); ++g) a.WriteProfileString(section, GetPathBitsNotActiveName(g), nullptr);
    a.WriteProfileInt(section, "Active", 1);
  }
  if (jobNumber >= 0) {
    const MyCString word = GetPathBitsNotActiveName(jobNumber / 32);
    // A missing word reads as -1, which leaves its jobs out. Job 37 uses word 1 and bit 5, so a
    // fresh word becomes 0xFFFFFFDF.
    const DWORD bits = static_cast<DWORD>(a.GetProfileInt(section, word, -1)) & ~(1u << (jobNumber % 32));
    a.WriteProfileInt(section, word, static_cast<int>(bits));
  }
  a.WriteProfileString(section, "NextDate", jobDate.Format(0));
  a.WriteProfileInt(section, "DaySelection", 0);
  return position;
}
