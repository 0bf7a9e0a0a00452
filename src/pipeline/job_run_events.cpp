/*
 * Passes what happens during a run on to whichever helper is connected at that moment. Connections
 * come and go with the phases of the run, so the handlers that need a helper test its pointer
 * first. Without a recovery, copies go the base class's plain way; without a deletion processor
 * nothing is deleted; without a judgement the record passes unjudged. The pointers are borrowed,
 * so a connection has to end before its object does.
 */
#include "pipeline/job_run_events.h"

#include <vector>

#include "copyrun/copy_application.h"
#include "copyrun/display_writer.h"
#include "copyrun/multi_version_thinning.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/change_judgement.h"
#include "pipeline/copy_loop.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/disk_full_recovery.h"
#include "pipeline/zip_output.h"

void JobRunEvents::ConnectRun(const SourcePathRecord& job, const CopyRunDatabase& db) {
  job_ = &job;
  db_ = &db;
}

void JobRunEvents::ConnectDeletion(DeletionProcessor& processor, DiskFullRecovery& recovery) {
  processor_ = &processor;
  recovery_ = &recovery;
}

void JobRunEvents::DisconnectDeletion() {
  processor_ = nullptr;
  recovery_ = nullptr;
}

// Empty texts are left out, not passed as blanks: with no `file`, `text2` moves up to second
// place.
void JobRunEvents::ReportError(DWORD code, const MyCString& text, const MyCString& file, const MyCString& text2) {
  std::vector<MyCString> texts{text};
  if (!file.IsEmpty()) texts.push_back(file);
  if (!text2.IsEmpty()) texts.push_back(text2);
  app_.ReportError(code, texts);
}

void JobRunEvents::JudgeChange(FileRecord* record, ULONGLONG size, VersionRecord* newest) {
  if (judgement_) judgement_->Judge(record, size, newest);
}

BOOL JobRunEvents::CopyFile(const MyCString& source, const MyCString& target, CopyLoop& loop) {
  // The recovery takes over the whole copy, and `loop` is not handed to it.
  if (recovery_) return recovery_->CopyWithDiskFullRecovery(source, target);
  return CopyRunEvents::CopyFile(source, target, loop);
}

// FALSE without a processor, as no version was deleted.
BOOL JobRunEvents::DeleteFileVersions(FileRecord* file) { return processor_ ? processor_->DeleteFileVersions(file) : FALSE; }

void JobRunEvents::DeleteEmptiedBackupDates(int selection) {
  if (processor_) processor_->DeleteEmptiedBackupDates(selection);
}

BOOL JobRunEvents::CopyZipPart(const MyCString& staged, const MyCString& target, ZipOutput& output) {
  if (!recovery_) return CopyRunEvents::CopyZipPart(staged, target, output);
  return recovery_->CopyPartWithDiskFullRecovery(staged, target);
}

void JobRunEvents::ShowPhaseText() {
  if (DisplayWriterDialog* writer = app_.DisplayWriter()) writer->RefreshPhaseText();
}

void JobRunEvents::AddThinningEntries(CStringList& pending) {
  if (!job_ || !db_) return;
  const RunValues& run = db_->Run();
  // A run that never chose its backup date has nothing to thin.
  if (run.backupDate.GetTime() == MinimumTime.GetTime()) return;
  const BackupDateList& dates = db_->Dates();
  // With no backup dates in the list yet, the minimum time stands in, so At(0) is not asked of an
  // empty list.
  const DateValue first = dates.Count() > 0 ? dates.At(0)->date : DateValue(MinimumTime, TRUE);
  const ThinningInputs in =
      ThinningInputs::FromJob(*job_, run.backupDate, first, DateValue(run.runStart), app_.Flags().RunStopped());
  AddMultiVersionThinning(in, pending);
}
