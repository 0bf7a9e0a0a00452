#include "pipeline/job_run_deletion.h"

#include "base/date_time.h"
#include "copyrun/copy_application.h"
#include "copyrun/job_runner.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/deletion_rules.h"
#include "pipeline/deletion_run.h"
#include "pipeline/end_of_run_deletion.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_decisions.h"
#include "pipeline/run_settings.h"
#include "pipeline/version_inventory.h"
#include "settings/source_path_record.h"

JobRunDeletion::JobRunDeletion(JobRunContext& run) : run_(run) {}

JobRunDeletion::~JobRunDeletion() {
  processor_.reset();
  rules_.reset();
  deletion_.reset();
}

void JobRunDeletion::PrepareDeletion(DestinationSpace& space) {
  deletion_ = std::make_unique<DeletionRun>(run_.app, run_.db, run_.job, space);
  deletion_->destPath = run_.place.dest;
  deletion_->now = run_.place.now;
  deletion_->referenceDate = DateValue(run_.place.now);
  deletion_->sameDate = run_.db.Run().sameDay != FALSE;
  deletion_->ageRuleHeld = ClockLooksFarAhead();
  deletion_->zipUpdateThreshold = ZipUpdateThreshold(run_.settings.zipUpdateLevel, run_.place.dest);
  deletion_->pendingMaintenance = &pendingMaintenance_;
  rules_ = std::make_unique<DeletionRules>(*deletion_);
  processor_ = std::make_unique<DeletionProcessor>(*deletion_);
  rules_->PrepareDeletion();
}

bool JobRunDeletion::ClockLooksFarAhead() const {
  const RunValues& values = run_.db.Run();
  if (!run_.job.DeleteEnabled || !run_.job.DeleteOverAge || !(MinimumTime < values.latestPrimaryBackup)) return false;
  // A date further past the job's newest backup than the age limit would have the rule remove
  // every earlier date at once; unless a file was written about then, the clock ran ahead more
  // likely than the job paused that long.
  const DateValue today(run_.place.now);
  const DateValue newest(values.latestPrimaryBackup);
  const int days = newest.DaysUntil(today);
  if (days <= run_.job.Del_AfterDays) return false;
  if (MinimumTime < values.newestLastWrite && DateValue(values.newestLastWrite).DaysUntil(today) <= 1) return false;
  MyCString text;
  text.Format("The run's date %s lies %d days past the job's newest backup %s, further than the age limit of "
              "%d days, and no file was written since the day before (was the clock ahead?): no backup is "
              "deleted by its age in this run",
              static_cast<LPCTSTR>(today.Format(0)), days, static_cast<LPCTSTR>(newest.Format(0)),
              static_cast<int>(run_.job.Del_AfterDays));
  run_.app.WriteErrorLog(text, TRUE, TRUE);
  return true;
}

int JobRunDeletion::LowestPartToRewrite() const { return deletion_->lowestPartToRewrite; }

void JobRunDeletion::RewriteNoOlderPart() { deletion_->lowestPartToRewrite = kNoPartToRewrite; }

void JobRunDeletion::DeleteBeforeCopy() {
  VersionInventory(*deletion_, *rules_).AssignVersionsToBackupDates();
  processor_->Run(1, 0);
}

RetryRequest JobRunDeletion::FinishDeletion() {
  const DWORD retryState = run_.state.retryState;
  pendingMaintenance_.RemoveAll();
  pendingMaintenance_.AddTail(&run_.state.maintenanceCommands);
  EndOfRunDeletion finish(*deletion_, *rules_, *processor_);
  deletion_->retryState = static_cast<int>(retryState);
  RetryRequest retry;
  if (!finish.FinishDeletion() && (retryState & kRetryForced)) retry.withdrawn = kRetryForced | kRetryWholeJob;
  return retry;
}
