#pragma once
// The engines behind the browser window, made in this order and stopped and joined in reverse
// before the index they use goes: the database writer, the index scanner, the scan of external
// media, the rewrite of the archive marks, the computation of the volume waiting for archiving
// and the archiving run's link; the worker thread of the restores and the commands; and the
// scans' temporary folders, deleted at the end when they lie strictly below the local data
// folder.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "browser/archived_media.h"
#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "browser/database_writer.h"
#include "browser/external_scan.h"
#include "browser/index_scanner.h"
#include "browser/primary_backups_rewrite.h"
#include "browser/stored_volume.h"
#include "browser/version_index.h"

class BrowserEngines {
 public:
  BrowserEngines(VersionIndex& index, BrowserState& state, BrowserUi& ui);
  ~BrowserEngines();
  BrowserEngines(const BrowserEngines&) = delete;
  BrowserEngines& operator=(const BrowserEngines&) = delete;

  DatabaseWriter& Writer() { return *writer_; }
  IndexScanner& Scanner() { return *scanner_; }
  ExternalScan& External() { return *externalScan_; }
  PrimaryBackupsUpdate& PrimaryUpdate() { return *primaryUpdate_; }
  StoredVolume& Volume() { return *storedVolume_; }
  const StoredVolume& Volume() const { return *storedVolume_; }
  ArchivedMediaLink& ArchivedMedia() { return *archivedMedia_; }

  // A scan, a write of databases or of their archive marks, or the volume's computation runs:
  // what changes databases or paths waits for it.
  bool DatabaseWork() const;
  // Runs `work` on the worker thread (one at a time).
  void StartWorker(std::function<void()> work);
  void JoinWorker();
  // Every engine is asked to stop and then waited for, however long it takes; the archive marks
  // handed over are written. Afterwards only the index and the state remain.
  void Stop();

  void AddTempPath(const MyCString& path);
  std::vector<MyCString> TempPaths() const;
  // Only folders strictly below the local data folder, reached without a link.
  void DeleteTempPaths() const;

 private:
  BrowserState& state_;
  std::unique_ptr<DatabaseWriter> writer_;
  std::unique_ptr<IndexScanner> scanner_;
  std::unique_ptr<ExternalScan> externalScan_;
  std::unique_ptr<PrimaryBackupsUpdate> primaryUpdate_;
  std::unique_ptr<StoredVolume> storedVolume_;
  // After the volume computation, which a run's end asks for.
  std::unique_ptr<ArchivedMediaLink> archivedMedia_;
  std::thread worker_;
  mutable std::mutex tempMutex_;
  std::vector<MyCString> tempPaths_;
};
