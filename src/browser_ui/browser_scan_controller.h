#pragma once
// When the browser reads its index again, without windows: the first scan, a restart that reads
// everything again (after a copy run that ended after the last scan, a drive of a job that came
// back, the user's Refresh), the reset after a configuration was loaded, and what follows the end
// of a foreground scan (the lists, the message of a stopped scan, a background scan of older
// parts). A drive of a job that went away is read again after half an hour, when it has not come
// back by then. The window and its scanner carry out its requests through BrowserScanView.
#include "base/date_time.h"
#include "browser/browser_state.h"
#include "browser/index_scanner.h"
#include "browser_ui/browser_display_controller.h"
#include "browser_ui/browser_model.h"

// What the scans ask of the window and its scanner.
class BrowserScanView {
 public:
  virtual ~BrowserScanView() = default;
  // The scanner's foreground scans; TRUE when one started.
  virtual bool StartScan(bool extend, bool full) = 0;
  virtual bool RestartScan(DayNumber from) = 0;
  virtual bool ResetIndexAndRescan(DayNumber from) = 0;
  // Stops the computation of the volume waiting for archiving and waits for it.
  virtual void StopVolumeComputation() = 0;
  // A background scan of the parts older than `from`, when they are stale.
  virtual void ScanOlderIfStale(DayNumber from) = 0;
  // A foreground scan has started: supervised as the user's.
  virtual void SuperviseScan() = 0;
  // Timer 29 (the drives' rescan).
  virtual void ArmTimer(UINT id, UINT ms) = 0;
  virtual void KillTimer(UINT id) = 0;
  virtual void RefreshLists() = 0;
  virtual void EnableControls() = 0;
  // The user stopped the scan of a shown browser (message 4630).
  virtual void TellStopped() = 0;
};

class BrowserScanController {
 public:
  BrowserScanController(BrowserState& state, IndexScanner& scanner, BrowserModel& model,
                        BrowserDisplayController& display, BrowserScanView& view);

  // The lists are refilled when the running scan ends, even when it changed nothing.
  bool RefreshAfterScan = false;
  // The running scan is a foreground scan the browser supervises.
  bool ForegroundScanStarted = false;
  // A scan of the index or of external media runs (the program waits for it before it reloads
  // its jobs or ends, but does not refuse to quit).
  bool Scanning() const { return state_.InternalScanRunning || state_.ExternalScanRunning; }
  // The scans that read everything again, counted.
  int Rescans() const { return rescans_; }

  // A foreground scan (`extend`: of the requested parts only); TRUE when it started.
  bool Start(bool extend, bool full);
  // Reads the requested parts the index lacks; the lists follow.
  void Extend();
  // Reads everything again.
  void Restart();
  // The same, the lists and the volume waiting for archiving following it.
  void RescanAndRefresh();
  // A configuration was loaded: the index is dropped and read again for the jobs now configured.
  void ResetAfterConfigurationLoad();
  // The supervised foreground scan has ended; `shown`: the browser is shown.
  void Finished(bool shown);
  // The time of the last copy run (DynData\LastCopyTime): one after the last scan makes the
  // index stale; one in the future is set back to now.
  void CheckLastCopyTime();
  // The drive watcher's masks of the drives (bit 0: A) that went and came.
  void DrivesChanged(unsigned gone, unsigned appeared);

 private:
  void Started();

  BrowserState& state_;
  IndexScanner& scanner_;
  BrowserModel& model_;
  BrowserDisplayController& display_;
  BrowserScanView& view_;
  TimeValue lastScan_ = MinimumTime;
  int rescans_ = 0;
};
