/*
 * Decides when the index is read again and keeps the flags that tie a scan's start to its end. The
 * view starts the scans; when one starts, Started marks it as supervised, and Finished later
 * refreshes the lists, enables the controls and clears the marks. lastScan_ holds the time of the
 * latest request for a complete read, against which CheckLastCopyTime compares copy runs. Drive
 * changes lead to an immediate rescan or to a delayed one by timer.
 */
#include "browser_ui/browser_scan_controller.h"

#include <cctype>

#include "browser_ui/browser_ids.h"
#include "browser_ui/browser_settings.h"
#include "fileio/job_paths.h"
#include "settings/browser_values.h"
#include "settings/source_path_record.h"

BrowserScanController::BrowserScanController(BrowserState& state, IndexScanner& scanner, BrowserModel& model,
                                             BrowserDisplayController& display, BrowserScanView& view)
    : state_(state), scanner_(scanner), model_(model), display_(display), view_(view) {}

void BrowserScanController::Started() {
  ForegroundScanStarted = true;
  view_.SuperviseScan();
}

bool BrowserScanController::Start(bool extend, bool full) {
  // An extension leaves the time alone, since it reads only some parts and must not hide a copy
  // run that ended since the last complete read. The time is taken before the scan starts, so a
  // run ending during it still counts as later.
  if (!extend) lastScan_ = GetCurrentDateTime();
  const bool started = view_.StartScan(extend, full);
  if (started) Started();
  display_.ChangePending = display_.ChangePending && ForegroundScanStarted;
  return started;
}

void BrowserScanController::Extend() {
  RefreshAfterScan = true;
  ++rescans_;
  Start(true, false);
}

void BrowserScanController::Restart() {
  ++rescans_;
  lastScan_ = GetCurrentDateTime();
  // This read also covers the drives the timer was waiting for.
  view_.KillTimer(kTimerDrivesRescan);
  if (view_.RestartScan(model_.Filter.From)) Started();
}

void BrowserScanController::RescanAndRefresh() {
  RefreshAfterScan = true;
  state_.StoredVolumeUpdateNeeded = true;
  Restart();
}

void BrowserScanController::ResetAfterConfigurationLoad() {
  // The computation must not read the database records the reset takes away.
  view_.StopVolumeComputation();
  ++rescans_;
  lastScan_ = GetCurrentDateTime();
  view_.KillTimer(kTimerDrivesRescan);
  RefreshAfterScan = true;
  if (view_.ResetIndexAndRescan(model_.Filter.From)) Started();
}

void BrowserScanController::Finished(bool shown) {
  if (scanner_.IndexChanged || RefreshAfterScan) view_.RefreshLists();
  view_.EnableControls();
  const bool stopped = state_.UserStop;
  // A stop made while a deletion is pending gives no message; the flag is used up just below.
  if (stopped && shown && !scanner_.DeletionPending) view_.TellStopped();
  if (stopped)
    scanner_.DeletionPending = false;
  else
    view_.ScanOlderIfStale(model_.Filter.From);
  ForegroundScanStarted = false;
  display_.ChangePending = false;
}

void BrowserScanController::CheckLastCopyTime() {
  const TimeValue now = GetCurrentDateTime();
  const TimeValue t = StoredLastCopyTime();
  if (t > now) StoreLastCopyTime(now);
  // Uses the time as read, before the correction: with the last scan at 10:00, now 12:00 and 15:00
  // stored, 12:00 is stored and the index is still read again.
  if (t > MinimumTime && t > lastScan_) Restart();
}

void BrowserScanController::DrivesChanged(unsigned gone, unsigned appeared) {
  // Drive D gives 1 << 3, mask 8.
  const auto bit = [](int letter) { return 1u << (letter - 'A'); };
  bool disappeared = false, arrived = false;
  for (SourcePathRecord* job : state_.Host.Jobs()) {
    if (job->LocateBySerial || job->LocateByName) {
      const int letter = DriveLetterHintOf(*job);
      if (letter >= 'A' && letter <= 'Z' && (gone & bit(letter))) {
        // A blank matches neither branch, so this job is not counted again while its hint stays
        // blank.
        SetDriveLetterHint(*job, ' ');
        disappeared = true;
      } else if (letter == '-' && appeared != 0) {
        SetDriveLetterHint(*job, ' ');
        arrived = true;
      }
      continue;
    }
    if (job->DestPath.IsEmpty()) continue;
    const int letter = toupper(static_cast<unsigned char>(job->DestPath[0]));
    // Skips paths that do not begin with a drive letter, such as network paths.
    if (letter < 'A' || letter > 'Z') continue;
    disappeared = disappeared || (gone & bit(letter)) != 0;
    arrived = arrived || (appeared & bit(letter)) != 0;
  }
  // Armed before the immediate rescan, whose Restart kills the timer again: when one drive goes as
  // another comes, no second read follows.
  if (disappeared) view_.ArmTimer(kTimerDrivesRescan, 1800000);
  if (arrived) RescanAndRefresh();
}
