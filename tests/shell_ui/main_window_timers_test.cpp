// The main window's rounds without windows: a window kept hidden, a viewer brought up, reloads
// that wait for the configuration, and the period of kept passwords.
#include <gtest/gtest.h>

#include <map>

#include "shell_ui/main_window_timers.h"

namespace {

struct RecordedTimersView : MainWindowTimersView {
  std::map<int, int> armed;  // id -> ms; removed when stopped
  bool visible = false, inUse = false;
  int hides = 0, loadedReloads = 0, raiseAt = -1, raiseCalls = 0;
  std::vector<bool> periods;
  void ArmTimer(int id, int ms) override { armed[id] = ms; }
  void StopTimer(int id) override { armed.erase(id); }
  // Returns whether the window was visible before the call, which lets a round tell a window it
  // just hid from one that was hidden already.
  bool HideMainWindow() override {
    ++hides;
    const bool was = visible;
    visible = false;
    return was;
  }
  // The counter stands first in the condition, so failed attempts count too. With raiseAt 3, calls
  // 1 and 2 fail and later ones succeed; -1 never succeeds.
  bool RaiseWindow(const MyCString&) override { return ++raiseCalls >= raiseAt && raiseAt > 0; }
  bool ConfigurationInUse() override { return inUse; }
  void ReloadLoadedConfiguration() override { ++loadedReloads; }
  void PasswordPeriod(bool running) override { periods.push_back(running); }
};

TEST(MainWindowTimersTest, AWindowStartedHiddenIsHiddenSixRoundsMoreOnceItStaysHidden) {
  RecordedTimersView view;
  MainWindowTimers timers(view);
  timers.KeepHidden();
  EXPECT_EQ(view.armed.at(kMainKeepHiddenTimer), 500);
  // Makes the first round find something to hide; without it that round would already see a hidden
  // window.
  view.visible = true;
  timers.OnTimer(kMainKeepHiddenTimer);  // the first round arms 5 s rounds for ten minutes
  EXPECT_EQ(view.armed.at(kMainKeepHiddenTimer), 5000);
  // 120 rounds of 5 s are 600 s, the ten minutes.
  EXPECT_EQ(timers.KeepHiddenCount(), 120);
  timers.OnTimer(kMainKeepHiddenTimer);  // hidden already: six more
  EXPECT_EQ(timers.KeepHiddenCount(), 6);
  for (int i = 0; i < 6; ++i) timers.OnTimer(kMainKeepHiddenTimer);
  EXPECT_EQ(timers.KeepHiddenCount(), 0);
  EXPECT_EQ(view.armed.count(kMainKeepHiddenTimer), 0u);
  // One hide in the first round, one in the round that found the window hidden, and six in the
  // countdown.
  EXPECT_EQ(view.hides, 8);
}

TEST(MainWindowTimersTest, AViewerFoundGetsOneMoreRoundAndAMissingOneIsGivenUp) {
  struct Case {
    int ticks, raiseAt, roundsToEnd;
  };
  // Found in round 3 of 10, the timer stops in round 5 instead of using up its tries. Never found
  // with 3 tries, it stops in round 4. Found at once with a single try, it stops in round 2, so
  // success does not lengthen a run that was ending anyway.
  for (const Case c : {Case{10, 3, 5}, Case{3, -1, 4}, Case{1, 1, 2}}) {
    RecordedTimersView view;
    view.raiseAt = c.raiseAt;
    MainWindowTimers timers(view);
    timers.FollowViewerWindow("Viewer", c.ticks);
    int rounds = 0;
    // The cap lies above the longest expected run and turns a timer that is never stopped into a
    // failed check instead of an endless loop.
    while (view.armed.count(kMainForegroundTimer) && rounds < 20) {
      timers.OnTimer(kMainForegroundTimer);
      ++rounds;
    }
    EXPECT_EQ(rounds, c.roundsToEnd) << c.ticks << " " << c.raiseAt;
    EXPECT_TRUE(timers.ForegroundTitle().IsEmpty());
    EXPECT_EQ(timers.ForegroundTries(), 0);
  }
}

TEST(MainWindowTimersTest, ReloadsWaitWhileTheConfigurationIsReadAndRunOnce) {
  RecordedTimersView view;
  MainWindowTimers timers(view);
  int runs = 0;
  timers.RequestReload([&runs] { ++runs; });
  // A second request before the timer fires joins the first rather than replacing it; one round
  // later runs both.
  timers.RequestReload([&runs] { ++runs; });
  EXPECT_EQ(view.armed.at(kMainReloadTimer), 200);
  view.inUse = true;
  timers.OnTimer(kMainReloadTimer);
  // The round re-arms itself with a longer wait and keeps both requests, so nothing is lost while
  // the configuration is in use.
  EXPECT_EQ(view.armed.at(kMainReloadTimer), 5000);
  EXPECT_EQ(runs, 0);
  view.inUse = false;
  timers.OnTimer(kMainReloadTimer);
  EXPECT_EQ(runs, 2);
  // Requests that were waiting take the place of the general reload, so it must not run in the
  // same round.
  EXPECT_EQ(view.loadedReloads, 0);
  EXPECT_EQ(view.armed.count(kMainReloadTimer), 0u);
  // Without a request of its own: the configuration another program loaded.
  timers.OnTimer(kMainReloadTimer);
  // Still 2: the requests were dropped once run, and a later round does not repeat them.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(view.loadedReloads, 1);
}

TEST(MainWindowTimersTest, PasswordsAreKeptForFiveMinutes) {
  RecordedTimersView view;
  MainWindowTimers timers(view);
  // The same timer id both starts and ends the period: the first round arms 5 * 60 * 1000 = 300000
  // ms, the second stops the timer.
  timers.OnTimer(kMainPasswordTimer);
  EXPECT_TRUE(timers.TimedPasswords());
  EXPECT_EQ(view.armed.at(kMainPasswordTimer), 300000);
  timers.OnTimer(kMainPasswordTimer);
  EXPECT_FALSE(timers.TimedPasswords());
  EXPECT_EQ(view.armed.count(kMainPasswordTimer), 0u);
  EXPECT_EQ(view.periods, (std::vector<bool>{true, false}));
  // An id that is not one of the window's timers is reported as not handled.
  EXPECT_FALSE(timers.OnTimer(999));
}

}  // namespace
