#pragma once
// The copy program's events of one job run: errors of the database into the copy log, changes
// judged while the part of the backup date is read, and, while the copy loop deletes old
// backups, copies of files and of staged ZIP parts through the disk-full recovery and the
// deletion of the versions that a stored copy lets go. A deletion notice on the display is
// followed by the phase's text again; the end of the run adds the job's entries for thinning
// multiple versions per day. What is connected must outlive its connection.
#include "pipeline/copy_run_events.h"

class ChangeJudgement;
class CopyApplication;
class CopyRunDatabase;
class DeletionProcessor;
class DiskFullRecovery;
class SourcePathRecord;

class JobRunEvents : public CopyRunEvents {
 public:
  explicit JobRunEvents(CopyApplication& app) : app_(app) {}

  // The job and its run's database, for the thinning entries.
  void ConnectRun(const SourcePathRecord& job, const CopyRunDatabase& db);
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
  BOOL CopyZipPart(const MyCString& staged, const MyCString& target, ZipOutput& output) override;
  void ShowPhaseText() override;
  void AddThinningEntries(CStringList& pending) override;

 private:
  CopyApplication& app_;
  const SourcePathRecord* job_ = nullptr;
  const CopyRunDatabase* db_ = nullptr;
  ChangeJudgement* judgement_ = nullptr;
  DeletionProcessor* processor_ = nullptr;
  DiskFullRecovery* recovery_ = nullptr;
};
