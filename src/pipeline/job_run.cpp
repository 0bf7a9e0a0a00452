#include "pipeline/job_run.h"

#include "copyrun/backup_password_manager.h"
#include "copyrun/copy_application.h"
#include "copyrun/deferred_jobs.h"
#include "copyrun/run_finish.h"
#include "base/date_texts.h"
#include "fileio/trace.h"
#include "pipeline/job_run_steps.h"
#include "pipeline/record_lines.h"
#include "platform/files/guarded_folders.h"
#include "settings/app_context.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

JobRun::JobRun(CopyApplication& app, SourcePathRecord& job, JobRunState& state)
    : app_(app), job_(job), state_(state), settings_(RunSettings::Read(job.JobNumber)), events_(app),
      run_(app, job, state, settings_, db_), database_(run_) {
  if (!state_.copyDatesRead && job.JobNumber >= 0) {
    const MyCString section = MakePathName(job.JobNumber);
    state_.lastCopyDate = ParseDateTime(MyCString(App().GetProfileString(section, "LastCopyDate", "")));
    state_.lastCopyDoneDate = ParseDateTime(MyCString(App().GetProfileString(section, "LastCopyDoneDate", "")));
  }
  state_.copyDatesRead = true;
  events_.ConnectRun(job_, db_);
  db_.SetEvents(&events_);
}

JobRun::~JobRun() = default;

void JobRun::Work() {
  if (Start()) {
    if (ReachPaths() && database_.OpenDatabase() && ScanAndRead()) {
      judgement_.ChooseDateAndFullBackup();
      ShowFilesToCopy();
      copy_.PrepareDateDirectory(database_.BusyAtStart());
      PrepareDeletion();
      copy_.CopyFiles();
      AfterCopy();
      ReportDiskError();
      VerifyAndFinish();
    } else {
      db_.Reader().File().Close();
      run_.TakeDatabaseMessages();
      app_.WriteReportTotals();
    }
  }
  database_.ClearBusyMark();
  // Backups deleted for room change the database: the maintenance program brings it up to date
  // before the whole job comes again.
  if (copy_.DiskFullDeleted() && (state_.retryState & kRetryWholeJob)) StartPendingMaintenance(app_);
  if (state_.lastError != 0 && app_.Result().firstError == 0 && state_.retryState == 0) {
    app_.Result().firstError = state_.lastError;
    app_.Result().firstErrorDetail = state_.lastErrorDetail;
  }
  app_.EndJobProgress();
  if (app_.Flags().StopRequested()) {
    app_.Flags().SetRunStopped(true);
    app_.Flags().SetStopRequest(false);
  }
  app_.Mailbox().SetInt("ASecondsRest", -1);
  // The files that failed are tried once more at once (the retry passes try again later).
  if (!app_.Flags().RunStopped() && state_.retryList.GetCount() > 0) JobRun(app_, job_, state_).RetryWork();
  DoSpecialTrace(kTraceFtp, "Work(): Finished");
}

void PipelineJobRunner::Work(CopyApplication& app, SourcePathRecord& job, JobRunState& state) {
  JobRun(app, job, state).Work();
}

void PipelineJobRunner::RetryWork(CopyApplication& app, SourcePathRecord& job, JobRunState& state) {
  JobRun(app, job, state).RetryWork();
}

void PipelineJobRunner::CheckDeferredJob(CopyApplication& app, SourcePathRecord& job, JobRunState& state) {
  ::CheckDeferredJob(app, job, state, *this);
}

JobRunner& CopyProgramJobRunner() {
  static PipelineJobRunner runner;
  return runner;
}
