#include "browser_ui/browser_find_controller.h"

#include <algorithm>

#include "browser/reader_support.h"

BrowserFindController::BrowserFindController(VersionIndex& index, BrowserState& state,
                                             const std::atomic<bool>& backgroundScan, BrowserFindView& view)
    : index_(index), state_(state), backgroundScan_(backgroundScan), view_(view) {}

void BrowserFindController::Prepare(const FindCriteria& criteria) {
  criteria_ = criteria;
  found_.clear();
  firstPart_ = PartOfDay(criteria.BackupFrom);
  lastPart_ = PartOfDay(criteria.BackupTo);
  scanStarted_ = false;
  if (!PartsScanned()) {
    if (backgroundScan_) {
      // A background scan runs at the idle class, which a thread of ours cannot leave again: it
      // is stopped, and timer 23 asks for the parts at normal priority once it has gone.
      state_.RequestBackgroundStop();
      stoppedBackground_ = true;
    } else {
      ScanParts();
    }
  }
  view_.ArmFindTimer(100);
}

bool BrowserFindController::PartsScanned() const {
  const int last = std::min(lastPart_, PartOfDay(state_.Today()));
  return last < firstPart_ || (firstPart_ >= state_.ScannedFirstPart && last <= state_.ScannedLastPart);
}

void BrowserFindController::ScanParts() {
  state_.RequestedFirstPart = firstPart_;
  state_.RequestedLastPart = lastPart_;
  state_.StoredVolumeUpdateNeeded = true;
  scanStarted_ = view_.StartFindScan();
}

void BrowserFindController::OnFindTimer() {
  if (stoppedBackground_ && !state_.InternalScanRunning) {
    // The request must not stop the next scan as well.
    stoppedBackground_ = false;
    state_.BackgroundStopRequest = false;
  }
  // A scan that only adds parts outside the search's dates (a background scan, perhaps waiting
  // for a copy run) is not waited for: the index is read under its lock.
  if (!PartsScanned()) {
    if (state_.InternalScanRunning || state_.ExternalScanRunning) {
      view_.ArmFindTimer(500);
      return;
    }
    // The request was dropped while another scan ran: asked once more. A scan of these parts
    // that was stopped or read nothing ends the wait; the search takes what the index holds.
    if (!scanStarted_) {
      ScanParts();
      if (scanStarted_) {
        view_.ArmFindTimer(500);
        return;
      }
    }
  }
  view_.StopFindTimer();
  Run();
}

void BrowserFindController::Run() {
  if (!view_.CanShowFindResults()) return;
  found_ = FindFiles(index_.Read(), criteria_);
  view_.ShowFindResults(found_);
}

const FoundFile* BrowserFindController::Chosen() const {
  if (chosen_ < 0 || static_cast<size_t>(chosen_) >= found_.size()) return nullptr;
  return &found_[static_cast<size_t>(chosen_)];
}
