#pragma once
// The supervision of the browser's long operations, without windows: which operation runs and
// whose flag tells that it still does, the progress dialog that appears from the second tick on
// (not while a worker shows a dialog of its own, nor while the user works elsewhere), the texts
// and the fraction it shows, Cancel passed on as the user's stop, and the finishing step once
// the flag has fallen. The window carries out its requests through BrowserOperationsView.
#include <atomic>
#include <mutex>

#include "base/mycstring.h"
#include "browser/browser_state.h"
#include "browser_ui/browser_ids.h"

// What the supervision asks of the window.
class BrowserOperationsView {
 public:
  virtual ~BrowserOperationsView() = default;
  // Timer 2, which calls Supervise; Stop kills it.
  virtual void ArmSupervision() = 0;
  virtual void StopSupervision() = 0;
  // The progress dialog: the cancel button's text, the first line, the caption's text (0: none)
  // and the second line (empty: none).
  virtual void OpenProgress(UINT cancelText, const MyCString& line, UINT captionText, const MyCString& second) = 0;
  virtual void SetProgressText(const MyCString& text) = 0;
  // FALSE when no dialog is there to show it.
  virtual bool ProgressShown() = 0;
  // TRUE when the user pressed Cancel; `cancelEnabled` FALSE greys the button.
  virtual bool SetProgress(double fraction, bool mediumDialogShown, bool cancelEnabled) = 0;
  virtual void CloseProgress() = 0;
  // The operation of that type has ended: the window's finishing step.
  virtual void Finished(int type) = 0;
};

class BrowserOperationsController {
 public:
  BrowserOperationsController(BrowserState& state, BrowserOperationsView& view);

  // Flags and counters the workers set.
  std::atomic<bool> PreparationRunning{false};
  std::atomic<bool> RecoveryRunning{false};
  std::atomic<bool> WorkerDialogOpen{false};
  std::atomic<bool> MediumDialogShown{false};
  std::atomic<long long> SelectionTotalBytes{0};
  std::atomic<long long> BytesDone{0};
  std::atomic<double> ProgressTarget{0};

  // `raiseFlag` FALSE: the operation's running flag is left to the one who runs it.
  // A restore (prepared or run) started while the internal scan runs (a first view's, see
  // BrowserRecoverController::Recover) goes over it: the scan reads on unsupervised, Cancel stops
  // the restore alone (BrowserState::RestoreStop), and the scan is supervised again, with its own
  // finishing step, once the restore's operation has ended.
  void Start(int type, bool raiseFlag = true);
  // The same for a scan the scanner has already started: its running flag is the scanner's
  // (raised before its thread started); raised again here, it could outlive a scan that has
  // already ended, and the browser would wait for it for ever.
  void StartedScan() { Start(kOpInternalScan, false); }
  // Timer 2; `userPresent`: the user works in the browser.
  void Supervise(bool userPresent);
  // Ends the operation now: the dialog goes and the window's finishing step runs.
  void Finish(int type);
  int Type() const { return type_; }
  // A restore, repair, deletion or statistics run, or a restore being prepared; the scans of the
  // index or of external media do not count.
  bool Busy() const {
    return (type_ != kOpNone && type_ != kOpInternalScan && type_ != kOpExternalScan) || PreparationRunning ||
           RecoveryRunning;
  }
  bool RunningFlag(int type) const;
  // The dialog's second line and its status line; from any thread.
  void SetTitle(const MyCString& text);
  void SetStatus(const MyCString& text);
  // The cancel button follows this flag while it is set (not owned).
  void SetCancelSource(const std::atomic<bool>* enabled) { cancelSource_ = enabled; }
  // The fraction last shown.
  double Shown() const { return shown_; }
  // The operation runs over the internal scan (see Start).
  bool ScanBeneath() const { return scanBeneath_; }

 private:
  MyCString TakeStatus();

  BrowserState& state_;
  BrowserOperationsView& view_;
  int type_ = kOpNone;
  bool scanBeneath_ = false;
  bool quietScan_ = false;  // the scan a restore went over: its dialog stays away
  bool dialogShown_ = false;
  double shown_ = 0;
  const std::atomic<bool>* cancelSource_ = nullptr;
  std::mutex textMutex_;
  MyCString title_, status_;
};
