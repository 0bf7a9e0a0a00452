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

JobRunJudgement::JobRunJudgement(JobRunContext& run, JobRunEvents& events)
    : run_(run), app_(run.app), job_(run.job), state_(run.state), settings_(run.settings), db_(run.db),
      events_(events) {}

JobRunJudgement::~JobRunJudgement() = default;

void JobRunJudgement::StartJudging() {
  judgement_ = std::make_unique<ChangeJudgement>(app_, db_, JudgementRules::FromJob(job_), job_.SourcePath, run_.place.dest,
                                                 settings_.dayChangeSeconds);
  if (job_.ZipPacking) judgement_->SetZipAccess(OldVersionZipAccess());
  events_.ConnectJudgement(judgement_.get());
}

void JobRunJudgement::StopJudging() { events_.ConnectJudgement(nullptr); }

DateChoice JobRunJudgement::ChooseDateAndFullBackup(const PlacedDatabase& placed) {
  DateChoice choice;
  choice.initialCrc = placed.RegistersOnly(job_.InitialBackup != 0);
  BackupDateInputs dates;
  dates.dateRule = settings_.dateRule;
  dates.copyDate = db_.Run().copyDate;
  dates.lastCopyDate = state_.lastCopyDate;
  dates.newestFileTime = db_.Run().newestLastWrite;
  dates.latestPrimaryBackup = db_.Run().latestPrimaryBackup;
  dates.dayChangeSeconds = settings_.dayChangeSeconds;
  DateValue backupDate = ChooseBackupDate(dates);
  run_.Stage(80);
  db_.Run().sameDay =
      MinimumTime < state_.lastCopyDoneDate && IsSameDay(state_.lastCopyDoneDate, backupDate) ? TRUE : FALSE;
  choice.fullBackupNext = job_.FullBackupNext;
  FullBackupScheduleRun schedule;
  schedule.jobNumber = job_.JobNumber;
  schedule.copyDate = db_.Run().copyDate;
  schedule.sameDay = db_.Run().sameDay;
  schedule.fullBackupNext = &choice.fullBackupNext;
  FullBackupInputs full;
  full.scheduleDue = EvaluateSchedules(schedule, backupDate) != FALSE;
  full.needed = db_.Counts().filesToCopy > 0 || job_.FullBackupEvenUnchanged;
  full.fullBackupNext = choice.fullBackupNext != 0;
  full.fullBackupBit = app_.Masks().FullBackup(job_.JobNumber);
  full.noFullBackupBit = app_.Masks().NoFullBackup(job_.JobNumber);
  choice.fullBackup = DecideFullBackup(full);
  if (!choice.fullBackup) {
    if (judgement_->CrcTestsPending() > 0) judgement_->CompareByCrc();
    if (judgement_->OldCrcTestsPending() > 0) judgement_->CompareOldVersionCrc();
  }
  if (app_.Flags().StopRequested()) db_.Counts().filesToCopy = 0;
  run_.Stage(81);
  db_.Run().SetBackupDate(backupDate);
  choice.backupDate = backupDate;
  db_.Run().olderPart = placed.partRead >= 0 && placed.partRead < db_.Run().currentPart ? TRUE : FALSE;
  if (db_.Run().olderPart) app_.WriteErrorLog("Using old Data Base File: " + ScreenPathOf(placed.fileName), TRUE, TRUE);
  if (choice.fullBackup && !choice.initialCrc) {
    int count = 0;
    for (int i = 0; i < db_.Files().Count(); ++i) {
      auto* f = db_.Files().At(i);
      if (!(f->flags & FR_FOUND) || (f->flags & FR_STATE_KEPT)) continue;
      f->flags = (f->flags | FR_TO_COPY) & ~FR_CRC_PENDING;
      ++count;
    }
    db_.Counts().filesToCopy = count;
  }
  db_.Reader().File().Close();
  if (choice.fullBackup && (full.fullBackupNext || full.fullBackupBit)) choice.initialCrc = false;
  if (!choice.initialCrc) app_.Result().registrationOnly = false;
  app_.Job().backupDate = backupDate;
  state_.latestBackupDate = backupDate;
  app_.Job().fullBackup = choice.fullBackup;
  app_.Job().newDatabase = placed.newDatabase;
  app_.Job().filesToCopy = db_.Counts().filesToCopy;
  state_.filesToCopy = db_.Counts().filesToCopy;
  return choice;
}

ChangeJudgement::ZipAccess JobRunJudgement::OldVersionZipAccess() {
  ChangeJudgement::ZipAccess access;
  access.tempDirectory = ProgramTempDirectory();
  access.localCopy = run_.place.ftp;
  // Reading asks nothing: without a stored password protected entries fail and are copied again.
  access.applyPassword = [this](CZipArchiveInterface& zip) { zip.SetPassword(run_.Passwords()->GetPassword(FALSE)); };
  return access;
}
