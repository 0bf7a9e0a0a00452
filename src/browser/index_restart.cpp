// Starting the index over: after a copy run, a new drive or a configuration load the scanned
// window no longer says what the destinations hold, so the index is read again from scratch.
#include "browser/index_scanner.h"
#include "browser/maintenance_passes.h"
#include "browser/reader_support.h"

bool IndexScanner::RestartInternalScan(DayNumber displayFrom) {
  if (state_.Host.IsArchivingRunning()) {
    ui_.ArmTimer(kRestartTimer, 5000);
    return false;
  }
  StopBackgroundScan();
  if (state_.InternalScanRunning || state_.ExternalScanRunning) return false;
  // The writes in flight finish first: they hold the database nodes about to go.
  writer_.WaitIdle();
  ui_.KillTimer(kPendingWriteTimer);
  state_.ScannedFirstPart = 9999;
  state_.ScannedLastPart = 0;
  state_.RequestedFirstPart = PartOfDay(displayFrom);
  state_.RequestedLastPart = 9999;
  {
    IndexEditor ed = index_.Edit();
    ed.Maintenance().ResetDataBaseNodeState();
    while (ed.RemoveLastDataBaseNode()) {
    }
    ed.ClearStatistics();
  }
  indexDataFound_.clear();
  const bool started = StartInternalScan(false, false);
  state_.Host.StartCheckExistingBackups();
  return started;
}

bool IndexScanner::ResetIndexAndRescan(DayNumber displayFrom) {
  state_.UserStop = false;
  StopBackgroundScan();
  ui_.ClearCurrentSelection();
  writer_.WaitIdle();
  {
    IndexEditor ed = index_.Edit();
    for (DirId root : std::vector<DirId>(ed.Roots())) ed.RemoveRoot(root);
    while (ed.RemoveLastDataBaseNode()) {
    }
    std::lock_guard<std::mutex> lock(state_.MediaMutex);
    for (const auto& [n, medium] : state_.Media) ed.UnregisterMedium(n);
    state_.Media.clear();
  }
  state_.ScannedFirstPart = 9999;
  state_.ScannedLastPart = -1;
  state_.StoredVolumeUpdateNeeded = true;
  const bool started = RestartInternalScan(displayFrom);
  ui_.SetWaitCursor(false);
  return started;
}
