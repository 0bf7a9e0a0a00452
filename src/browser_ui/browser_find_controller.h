#pragma once
// Find File's search, without windows: the criteria of the last Find, the backup parts the index
// must hold for them, the wait for the scan that reads those parts, the hits and the one the user
// chose. It speaks to the window through BrowserFindView.
#include <atomic>
#include <vector>

#include "browser/browser_state.h"
#include "browser/version_index.h"
#include "browser_ui/browser_find.h"

// What the search asks of the window.
class BrowserFindView {
 public:
  virtual ~BrowserFindView() = default;
  // Timer 23, which calls OnFindTimer; Stop kills it.
  virtual void ArmFindTimer(int ms) = 0;
  virtual void StopFindTimer() = 0;
  // A foreground scan that extends the index by the state's requested parts; TRUE when it started.
  virtual bool StartFindScan() = 0;
  // The hits for the dialog; FALSE when no dialog is there to show them (nothing is searched).
  virtual bool CanShowFindResults() = 0;
  virtual void ShowFindResults(const std::vector<FoundFile>& hits) = 0;
};

class BrowserFindController {
 public:
  // `backgroundScan` is the scanner's flag of a running background scan.
  BrowserFindController(VersionIndex& index, BrowserState& state, const std::atomic<bool>& backgroundScan,
                        BrowserFindView& view);

  // The dialog's Find: extends the index when the backup dates need it, then searches.
  void Prepare(const FindCriteria& criteria);
  // Timer 23: searches once the index holds the search's backup dates, or once the scan asked
  // for them has ended.
  void OnFindTimer();
  void Run();
  // The hit the dialog's Select chose; null when there is none at that place.
  void Choose(int index) { chosen_ = index; }
  const FoundFile* Chosen() const;
  const std::vector<FoundFile>& Found() const { return found_; }

 private:
  bool PartsScanned() const;
  void ScanParts();

  VersionIndex& index_;
  BrowserState& state_;
  const std::atomic<bool>& backgroundScan_;
  BrowserFindView& view_;
  FindCriteria criteria_;
  int firstPart_ = 0, lastPart_ = 0;  // the parts of the search's backup dates
  bool scanStarted_ = false;
  bool stoppedBackground_ = false;
  std::vector<FoundFile> found_;
  int chosen_ = -1;
};
