// Find File's search without windows: when it searches at once, when it waits for the scan of the
// search's backup dates, and how it leaves a background scan.
#include <gtest/gtest.h>

#include "browser/index_test_support.h"
#include "browser/maintenance_passes.h"
#include "browser/presence_passes.h"
#include "browser/reader_support.h"
#include "browser_ui/browser_find_command.h"
#include "browser_ui/browser_find_controller.h"
#include "browser_ui/data_lists_view.h"

using idxtest::Day;
using idxtest::Min;

namespace {

// The window's side, recorded.
struct RecordedFindView : BrowserFindView {
  // The delays in milliseconds, in the order they were asked for; no real timer runs, so the tests
  // call OnFindTimer themselves.
  std::vector<int> armed;
  int stopped = 0, scans = 0, shown = 0;
  // The answers the window gives: whether a scan can be started and whether there is a dialog to
  // show hits in.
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
  // Leaves one possible hit, a primary backed up on 1 March 2026, inside a search that covers the
  // whole of 2026 while today is fixed at 1 June.
  void SetUp() override {
    auto ed = index.Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\data\\");
    const FileId f = ed.FindOrCreateFileNode(root, "report.txt");
    ed.InsertVersion(f, idxtest::Add(ed, f, 0, Day(2026, 3, 1), Min(2026, 2, 28)));
    ed.File(f).PresenceRanges = {{Day(2026, 3, 1), kLastDay}};
    ed.Presence().RecomputeAllPresenceRanges();
    state.FixedToday = Day(2026, 6, 1);
    criteria.Text = "report";
    criteria.BackupFrom = Day(2026, 1, 1);
    criteria.BackupTo = Day(2026, 12, 31);
  }
  // Plays the end of a scan by setting the state directly. The scanned parts reach only to the
  // fixed today, and the tests expect that to be enough for a search that runs to 31 December.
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
  // Members are constructed in the order they are declared, so everything handed to the finder has
  // to stand above it.
  BrowserFindController finder{index, state, background, view};
  FindCriteria criteria;
};

TEST_F(FindControllerTest, SearchesAtOnceWhenTheIndexHoldsTheDates) {
  ScanDone();
  finder.Prepare(criteria);
  EXPECT_EQ(view.scans, 0);
  // Prepare does not search by itself, even with all dates present; it arms a short timer and the
  // search runs when that fires.
  ASSERT_EQ(view.armed, std::vector<int>({100}));
  finder.OnFindTimer();
  EXPECT_EQ(view.stopped, 1);
  ASSERT_EQ(view.hits.size(), 1u);
  EXPECT_EQ(view.hits[0].Path(), "C:\\data\\report.txt");
  finder.Choose(0);
  ASSERT_NE(finder.Chosen(), nullptr);
  EXPECT_EQ(finder.Chosen()->Name, "report.txt");
  // With one hit the valid index is 0, so 1 lies past the end and clears the earlier choice
  // instead of keeping it.
  finder.Choose(1);
  EXPECT_EQ(finder.Chosen(), nullptr);
  // No dialog to show them: nothing is searched.
  view.dialog = false;
  finder.Prepare(criteria);
  finder.OnFindTimer();
  EXPECT_EQ(view.shown, 1);
  // The hit of the first search must be gone too, not just left unshown.
  EXPECT_TRUE(finder.Found().empty());
}

TEST_F(FindControllerTest, WaitsForTheScanOfTheSearchsParts) {
  finder.Prepare(criteria);
  EXPECT_EQ(view.scans, 1);
  EXPECT_EQ(state.RequestedFirstPart, PartOfDay(criteria.BackupFrom));
  EXPECT_EQ(state.RequestedLastPart, PartOfDay(criteria.BackupTo));
  EXPECT_TRUE(state.StoredVolumeUpdateNeeded);
  // The recorded view only counts the start of a scan, so the test has to set the running flag
  // itself.
  state.InternalScanRunning = true;
  finder.OnFindTimer();
  // While the scan runs the timer is armed again with 500 ms, and nothing is shown until the
  // scanned parts cover the search.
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
  // One request comes from Prepare and one from the timer. After the second refusal the search
  // must not keep waiting, or the user would never get a result.
  EXPECT_EQ(view.scans, 2);
  EXPECT_EQ(view.shown, 1);
}

TEST_F(FindControllerTest, ABackgroundScanIsStoppedAndTheStopRequestDoesNotOutliveIt) {
  // Both flags together stand for a scan that is running in the background.
  background = true;
  state.InternalScanRunning = true;
  finder.Prepare(criteria);
  // No second scan is asked for while the background one runs; Prepare only requests its stop.
  EXPECT_EQ(view.scans, 0);
  EXPECT_TRUE(state.BackgroundStopRequest);
  finder.OnFindTimer();
  EXPECT_TRUE(state.BackgroundStopRequest);  // still running
  EXPECT_EQ(view.armed.back(), 500);
  background = false;
  state.InternalScanRunning = false;
  finder.OnFindTimer();  // gone: the parts are asked for at normal priority
  EXPECT_FALSE(state.BackgroundStopRequest);
  // The first real scan request comes only now, from the timer, and the 500 ms delay means the
  // finder is waiting for that scan.
  EXPECT_EQ(view.scans, 1);
  EXPECT_EQ(view.armed.back(), 500);
}

// The window's side of the command, recorded.
struct RecordedFindCommandView : BrowserFindCommandView {
  // The search half of the interface is passed on to this recorder, so its hits and delays are
  // read from search and not from commandView.
  RecordedFindView search;
  // Holds the steps in call order, so one comparison checks both which steps ran and their
  // sequence.
  std::vector<std::string> done;
  std::vector<std::pair<std::string, bool>> told;
  bool dialogMade = true;
  void ArmFindTimer(int ms) override { search.ArmFindTimer(ms); }
  void StopFindTimer() override { search.StopFindTimer(); }
  bool StartFindScan() override { return search.StartFindScan(); }
  bool CanShowFindResults() override { return search.CanShowFindResults(); }
  void ShowFindResults(const std::vector<FoundFile>& found) override { search.ShowFindResults(found); }
  bool ShowDialog() override {
    done.push_back("dialog");
    return dialogMade;
  }
  void SelectSourcePath(const std::string& path) override { done.push_back("path " + path); }
  void HideDialog() override { done.push_back("hidden"); }
  void ArmShowTimer() override { done.push_back("timer"); }
  DayNumber FromDay() override { return Day(2026, 5, 1); }
  void FollowFilter(const BrowserModel::FoundFileShown&) override { done.push_back("filter"); }
  void Tell(const MyCString& text, bool information) override { told.emplace_back(text.str(), information); }
  void FocusFiles() override { done.push_back("files"); }
};

// Reuses the index, state and criteria of the base fixture. The command has its own finder,
// reached through Finder(), which reports to commandView and not to the base's view.
class FindCommandTest : public FindControllerTest {
 protected:
  DataListsView lists;
  BrowserModel model{index, lists, state.ScannedFirstPart};
  RecordedFindCommandView commandView;
  BrowserFindCommand command{index, state, background, model, commandView};
};

TEST_F(FindCommandTest, TheChosenHitIsShownWithTheFilterWidenedAndTheUserTold) {
  // There is no finder until the dialog has been opened, so callers have to expect null here.
  EXPECT_EQ(command.Finder(), nullptr);
  commandView.dialogMade = false;
  command.Open("C:\\data\\");
  EXPECT_EQ(commandView.done, std::vector<std::string>({"dialog"}));  // not made: no path chosen
  commandView.dialogMade = true;
  command.Open("C:\\data\\");
  ASSERT_NE(command.Finder(), nullptr);
  EXPECT_EQ(commandView.done.back(), "path C:\\data\\");

  ScanDone();
  // The hit was backed up on 1 March, before this window begins, so showing it has to move the
  // start back by two months.
  model.Filter.From = Day(2026, 5, 1);
  model.Filter.To = Day(2026, 6, 1);
  command.Find(criteria);
  command.Finder()->OnFindTimer();
  ASSERT_EQ(commandView.search.hits.size(), 1u);
  commandView.done.clear();
  command.Select(0);
  // Select only arms the timer; the lists stay as they are until ShowChosen is called.
  EXPECT_EQ(commandView.done, std::vector<std::string>({"timer"}));
  command.ShowChosen();
  // The filter is followed before the files get the focus, and the dialog is hidden last. The
  // leading "timer" is left from Select, as done was not cleared in between.
  EXPECT_EQ(commandView.done, std::vector<std::string>({"timer", "filter", "files", "hidden"}));
  EXPECT_LE(model.Filter.From, Day(2026, 3, 1));
  ASSERT_EQ(commandView.told.size(), 1u);
  EXPECT_EQ(commandView.told[0].first, (LoadStr(2368) + LoadStr(2369)).str());
  EXPECT_FALSE(commandView.told[0].second);

  // A hit no longer in the index: the user is told, the lists stay.
  index.Edit().Maintenance().ClearVersionIndex(false, false);
  commandView.done.clear();
  // The choice outlives the cleared index, so ShowChosen has to look the file up again and cannot
  // rely on the earlier hit.
  command.ShowChosen();
  EXPECT_TRUE(commandView.done.empty());
  ASSERT_EQ(commandView.told.size(), 2u);
  EXPECT_EQ(commandView.told[1].first, LoadStr(2372).str());
  // This message is marked as information, while the one about the widened filter was not.
  EXPECT_TRUE(commandView.told[1].second);
}

}  // namespace
