/*
 * Works through the active jobs once, then repeats unfinished ones in passes with a pause before
 * each, until none needs it, the retries are used up or the run is stopped. RunJobs holds the
 * configuration view and hands its list down; the JobRunner works on one job at a time with the
 * JobRunState of the same index, whose retryState decides on further passes. Stop requests are
 * noticed between jobs through Stopped.
 */
#include "copyrun/job_loop.h"

#include "settings/program_settings.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_ftp_close.h"
#include "copyrun/display_writer.h"
#include "copyrun/job_weights.h"
#include "copyrun/retry_pause.h"
#include "copyrun/script_commands.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "platform/service/service.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

namespace {

constexpr int kFirstPassRetries = 999999999;
constexpr DWORD kHeldByMaintenance = 0x4;
constexpr DWORD kErrorBusy = 170;  // ERROR_BUSY: a job the maintenance program held was not done

// The run changes its job records in place: it holds the job configuration's view throughout
// and hands its list to the passes.
SourcePathRecord* JobAt(const PointerArray& jobs, int i) { return static_cast<SourcePathRecord*>(jobs.GetAt(i)); }

// A stop request the job run left pending ends the run.
void HonourStop(CopyApplication& app) {
  RunFlags& flags = app.Flags();
  if (!flags.StopRequested()) return;
  flags.SetRunStopped(true);
  flags.SetStopRequest(false);
}

// Asking has an effect: a pending request is turned into the run's stopped state and cleared, so
// later calls answer from RunStopped.
bool Stopped(CopyApplication& app) {
  HonourStop(app);
  return app.Flags().RunStopped();
}

// Takes the first failing job in list order, not in time, and leaves an error already recorded
// alone, so it can be called at several exits.
void RecordFirstError(CopyApplication& app) {
  RunResult& result = app.Result();
  if (result.firstError != 0) return;
  for (int i = 0; i < app.JobStateCount(); ++i) {
    const JobRunState& state = app.JobState(i);
    if (state.lastError != 0) {
      result.firstError = state.lastError;
      result.firstErrorDetail = state.lastErrorDetail;
      result.firstErrorText = state.TextOfLastError();
      return;
    }
  }
}

bool HeldByMaintenance(const SourcePathRecord& job) {
  return (App().GetProfileInt(MakePathName(job.JobNumber), "AppBusy", 0) & kHeldByMaintenance) != 0;
}

// A file retry with an empty list has nothing to repeat and needs no pass; a whole-job retry does
// not depend on the list.
bool NeedsPass(const JobRunState& s) {
  return (s.retryState & kRetryWholeJob) || ((s.retryState & kRetryFiles) && s.retryList.GetCount() > 0);
}

// Runs `work` on job i as the current job.
template <class Work>
void RunAsCurrent(CopyApplication& app, const PointerArray& jobs, int i, Work work) {
  SourcePathRecord* job = JobAt(jobs, i);
  app.MutableJobState(i).label = CopyApplication::GetJobLabel(job, TRUE);
  app.SetCurrentJob(job);
  work(*job, app.MutableJobState(i));
  app.SetCurrentJob(nullptr);
}

// FALSE when the run was stopped.
bool FirstPass(CopyApplication& app, JobRunner& runner, const PointerArray& jobs) {
  for (int i = 0; i < jobs.GetCount(); ++i) {
    if (!JobAt(jobs, i)->Active) continue;
    if (Stopped(app)) break;
    RunAsCurrent(app, jobs, i, [&](SourcePathRecord& job, JobRunState& state) { runner.Work(app, job, state); });
    if (Stopped(app)) break;
    ++app.Result().jobsDone;
  }
  for (int i = 0; i < jobs.GetCount() && !Stopped(app); ++i) {
    if (!(app.JobState(i).retryState & kRetryDeferred)) continue;
    RunAsCurrent(app, jobs, i,
                 [&](SourcePathRecord& job, JobRunState& state) { runner.CheckDeferredJob(app, job, state); });
  }
  if (!Stopped(app)) return true;
  RecordFirstError(app);
  return false;
}

// One retry pass over the jobs; FALSE when the run was stopped.
bool RetryPass(CopyApplication& app, JobRunner& runner, const PointerArray& jobs) {
  bool first = true;
  for (int i = 0; i < jobs.GetCount(); ++i) {
    JobRunState& state = app.MutableJobState(i);
    if (!NeedsPass(state)) continue;
    // Kept in the state because RetryPasses and ReportHeldJobs read it later; a held job is
    // skipped with its retryState untouched, so it still needs a pass next time.
    state.heldByMaintenance = HeldByMaintenance(*JobAt(jobs, i));
    if (state.heldByMaintenance) continue;
    // Waits for the first job that is really repeated: a pass in which all waiting jobs are held
    // leaves the earlier errors standing.
    if (first) app.Result().ResetErrorsForRetryPass();
    first = false;
    RunAsCurrent(app, jobs, i, [&](SourcePathRecord& job, JobRunState& s) {
      if (s.retryState & kRetryWholeJob) {
        s.ClearRetryList();
        runner.Work(app, job, s);
      } else {
        runner.RetryWork(app, job, s);
      }
    });
    if (Stopped(app)) {
      RecordFirstError(app);
      return false;
    }
  }
  return true;
}

void RetryPasses(CopyApplication& app, JobRunner& runner, const JobLoopOptions& options, const PointerArray& jobs) {
  RetryPauseState pause;
  pause.instance = options.instance;
  pause.retrySwitch = JobConfig().GetGenFlagOption(4) != 0;
  pause.retriesLeft = ReadProgramSetting(&ProgramSettings::runRetryCount);
  app.WriteDisplayTextId(2, 0);
  CopySemaphore& semaphore = app.Semaphore();
  while (!app.Flags().RunStopped()) {
    bool needed = false, forced = false, allHeld = true;
    for (int i = 0; i < app.JobStateCount(); ++i) {
      const JobRunState& state = app.JobState(i);
      if (NeedsPass(state)) {
        needed = true;
        allHeld = allHeld && state.heldByMaintenance;
      }
      forced = forced || (state.retryState & kRetryForced);
    }
    if (!needed) break;
    // With retriesLeft at 2 the test sees 1, 0 and then -1, so two passes run; a job flagged
    // kRetryForced keeps the loop going beyond that.
    if (--pause.retriesLeft < 0 && !forced) break;
    // Jobs that only wait for a maintenance program that ran out of time get no more passes.
    if (allHeld && pause.maintenanceBudget < 0) break;
    CloseCopyProgramFtp();
    // The semaphore is given up for the pause and its keep-alive is suspended; both must be back
    // before the next pass touches a job.
    semaphore.Release();
    semaphore.SuspendKeepAlive(true);
    app.Result().retryPass = true;
    if (!RetryPause(app, pause)) {
      app.Result().retryStop = true;
      if (app.Result().userBreak) app.Flags().SetRunStopped(true);
      RecordFirstError(app);
      break;
    }
    // The pause may already have ended with the semaphore held. A stop request can end the wait,
    // and Stopped then turns it into the run's stopped state.
    if (!semaphore.IsOwn() &&
        !AcquireSemaphore(semaphore, app.Clock(), app.ParSet(), [&] { return app.Flags().StopRequested(); })) {
      Stopped(app);
      break;
    }
    semaphore.SuspendKeepAlive(false);
    app.Ticks().runStart = 0;
    if (!RetryPass(app, runner, jobs)) break;
  }
  // The breaks after the pause leave keep-alive suspended, so it is resumed here too.
  semaphore.SuspendKeepAlive(false);
}

// Jobs that still needed a pass while the maintenance program held them end not done.
void ReportHeldJobs(CopyApplication& app, const PointerArray& jobs) {
  for (int i = 0; i < app.JobStateCount(); ++i) {
    const JobRunState& state = app.JobState(i);
    if (!state.heldByMaintenance || !NeedsPass(state)) continue;
    ReportEventLog(platform::service::EVENTLOG_WARNING_TYPE, 318, ParSetEventText(app.ParSet()));
    MyCString text;
    text.Format("The Backup Job %s has not been completed: the maintenance program is still working on it.",
                static_cast<const char*>(CopyApplication::GetJobLabel(JobAt(jobs, i), TRUE)));
    app.WriteCopyMessage(text, nullptr, "AE");
    app.WriteErrorLog(text);
    // The run ends with errors: a job was not done.
    if (app.Result().firstError == 0) app.Result().firstError = kErrorBusy;
  }
}

}  // namespace

// Looks up to ten times with 1000 ms after each failed look, about ten seconds in all. On failure
// the semaphore is already released, so the caller must not go on to the jobs.
bool WaitForDisplayWriter(CopyApplication& app) {
  for (int i = 0; i < 10; ++i) {
    DisplayWriterDialog* writer = app.DisplayWriter();
    if (writer && writer->IsWindow()) return true;
    app.Clock().Wait(1000);
  }
  app.Semaphore().Release();
  app.WriteCopyMessage("Dialog Initialization Error");
  return false;
}

// False means the display writer did not come up; a run that was stopped or had errors still
// returns true, with its outcome in Flags and Result.
bool RunJobs(CopyApplication& app, JobRunner& runner, const JobLoopOptions& options) {
  if (!WaitForDisplayWriter(app)) return false;
  app.DisplayWriter()->StartSupervisor();
  {
    JobConfiguration::View view = JobConfig().Lock();
    const PointerArray& jobs = view.Jobs();
    // One state per list entry: from here on index i means the same job in the list and in the
    // states.
    app.ResetJobStates(jobs.GetCount());
    RunScriptCommands(app, &ProgramSettings::scriptPreCommands, true);

    const JobWeights weights = ComputeJobWeights(jobs);
    app.Weights().total = weights.totalWeight;
    app.Result().jobsOfRun = weights.activeJobs;
    for (int i = 0; i < app.JobStateCount(); ++i) app.MutableJobState(i).ordinal = weights.ordinal[static_cast<size_t>(i)];
    app.Result().retryPass = false;

    if (FirstPass(app, runner, jobs)) RetryPasses(app, runner, options, jobs);
    // Comes before RecordFirstError, which leaves a set error alone: with no error recorded so
    // far, kErrorBusy of a held job wins over the jobs' own last errors.
    ReportHeldJobs(app, jobs);
    // A job left waiting for a pass that never came ended with its error.
    RecordFirstError(app);

    for (int i = 0; i < jobs.GetCount(); ++i) {
      JobRunState& state = app.MutableJobState(i);
      if (!state.maintenanceCommands.IsEmpty()) AppendMaintenanceCommands(JobAt(jobs, i), state.maintenanceCommands);
      app.Semaphore().CountStep();
    }
  }
  RunScriptCommands(app, &ProgramSettings::scriptPostCommands, false);
  // Catches a stop request that came in after the last check, before the run is marked inactive.
  HonourStop(app);
  app.Flags().SetRunActive(false);
  return true;
}
