#pragma once
// The browser's side of an archiving run: while the archiving copies one job's backups of one
// day onto a medium, the copied primary versions get a twin on that medium in the index; when
// the medium is complete it joins the media set, the archived jobs' databases learn their folder
// on it, the medium's parts are scanned and the databases and the media list are written again.
// A medium that the run gave up is never registered: its versions leave the index when the run
// ends, so its number is free for the next medium and nothing points to a medium that is not
// complete.
//
// Runs on the archiving's thread. Waits for a running internal scan end on the run's abort (and
// never go on after their time-out); changes of the index hold its exclusive lock.
#include <atomic>
#include <functional>

#include "archiving/archiving_ports.h"
#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/index_scanner.h"
#include "browser/stored_volume.h"
#include "browser/version_index.h"

class ArchivedMediaLink : public archiving::ArchiveBrowser {
 public:
  ArchivedMediaLink(VersionIndex& index, BrowserState& state, DatabaseWriter& writer, IndexScanner& scanner,
                    StoredVolume* storedVolume = nullptr);

  // The run's abort flag (the engine's user or error abort); call Wake after setting it.
  void SetAbortQuery(std::function<bool()> aborted) { aborted_ = std::move(aborted); }
  void Wake() { state_.Wake(); }
  // Set by RecordArchivedDay until the run ends.
  bool ArchivingRunning() const { return archivingRunning_.load(); }

  CStringList* PrimaryBackupLines(const MyCString& destPath) override;
  int LastMediumIndex() override;
  void RecordArchivedDay(SourcePathRecord& job, const TimeValue& day, const CHashStringList* files,
                         const IntArray* zipParts) override;
  void RegisterArchivedMedium(std::unique_ptr<ArchiveMediumRecord> medium,
                              const std::vector<archiving::ArchivedJob>& jobs) override;
  bool Busy() override;
  void RunStarted(std::function<bool()> aborted) override { SetAbortQuery(std::move(aborted)); }
  void RunFinished(bool withoutError) override;

 private:
  bool Aborted() const { return aborted_ && aborted_(); }
  // Waits up to `steps` × `stepMs` for the internal scan to end; FALSE on abort or time-out.
  bool WaitForInternalScan(int steps, int stepMs);
  void MarkArchivedVersions(IndexEditor& ed, DirId dir, DayNumber day, const SourcePathRecord* job,
                            const IntArray* zipParts, const CHashStringList* files, SourcePathStatistics& stats);

  VersionIndex& index_;
  BrowserState& state_;
  DatabaseWriter& writer_;
  IndexScanner& scanner_;
  StoredVolume* storedVolume_;
  std::function<bool()> aborted_;
  std::atomic<bool> archivingRunning_{false};
  int pending_ = -1;  // number of the medium being written; -1 before its first day
};
