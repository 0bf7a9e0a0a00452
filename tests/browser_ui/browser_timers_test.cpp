// The browser's numbered timers without a window: a one-shot timer is stopped before its step
// runs (so that the step may arm it again), a repeating one goes on, and a tick of a number
// without a step leaves the timer alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_ui/browser_timers.h"

namespace {

TEST(BrowserTimersTest, EachTickRunsItsStepAndEndsOnlyOneShotTimers) {
  std::vector<std::string> seen;
  BrowserTimers timers([&](int id) { seen.push_back("stop " + std::to_string(id)); });
  timers.On(1, [&] { seen.push_back("step 1"); });
  timers.On(2, [&] { seen.push_back("step 2"); }, BrowserTimers::kRepeating);
  const struct {
    int id;
    bool handled;
    std::vector<std::string> seen;
  } cases[] = {
      {1, true, {"stop 1", "step 1"}},
      {2, true, {"step 2"}},
      {2, true, {"step 2"}},
      {7, false, {}},
  };
  for (const auto& c : cases) {
    seen.clear();
    EXPECT_EQ(timers.Tick(c.id), c.handled) << c.id;
    EXPECT_EQ(seen, c.seen) << c.id;
  }
}

TEST(BrowserTimersTest, AStepMayArmItsOwnTimerAgain) {
  bool armed = true;
  int steps = 0;
  BrowserTimers timers([&](int) { armed = false; });
  timers.On(18, [&] {
    ++steps;
    armed = true;  // e.g. a change of the shown days that waits for the next one
  });
  ASSERT_TRUE(timers.Tick(18));
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(armed) << "the stop came before the step, not after it";
}

}  // namespace
