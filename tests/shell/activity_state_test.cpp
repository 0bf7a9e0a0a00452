// The activity word as the tray shows it, the notice to the display program, the watcher's
// rounds over the mailbox and the copy semaphore, and its end.
#include "shell/activity_state.h"

#include <utility>

#include "shell_fixture.h"

namespace {

// Feeds activity bits and registry values to an ActivityMonitor and checks the icon and tip handed
// to a recording tray, the activity word and the Command value written back. The fixture replaces
// the monitor's pause, so waits return at once unless a test sets its own. Staleness is tested by
// calling the rounds directly, with the round number in place of elapsed time.
constexpr const char* kDisplay = "Software\\Talvo\\Chronoarchive\\Display\\";
constexpr const char* kSemaphore = "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore";

class RecordingTray : public TrayIconService {
 public:
  void SetIcon(UINT iconId, const MyCString& tip) override { shown.emplace_back(iconId, tip.str()); }
  std::vector<std::pair<UINT, std::string>> shown;
};

class ActivityTest : public ShellTest {
 protected:
  ActivityTest() {
    state_.SetTray(&tray_);
    // Without this option the monitor takes the icon away instead of choosing one.
    JobConfig().SetGenFlagOption(GENFLAG_TRAY_ICON, TRUE);
    monitor_.pause = [](DWORD) { return TRUE; };
  }
  ~ActivityTest() override {
    // The watcher ends before the tray is detached, and state_ must drop its pointer because it
    // outlives tray_.
    monitor_.StopStatusWatcher();
    state_.SetTray(nullptr);
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  static void PutDisplay(const char* name, int v) {
    ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kDisplay) + name, v));
  }
  static int Display(const char* name) { return GetRegistryInt(HKEY_CURRENT_USER, MyCString(kDisplay) + name, -1); }

  RecordingTray tray_;
  ActivityMonitor monitor_{state_};
};

TEST_F(ActivityTest, BitsGiveIconAndTip) {
  struct Row {
    int parSet;
    // The bits of second go in with a separate call, 0 meaning none: 0x08 followed by 0x04 still
    // gives 4904, so archiving wins over loading whatever the order.
    DWORD first, second;
    UINT icon;
    const char* tip;
  } rows[] = {
      {0, 0x01 | 0x04, 0, 4902, "Chronoarchive - Loading Data"},
      {3, 0x01 | 0x04, 0, 4902, "Chronoarchive 3 - Loading Data"},
      {0, 0x01 | 0x08, 0x04, 4904, "Chronoarchive - Archiving"},
      {0, 0x01 | 0x02, 0x10, 4903, "Chronoarchive - Copying"},
      {0, 0x01, 0, 293, "Chronoarchive"},
  };
  App().portable = true;  // no watcher
  for (const Row& r : rows) {
    App().parSet = r.parSet;
    // SetActivityBits adds to the word, so the bits of the row before must be cleared first.
    monitor_.SetActivityState(0, FALSE);
    monitor_.SetActivityBits(r.first, TRUE);
    if (r.second) monitor_.SetActivityBits(r.second, TRUE);
    ASSERT_FALSE(tray_.shown.empty());
    EXPECT_EQ(tray_.shown.back().first, r.icon) << r.tip;
    EXPECT_EQ(tray_.shown.back().second, r.tip);
  }
  tray_.shown.clear();
  JobConfig().SetGenFlagOption(GENFLAG_TRAY_ICON, FALSE);
  monitor_.SetActivityBits(0x01 | 0x08, TRUE);
  ASSERT_EQ(tray_.shown.size(), 1u);
  EXPECT_EQ(tray_.shown.back().first, 0u);  // the icon goes away and no other comes
  // Bit 0x01 was asked for too, but does not stay set while the option is off.
  EXPECT_EQ(monitor_.Activity(), 0x08u);
}

TEST_F(ActivityTest, VisibleCopyIsToldToTheDisplayProgram) {
  struct Row {
    // Command holds the first value, the stubbed pause replaces it with later, and written is what
    // must stand at the end. With {20, 0, 130} the mailbox is freed during the wait and takes 130;
    // with {20, 20, 20} it stays occupied and is left alone.
    int command, later, written;
  } rows[] = {{0, 0, 130}, {20, 20, 20}, {20, 0, 130}, {130, 130, 131}, {135, 135, 130}};
  ASSERT_TRUE(WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kDisplay) + "Warte", 1));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    monitor_.StopStatusWatcher();
    // A stopped monitor starts no watcher again, so each row needs a new one.
    ActivityMonitor monitor(state_);
    PutDisplay("Command", r.command);
    const std::thread::id tester = std::this_thread::get_id();
    monitor.pause = [&r, tester](DWORD ms) {
      // The watcher's own pacing runs on its thread: a short real wait, nothing changed.
      if (std::this_thread::get_id() != tester) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<DWORD>(ms, 20)));
        return TRUE;
      }
      EXPECT_EQ(ms, 500u);
      PutDisplay("Command", r.later);
      return TRUE;
    };
    monitor.SetActivityBits(0x01, TRUE);  // starts the watcher
    ASSERT_TRUE(monitor.WatcherRunning());
    monitor.SetActivityBits(0x10, TRUE);
    EXPECT_EQ(Display("Command"), r.written);
    // The pause refers to r, so the watcher must end within this row.
    monitor.StopStatusWatcher();
  }
}

TEST_F(ActivityTest, WatcherRoundsFollowSemaphoreMailboxAndStaleness) {
  monitor_.SetActivityState(0x01, TRUE);
  PutDisplay("ParN", 0);
  PutDisplay("Warte", 0);
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, kSemaphore, 7, FALSE, TRUE));
  EXPECT_TRUE(monitor_.WatchRound(1));
  EXPECT_EQ(monitor_.Activity(), 0x11u);
  EXPECT_EQ(tray_.shown.back().first, 4901u);  // blinking
  // The semaphore still reads 7, but one round without a change is not yet stale.
  EXPECT_TRUE(monitor_.WatchRound(2));
  EXPECT_EQ(tray_.shown.back().first, 293u);
  PutDisplay("DeleteRunning", 1);
  EXPECT_TRUE(monitor_.WatchRound(3));
  EXPECT_EQ(monitor_.Activity(), 0x13u);

  // A semaphore that counts on keeps the copy shown; one that stops counting for 120 rounds no
  // longer does, until it counts again.
  for (int round = 4; round < 120; ++round) monitor_.WatchRound(round);
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, kSemaphore, 8, FALSE, TRUE));
  // The value 8 is first seen in round 120. Round 239 is 119 rounds later and keeps 0x10; round
  // 240 completes the 120 and clears it.
  for (int round = 120; round < 240; ++round) monitor_.WatchRound(round);
  EXPECT_EQ(monitor_.Activity() & 0x10, 0x10u);
  EXPECT_FALSE(monitor_.WatchRound(240));
  // Only 0x10 goes; 0x02 stays while DeleteRunning is 1.
  EXPECT_EQ(monitor_.Activity(), 0x03u);
  EXPECT_FALSE(monitor_.WatchRound(241));
  EXPECT_EQ(monitor_.Activity(), 0x03u);
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, kSemaphore, 9, FALSE, TRUE));
  EXPECT_TRUE(monitor_.WatchRound(242));
  EXPECT_EQ(monitor_.Activity(), 0x13u);

  PutDisplay("ParN", 2);  // another parameter set copies
  PutDisplay("DeleteRunning", 4);
  // The semaphore changed just one round ago, so it is not staleness that clears 0x10 here.
  EXPECT_FALSE(monitor_.WatchRound(243));
  EXPECT_EQ(monitor_.Activity(), 0x01u);
}

TEST_F(ActivityTest, WatcherEndsWhenAsked) {
  PutDisplay("Command", 0);
  monitor_.pause = nullptr;  // real waits: the stop must end them
  monitor_.SetActivityBits(0x01, TRUE);
  ASSERT_TRUE(monitor_.WatcherRunning());
  monitor_.StopStatusWatcher();
  // Checked without any wait, so the stop may return only once the watcher has ended.
  EXPECT_FALSE(monitor_.WatcherRunning());
  monitor_.SetActivityBits(0x04, TRUE);  // the program is ending: no new watcher
  EXPECT_FALSE(monitor_.WatcherRunning());
}

}  // namespace
