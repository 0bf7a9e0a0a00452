#pragma once
// What the Backup-Browser shares with its workers and with the program's other parts (the
// restore's and the maintenance's dialogs, the archiving pages and runs, the program's wiring):
// the version index and the state of what was read, the engines that fill it, their requests to
// the window, the supervision of the long operation, and the volume waiting for archiving. It has
// no window of its own: the window's side comes in through the two views.
#include <atomic>
#include <functional>
#include <memory>

#include "browser/archived_media.h"
#include "browser/browser_state.h"
#include "browser/stored_volume.h"
#include "browser/version_index.h"
#include "browser_ui/browser_engines.h"
#include "browser_ui/browser_operations_controller.h"
#include "browser_ui/browser_requests.h"

class BrowserWork {
 public:
  BrowserWork(BrowserHost& host, std::unique_ptr<BrowserRequestsView> requests,
              std::unique_ptr<BrowserOperationsView> operations);
  BrowserWork(const BrowserWork&) = delete;
  BrowserWork& operator=(const BrowserWork&) = delete;

  VersionIndex& Index() { return index_; }
  BrowserState& State() { return state_; }
  // The engines' requests (BrowserUi); from another thread they are posted to the window.
  BrowserRequests& Ui() { return requests_; }
  // The writer, the scanners, the worker thread, the scans' temporary folders.
  BrowserEngines& Engines() { return engines_; }
  // The supervision of the long operations.
  BrowserOperationsController& Operations() { return operations_; }

  // ---- The volume waiting for archiving (the program waits for the engines' DatabaseWork)
  StoredVolume& Volume() { return engines_.Volume(); }
  // -1 until the first computation has ended.
  long long ArchiveVolumeKB() const { return volumeComputed_ ? engines_.Volume().ArchiveVolumeKB() : -1; }
  // Told on the window thread with each new waiting volume (kB); empty: nobody shows it.
  void SetArchiveVolumeNotice(std::function<void(long long)> notice) { volumeNotice_ = std::move(notice); }
  // The computation ended with `kilobytes` (any thread).
  void ArchiveVolumeChanged(long long kilobytes);

  // The archiving run's side of this browser: the days it archives become versions on its
  // medium here, its marks go into the databases this index knows, its medium joins the media.
  ArchivedMediaLink& ArchivedMedia() { return engines_.ArchivedMedia(); }

 private:
  VersionIndex index_;
  BrowserState state_;
  std::unique_ptr<BrowserRequestsView> requestsView_;
  BrowserRequests requests_;
  std::unique_ptr<BrowserOperationsView> operationsView_;
  BrowserOperationsController operations_;
  std::atomic<bool> volumeComputed_{false};
  std::function<void(long long)> volumeNotice_;
  // Last: its threads are stopped and joined before what they use goes.
  BrowserEngines engines_;
};
