// The days the date rules count by, from the job's history: one row a history, the run's day and
// what the history makes of it and of the backups that came of a clock ahead.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/run_history_clock.h"

namespace {

constexpr DayNumber Dec(int day) { return DaysFromCivil(2026, 12, day); }
constexpr DayNumber Jan(int day) { return DaysFromCivil(2027, 1, day); }

struct ClockCase {
  const char* name;
  std::vector<RunHistoryClock::Point> history;
  DayNumber today;
  DayNumber countedToday;
  bool doubted;
  std::vector<std::pair<DayNumber, DayNumber>> backupsCountAs;  // a backup date, the day it counts as
};

std::vector<RunHistoryClock::Point> Daily(int from, int to) {
  std::vector<RunHistoryClock::Point> days;
  for (int d = from; d <= to; ++d) days.push_back({Dec(d), true});
  return days;
}

std::vector<RunHistoryClock::Point> With(std::vector<RunHistoryClock::Point> a, std::vector<RunHistoryClock::Point> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two runs ahead (on 6 and 7 December), then runs every second day with the clock right that
// stored under the date ahead, their newest backup, up to 19 January.
std::vector<RunHistoryClock::Point> EverySecondDaySetRight() {
  std::vector<RunHistoryClock::Point> days = {{Jan(20), true}, {Jan(20), false}};
  for (DayNumber d = Dec(9); d <= Jan(19); d += 2) days.push_back({d, false});
  return days;
}

class RunHistoryClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(RunHistoryClockTest, CountsTheDaysTheHistoryBearsOut) {
  const ClockCase& c = GetParam();
  const RunHistoryClock clock(c.history, c.today);
  EXPECT_EQ(FormatIsoDay(clock.Today()).str(), FormatIsoDay(c.countedToday).str());
  EXPECT_EQ(clock.Doubted(), c.doubted);
  for (const auto& [date, counted] : c.backupsCountAs)
    EXPECT_EQ(FormatIsoDay(clock.DayOf(date)).str(), FormatIsoDay(counted).str()) << FormatIsoDay(date).str();
}

INSTANTIATE_TEST_SUITE_P(
    Histories, RunHistoryClockTest,
    ::testing::Values(
        ClockCase{"NoHistory", {}, Dec(20), Dec(20), false, {}},
        ClockCase{"DailyRuns", Daily(1, 5), Dec(6), Dec(6), false, {{Dec(1), Dec(1)}, {Dec(5), Dec(5)}}},
        // A weekend without a run, and a first gap of three weeks: the job's own rhythm.
        ClockCase{"AWeekendCounts", Daily(1, 5), Dec(8), Dec(8), false, {}},
        ClockCase{"AFirstGapOfThreeWeeksCounts", Daily(1, 1), Dec(22), Dec(22), false, {}},
        // A run 46 days ahead counts as the next day; the next run ahead as the day after, its
        // backup as the day it was made.
        ClockCase{"OneRunAhead", Daily(1, 5), Jan(20), Dec(6), true, {{Dec(5), Dec(5)}}},
        ClockCase{"TwoRunsAhead", With(Daily(1, 5), {{Jan(20), true}, {Jan(20), false}}), Jan(21), Dec(7), true,
                  {{Jan(20), Dec(6)}, {Dec(1), Dec(1)}}},
        ClockCase{"FiveRunsAhead",
                  With(Daily(1, 5), {{Jan(20), true}, {Jan(21), true}, {Jan(22), true}, {Jan(23), true}}), Jan(24),
                  Dec(10), true, {{Jan(20), Dec(6)}, {Jan(23), Dec(9)}}},
        // Runs ahead that stored nothing leave only the day of the run before.
        ClockCase{"AheadRunsThatStoredNothing", With(Daily(1, 5), {{Jan(20), false}}), Jan(21), Dec(7), true, {}},
        // The clock set right: its day counts as it stands; the backup dated ahead stays young.
        ClockCase{"SetRightAfterTwoRunsAhead",
                  With(Daily(1, 5), {{Jan(20), true}, {Jan(20), false}, {Jan(21), false}}), Dec(8), Dec(8), false,
                  {{Jan(20), Dec(6)}}},
        // Runs set right that stored under the date ahead (its newest) carry the history on to
        // the day the calendar reaches that date.
        ClockCase{"TheCalendarCatchesUp", With(Daily(1, 5), EverySecondDaySetRight()), Jan(21), Jan(21), false,
                  {{Jan(20), Dec(6)}}},
        // A second jump after the first: neither counts whole.
        ClockCase{"TwoJumps", With(Daily(1, 5), {{Jan(20), true}, {DaysFromCivil(2027, 3, 1), true}}),
                  DaysFromCivil(2027, 3, 2), Dec(9), true, {{Jan(20), Dec(6)}}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

}  // namespace
