// When the browser reads its index again, without windows: what follows the end of a foreground
// scan, which scans a waiting change of the shown days survives, and the copy run that makes the
// index stale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_ui/browser_ids.h"
#include "browser_ui/browser_scan_controller.h"
#include "browser_ui/headless_scanner.h"
#include "browser_ui/scripted_lists_view.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

struct IdleDisplayView : BrowserDisplayView {
  DayNumber FieldDay(bool) override { return -1; }
  void SetFieldDay(bool, DayNumber) override {}
  void ShowOneDay(bool) override {}
  void ArmTimer(UINT, UINT) override {}
  void KillTimer(UINT) override {}
  void RefreshLists() override {}
  void ExtendIndex() override {}
  void ScanOlderIfStale(DayNumber) override {}
};

// The window's and the scanner's side, recorded.
struct RecordedScanView : BrowserScanView {
  bool starts = true;
  std::vector<std::string> calls;
  bool StartScan(bool extend, bool) override {
    calls.push_back(extend ? "extend" : "scan");
    return starts;
  }
  bool RestartScan(DayNumber) override {
    calls.push_back("restart");
    return starts;
  }
  bool ResetIndexAndRescan(DayNumber) override {
    calls.push_back("reset");
    return starts;
  }
  void StopVolumeComputation() override { calls.push_back("stop volume"); }
  void ScanOlderIfStale(DayNumber) override { calls.push_back("older"); }
  void SuperviseScan() override { calls.push_back("supervise"); }
  void ArmTimer(UINT id, UINT) override { calls.push_back("arm " + std::to_string(id)); }
  void KillTimer(UINT id) override { calls.push_back("kill " + std::to_string(id)); }
  void RefreshLists() override { calls.push_back("refresh"); }
  void EnableControls() override { calls.push_back("enable"); }
  void TellStopped() override { calls.push_back("stopped"); }
};

using Calls = std::vector<std::string>;

class ScanControllerTest : public ::testing::Test, protected HeadlessScanner {
 protected:
  void SetUp() override { IsolateEnvironment(dir); }
  void TearDown() override { SetClockSource(nullptr); }

  TempDir dir;
  std::atomic<int> scannedFirst{0};
  ScriptedListsView lists;
  BrowserModel model{index, lists, scannedFirst};
  IdleDisplayView displayView;
  BrowserDisplayController display{state, model, displayView};
  RecordedScanView view;
  BrowserScanController scans{state, scanner, model, display, view};
};

TEST_F(ScanControllerTest, TheEndOfAScanRefillsTellsAndGoesOnAsItEnded) {
  const struct {
    const char* name;
    bool indexChanged, refresh, stopped, shown, deletionPending;
    Calls calls;
  } cases[] = {
      {"nothing new", false, false, false, true, false, {"enable", "older"}},
      {"new versions", true, false, false, true, false, {"refresh", "enable", "older"}},
      {"refresh asked", false, true, false, false, false, {"refresh", "enable", "older"}},
      {"stopped, shown", false, false, true, true, false, {"enable", "stopped"}},
      {"stopped, hidden", false, false, true, false, false, {"enable"}},
      // The deletion that waited for the scan says why it stopped itself.
      {"stopped before a deletion", false, false, true, true, true, {"enable"}},
  };
  for (const auto& c : cases) {
    view.calls.clear();
    scanner.IndexChanged = c.indexChanged;
    scans.RefreshAfterScan = c.refresh;
    state.UserStop = c.stopped;
    scanner.DeletionPending = c.deletionPending;
    scans.ForegroundScanStarted = true;
    display.ChangePending = true;
    scans.Finished(c.shown);
    EXPECT_EQ(view.calls, c.calls) << c.name;
    EXPECT_FALSE(scans.ForegroundScanStarted) << c.name;
    EXPECT_FALSE(display.ChangePending) << c.name;
    EXPECT_FALSE(scanner.DeletionPending) << c.name;
  }
}

TEST_F(ScanControllerTest, AWaitingChangeOfTheDaysSurvivesOnlyAForegroundScan) {
  display.ChangePending = true;
  EXPECT_TRUE(scans.Start(true, false));
  EXPECT_TRUE(display.ChangePending);
  EXPECT_EQ(view.calls, Calls({"extend", "supervise"}));

  // No scan started (one runs already in the background): nothing will apply the change.
  view.calls.clear();
  view.starts = false;
  scans.ForegroundScanStarted = false;
  EXPECT_FALSE(scans.Start(true, false));
  EXPECT_FALSE(display.ChangePending);
  EXPECT_EQ(view.calls, Calls({"extend"}));

  // A restart forgets the drives' rescan and counts; the reset stops the volume first.
  view.calls.clear();
  view.starts = true;
  scans.RescanAndRefresh();
  scans.ResetAfterConfigurationLoad();
  EXPECT_EQ(view.calls, Calls({"kill 29", "restart", "supervise", "stop volume", "kill 29", "reset", "supervise"}));
  EXPECT_EQ(scans.Rescans(), 2);
  EXPECT_TRUE(state.StoredVolumeUpdateNeeded);
}

TEST_F(ScanControllerTest, ACopyRunAfterTheLastScanMakesTheIndexStale) {
  static time_t now;
  now = TimeValue(2026, 3, 10, 12, 0, 0, -1).GetTime();
  SetClockSource([] { return now; });
  scans.Start(false, false);  // the first scan, at 12:00
  view.calls.clear();
  WriteAppProfileString("DynData", "LastCopyTime", "2026-03-10 11:00:00", FALSE);
  scans.CheckLastCopyTime();
  EXPECT_TRUE(view.calls.empty());

  WriteAppProfileString("DynData", "LastCopyTime", "2026-03-10 12:30:00", FALSE);
  now = TimeValue(2026, 3, 10, 13, 0, 0, -1).GetTime();
  scans.CheckLastCopyTime();
  EXPECT_EQ(view.calls, Calls({"kill 29", "restart", "supervise"}));
  // Read again at 13:00: the same copy run is older than that.
  view.calls.clear();
  scans.CheckLastCopyTime();
  EXPECT_TRUE(view.calls.empty());

  // A time in the future (a clock set back) is set back to now, and read again.
  WriteAppProfileString("DynData", "LastCopyTime", "2027-01-01 00:00:00", FALSE);
  scans.CheckLastCopyTime();
  EXPECT_EQ(GetAppRegistryString("DynData", "LastCopyTime", "").str(), "2026-03-10 13:00:00");
  EXPECT_EQ(scans.Rescans(), 2);
}

}  // namespace
