// The run settings without windows: the start modes on the copy schedule records, the copy time
// class, the after-run action of a hand-started run, the day change time, the date rule and
// retry values as the copy program reads them back, and the scheduler's wake-ups.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/arrays.h"
#include "pages/run_settings.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/program_settings.h"
#include "settings/registry_access.h"
#include "settings/schedule_records.h"
#include "support/temp_dir.h"

namespace {

using namespace pages;

// The records are owned by `records_`, while `list_` holds plain pointers to them, in the form the
// tested functions take. Emptying `list_` therefore frees nothing, and a pointer returned by
// `Record` stays valid until the fixture is destroyed.
class RunSettingsTest : public ::testing::Test {
 protected:
  RunSettingsTest() {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    App().profileName = "Chronoarchive";
    // The wake state lives outside the fixture and carries over from one `WakeScheduler` call to
    // the next. It is reset here and again in the destructor, so neither an earlier test nor this
    // one can leave a remembered timed schedule behind.
    ResetSchedulerWakeState();
  }
  ~RunSettingsTest() override { ResetSchedulerWakeState(); }
  // A copy record starting by `timeSelection` (at `hour`:`minute`:`second` for a clock time).
  TargetRecord* Record(int timeSelection, int hour = 7, int minute = 0, int second = 0, int active = 1) {
    records_.push_back(std::make_unique<TargetRecord>(TARGET_COPY, 0));
    TargetRecord* r = records_.back().get();
    // Day selection is the same for every record, so the tests differ only in start kind, clock
    // time and the active flag.
    r->DaySelection = 1;
    r->TimeSelection = timeSelection;
    r->Time = AtClockTime(GetCurrentDateTime(), hour, minute, second);
    r->Active = active;
    list_.Add(r);
    return r;
  }
  TempDir dir_;
  std::vector<std::unique_ptr<TargetRecord>> records_;
  PointerArray list_;
};

// Expected class 1 is the morning and 2 is noon or later, with the border exactly at 12:00:00:
// 11:59:59 still gives 1. Both logon starts count as morning and shutdown as evening. Drive
// starts, records kept apart and inactive records give 0.
TEST_F(RunSettingsTest, CopyTimeClassOfTheActiveCopyRecords) {
  const struct {
    int timeSelection, hour, minute, second, active;
    int expected;
  } cases[] = {
      {TIME_CLOCK, 11, 59, 59, 1, 1},  {TIME_CLOCK, 12, 0, 0, 1, 2},   {TIME_CLOCK, 18, 0, 0, 1, 2},
      {TIME_FIRST_START, 7, 0, 0, 1, 1}, {TIME_EVERY_START, 7, 0, 0, 1, 1}, {TIME_SHUTDOWN, 7, 0, 0, 1, 2},
      {TIME_DRIVE, 7, 0, 0, 1, 0},     {TIME_KEPT_APART, 7, 0, 0, 1, 0}, {TIME_CLOCK, 7, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.timeSelection << " " << c.hour << ":" << c.minute << ":" << c.second);
    list_.RemoveAll();
    Record(c.timeSelection, c.hour, c.minute, c.second, c.active);
    EXPECT_EQ(ClassifyCopyTime(list_), c.expected);
  }
  // A morning record wins over an evening one.
  list_.RemoveAll();
  // The evening record is added first, so the result 1 can't come from simply taking the first
  // active record in the list.
  Record(TIME_SHUTDOWN);
  Record(TIME_CLOCK, 6, 30);
  EXPECT_EQ(ClassifyCopyTime(list_), 1);
}

// The cases share the same three records and run in order, each starting from what the previous
// mode left. Detailed and none expect TIME_SHUTDOWN because they only switch the main record off
// and leave its selection from the shutdown case. None follows detailed, so it also has to switch
// the planned record off again.
TEST_F(RunSettingsTest, EachModeMapsToTheCopyRecordsAndBack) {
  TargetRecord* main = Record(TIME_FIRST_START);
  TargetRecord* planned = Record(TIME_CLOCK, 10, 0, 0, 0);
  TargetRecord* apart = Record(TIME_KEPT_APART, 9, 0, 0, 1);
  const struct {
    int mode;
    int mainActive, mainTimeSelection, plannedActive;
  } cases[] = {
      {kStartFirstLogon, 1, TIME_FIRST_START, 0}, {kStartEveryLogon, 1, TIME_EVERY_START, 0},
      {kStartAtTime, 1, TIME_CLOCK, 0},           {kStartUsbDrive, 1, TIME_DRIVE, 0},
      {kStartAtShutdown, 1, TIME_SHUTDOWN, 0},    {kStartDetailed, 0, TIME_SHUTDOWN, 1},
      {kStartNone, 0, TIME_SHUTDOWN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CopyStartRecords records = FindCopyStartRecords(list_, main);
    // Of the three records only `planned` may be listed here: `main` is passed in separately, and
    // `apart` is left out although it is active.
    ASSERT_EQ(records.detailed.size(), 1u) << "the record kept apart is never the page's";
    ApplyCopyStartMode(records, c.mode, AtClockTime(GetCurrentDateTime(), 18, 0, 0));
    EXPECT_EQ(main->Active, c.mainActive);
    EXPECT_EQ(main->TimeSelection, c.mainTimeSelection);
    EXPECT_EQ(planned->Active, c.plannedActive);
    EXPECT_EQ(apart->Active, 1);
    EXPECT_EQ(main->Time.GetHour(), 18);
    EXPECT_EQ(LoadCopyStartMode(records), c.mode);
  }
  // An active plan wins over an active main copy record.
  main->Active = 1;
  planned->Active = 1;
  CopyStartRecords records = FindCopyStartRecords(list_, main);
  EXPECT_EQ(LoadCopyStartMode(records), kStartDetailed);
  // Reading the mode back is not free of side effects: with both records active, the main one has
  // been switched off by now, so the two can't both start a copy.
  EXPECT_EQ(main->Active, 0);
}

// The plans are ordered numbers and the higher one wins. Logging out asks for 2 and shutting down
// for 3, so a current 2 rises to 3, while a current 3 or 7 is not lowered by a request to log out.
TEST_F(RunSettingsTest, TheAfterRunActionIsOnlyRaised) {
  const struct {
    int current;
    BOOL logOut, shutDown;
    int expected;
  } cases[] = {{0, TRUE, FALSE, 2}, {0, FALSE, TRUE, 3}, {3, TRUE, FALSE, 3},
               {2, FALSE, TRUE, 3}, {2, FALSE, FALSE, 2}, {7, TRUE, FALSE, 7}};
  for (const auto& c : cases)
    EXPECT_EQ(RaisedShutdownPlan(static_cast<ShutdownPlan>(c.current), ChosenShutdownPlan(c.logOut, c.shutDown)),
              static_cast<ShutdownPlan>(c.expected))
        << c.current << c.logOut << c.shutDown;
}

TEST_F(RunSettingsTest, ShutDownAfterCopyNeedsARunAtAKnownMoment) {
  Record(TIME_DRIVE);
  EXPECT_TRUE(CanShutDownAfterCopy(FALSE, kStartUsbDrive, list_));
  EXPECT_FALSE(CanShutDownAfterCopy(TRUE, kStartUsbDrive, list_)) << "the machine forbids it";
  EXPECT_FALSE(CanShutDownAfterCopy(FALSE, kStartNone, list_));
  list_.RemoveAll();
  Record(TIME_FIRST_START);
  EXPECT_FALSE(CanShutDownAfterCopy(FALSE, kStartFirstLogon, list_));
  // The list still holds the first-start record that was refused just above; passing the
  // clock-time mode is enough to change the answer.
  EXPECT_TRUE(CanShutDownAfterCopy(FALSE, kStartAtTime, list_));
}

// Both ends of the range are allowed. Times after 08:00:00 up to 15:59:59 go back to 08:00, and
// from 16:00:00 on they go to midnight.
TEST_F(RunSettingsTest, DayChangeTimeStaysBetweenMidnightAndEight) {
  const struct {
    int h, m, s;
    int eh, em, es;
    BOOL changed;
  } cases[] = {{8, 0, 1, 8, 0, 0, TRUE},   {15, 59, 59, 8, 0, 0, TRUE}, {16, 0, 0, 0, 0, 0, TRUE},
               {8, 0, 0, 8, 0, 0, FALSE}, {23, 59, 59, 0, 0, 0, TRUE}, {3, 0, 0, 3, 0, 0, FALSE}};
  for (const auto& c : cases) {
    // 2 is neither TRUE nor FALSE, so a call that leaves the flag unset fails in either kind of
    // case.
    BOOL changed = 2;
    const TimeValue t = ClampDayChangeTime(AtClockTime(GetCurrentDateTime(), c.h, c.m, c.s), &changed);
    EXPECT_EQ(t.Format("%H:%M:%S").str(), AtClockTime(GetCurrentDateTime(), c.eh, c.em, c.es).Format("%H:%M:%S").str())
        << c.h << ":" << c.m << ":" << c.s;
    EXPECT_EQ(changed, c.changed);
  }
}

// What the pages store and what the copy program then reads: the date rule through its loader,
// the retries through the values it asks for with their defaults.
TEST_F(RunSettingsTest, TheCopyProgramReadsBackEveryValueAndTheDefaultsOfDeletedOnes) {
  const struct {
    const char* what;
    int dateRule, vortagsdatum;  // -1: absent
    int count, delay;            // as stored by the page
    int readRule, readCount, readDelay;
  } cases[] = {
      {"rule 0, five tries after 10 s", 0, -1, 5, 10, 0, 5, 10},
      {"rule 2, no retries", 2, -1, 0, 9999, 2, 0, 9999},
      {"defaults deleted", -1, -1, 3, 60, 2, 3, 60},
      {"old dating back off", -1, 0, 150, 0, 0, 99, 1},
      {"old dating back on", -1, 1, 3, 60, 2, 3, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both date values are removed first, or the rule stored by one case would hide the missing
    // rule that a later case needs.
    DeleteAppRegistryValue("Settings", "DateRule", FALSE);
    DeleteAppRegistryValue("Settings", "Vortagsdatum", FALSE);
    if (c.dateRule >= 0) WriteAppProfileInt("Settings", "DateRule", c.dateRule, FALSE);
    if (c.vortagsdatum >= 0) WriteAppProfileInt("Settings", "Vortagsdatum", c.vortagsdatum, FALSE);
    // The stale 42 shows that storing the default deletes the value: with a count of 3, a leftover
    // 42 would be read back instead. A count of 150 is stored as 99, and a delay of 0 as 1.
    WriteAppProfileInt("Settings", "RunRetryCount", 42, FALSE);
    ASSERT_TRUE(StoreRunRetryCount(c.count, FALSE));
    ASSERT_TRUE(StoreRunRetryDelay(c.delay, FALSE));
    EXPECT_EQ(ExistsAppRegistryValue("Settings", "RunRetryCount") != FALSE, c.readCount != ProgramSettingDefault(&ProgramSettings::runRetryCount));
    EXPECT_EQ(ExistsAppRegistryValue("Settings", "RunRetryDelay") != FALSE, c.readDelay != ProgramSettingDefault(&ProgramSettings::runRetryDelay));
    // The copy program's loader converts a missing rule before its run reads it.
    CopyProgramSettings settings;
    JobConfig().LoadCopyProgramParSets(settings);
    // The fallback here is 0, so reading 2 where no rule was set proves that the loader has stored
    // one.
    EXPECT_EQ(static_cast<int>(App().GetProfileInt("Settings", "DateRule", 0)), c.readRule);
    EXPECT_FALSE(ExistsAppRegistryValue("Settings", "Vortagsdatum"));
    EXPECT_EQ(static_cast<int>(App().GetProfileInt("Settings", "RunRetryCount", 3)), c.readCount);
    EXPECT_EQ(static_cast<int>(App().GetProfileInt("Settings", "RunRetryDelay", 60)), c.readDelay);
    EXPECT_EQ(LoadDateRule(), c.readRule) << "the page shows the same rule";
  }
  JobConfig().DeleteJobs();
}

TEST_F(RunSettingsTest, OneMoreWakeUpFollowsTheLastTimedSchedule) {
  int events = 0, starts = 0;
  bool delivered = true;
  SchedulerCalls calls;
  // Attempts are counted even when nobody answers. `delivered` is captured by reference, so
  // changing it later in the test affects this same callback.
  calls.sendWakeUp = [&] {
    ++events;
    return delivered ? TRUE : FALSE;
  };
  calls.start = [&] {
    ++starts;
    return TRUE;
  };
  TargetRecord* r = Record(TIME_FIRST_START);
  EXPECT_FALSE(WakeScheduler(list_, FALSE, calls));
  EXPECT_EQ(events, 0) << "nothing timed: the scheduler need not run";
  r->TimeSelection = TIME_CLOCK;
  EXPECT_TRUE(WakeScheduler(list_, FALSE, calls));
  EXPECT_EQ(events, 1);
  r->Active = 0;
  // The result tells whether timed schedules exist, not whether a wake-up was sent: this call
  // sends one and still returns FALSE.
  EXPECT_FALSE(WakeScheduler(list_, FALSE, calls));
  EXPECT_EQ(events, 2) << "the scheduler drops what it had";
  EXPECT_FALSE(WakeScheduler(list_, FALSE, calls));
  EXPECT_EQ(events, 2);
  // Nobody answers: the scheduler is started, but only for timed schedules.
  delivered = false;
  r->Active = 1;
  EXPECT_TRUE(WakeScheduler(list_, FALSE, calls));
  EXPECT_EQ(starts, 1);
  r->Active = 0;
  EXPECT_FALSE(WakeScheduler(list_, FALSE, calls));
  // Both undelivered attempts count, taking the total from 2 to 4, but only the one with an active
  // clock record led to a start.
  EXPECT_EQ(events, 4);
  EXPECT_EQ(starts, 1);
  // A portable copy never reaches a scheduler.
  r->Active = 1;
  EXPECT_TRUE(WakeScheduler(list_, TRUE, calls));
  EXPECT_EQ(events, 4);
}

}  // namespace
