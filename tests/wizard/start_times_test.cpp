// The answer the start-time pages start from, as the stored main rule and the copy times of the
// run settings page give it.
#include <gtest/gtest.h>

#include "settings/schedule_records.h"
#include "wizard/start_times.h"

namespace {

// Checks how StartTimes::Answer turns a start kind, two activity flags and a copy time class into
// one answer. Each row fills a StartTimes, calls Answer and has ShownAnswer reduce the five flags
// to one value for comparison.
enum class Shown { kNone, kBeforeWork, kAfterWork, kClockTime, kDetailed };

Shown ShownAnswer(const wizard::StartTimes& t) {
  // The flags add up as 0 or 1 each, so a sum of 1 means that exactly one is set and the order of
  // the tests below does not matter.
  EXPECT_EQ(t.noAutoStart + t.morningStart + t.shutdownStart + t.clockTimeStart + t.otherSchedulesActive, 1);
  if (t.morningStart) return Shown::kBeforeWork;
  if (t.shutdownStart) return Shown::kAfterWork;
  if (t.clockTimeStart) return Shown::kClockTime;
  if (t.otherSchedulesActive) return Shown::kDetailed;
  return Shown::kNone;
}

// Active other schedules outrank the main rule, yet notClockTime still follows that rule: an
// active clock time gives kDetailed with notClockTime false.
TEST(StartTimesTest, TheMainRuleAndTheCopyTimesGiveOneAnswer) {
  struct Case {
    int kind;
    bool mainActive, othersActive;
    int copyTimeClass;
    Shown shown;
    bool notClockTime;
  } cases[] = {
      {TIME_FIRST_START, false, false, 0, Shown::kNone, true},
      {TIME_CLOCK, false, false, 0, Shown::kNone, true},  // an inactive clock time is no clock time
      {TIME_FIRST_START, true, false, 0, Shown::kBeforeWork, true},
      {TIME_EVERY_START, true, false, 1, Shown::kBeforeWork, true},
      {TIME_SHUTDOWN, true, false, 2, Shown::kAfterWork, true},
      {TIME_CLOCK, true, false, 2, Shown::kClockTime, false},
      {TIME_CLOCK, true, true, 0, Shown::kDetailed, false},
      {TIME_FIRST_START, false, true, 2, Shown::kDetailed, true},
  };
  for (const Case& c : cases) {
    wizard::StartTimes t;
    // All flags start as true, so Answer must clear four of them.
    t.noAutoStart = t.morningStart = t.shutdownStart = t.clockTimeStart = t.otherSchedulesActive = true;
    t.startKind = c.kind;
    t.Answer(c.mainActive, c.othersActive, c.copyTimeClass);
    EXPECT_EQ(ShownAnswer(t), c.shown) << c.kind << " " << c.mainActive << c.othersActive << " " << c.copyTimeClass;
    EXPECT_EQ(t.notClockTime, c.notClockTime) << c.kind << " " << c.mainActive << c.othersActive;
    EXPECT_FALSE(t.Loaded());
  }
}

}  // namespace
