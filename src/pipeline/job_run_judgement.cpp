// The change judgement of a job's run and its choice of the backup date and of a full backup.
#include "base/date_texts.h"
#include "copyrun/backup_password_manager.h"
#include "copyrun/copy_application.h"
#include "copyrun/full_backup_schedules.h"
#include "fileio/screen_paths.h"
#include "fileio/temp_directory.h"
#include "pipeline/backup_date_rule.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/job_run_context.h"
#include "pipeline/job_run_events.h"
#include "pipeline/job_run_judgement.h"
#include "pipeline/run_settings.h"
#include "settings/source_path_record.h"
#include "zipfile/zip_archive_interface.h"

JobRunJudgement::JobRunJudgement(JobRunContext& run, JobRunEvents& events) : run_(run), events_(events) {}

JobRunJudgement::~JobRunJudgement() = default;

void JobRunJudgement::StartJudging() {
  judgement_ = std::make_unique<ChangeJudgement>(run_.app, run_.db, JudgementRules::FromJob(run_.job),
                                                 run_.job.SourcePath, run_.place.dest, run_.settings.dayChangeSeconds);
  if (run_.job.ZipPacking) judgement_->SetZipAccess(OldVersionZipAccess());
  events_.ConnectJudgement(judgement_.get());
}

void JobRunJudgement::StopJudging() { events_.ConnectJudgement(nullptr); }

DateChoice JobRunJudgement::ChooseDateAndFullBackup(const PlacedDatabase& placed) {
  DateChoice choice;
  choice.initialCrc = placed.RegistersOnly(run_.job.InitialBackup != 0);
  BackupDateInputs dates;
  dates.dateRule = run_.settings.dateRule;
  dates.copyDate = run_.db.Run().copyDate;
  dates.lastCopyDate = run_.state.lastCopyDate;
  dates.newestFileTime = run_.db.Run().newestLastWrite;
  dates.latestPrimaryBackup = run_.db.Run().latestPrimaryBackup;
  dates.dayChangeSeconds = run_.settings.dayChangeSeconds;
  DateValue backupDate = ChooseBackupDate(dates);
  const DateValue byRule = BackupDateByRule(dates);
  run_.Stage(80);
  choice.sameDay = MinimumTime < run_.state.lastCopyDoneDate && IsSameDay(run_.state.lastCopyDoneDate, backupDate);
  if (byRule < backupDate) {
    // The run adds to the newest backup's date directory, as a second run of that day does.
    choice.sameDay = true;
    run_.app.WriteErrorLog("The run's date " + byRule.Format(0) + " lies before the job's newest backup " +
                               backupDate.Format(0) + " (was the clock set back?): the run stores under " +
                               backupDate.Format(0),
                           TRUE, TRUE);
  }
  choice.fullBackupNext = run_.job.FullBackupNext;
  FullBackupScheduleRun schedule;
  schedule.jobNumber = run_.job.JobNumber;
  schedule.copyDate = run_.db.Run().copyDate;
  schedule.sameDay = choice.sameDay ? TRUE : FALSE;
  schedule.fullBackupNext = &choice.fullBackupNext;
  FullBackupInputs full;
  full.scheduleDue = EvaluateSchedules(schedule, backupDate) != FALSE;
  full.needed = run_.db.Counts().filesToCopy > 0 || run_.job.FullBackupEvenUnchanged;
  full.fullBackupNext = choice.fullBackupNext != 0;
  full.fullBackupBit = run_.app.Masks().FullBackup(run_.job.JobNumber);
  full.noFullBackupBit = run_.app.Masks().NoFullBackup(run_.job.JobNumber);
  choice.fullBackup = DecideFullBackup(full);
  if (!choice.fullBackup) {
    judgement_->JudgeAgainst(backupDate);
    if (judgement_->CrcTestsPending() > 0) judgement_->CompareByCrc();
    if (judgement_->OldCrcTestsPending() > 0) judgement_->CompareOldVersionCrc();
    // The newest file time leaves out the files whose CRC was still to compare: one found
    // changed that was written after the backup day moves the date to its own day (never
    // past the copy date), so that no copy lies under a date before it was written.
    DateValue moved = judgement_->BackupDate();
    if (dates.copyDate < moved) moved = dates.copyDate;
    if (backupDate < moved) {
      backupDate = moved;
      choice.sameDay = MinimumTime < run_.state.lastCopyDoneDate && IsSameDay(run_.state.lastCopyDoneDate, backupDate);
    }
  }
  choice.filesToCopy = run_.app.Flags().StopRequested() ? 0 : run_.db.Counts().filesToCopy;
  run_.Stage(81);
  choice.backupDate = backupDate;
  if (choice.fullBackup && !choice.initialCrc) {
    int count = 0;
    for (int i = 0; i < run_.db.Files().Count(); ++i) {
      auto* f = run_.db.Files().At(i);
      if (!(f->flags & FR_FOUND) || (f->flags & FR_STATE_KEPT)) continue;
      f->flags = (f->flags | FR_TO_COPY) & ~FR_CRC_PENDING;
      ++count;
    }
    choice.filesToCopy = count;
  }
  run_.db.Reader().File().Close();
  if (choice.fullBackup && (full.fullBackupNext || full.fullBackupBit)) choice.initialCrc = false;
  if (!choice.initialCrc) run_.app.Result().registrationOnly = false;
  return choice;
}

ChangeJudgement::ZipAccess JobRunJudgement::OldVersionZipAccess() {
  ChangeJudgement::ZipAccess access;
  access.tempDirectory = ProgramTempDirectory();
  access.localCopy = !run_.place.destination.randomAccess;
  // Reading asks nothing: without a stored password protected entries fail and are copied again.
  access.applyPassword = [this](CZipArchiveInterface& zip) { zip.SetPassword(run_.Passwords()->GetPassword(FALSE)); };
  return access;
}
