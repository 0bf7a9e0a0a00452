// Find File's search without windows: when it searches at once, when it waits for the scan of the
// search's backup dates, and how it leaves a background scan.
#include <gtest/gtest.h>

#include "browser/index_test_support.h"
#include "browser/reader_support.h"
#include "browser_ui/browser_find_controller.h"

using idxtest::Day;
using idxtest::Min;

namespace {

// The window's side, recorded.
struct RecordedFindView : BrowserFindView {
  std::vector<int> armed;
  int stopped = 0, scans = 0, shown = 0;
  bool scanStarts = true, dialog = true;
  std::vector<FoundFile> hits;
  void ArmFindTimer(int ms) override { armed.push_back(ms); }
  void StopFindTimer() override { ++stopped; }
  bool StartFindScan() override {
    ++scans;
    return scanStarts;
  }
  bool CanShowFindResults() override { return dialog; }
  void ShowFindResults(const std::vector<FoundFile>& found) override {
    ++shown;
    hits = found;
  }
};

class FindControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ed = index.Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\data\\");
    const FileId f = ed.FindOrCreateFileNode(root, "report.txt");
    ed.InsertVersion(f, idxtest::Add(ed, f, 0, Day(2026, 3, 1), Min(2026, 2, 28)));
    ed.File(f).PresenceRanges = {{Day(2026, 3, 1), kLastDay}};
    ed.RecomputeAllPresenceRanges();
    state.FixedToday = Day(2026, 6, 1);
    criteria.Text = "report";
    criteria.BackupFrom = Day(2026, 1, 1);
    criteria.BackupTo = Day(2026, 12, 31);
  }
  void ScanDone() {
    state.ScannedFirstPart = PartOfDay(Day(2026, 1, 1));
    state.ScannedLastPart = PartOfDay(Day(2026, 6, 1));
    state.InternalScanRunning = false;
  }

  BrowserHost host;
  BrowserState state{host};
  VersionIndex index;
  std::atomic<bool> background{false};
  RecordedFindView view;
  BrowserFindController finder{index, state, background, view};
  FindCriteria criteria;
};

TEST_F(FindControllerTest, SearchesAtOnceWhenTheIndexHoldsTheDates) {
  ScanDone();
  finder.Prepare(criteria);
  EXPECT_EQ(view.scans, 0);
  ASSERT_EQ(view.armed, std::vector<int>({100}));
  finder.OnFindTimer();
  EXPECT_EQ(view.stopped, 1);
  ASSERT_EQ(view.hits.size(), 1u);
  EXPECT_EQ(view.hits[0].Path(), "C:\\data\\report.txt");
  finder.Choose(0);
  ASSERT_NE(finder.Chosen(), nullptr);
  EXPECT_EQ(finder.Chosen()->Name, "report.txt");
  finder.Choose(1);
  EXPECT_EQ(finder.Chosen(), nullptr);
  // No dialog to show them: nothing is searched.
  view.dialog = false;
  finder.Prepare(criteria);
  finder.OnFindTimer();
  EXPECT_EQ(view.shown, 1);
  EXPECT_TRUE(finder.Found().empty());
}

TEST_F(FindControllerTest, WaitsForTheScanOfTheSearchsParts) {
  finder.Prepare(criteria);
  EXPECT_EQ(view.scans, 1);
  EXPECT_EQ(state.RequestedFirstPart, PartOfDay(criteria.BackupFrom));
  EXPECT_EQ(state.RequestedLastPart, PartOfDay(criteria.BackupTo));
  EXPECT_TRUE(state.StoredVolumeUpdateNeeded);
  state.InternalScanRunning = true;
  finder.OnFindTimer();
  EXPECT_EQ(view.armed.back(), 500);
  EXPECT_EQ(view.shown, 0);
  ScanDone();
  finder.OnFindTimer();
  EXPECT_EQ(view.shown, 1);
  EXPECT_EQ(view.hits.size(), 1u);
}

TEST_F(FindControllerTest, AScanThatCouldNotStartEndsTheWaitWithWhatTheIndexHolds) {
  view.scanStarts = false;
  finder.Prepare(criteria);
  finder.OnFindTimer();  // asked once more, refused again: the search runs
  EXPECT_EQ(view.scans, 2);
  EXPECT_EQ(view.shown, 1);
}

TEST_F(FindControllerTest, ABackgroundScanIsStoppedAndTheStopRequestDoesNotOutliveIt) {
  background = true;
  state.InternalScanRunning = true;
  finder.Prepare(criteria);
  EXPECT_EQ(view.scans, 0);
  EXPECT_TRUE(state.BackgroundStopRequest);
  finder.OnFindTimer();
  EXPECT_TRUE(state.BackgroundStopRequest);  // still running
  EXPECT_EQ(view.armed.back(), 500);
  background = false;
  state.InternalScanRunning = false;
  finder.OnFindTimer();  // gone: the parts are asked for at normal priority
  EXPECT_FALSE(state.BackgroundStopRequest);
  EXPECT_EQ(view.scans, 1);
  EXPECT_EQ(view.armed.back(), 500);
}

}  // namespace
