/*
 * Carries out the deletion of old backups around a job's copies. PrepareDeletion must come first:
 * it builds the DeletionRun that the rules and the processor both work on, and the later methods
 * use all three without a null check. DeleteBeforeCopy then deletes ahead of the copies, and
 * FinishDeletion closes the stage, returning the retry bits to withdraw instead of changing the
 * job's state. Ages are counted on a clock built from the job's own history, so that a wrong
 * system date does not by itself make backups look old.
 */
#include "pipeline/job_run_deletion.h"

#include "base/date_time.h"
#include "base/day_numbers.h"
#include "copyrun/copy_application.h"
#include "copyrun/job_runner.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/dates_without_copies.h"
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
  // The processor and the rules were built on *deletion_, so they go before it.
  processor_.reset();
  rules_.reset();
  deletion_.reset();
}

void JobRunDeletion::PrepareDeletion(DestinationSpace& space, int partRead) {
  if (run_.job.DeleteEnabled) {
    if (const int dropped = DropEmptyDatesOfPart(run_.db, partRead)) {
      MyCString text;
      text.Format("%d backup dates that hold no copy (of runs that stored nothing) are no backups: they are "
                  "left out of the database",
                  dropped);
      run_.app.WriteErrorLog(text, FALSE, TRUE);
    }
  }
  deletion_ = std::make_unique<DeletionRun>(run_.app, run_.db, run_.job, space);
  deletion_->destPath = run_.place.dest;
  deletion_->now = run_.place.now;
  deletion_->sameDate = run_.db.Run().sameDay != FALSE;
  deletion_->clock = HistoryClock();
  // The per-file rules count from the same day.
  deletion_->referenceDate = DateValue(run_.place.now);
  // The earlier day wins: with a run dated 2030-01-10 and an AgeToday of 2024-03-05, the reference
  // date becomes 2024-03-05; an AgeToday later than the run's date changes nothing.
  const DateValue today = DateFromDay(deletion_->AgeToday());
  if (today < deletion_->referenceDate) deletion_->referenceDate = today;
  deletion_->zipUpdateThreshold = ZipUpdateThreshold(run_.settings.zipUpdateLevel, run_.place.dest);
  deletion_->pendingMaintenance = &pendingMaintenance_;
  rules_ = std::make_unique<DeletionRules>(*deletion_);
  processor_ = std::make_unique<DeletionProcessor>(*deletion_);
  // The fields above must be set before this call, and the held-back message reads its flag only
  // after it.
  rules_->PrepareDeletion();
  SayDateRulesHeldBack();
}

// Without deletion, or without a rule that counts days, a default clock is returned and the
// history is not read. A horizon or day limit of 0 does not count as such a rule.
RunHistoryClock JobRunDeletion::HistoryClock() const {
  const SourcePathRecord& job = run_.job;
  const bool dateRule = job.DeleteOverAge || job.KeepMinAge || (job.KeepRecoveryPeriod && job.Keep_Zeithorizont > 0) ||
                        (job.KeepFileVersions && job.Keep_FilesMaxDays > 0);
  if (!job.DeleteEnabled || !dateRule) return RunHistoryClock();
  // The backups in their order, then the runs that stored under the newest of them, then the
  // run before this one: the days the job's runs saw, in the order they ran.
  std::vector<RunHistoryClock::Point> history;
  const DateValue ownDate = run_.db.Run().backupDate;
  for (int i = 0; i < run_.db.Dates().Count(); ++i) {
    const DateValue& date = run_.db.Dates().At(i)->date;
    // With sameDay set the date already holds an earlier run's backup, so it stays in the history.
    if (date == ownDate && !run_.db.Run().sameDay) continue;  // this run's, no backup yet
    history.push_back({DayFromTime(date), true});
  }
  for (const MyCString& line : run_.db.Reader().CopyRunLines()) {
    // An ISO day takes 10 characters; a shorter line gives -1 and is skipped, like any negative
    // day.
    const DayNumber day = line.GetLength() >= 10 ? ParseIsoDay(line.str().c_str()) : -1;
    if (day >= 0) history.push_back({day, false});
  }
  if (MinimumTime < run_.state.lastCopyDate) history.push_back({DayFromTime(run_.state.lastCopyDate), false});
  return RunHistoryClock(history, DayFromTime(run_.place.now));
}

void JobRunDeletion::SayDateRulesHeldBack() const {
  const RunHistoryClock& clock = deletion_->clock;
  if (!deletion_->dateRulesHeldBack || !clock.Doubted()) return;
  MyCString text;
  text.Format("The run's date %s is not borne out by the job's history (a step of %d days after %s went further "
              "than its runs have been apart; was the clock ahead?): the date rules count ages as of %s and "
              "delete no backup that this day would keep",
              static_cast<LPCTSTR>(FormatIsoDay(DayFromTime(run_.place.now))), clock.jumpDays,
              static_cast<LPCTSTR>(FormatIsoDay(clock.jumpFrom)), static_cast<LPCTSTR>(FormatIsoDay(clock.Today())));
  run_.app.WriteErrorLog(text, TRUE, TRUE);
}

int JobRunDeletion::LowestPartToRewrite() const { return deletion_->lowestPartToRewrite; }

void JobRunDeletion::RewriteNoOlderPart() { deletion_->lowestPartToRewrite = kNoPartToRewrite; }

void JobRunDeletion::DeleteBeforeCopy() {
  VersionInventory(*deletion_, *rules_).AssignVersionsToBackupDates();
  processor_->Run(1, 0);
}

RetryRequest JobRunDeletion::FinishDeletion() {
  // A run that stored nothing made no backup: its end deletes what the rules give without its
  // date, as if it had not run.
  if (DropRunDateWithoutCopies(run_.db, MyCString())) rules_->SelectBackupsToDelete(1);
  const DWORD retryState = run_.state.retryState;
  // deletion_ already points to this list, so it is refilled in place, before the finish runs;
  // emptying it first keeps earlier entries from mixing with the job's commands.
  pendingMaintenance_.RemoveAll();
  pendingMaintenance_.AddTail(&run_.state.maintenanceCommands);
  EndOfRunDeletion finish(*deletion_, *rules_, *processor_);
  deletion_->retryState = static_cast<int>(retryState);
  RetryRequest retry;
  // Both bits are withdrawn only when the finish returns false and the forced bit was set;
  // otherwise the request stays empty.
  if (!finish.FinishDeletion() && (retryState & kRetryForced)) retry.withdrawn = kRetryForced | kRetryWholeJob;
  return retry;
}
