#pragma once
// The copy program's events of one job run: errors of the database into the copy log, changes
// judged while the part of the backup date is read, and, while the copy loop deletes old
// backups, copies through the disk-full recovery and the deletion of the versions that a stored
// copy lets go. Staged ZIP parts, the phase text and the thinning entries keep the defaults.
// What is connected must outlive its connection.
#include "pipeline/copy_run_events.h"

class ChangeJudgement;
class CopyApplication;
class DeletionProcessor;
class DiskFullRecovery;

class JobRunEvents : public CopyRunEvents {
 public:
  explicit JobRunEvents(CopyApplication& app) : app_(app) {}

  // The judgement of the files read; null to stop judging.
  void ConnectJudgement(ChangeJudgement* judgement) { judgement_ = judgement; }
  // The deletion of old backups during the copy loop; DisconnectDeletion after the loop.
  void ConnectDeletion(DeletionProcessor& processor, DiskFullRecovery& recovery);
  void DisconnectDeletion();

  void ReportError(DWORD code, const MyCString& text, const MyCString& file, const MyCString& text2) override;
  void JudgeChange(FileRecord* record, ULONGLONG size, VersionRecord* newest) override;
  BOOL CopyFile(const MyCString& source, const MyCString& target, CopyLoop& loop) override;
  BOOL DeleteFileVersions(FileRecord* file) override;
  void DeleteEmptiedBackupDates(int selection) override;

 private:
  CopyApplication& app_;
  ChangeJudgement* judgement_ = nullptr;
  DeletionProcessor* processor_ = nullptr;
  DiskFullRecovery* recovery_ = nullptr;
};
