/*
 * Supervises the browser's long operations and shows their progress in a dialog. Start notes the
 * type, resets the stop and progress values and arms a timer; its ticks call Supervise, which
 * opens the dialog, moves the bar, passes on a cancel and calls Finish once the running flag is
 * down. A preparation or recovery can go over a running internal scan, and Finish then returns to
 * watching that scan. Status and title texts are exchanged under textMutex_.
 */
#include "browser_ui/browser_operations_controller.h"

#include <algorithm>
#include <utility>

namespace {

struct OperationTexts {
  int type;
  UINT cancel, line, second, caption;
};
constexpr OperationTexts kOperationTexts[] = {
    {kOpInternalScan, 2312, 2313, 0, 0},   {kOpExternalScan, 2312, 2317, 2314, 0}, {kOpPreparation, 2312, 2313, 0, 0},
    {kOpRecovery, 2309, 2317, 2310, 2311}, {kOpRepair, 2319, 2320, 0, 0},         {kOpBackupDelete, 2327, 2328, 0, 0},
    {kOpFileDelete, 2327, 2328, 0, 0},     {kOpPathDelete, 2327, 2328, 0, 0},     {kOpStatistics, 2312, 2313, 0, 0},
};
const OperationTexts& OperationTextsOf(int type) {
  for (const OperationTexts& t : kOperationTexts)
    if (t.type == type) return t;
  // A type without a row of its own gets the texts of the first row.
  return kOperationTexts[0];
}

}  // namespace

BrowserOperationsController::BrowserOperationsController(BrowserState& state, BrowserOperationsView& view)
    : state_(state), view_(view) {}

// The choice of flag must match the one in Start. If the two differed, the first tick would find
// the flag down and finish an operation that had just begun.
bool BrowserOperationsController::RunningFlag(int type) const {
  switch (type) {
    case kOpInternalScan: return state_.InternalScanRunning;
    case kOpExternalScan: return state_.ExternalScanRunning;
    case kOpPreparation: return PreparationRunning;
    case kOpRecovery: return RecoveryRunning;
    default: return state_.OperationRunning;
  }
}

void BrowserOperationsController::Start(int type, bool raiseFlag) {
  const bool restore = type == kOpPreparation || type == kOpRecovery;
  // A scan that ended while nobody watched it gets its finishing step first.
  if (restore && type_ == kOpInternalScan && !state_.InternalScanRunning) Finish(kOpInternalScan);
  const bool beneath = restore && type_ == kOpInternalScan && state_.InternalScanRunning;
  // The scan's dialog goes; its stop and its progress stay the scan's.
  if (beneath && dialogShown_) view_.CloseProgress();
  // Worked out while type_ still names the scan; the new type is stored only further down.
  scanBeneath_ = beneath;
  if (raiseFlag) {
    switch (type) {
      case kOpInternalScan: state_.InternalScanRunning = true; break;
      case kOpExternalScan: state_.ExternalScanRunning = true; break;
      case kOpPreparation: PreparationRunning = true; break;
      case kOpRecovery: RecoveryRunning = true; break;
      default: state_.OperationRunning = true; break;
    }
  }
  type_ = type;
  dialogShown_ = false;
  if (restore) state_.RestoreStop = false;
  WorkerDialogOpen = false;
  MediumDialogShown = false;
  shown_ = 0;
  // Above a running scan these values still belong to the scan, so a restore leaves them alone and
  // uses RestoreStop instead.
  if (!beneath) {
    state_.UserStop = false;
    state_.ProgressShown = 0;
    state_.ProgressCeiling = 1.01;
  }
  SetStatus(MyCString());
  // A total of 0 makes Supervise estimate the progress instead of computing it from bytes.
  // Restores keep the total they were given.
  if (type != kOpPreparation && type != kOpRecovery) SelectionTotalBytes = 0;
  view_.ArmSupervision();
}

// Reads and empties the text under one lock, so each status is taken once and none set in between
// is lost.
MyCString BrowserOperationsController::TakeStatus() {
  std::lock_guard<std::mutex> lock(textMutex_);
  MyCString status = status_;
  status_.Empty();
  return status;
}

void BrowserOperationsController::Supervise(bool userPresent) {
  const int type = type_;
  if (type == kOpNone) return;
  if (!RunningFlag(type)) {
    Finish(type);
    return;
  }
  if (!dialogShown_) {
    // Not while a worker shows a dialog of its own, nor while the user works elsewhere, nor
    // again for a scan a restore went over (the restore's questions may be open).
    if (WorkerDialogOpen || !userPresent || (quietScan_ && type == kOpInternalScan)) return;
    const OperationTexts& t = OperationTextsOf(type);
    MyCString second;
    {
      // The inner block ends this lock before TakeStatus takes the same mutex, which cannot be
      // locked twice by one thread.
      std::lock_guard<std::mutex> lock(textMutex_);
      second = title_;
      title_.Empty();
    }
    const MyCString status = TakeStatus();
    if (second.IsEmpty()) second = LoadStr(t.second);
    view_.OpenProgress(t.cancel, status.IsEmpty() ? LoadStr(t.line) : status, t.caption, second);
    dialogShown_ = true;
    return;
  }
  const MyCString status = TakeStatus();
  if (!status.IsEmpty()) view_.SetProgressText(status);
  // The scan beneath a restore writes its own progress there.
  double limit = scanBeneath_ ? 1.01 : state_.ProgressCeiling.load();
  const long long total = SelectionTotalBytes, done = BytesDone;
  if (total > 0 && done > 0) {
    // With 50 of 200 bytes done the bar stands at 0.25. The limit of 0.98 keeps it short of full
    // until the operation ends.
    shown_ = static_cast<double>(done) / static_cast<double>(total);
    limit = 0.98;
  } else {
    const double shown = std::max(shown_, scanBeneath_ ? 0.0 : state_.ProgressShown.load());
    const double target = std::max(ProgressTarget.load(), shown);
    // Each tick covers 0.35 percent of the remaining way, from 0.2 toward 0.6 for instance to
    // 0.2014. The target is never below the shown value, so the bar does not run backwards here.
    shown_ = shown + (target - shown) * 0.0035;
  }
  if (WorkerDialogOpen || !view_.ProgressShown()) return;
  const bool cancelEnabled = cancelSource_ ? cancelSource_->load() : true;
  if (!view_.SetProgress(std::min(shown_, limit), MediumDialogShown, cancelEnabled)) return;
  if (scanBeneath_) {
    state_.RestoreStop = true;
    state_.Wake();
  } else {
    state_.RequestUserStop();
  }
}

void BrowserOperationsController::Finish(int type) {
  SetStatus(MyCString());
  view_.CloseProgress();
  dialogShown_ = false;
  ProgressTarget = 0;
  if (std::exchange(scanBeneath_, false)) {
    // Back to the scan, which ends with its own finishing step.
    type_ = kOpInternalScan;
    // Keeps Supervise from opening a dialog for the scan again. The timer is not stopped, since
    // the scan still needs its ticks.
    quietScan_ = true;
    view_.Finished(type);
    return;
  }
  view_.StopSupervision();
  type_ = kOpNone;
  quietScan_ = false;
  view_.Finished(type);
}

// The title waits for the next dialog that opens, which takes it as its second line and empties
// it.
void BrowserOperationsController::SetTitle(const MyCString& text) {
  std::lock_guard<std::mutex> lock(textMutex_);
  title_ = text;
}

void BrowserOperationsController::SetStatus(const MyCString& text) {
  std::lock_guard<std::mutex> lock(textMutex_);
  status_ = text;
}
