// Window timers by id, driven by a test clock: nothing here waits for real time.
#include <cstdint>
#include <vector>

#include "platform/ui/timers.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/wnd.h"
#include "ui/gui_test.h"

namespace {

// Drives window timers from a clock the test sets by hand and checks which ids reach the window.
// The window records each id it is given; the fixture's At sets the clock, empties that record,
// runs the due timers and returns what arrived, so a result covers one step only. The last case
// returns to real time and lets the event loop deliver the ticks.
class TickingWnd : public CWnd {
 public:
  std::vector<UINT_PTR> ticks;

 protected:
  void OnTimer(UINT_PTR id) { ticks.push_back(id); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TickingWnd, CWnd)
  ON_WM_TIMER()
END_MESSAGE_MAP()

class TimersTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The clock reads the member at each call, so assigning to it is all a test does to move time.
    platform::ui::SetTimerClock([this] { return now; });
    ASSERT_TRUE(wnd.CreateEx(0, "Ticker", "Ticker", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  }
  // Moves the clock to `t` and delivers what is due.
  std::vector<UINT_PTR> At(std::uint64_t t) {
    now = t;
    wnd.ticks.clear();
    platform::ui::RunDueTimers();
    return wnd.ticks;
  }
  std::uint64_t now = 1000;
  TickingWnd wnd;
};

using Ticks = std::vector<UINT_PTR>;

TEST_F(TimersTest, ATimerRepeatsUntilKilled) {
  wnd.SetTimer(605, 200);
  EXPECT_EQ(At(1199), Ticks{});
  EXPECT_EQ(At(1200), Ticks{605});
  EXPECT_EQ(At(1400), Ticks{605});
  EXPECT_TRUE(wnd.KillTimer(605));
  EXPECT_EQ(At(2000), Ticks{});
  EXPECT_FALSE(wnd.KillTimer(605));
}

TEST_F(TimersTest, SettingARunningIdAgainRestartsIt) {
  wnd.SetTimer(231, 100);
  now = 1080;
  wnd.SetTimer(231, 100);  // due at 1180 now, not 1100
  EXPECT_EQ(At(1150), Ticks{});
  EXPECT_EQ(At(1180), Ticks{231});
  wnd.SetTimer(231, 30);  // a new interval counts from now
  // Set at 1180 with an interval of 30, the timer is due at 1210 and not one unit earlier.
  EXPECT_EQ(At(1209), Ticks{});
  EXPECT_EQ(At(1210), Ticks{231});
}

TEST_F(TimersTest, TimersOfOneWindowRunApartByTheirIds) {
  wnd.SetTimer(1, 100);
  wnd.SetTimer(2, 300);
  EXPECT_EQ(At(1100), Ticks{1});
  // Timer 1 has passed both 1200 and 1300 by now but ticks once: missed intervals are not made up.
  EXPECT_EQ(At(1300), (Ticks{1, 2}));
}

TEST_F(TimersTest, ATestFiresATimerAtOnce) {
  wnd.SetTimer(608, 30000);
  // The clock still stands at 1000 and the timer is due at 31000, so this tick does not depend on
  // the time.
  EXPECT_TRUE(platform::ui::FireTimer(&wnd, 608));
  EXPECT_EQ(wnd.ticks, Ticks{608});
  EXPECT_FALSE(platform::ui::FireTimer(&wnd, 609));  // not armed
}

TEST_F(TimersTest, ADestroyedWindowsTimersStop) {
  auto* doomed = new TickingWnd;
  ASSERT_TRUE(doomed->CreateEx(0, "Ticker", "", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  doomed->SetTimer(7, 10);
  delete doomed;  // no tick may reach the freed object
  now = 5000;
  // The timer was due at 1010, so it would run here if it had outlived its window.
  EXPECT_EQ(platform::ui::RunDueTimers(), 0);
  EXPECT_FALSE(platform::ui::FireTimer(doomed, 7));
}

TEST_F(TimersTest, RealTimersRunOnTheEventLoop) {
  platform::ui::SetTimerClock(nullptr);
  wnd.SetTimer(3, 1);
  EXPECT_TRUE(platform::ui::PumpUntil([this] { return wnd.ticks.size() >= 2; }, 10000));
  wnd.KillTimer(3);
}

}  // namespace
