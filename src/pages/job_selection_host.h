#pragma once
// What the job selection dialog asks of the configuration program: its job lists, the check
// which destinations hold backups, the stored-volume computation, the version index with its
// database rewriter, saving, and the recovery log. The main window provides it; until it does,
// a caller or a test gives its own.
#include <vector>

#include "base/day_numbers.h"
#include "platform/errors/wintypes.h"

class SourcePathRecord;
class VersionIndex;
class StoredVolume;
class PrimaryBackupsUpdate;

namespace pages {

class JobSelectionHost {
 public:
  virtual ~JobSelectionHost() = default;
  // The job list in job-number order and the former jobs whose backups remain; the records
  // stay valid while the dialog is open.
  virtual std::vector<SourcePathRecord*> Jobs() = 0;
  virtual std::vector<SourcePathRecord*> OldJobs() { return {}; }
  // The destination of the job holds backups (the result of the last check).
  virtual bool BackupsPresent(const SourcePathRecord&) { return true; }
  // The check which destinations hold backups still runs; WaitCheckBackups waits up to `ms`
  // for its end and answers whether it ended.
  virtual bool CheckBackupsRunning() { return false; }
  virtual bool WaitCheckBackups(DWORD /*ms*/) { return true; }
  // kB waiting for archiving over the jobs selected for it; -1 when unknown.
  virtual long long ArchiveVolumeKB() { return -1; }
  // The stored volumes computed again by the one computation, on its own thread; its result
  // reaches the open dialog through JobSelectionDialog::ArchiveVolumeChanged.
  virtual void RequestStoredVolumeUpdate(bool /*archive*/, bool /*primary*/) {}
  virtual BOOL SaveJobParameters() { return TRUE; }
  virtual void StartWriteOldDirs() {}
  virtual void ShowRecoveryLog() {}
  // The version index of the browser with its stored-volume computation and database rewriter
  // (the day selection); null when the program has none.
  virtual VersionIndex* Index() { return nullptr; }
  virtual StoredVolume* Volume() { return nullptr; }
  virtual PrimaryBackupsUpdate* Rewrite() { return nullptr; }
  virtual DayNumber Today();

  // The jobs, then the former jobs: those the waiting volume counts, the day choice lists and an
  // archiving run visits.
  std::vector<SourcePathRecord*> JobsAndOldJobs();
};

}  // namespace pages
