#pragma once
// The stored volume: how many kilobytes of primary backups still wait to be archived to external
// media, per job (its ArchVolume value) and in total (DynData ArchVolume and PrimaryVolume, and
// ArchiveVolumeKB for the archiving), read from the "# Primary Backups:" lines of the databases.
//
// One computation runs at a time. A request while one runs only leaves its flags, which the
// running thread takes up before it ends; the window thread's direct call joins a running
// computation instead of reading the nodes beside it. The waits for a scan (3 min) and for the
// database writer (30 s) end early on a stop request, and a wait that times out ends the
// computation: nothing is computed from a half-read index.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/version_index.h"

// Archiving options of Settings\GenFlags that the computation reads.
inline constexpr int kGenArchiveAllDays = 0x800;      // every day counts as waiting
inline constexpr int kGenNoMarkArchived = 0x1000;     // clear: mark backups as archived
inline constexpr int kGenArchiveSelectedOnly = 0x2000;
inline constexpr int kGenArchiveToday = 0x8000;

class StoredVolume {
 public:
  StoredVolume(VersionIndex& index, BrowserState& state, BrowserUi& ui, DatabaseWriter& writer);
  // Stops a running computation and waits for it.
  ~StoredVolume();
  StoredVolume(const StoredVolume&) = delete;
  StoredVolume& operator=(const StoredVolume&) = delete;

  // `archive`: the per-job volumes are computed again from the lines; `primary`: the lines are
  // first read again from the database files. Starts the computation thread unless it runs.
  void RequestStoredVolumeUpdate(bool archive, bool primary);
  // The computation on the caller's thread; when one runs, waits for it and takes its result.
  void Work_SetStoredVolume();
  void Stop();
  void Wait();

  long long ArchiveVolumeKB() const { return archiveVolumeKB_.load(); }
  bool Running() const { return running_.load(); }

  // Replaces the node's primary-backup lines by the section of its newest database part. FALSE
  // when it has no job, no readable database or no such section.
  BOOL RereadPrimaryBackups(SourcePathIndexRecord& node);
  // A record for a job with no node in the index (its backups all lie before the browser's
  // window): the job, its destination and the primary-backup lines of the database it uses.
  // Null when that database holds none.
  std::unique_ptr<SourcePathIndexRecord> ReadJobOutsideIndex(SourcePathRecord* job);

 private:
  void Compute();
  void ThreadMain();

  VersionIndex& index_;
  BrowserState& state_;
  BrowserUi& ui_;
  DatabaseWriter& writer_;
  std::mutex computeMutex_;
  std::mutex flagMutex_;    // running_ against the flags a request leaves
  std::mutex threadMutex_;  // thread_
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> archiveRecalc_{false};
  std::atomic<bool> primaryRecalc_{false};
  std::atomic<long long> archiveVolumeKB_{0};
  int lastAllDays_ = 0;
};
