// The days the browser shows, without windows: how the date fields move each other, when the
// index is extended for them, one-day mode, and the end date following midnight.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "browser/reader_support.h"
#include "browser_ui/browser_display_controller.h"
#include "browser_ui/browser_ids.h"
#include "browser_ui/scripted_lists_view.h"

namespace {

DayNumber DayOf(int y, int m, int d) { return DayFromTime(TimeValue(y, m, d, 12, 0, 0, -1)); }

// The window's side, recorded: the two date fields and the timers.
struct RecordedDisplayView : BrowserDisplayView {
  DayNumber from = -1, until = -1;
  std::map<UINT, UINT> timers;
  std::vector<UINT> killed;
  int refreshes = 0, extensions = 0, olderScans = 0;
  bool oneDayShown = false;
  DayNumber FieldDay(bool u) override { return u ? until : from; }
  void SetFieldDay(bool u, DayNumber day) override { (u ? until : from) = day; }
  void ShowOneDay(bool on) override { oneDayShown = on; }
  void ArmTimer(UINT id, UINT ms) override { timers[id] = ms; }
  void KillTimer(UINT id) override { killed.push_back(id); }
  void RefreshLists() override { ++refreshes; }
  void ExtendIndex() override { ++extensions; }
  void ScanOlderIfStale(DayNumber) override { ++olderScans; }
};

class DisplayControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.FixedToday = DayOf(2026, 3, 10);
    display.Start(30);
    view.from = model.Filter.From;
    view.until = model.Filter.To;
    state.ScannedFirstPart = state.RequestedFirstPart.load();
    state.ScannedLastPart = state.RequestedLastPart.load();
  }
  void TearDown() override { SetClockSource(nullptr); }
  static void ClockAt(int y, int m, int d, int h, int min) {
    static time_t at;
    at = TimeValue(y, m, d, h, min, 0, -1).GetTime();
    SetClockSource([] { return at; });
  }

  BrowserHost host;
  BrowserState state{host};
  VersionIndex index;
  std::atomic<int> scannedFirst{0};
  ScriptedListsView lists;
  BrowserModel model{index, lists, scannedFirst};
  RecordedDisplayView view;
  BrowserDisplayController display{state, model, view};
};

TEST_F(DisplayControllerTest, AStartAfterTheEndMovesTheOtherField) {
  EXPECT_EQ(model.Filter.To, DayOf(2026, 3, 10));
  EXPECT_EQ(model.Filter.From, DayOf(2026, 2, 8));
  const struct {
    bool fromChanged;
    DayNumber from, until;        // the fields as typed
    DayNumber shownFrom, shownTo;  // the window and the fields afterwards
  } cases[] = {
      {true, DayOf(2026, 3, 1), DayOf(2026, 3, 10), DayOf(2026, 3, 1), DayOf(2026, 3, 10)},
      {true, DayOf(2026, 3, 20), DayOf(2026, 3, 10), DayOf(2026, 3, 20), DayOf(2026, 3, 20)},
      {false, DayOf(2026, 3, 20), DayOf(2026, 3, 5), DayOf(2026, 3, 5), DayOf(2026, 3, 5)},
  };
  for (const auto& c : cases) {
    view.from = c.from;
    view.until = c.until;
    view.timers.clear();
    display.FieldsChanged(c.fromChanged);
    EXPECT_EQ(model.Filter.From, c.shownFrom);
    EXPECT_EQ(model.Filter.To, c.shownTo);
    EXPECT_EQ(view.from, c.shownFrom);
    EXPECT_EQ(view.until, c.shownTo);
    EXPECT_EQ(view.timers[kTimerApplyWindow], 800u);
    EXPECT_TRUE(display.ChangePending);
  }
  // A field without a valid date, or no change at all: nothing to apply.
  view.timers.clear();
  view.from = -1;
  display.FieldsChanged(true);
  view.from = model.Filter.From;
  display.FieldsChanged(true);
  EXPECT_TRUE(view.timers.empty());
}

TEST_F(DisplayControllerTest, AWindowBeyondTheIndexIsScannedFirst) {
  // Within the parts read: the lists follow at once.
  display.ChangePending = true;
  display.Apply();
  EXPECT_EQ(view.refreshes, 1);
  EXPECT_EQ(view.olderScans, 1);
  EXPECT_FALSE(display.ChangePending);
  EXPECT_TRUE(model.KeepVersionSelection);

  // Older than the parts read: a scan extends the index, and the change waits for it.
  view.from = DayOf(2024, 1, 1);
  display.FieldsChanged(true);
  state.StoredVolumeUpdateNeeded = false;
  display.Apply();
  EXPECT_EQ(view.extensions, 1);
  EXPECT_EQ(view.refreshes, 1);
  EXPECT_TRUE(display.ChangePending);
  EXPECT_TRUE(state.StoredVolumeUpdateNeeded);
  EXPECT_EQ(state.RequestedFirstPart, PartOfDay(DayOf(2024, 1, 1)));
}

TEST_F(DisplayControllerTest, OneDayModeShowsTheEndDateAlone) {
  display.SetOneDay(true);
  EXPECT_TRUE(view.oneDayShown);
  EXPECT_EQ(model.Filter.From, model.Filter.To);
  // Left again: the start date field counts again.
  display.SetOneDay(false);
  EXPECT_FALSE(view.oneDayShown);
  EXPECT_EQ(model.Filter.From, view.from);
  EXPECT_EQ(model.Filter.From, DayOf(2026, 2, 8));

  display.SetKind(false, false);
  EXPECT_FALSE(model.Filter.ShowExternal);
  EXPECT_TRUE(model.Filter.ShowPrimary);
  EXPECT_EQ(view.refreshes, 3);
}

TEST_F(DisplayControllerTest, MidnightMovesAnEndDateOfYesterday) {
  ClockAt(2026, 3, 10, 15, 0);
  display.ArmDayChange();
  // Due 30 seconds after midnight.
  EXPECT_EQ(view.timers[kTimerDayChange], (9 * 3600 + 30) * 1000u);
  EXPECT_EQ(view.timers[kTimerClockWatch], 60000u);

  // The watch before the day changed does nothing.
  view.timers.clear();
  display.OnClockWatch();
  EXPECT_TRUE(view.timers.empty());

  // A suspended machine wakes after midnight: the watch changes the day.
  ClockAt(2026, 3, 11, 7, 0);
  display.OnClockWatch();
  EXPECT_EQ(view.killed, std::vector<UINT>({kTimerDayChange}));
  EXPECT_EQ(model.Filter.To, DayOf(2026, 3, 11));
  EXPECT_EQ(view.until, DayOf(2026, 3, 11));
  EXPECT_EQ(view.timers[kTimerApplyWindow], 100u);

  // An end date the user set further back stays; so does every date in the last hour of a day.
  view.timers.clear();
  model.Filter.To = DayOf(2026, 3, 1);
  ClockAt(2026, 3, 12, 0, 1);
  display.OnDayChange();
  EXPECT_EQ(model.Filter.To, DayOf(2026, 3, 1));
  model.Filter.To = DayOf(2026, 3, 11);
  ClockAt(2026, 3, 12, 23, 30);
  display.OnDayChange();
  EXPECT_EQ(model.Filter.To, DayOf(2026, 3, 11));
  EXPECT_EQ(view.timers.count(kTimerApplyWindow), 0u);

  // In one-day mode the shown day moves along.
  model.Filter.OneDayOnly = true;
  ClockAt(2026, 3, 12, 0, 1);
  display.OnDayChange();
  EXPECT_EQ(model.Filter.From, DayOf(2026, 3, 12));
  EXPECT_EQ(model.Filter.To, DayOf(2026, 3, 12));
}

}  // namespace
