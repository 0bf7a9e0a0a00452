#pragma once
// Writes the version index back into the backup databases of a database node: one file per
// quarterly part, holding every file whose presence overlaps the part's period with the node's
// versions of that period. Parts are written from the newest down; the header lists (primary
// backups, copy runs) go only into the newest part that receives entries, references to older
// versions only into today's part and the one before it.
//
// A part is rewritten beside the old one and renamed over it once it is complete on the disk, so
// every part is either unchanged or wholly new. A part is deleted only when it holds nothing:
// below the node's earliest version (known once a newer part of the same call was walked without
// a failure) or because no entry fell into it. The folder of a node without any version loses
// its control file only after a call in which nothing failed.
//
// Writers of one folder queue behind each other (DatabaseFolderLock); the state of a part being
// written belongs to the call, so any thread may call WriteDatabaseFile.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/version_index.h"

class DatabaseWriter {
 public:
  DatabaseWriter(VersionIndex& index, BrowserState& state, BrowserUi& ui);
  // Waits for the writer thread.
  ~DatabaseWriter();
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;

  // Marks the parts `from`..`to` of the node (a negative `to`: `from` alone), clamped to the
  // scanned window, and makes sure the writer thread runs; it writes the marked parts of every
  // node, newest first, until no mark is left.
  void RequestDatabaseWrite(SourcePathIndexRecord* node, int from, int to);
  // Writes the parts `first`..`last` (clamped to the scanned window and to today's part).
  // `target` above 0 moves the progress towards it. TRUE when no part failed.
  BOOL WriteDatabaseFile(SourcePathIndexRecord* node, int first, int last, double target);
  // The same within the window of parts a running scan has just read (the scanned window is
  // only set when that scan ends).
  BOOL WriteDatabaseFileInWindow(SourcePathIndexRecord* node, int first, int last, int windowFirst, int windowLast);
  bool Running() const { return running_.load(); }
  // Waits until the writer thread has nothing left to do.
  void WaitIdle();

 private:
  void ThreadMain();
  BOOL WriteParts(SourcePathIndexRecord* node, int first, int last, double target, int scannedFirst, int scannedLast);
  bool TakeMark(SourcePathIndexRecord*& node, int& part);

  VersionIndex& index_;
  BrowserState& state_;
  BrowserUi& ui_;
  std::mutex mutex_;  // the nodes' ChangedParts and the thread's state
  std::condition_variable idle_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};
