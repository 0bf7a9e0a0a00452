#include "pipeline/job_run_events.h"

#include <vector>

#include "copyrun/copy_application.h"
#include "pipeline/change_judgement.h"
#include "pipeline/copy_loop.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/disk_full_recovery.h"

void JobRunEvents::ConnectDeletion(DeletionProcessor& processor, DiskFullRecovery& recovery) {
  processor_ = &processor;
  recovery_ = &recovery;
}

void JobRunEvents::DisconnectDeletion() {
  processor_ = nullptr;
  recovery_ = nullptr;
}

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
  if (recovery_) return recovery_->CopyWithDiskFullRecovery(source, target);
  return CopyRunEvents::CopyFile(source, target, loop);
}

BOOL JobRunEvents::DeleteFileVersions(FileRecord* file) { return processor_ ? processor_->DeleteFileVersions(file) : FALSE; }

void JobRunEvents::DeleteEmptiedBackupDates(int selection) {
  if (processor_) processor_->DeleteEmptiedBackupDates(selection);
}
