#pragma once
// Carries changed primary-backup lists (the archive marks of the backup days) into the newest
// database part of each node without touching its entries: the part is copied line by line with
// the "# Primary Backups:" section replaced by the node's list. The section's old last day stays
// when the node's list does not end with it (a backup made meanwhile).
//
// Runs on a thread of its own; nodes handed over while it runs are queued behind the current
// ones. The copy is written beside the part and renamed over it, under the folder's lock.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/browser_state.h"

class PrimaryBackupsUpdate {
 public:
  explicit PrimaryBackupsUpdate(BrowserState& state) : state_(state) {}
  ~PrimaryBackupsUpdate();
  PrimaryBackupsUpdate(const PrimaryBackupsUpdate&) = delete;
  PrimaryBackupsUpdate& operator=(const PrimaryBackupsUpdate&) = delete;

  void Start(const std::vector<SourcePathIndexRecord*>& nodes);
  bool Running() const { return running_.load(); }
  // Ends the copy of the current file (its old part stays) and drops the queue.
  void Abort();
  void Wait();

 private:
  void ThreadMain();

  BrowserState& state_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<SourcePathIndexRecord*> queue_;
  std::atomic<bool> running_{false};
  std::atomic<bool> abort_{false};
  std::thread thread_;
};

// Rewrites the primary-backup section of the node's newest part. FALSE when the part was left
// as it was (none, no database, a write error or an abort).
BOOL RewritePrimaryBackups(const SourcePathIndexRecord& node, const std::atomic<bool>& abort);
