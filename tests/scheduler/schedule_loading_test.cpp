#include <gtest/gtest.h>

#include "scheduler_fixture.h"
#include "settings/test_date.h"

namespace {

class ScheduleLoadingTest : public SchedulerTest {
 protected:
  ScheduleLoadingTest() { SetNow(2026, 6, 10, 12, 0, 0); }
  // "ParSet/Target/DaySelection/TimeSelection/Position[/once]" of every loaded record.
  std::vector<std::string> Loaded() {
    scheduler->LoadSchedules();
    std::vector<std::string> out;
    for (const auto& r : scheduler->Schedules()) {
      out.push_back(std::to_string(r->ParSet) + "/" + std::to_string(r->Target) + "/" +
                    std::to_string(r->DaySelection) + "/" + std::to_string(r->TimeSelection) + "/" +
                    std::to_string(r->Position) + (r->OncePerDay ? "/once" : ""));
    }
    return out;
  }
  static std::vector<RegValue> Clock(int target = TARGET_COPY) {
    return {{"Target", target}, {"Active", 1}, {"DaySelection", 1}, {"TimeSelection", 4}, {"Time", "08:00"}};
  }
};

TEST_F(ScheduleLoadingTest, WhichRecordsAreLoaded) {
  // Parameter set 1 is never read, even with a key of its own.
  WriteSchedule(1, 0, Clock());
  // Set 0: a skipped kind, an out-of-range rule, a deleted and an inactive copy rule, then a gap.
  WriteSchedule(0, 0, Clock(16));
  WriteSchedule(0, 1, Clock());
  WriteSchedule(0, 2, {{"Target", 1}, {"Active", 1}, {"DaySelection", 21}});
  WriteSchedule(0, 3, {{"Target", 1}, {"Active", 1}, {"Deleted", 1}});
  WriteSchedule(0, 4, {{"Target", 4}, {"Active", 0}});
  WriteSchedule(0, 6, Clock());  // after the gap at 5
  // Set 2: only an inactive copy rule, which keeps the default away.
  WriteSchedule(2, 0, {{"Target", 1}, {"Active", 0}});
  // Set 3: only a deleted copy rule: the default daily copy on the first boot comes in front.
  WriteSchedule(3, 0, {{"Target", 4}, {"Active", 1}, {"DaySelection", 6}, {"TimeSelection", 16}});
  WriteSchedule(3, 1, {{"Target", 1}, {"Active", 1}, {"Deleted", 1}});
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"3/1/1/2/-1/once", "0/1/1/4/1", "3/4/6/16/0"}));
}

// Configurations from the time the date range ended with 2037 keep their "never" and "wait for
// the archiving" dates; other dates of 2037 and past it read as written.
TEST_F(ScheduleLoadingTest, StoredDatesOfTheOldRangeEndKeepTheirMeaning) {
  const struct {
    const char* stored;
    DateValue expected;
  } cases[] = {{"2037-12-31", DateValue(MaximumTime)},
               {"2037-12-30", DateValue(MaximumTime).PlusDays(-1)},
               {"2037-12-29", DateValue(2037, 12, 29)},
               {"2039-06-01", DateValue(2039, 6, 1)},
               {"2069-12-31", DateValue(MaximumTime)},
               {"garbage", DateValue(MinimumTime)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    std::vector<RegValue> rule = Clock();
    rule.push_back({"NextDate", c.stored});
    WriteSchedule(0, 0, rule);
    scheduler->LoadSchedules();
    ASSERT_FALSE(scheduler->Schedules().empty());
    EXPECT_EQ(scheduler->Schedules()[0]->NextDate, c.expected);
  }
}

TEST_F(ScheduleLoadingTest, DefaultRecordFollowsTheRunSettings) {
  struct Case {
    int runAtTime, onlyOncePerDay;  // -1: missing
    std::string expected;
  } cases[] = {
      {-1, -1, "0/1/1/2/-1/once"},
      {0, 0, "0/1/1/2/-1"},
      {1, -1, "0/1/1/4/-1"},
  };
  for (const Case& c : cases) {
    WriteParSetRegistryInt(0, "Settings", "NoAutomaticRun", 0, FALSE);
    DeleteParSetRegistryValue(0, "Settings", "RunAtTime", FALSE);
    DeleteParSetRegistryValue(0, "Settings", "OnlyOncePerDay", FALSE);
    if (c.runAtTime >= 0) WriteParSetRegistryInt(0, "Settings", "RunAtTime", c.runAtTime, FALSE);
    if (c.onlyOncePerDay >= 0) WriteParSetRegistryInt(0, "Settings", "OnlyOncePerDay", c.onlyOncePerDay, FALSE);
    EXPECT_EQ(Loaded(), std::vector<std::string>{c.expected}) << c.runAtTime << " " << c.onlyOncePerDay;
  }
  WriteParSetRegistryString(0, "Settings", "RunTime", "2005-01-01 21:15:00", FALSE);
  scheduler->LoadSchedules();
  EXPECT_EQ(scheduler->Schedules()[0]->Time.Format("%H:%M:%S").str(), "21:15:00");
  WriteParSetRegistryInt(0, "Settings", "NoAutomaticRun", 1, FALSE);
  EXPECT_TRUE(Loaded().empty());
  // The missing switch of the shutdown copy was written back as 0.
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "NoRepeatShutdownCopy", -1), 0);
}

TEST_F(ScheduleLoadingTest, LostShutdownCopyIsCaughtUpAtTheNextBoot) {
  WriteSchedule(0, 0, {{"Target", 1}, {"Active", 1}, {"DaySelection", 1}, {"TimeSelection", 8}});
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"0/1/1/8/0"}));
  WriteParSetRegistryInt(0, "DynData", "ShutdownCopyPending", 1, FALSE);
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"0/1/1/8/0", "0/1/0/2/-1/once"}));
  EXPECT_EQ(scheduler->Schedules()[1]->NextDate.Format(0).str(), "2026-06-10");
  WriteParSetRegistryInt(0, "Settings", "NoRepeatShutdownCopy", 1, FALSE);
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"0/1/1/8/0"}));
}

TEST_F(ScheduleLoadingTest, ValuesAreNormalisedForTheMode) {
  WriteSchedule(0, 0, {{"Target", 1}, {"Active", 1}, {"DaySelection", 5}, {"TimeSelection", 4},
                       {"Separation", 15}, {"NotRedo", 1}, {"NextDate", "2026-07-15"}, {"ActionDate", "bad"}});
  WriteSchedule(0, 1, {{"Target", 1}, {"Active", 1}, {"DaySelection", 4}, {"TimeSelection", 4}, {"Separation", 3}});
  struct Case {
    bool service;
    int monthlySeparation, weeklySeparation, redo;
  } cases[] = {{false, 1, 1, 1}, {true, 1, 3, 0}};
  for (const Case& c : cases) {
    scheduler->mode.runsAsService = c.service;
    scheduler->LoadSchedules();
    const auto& s = scheduler->Schedules();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]->DayInMonth, 15);  // monthly on the 15th
    EXPECT_EQ(s[0]->Separation, c.monthlySeparation);
    EXPECT_EQ(s[0]->Redo(), c.redo);
    EXPECT_EQ(s[0]->NextDate.Format(0).str(), "2026-07-15");
    EXPECT_EQ(s[0]->ActionDate.Format(0).str(), "1980-01-01");
    EXPECT_EQ(s[1]->Separation, c.weeklySeparation);
  }
}

TEST_F(ScheduleLoadingTest, TestDateOfTheSettingsIsToday) {
  UseTestDateSetting();  // as ChronoRun does at start
  App().WriteProfileString("Settings", "Testdatum", "2030-02-03");
  scheduler->LoadSchedules();
  SetTestDateSource({});
  EXPECT_EQ(scheduler->Today().Format(0).str(), "2030-02-03");
  EXPECT_EQ(scheduler->Now().Format("%H:%M").str(), "12:00");
}

}  // namespace
