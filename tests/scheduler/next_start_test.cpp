/*
 * Drives the scheduler's date and wait calculation against a set clock and stored schedule rules,
 * and checks what is due, what is written back and how long the scheduler would wait. A test
 * stores a rule as registry values, has the scheduler load it, then either advances the loaded
 * record directly or runs a clock or event pass that fills the due list. A pass reads the records
 * of the last load, so stored changes count only after LoadSchedules. Rules are stored value by
 * value, and a value from one case stays for the next unless its key is deleted.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "scheduler/parset_jobs.h"
#include "scheduler_fixture.h"

namespace {

// The fixed noon start on 2026-06-10 is what the expected dates in the tables are counted from,
// unless a test sets its own clock. Sets 0 and 2 have one job each, so rules can be stored for
// either.
class NextStartTest : public SchedulerTest {
 protected:
  NextStartTest() {
    SetNow(2026, 6, 10, 12, 0, 0);  // a Wednesday
    AddJobs(0, 1);
    AddJobs(2, 1);
  }
  // A stored record of parameter set 0, loaded.
  ScheduleRecord& Load(const std::vector<RegValue>& values, int parSet = 0) {
    // Target and Active are written first as a base. The caller's values are then added on top and
    // win where they name the same value, so a case lists just what matters to it.
    WriteSchedule(parSet, 0, {{"Target", 1}, {"Active", 1}});
    WriteSchedule(parSet, 0, values);
    scheduler->LoadSchedules();
    // The list also holds default records with Position -1, so the stored one is picked by
    // position and set. The reference returned points into the scheduler's own list, not to a
    // copy.
    for (auto& r : scheduler->Schedules())
      if (r->Position == 0 && r->ParSet == parSet) return *r;
    // ADD_FAILURE marks the test as failed but does not leave the function, so some record must
    // still be returned.
    ADD_FAILURE() << "not loaded";
    return *scheduler->Schedules().front();
  }
};

// The starting date is the stored NextDate, but not more than two days back: from 2026-01-01 the
// count begins at 06-08 and a daily rule gives 06-09. A rule never set counts from 06-09 and gives
// 06-10. WeekDays holds Monday in bit 0, so weekly from Wednesday 06-10 gives 06-15, and every
// second week 06-22. A 31st in a shorter month falls on that month's last day, as in 2026-02-28.
TEST_F(NextStartTest, DayRulesMoveTheNextDate) {
  struct Case {
    const char* name;
    bool service;
    std::vector<RegValue> values;
    // FALSE says that the rule found no next day. The record's date may have moved all the same:
    // without weekdays it stands at 06-18, eight days on.
    BOOL result;
    const char* next;
  } cases[] = {
      {"daily", false, {{"DaySelection", 1}, {"NextDate", "2026-06-10"}}, TRUE, "2026-06-11"},
      {"never set: from yesterday", false, {{"DaySelection", 1}}, TRUE, "2026-06-10"},
      {"long ago: from two days back", false, {{"DaySelection", 1}, {"NextDate", "2026-01-01"}}, TRUE, "2026-06-09"},
      {"every 3 days", false, {{"DaySelection", 2}, {"Separation", 3}, {"NextDate", "2026-06-10"}}, TRUE, "2026-06-13"},
      {"every 0 days is weekly", false, {{"DaySelection", 2}, {"Separation", 0}, {"NextDate", "2026-06-10"}}, TRUE,
       "2026-06-17"},
      {"weekly on Monday", false, {{"DaySelection", 4}, {"WeekDays", 1}, {"NextDate", "2026-06-10"}}, TRUE, "2026-06-15"},
      {"every 2 weeks on Monday (service)", true,
       {{"DaySelection", 4}, {"WeekDays", 1}, {"Separation", 2}, {"NextDate", "2026-06-10"}}, TRUE, "2026-06-22"},
      {"every 2 weeks is weekly in user mode", false,
       {{"DaySelection", 4}, {"WeekDays", 1}, {"Separation", 2}, {"NextDate", "2026-06-10"}}, TRUE, "2026-06-15"},
      {"weekly without weekdays", false, {{"DaySelection", 4}, {"WeekDays", 0}, {"NextDate", "2026-06-10"}}, FALSE,
       "2026-06-18"},
      {"monthly on the 31st", false, {{"DaySelection", 5}, {"DayInMonth", 31}, {"NextDate", "2026-01-31"}}, TRUE,
       "2026-02-28"},
      {"every 2 months (service)", true,
       {{"DaySelection", 5}, {"DayInMonth", 31}, {"Separation", 2}, {"NextDate", "2026-05-31"}}, TRUE, "2026-07-31"},
      {"after archiving waits for the archiving side", false, {{"DaySelection", 7}, {"NextDate", "2026-06-10"}}, TRUE,
       "2069-12-30"},
  };
  for (const Case& c : cases) {
    scheduler->mode.runsAsService = c.service;
    ScheduleRecord& r = Load(c.values);
    EXPECT_EQ(scheduler->AdvanceNextDate(r, FALSE, FALSE), c.result) << c.name;
    EXPECT_EQ(r.NextDate.Format(0).str(), c.next) << c.name;
    // Without this, a Separation or WeekDays value of this case would still be stored when the
    // next one writes its own values over the same key.
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Schedule000");
  }
}

// Neither day rule 0 (once only) nor 3 (count of backups) has a next date, so AdvanceNextDate
// returns FALSE in all rows and the outcome is read from the registry. -99 stands for a value that
// was not written. For rule 3 the Separation of 7 is put into FBCounter as the starting count.
TEST_F(NextStartTest, OnceOnlyAndBackupCountRulesEndInTheRegistry) {
  struct Case {
    int day, time, parSet;
    // With quiet set, the once-only rule is neither deleted nor switched off, and the display
    // program is told nothing.
    BOOL quiet;
    int deleted, active, fbCounter;
    std::vector<int> commands;
  } cases[] = {
      {0, 4, 2, FALSE, 1, 1, -99, {122}},  // deleted, display program told
      {0, 64, 0, FALSE, -99, 0, -99, {}},  // a drive redo rule is switched off instead
      {0, 4, 0, TRUE, -99, 1, -99, {}},
      {3, 4, 0, FALSE, -99, 1, 7, {}},  // the copy program counts the backups
  };
  for (const Case& c : cases) {
    // The host collects commands over the whole test, so they are emptied for the comparison below
    // to see just this row's.
    host.commands.clear();
    ScheduleRecord& r = Load({{"DaySelection", c.day}, {"TimeSelection", c.time}, {"Separation", 7}}, c.parSet);
    EXPECT_FALSE(scheduler->AdvanceNextDate(r, c.quiet, TRUE));
    EXPECT_EQ(ScheduleInt(c.parSet, 0, "Deleted"), c.deleted);
    EXPECT_EQ(ScheduleInt(c.parSet, 0, "Active"), c.active);
    EXPECT_EQ(ScheduleInt(c.parSet, 0, "FBCounter"), c.fbCounter);
    EXPECT_EQ(host.commands, c.commands);
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(c.parSet) + "Schedule000");
  }
}

// The rows close in on both edges of the window around 08:00: late by 4 minutes is due and by 6 is
// not, early by 8 seconds is due and by 11 is not. A missed start moves the date on without
// running, unless redo is allowed.
TEST_F(NextStartTest, ClockTimeRecordsAreDueInTheirWindow) {
  struct Case {
    const char* name;
    bool redo;
    TimeValue now;
    const char* nextDate;  // as stored before the pass
    bool due;
    const char* nextAfter;
    // Seconds until the next start, with an upper limit of 36000. At 08:04 the next start is 86160
    // seconds away, so the limit applies; at 07:59:49 the wait is the plain 11 seconds.
    int wait;
  } cases[] = {
      {"4 minutes late", false, Local(2026, 6, 10, 8, 4), "2026-06-10", true, "2026-06-11", 36000},
      {"6 minutes late", false, Local(2026, 6, 10, 8, 6), "2026-06-10", false, "2026-06-11", 36000},
      {"8 seconds ahead", false, Local(2026, 6, 10, 7, 59, 52), "2026-06-10", true, "2026-06-11", 36000},
      {"11 seconds ahead", false, Local(2026, 6, 10, 7, 59, 49), "2026-06-10", false, "2026-06-10", 11},
      {"redo two days late", true, Local(2026, 6, 12, 9, 0), "2026-06-10", true, "2026-06-13", 36000},
      {"no redo two days late", false, Local(2026, 6, 12, 9, 0), "2026-06-10", false, "2026-06-13", 36000},
      {"an hour ahead", false, Local(2026, 6, 10, 7, 0), "2026-06-10", false, "2026-06-10", 3600},
  };
  scheduler->mode.runsAsService = true;
  for (const Case& c : cases) {
    SetNow(c.now);
    // The stored switch is the reverse of the table's: NotRedo 0 allows a late start to be made
    // up.
    Load({{"DaySelection", 1}, {"TimeSelection", 4}, {"Time", "08:00"}, {"NextDate", c.nextDate},
          {"NotRedo", c.redo ? 0 : 1}});
    // The result is TRUE for rows with nothing due as well: it tells that there is a start to wait
    // for, not that one is due now.
    EXPECT_TRUE(scheduler->ComputeNextStart()) << c.name;
    EXPECT_EQ(scheduler->DueList().size(), c.due ? 1u : 0u) << c.name;
    EXPECT_EQ(ScheduleText(0, 0, "NextDate"), c.nextAfter) << c.name;
    if (c.due) {
      // ActionDate takes the day of the actual run, not the planned one: the start made up two
      // days late stores 06-12 although it was planned for 06-10.
      EXPECT_EQ(ScheduleText(0, 0, "ActionDate"), c.now.Format("%Y-%m-%d").str()) << c.name;
    }
    EXPECT_EQ(scheduler->WaitSeconds(), c.wait) << c.name;
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Schedule000");
  }
}

// Five seconds past 08:00 lies inside the window, so the rule is due. The same pass marks it as
// deleted, yet it stays in the due list for this run; the mark takes effect at the next load.
TEST_F(NextStartTest, OnceOnlyClockRecordRunsOnceAndIsDeleted) {
  SetNow(2026, 6, 10, 8, 0, 5);
  Load({{"DaySelection", 0}, {"TimeSelection", 4}, {"Time", "08:00"}, {"NextDate", "2026-06-10"}}, 2);
  scheduler->ComputeNextStart();
  EXPECT_EQ(scheduler->DueList().size(), 1u);
  EXPECT_EQ(ScheduleInt(2, 0, "Deleted"), 1);
  EXPECT_EQ(host.commands, std::vector<int>{122});
  scheduler->LoadSchedules();
  for (const auto& r : scheduler->Schedules()) EXPECT_EQ(r->Position, -1);  // only defaults are left
}

// An ActionDate of 06-12 lies after today, 06-10, which shows that the clock was set back. The
// stored NextDate of 06-13 is then dropped and the count begins at today. Today's 08:00 is an hour
// gone, too late to be due, so the next date is 06-11.
TEST_F(NextStartTest, ClockSetBackStartsFromToday) {
  SetNow(2026, 6, 10, 9, 0);
  Load({{"DaySelection", 1}, {"TimeSelection", 4}, {"Time", "08:00"}, {"NextDate", "2026-06-13"},
        {"ActionDate", "2026-06-12"}});
  scheduler->ComputeNextStart();
  EXPECT_TRUE(scheduler->DueList().empty());
  EXPECT_EQ(ScheduleText(0, 0, "ActionDate"), "2026-06-07");
  EXPECT_EQ(ScheduleText(0, 0, "NextDate"), "2026-06-11");
}

// Passes every minute through the night of a daylight-saving change: a start in the skipped
// hour or in the hour that comes twice is due exactly once.
TEST_F(NextStartTest, DaylightSavingChangeGivesExactlyOneStart) {
  struct Case {
    int month, day;
    const char* time;
  } cases[] = {{3, 29, "02:30"}, {10, 25, "02:30"}, {10, 25, "01:59"}, {10, 25, "03:00"}};
  for (bool service : {false, true}) {
    scheduler->mode.runsAsService = service;
    for (const Case& c : cases) {
      // With NotRedo set, a start that misses its window is lost. The skipped 02:30 therefore has
      // to be recognised at the change itself and cannot be made up later in the night.
      WriteSchedule(0, 0, {{"Target", 1}, {"Active", 1}, {"DaySelection", 1}, {"TimeSelection", 4}, {"NotRedo", 1},
                           {"Time", c.time}, {"NextDate", c.month == 3 ? "2026-03-29" : "2026-10-25"}});
      SetNow(2026, c.month, c.day, 0, 0, 0);
      int due = 0;
      // 360 passes of one minute reach well beyond the change in both directions. Loading anew
      // each time means that only the stored dates can keep a start from coming twice, as in a
      // restarted scheduler.
      for (int minute = 0; minute < 6 * 60; ++minute) {
        scheduler->LoadSchedules();
        scheduler->ComputeNextStart();
        due += static_cast<int>(scheduler->DueList().size());
        Advance(60);
      }
      EXPECT_EQ(due, 1) << c.month << "-" << c.day << " " << c.time << (service ? " service" : " user mode");
      DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Schedule000");
    }
  }
}

// Follows the scheduler's own waits from the day before a clock change to the day after it:
// every start time runs once on the day of the change (a skipped time at the change itself, a
// repeated one at its first reading) and once on the next day at its own time.
TEST_F(NextStartTest, ClockChangeNightsStartEachTimeOnceAtTheFirstExistingMinute) {
  const char* times[] = {"01:59", "02:00", "02:30", "02:59", "03:00"};
  struct Change {
    const char* zone;
    int month, day;             // a Sunday
    // The zone abbreviation tells the two readings of a repeated minute apart: 02:30 CEST is the
    // first in Berlin and 02:30 CET would be the second. In New York the repeated hour is 01:00 to
    // 01:59, so 02:00 exists once, as EST.
    const char* expected[5];    // the start on that day, for each of `times`
  } changes[] = {
      {"Europe/Berlin", 3, 29, {"01:59 CET", "03:00 CEST", "03:00 CEST", "03:00 CEST", "03:00 CEST"}},
      {"Europe/Berlin", 10, 25, {"01:59 CEST", "02:00 CEST", "02:30 CEST", "02:59 CEST", "03:00 CET"}},
      {"America/New_York", 3, 8, {"01:59 EST", "03:00 EDT", "03:00 EDT", "03:00 EDT", "03:00 EDT"}},
      {"America/New_York", 11, 1, {"01:59 EDT", "02:00 EST", "02:30 EST", "02:59 EST", "03:00 EST"}},
  };
  for (const Change& c : changes) {
    ScopedTimeZone zone(c.zone);
    // The date bounds are set after the zone has changed and before any date of this round is
    // worked out.
    SetDateBounds();
    const DateValue change(2026, c.month, c.day), before = change.PlusDays(-1), after = change.PlusDays(1);
    for (int i = 0; i < 5; ++i) {
      // Takes the digits of the "HH:MM" text by position: "02:30" gives 0 * 10 + 2 = 2 and 3 * 10
      // + 0 = 30.
      const int hour = (times[i][0] - '0') * 10 + (times[i][1] - '0');
      const int minute = (times[i][3] - '0') * 10 + (times[i][4] - '0');
      const std::vector<std::string> expected = {
          change.Format(0).str() + " " + c.expected[i],
          Local(after.GetYear(), after.GetMonth(), after.GetDay(), hour, minute).Format("%Y-%m-%d %H:%M %Z").str()};
      for (bool weekly : {false, true}) {
        for (bool service : {false, true}) {
          const std::string name = std::string(c.zone) + " " + std::to_string(c.month) + "-" + std::to_string(c.day) +
                                   " " + times[i] + (weekly ? " weekly" : " daily") + (service ? " service" : " user");
          scheduler->mode.runsAsService = service;
          SetNow(before.GetYear(), before.GetMonth(), before.GetDay(), 12, 0, 0);
          // 0x41 is bit 6 for Sunday and bit 0 for Monday, the day of the change and the day
          // after. The weekly rule thus has the same two starts as the daily one, and one expected
          // list serves both.
          WriteSchedule(0, 0, {{"Target", 1}, {"Active", 1}, {"DaySelection", weekly ? 4 : 1}, {"WeekDays", 0x41},
                               {"TimeSelection", 4}, {"NotRedo", 1}, {"Time", times[i]},
                               {"NextDate", change.Format(0).str().c_str()}});
          const time_t end = Local(after.GetYear(), after.GetMonth(), after.GetDay(), 12, 0, 0).GetTime();
          std::vector<std::string> starts;
          // The limit of 20 passes ends the loop even if the scheduler computes waits of zero.
          // With waits of at most 36000 seconds, the two days need at least five passes.
          for (int pass = 0; pass < 20 && now_ < end; ++pass) {
            scheduler->LoadSchedules();
            scheduler->ComputeNextStart();
            // The time is noted to the minute, so waking even a few seconds too early would show
            // the minute before and fail the comparison.
            if (!scheduler->DueList().empty()) starts.push_back(TimeValue(now_).Format("%Y-%m-%d %H:%M %Z").str());
            Advance(scheduler->WaitSeconds());  // the scheduler sleeps exactly as long as it computed
          }
          EXPECT_EQ(starts, expected) << name;
          DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Schedule000");
        }
      }
    }
  }
  // The last zone object is gone here, so the bounds are set again for the zone that is back in
  // force.
  SetDateBounds();
}

// Time rule 1 is due at the first boot of a day and then moves on to tomorrow, so three boots give
// one start. Rule 2 is due at all three.
TEST_F(NextStartTest, BootRecordsAreDueOncePerDayOrAtEveryBoot) {
  struct Case {
    int timeSelection;
    int dueOnThreeBoots;
  } cases[] = {{1, 1}, {2, 3}};
  for (const Case& c : cases) {
    WriteSchedule(0, 0, {{"Target", 1}, {"Active", 1}, {"DaySelection", 1}, {"TimeSelection", c.timeSelection}});
    int due = 0;
    for (int boot = 0; boot < 3; ++boot) {
      scheduler->LoadSchedules();
      scheduler->CheckEventSchedules(kEventsAfterWindowsStart, 0);
      due += static_cast<int>(scheduler->DueList().size());
    }
    EXPECT_EQ(due, c.dueOnThreeBoots) << c.timeSelection;
    // The next day the first boot is due again.
    Advance(86400);
    scheduler->LoadSchedules();
    scheduler->CheckEventSchedules(kEventsAfterWindowsStart, 0);
    EXPECT_EQ(scheduler->DueList().size(), 1u) << c.timeSelection;
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Schedule000");
    // The case moved the clock one day on; the next one has to begin on 06-10 again.
    SetNow(2026, 6, 10, 12, 0, 0);
  }
}

// With no clock time to wait for, a job flagged kJobKeepsScheduler makes a user-mode scheduler
// stay, but not if the job is also inactive. The wait is the default in every row, whatever the
// result.
TEST_F(NextStartTest, WithoutClockRecordsTheModeDecidesWhetherToWait) {
  struct Case {
    bool service;
    int keepFlags;  // flags of the only job of set 3
    BOOL found;
  } cases[] = {
      {false, 0, FALSE},
      {false, kJobKeepsScheduler, TRUE},
      {false, kJobKeepsScheduler | kJobInactive, FALSE},
      {true, 0, FALSE},
  };
  // Sets 0 and 2 come from the fixture. NoAutomaticRun is set for them and for set 3 below, so the
  // rows differ only in the mode and in the flags of set 3's job.
  WriteParSetRegistryInt(0, "Settings", "NoAutomaticRun", 1, FALSE);
  WriteParSetRegistryInt(2, "Settings", "NoAutomaticRun", 1, FALSE);
  for (const Case& c : cases) {
    scheduler->mode.runsAsService = c.service;
    AddJobs(3, std::vector<int>{c.keepFlags});
    WriteParSetRegistryInt(3, "Settings", "NoAutomaticRun", 1, FALSE);
    scheduler->LoadSchedules();
    EXPECT_EQ(scheduler->ComputeNextStart(), c.found);
    EXPECT_EQ(scheduler->WaitSeconds(), Scheduler::kDefaultWaitSeconds);
  }
  // Even the row that keeps the scheduler running arms no timer, since no start time is known.
  EXPECT_TRUE(host.timers.empty());
}

TEST_F(NextStartTest, UserModeArmsTheWaitTimerAndKeepsRunning) {
  // A termination is already queued; finding a start to wait for must take it out again, or the
  // program would end before 12:10.
  actions->QueueAction(actions->NewAction(AT_TERMINATE, 100000));
  Load({{"DaySelection", 1}, {"TimeSelection", 4}, {"Time", "12:10"}, {"NextDate", "2026-06-10"}});
  EXPECT_TRUE(scheduler->ComputeNextStart());
  // From 12:00 to 12:10 is 600 seconds, and the host's timer counts in milliseconds.
  EXPECT_EQ(host.timers, std::vector<int>{600000});
  EXPECT_FALSE(actions->HasAction(AT_TERMINATE));
}

}  // namespace

namespace {

TEST_F(NextStartTest, DateThatCannotBeWrittenReachesTheDebugLog) {
  logs->SetDebugLogging(true);
  // 08:02 is inside the window, so the rule is due and the pass has both dates to write, NextDate
  // and ActionDate.
  SetNow(2026, 6, 10, 8, 2);
  Load({{"DaySelection", 1}, {"TimeSelection", 4}, {"Time", "08:00"}, {"NextDate", "2026-06-10"}});
  // The registry becomes unwritable between loading and writing back.
  ::setenv("TALVO_HKCU_DB", (dir_.WriteFile("not-a-folder", "") + "/hkcu.db").c_str(), 1);
  // The database path now leads through a plain file and cannot be opened, while the record is
  // already in memory. The real path is put back right after the pass, ahead of the ASSERT that
  // could leave the test early.
  scheduler->ComputeNextStart();
  ::setenv("TALVO_HKCU_DB", (dir_ / "hkcu.db").c_str(), 1);
  std::string path;
  // The log path is kept in its Windows form and has to be translated before the file can be read.
  ASSERT_TRUE(platform::ToLinuxPath(logs->DebugLogPath().str(), &path));
  const std::string log = TempDir::ReadFile(path);
  EXPECT_NE(log.find("***  Writing NextDate of Schedule000 (ParSet 0) failed"), std::string::npos) << log;
  EXPECT_NE(log.find("***  Writing ActionDate of Schedule000 (ParSet 0) failed"), std::string::npos) << log;
}

}  // namespace

namespace {

// What counts is how far ArchVolume has grown past ArchRefVolume2: 900 - 0 is too little, 2000 - 0
// is enough, and after the run 2000 - 2000 leaves nothing to archive.
TEST_F(NextStartTest, ArchiveVolumeRecordFiresOnceWhenTheLimitIsReached) {
  WriteSchedule(0, 0, {{"Target", 4}, {"Active", 1}, {"DaySelection", 6}, {"TimeSelection", 16}, {"ArchState", 1}});
  WriteParSetRegistryInt(0, "DynData", "ArchVolume", 900, FALSE);
  WriteParSetRegistryInt(0, "DynData", "ArchRefVolume2", 0, FALSE);
  EXPECT_FALSE(scheduler->RunEventSchedules(kEventsAfterPrimaryBackups, 0));  // 900 kB is below 1 MB

  WriteParSetRegistryInt(0, "DynData", "ArchVolume", 2000, FALSE);
  scheduler->archiveVolume().Forget();  // the volume counted a moment ago is old now
  EXPECT_TRUE(scheduler->RunEventSchedules(kEventsAfterPrimaryBackups, 0));
  EXPECT_TRUE(actions->FindAction(AT_ARCH_RUN, 0));
  // The reference moved up to the volume archived now: no second run for the same volume.
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "ArchRefVolume2", -1), 2000);
  EXPECT_FALSE(scheduler->RunEventSchedules(kEventsAfterPrimaryBackups, 0));
}

// These four time rules wait for an event, not a clock time. Having one is reason enough to stay,
// without a job that keeps the scheduler, and the wait is the default one.
TEST_F(NextStartTest, EventRecordsKeepAUserModeSchedulerWaiting) {
  for (int occasion : {8, 16, 32, 64}) {
    WriteSchedule(0, 0, {{"Target", 1}, {"Active", 1}, {"DaySelection", 1}, {"TimeSelection", occasion}});
    scheduler->LoadSchedules();
    EXPECT_TRUE(scheduler->ComputeNextStart()) << occasion;
    EXPECT_EQ(scheduler->WaitSeconds(), Scheduler::kDefaultWaitSeconds);
  }
}

}  // namespace

namespace {

// A rule whose next date cannot move forward (a step out of the date range, or backwards) is
// switched off with a scheduler-log line; its stored date stays, and the passes end.
TEST_F(NextStartTest, RuleThatCannotMoveForwardIsSwitchedOff) {
  struct Case {
    const char* name;
    bool service;
    std::vector<RegValue> values;
    // The loader raises a negative separation to 1, so a step backwards cannot come from the
    // registry and is put into the record after loading.
    int plantedSeparation;  // set on the loaded record, past the loader's clamp; 0: none
  } cases[] = {
      {"every 2000000000 days", false, {{"DaySelection", 2}, {"Separation", 2000000000}}, 0},
      {"every 20000 days: beyond 2069", false, {{"DaySelection", 2}, {"Separation", 20000}}, 0},
      {"every -3 days", false, {{"DaySelection", 2}}, -3},
      {"every 2147483647 weeks (service)", true, {{"DaySelection", 4}, {"WeekDays", 1}, {"Separation", 2147483647}}, 0},
      {"every 2147483647 months (service)", true,
       {{"DaySelection", 5}, {"DayInMonth", 31}, {"Separation", 2147483647}}, 0},
      {"every 600 months (service)", true, {{"DaySelection", 5}, {"DayInMonth", 1}, {"Separation", 600}}, 0},
  };
  // The line about the switched-off rule goes to the scheduler log, which is written only with run
  // logging on.
  logs->SetRunLogging(1);
  std::string path;
  ASSERT_TRUE(platform::ToLinuxPath(logs->SchedulerLogPath().str(), &path));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // User mode ignores the separation of weekly and monthly rules, so their oversized steps take
    // effect only as a service. 600 months are 50 years and lead from 2026 to 2076, past the end
    // of the date range in 2069.
    scheduler->mode.runsAsService = c.service;
    std::vector<RegValue> values = c.values;
    for (RegValue v : {RegValue("TimeSelection", 4), RegValue("Time", "08:00"), RegValue("NextDate", "2026-06-10")})
      values.push_back(v);
    ScheduleRecord& r = Load(values);
    if (c.plantedSeparation != 0) r.Separation = c.plantedSeparation;
    EXPECT_FALSE(scheduler->AdvanceNextDate(r, FALSE, FALSE));
    EXPECT_EQ(r.NextDate.Format(0).str(), "2026-06-10");
    EXPECT_EQ(ScheduleInt(0, 0, "Active"), 0);
    EXPECT_NE(TempDir::ReadFile(path).find("Schedule000 (ParSet 0) deactivated: no next date after 2026-06-10"),
              std::string::npos);
    // The pass ends, and the rule is not loaded again.
    WriteSchedule(0, 0, {{"Active", 1}});
    // The rule was switched on again above, to meet the same dead end in a whole pass. At noon its
    // 08:00 start is four hours late, so the pass has to move the date and must switch the rule
    // off instead of looping.
    scheduler->LoadSchedules();
    // Loading has replaced the planted step with the loader's own value, so it is planted once
    // more.
    for (auto& loaded : scheduler->Schedules())
      if (loaded->Position == 0 && c.plantedSeparation != 0) loaded->Separation = c.plantedSeparation;
    scheduler->ComputeNextStart();
    EXPECT_EQ(ScheduleInt(0, 0, "Active"), 0);
    scheduler->LoadSchedules();
    // A rule that is switched off is left out at loading, so no record with Position 0 may turn
    // up.
    for (auto& loaded : scheduler->Schedules()) EXPECT_NE(loaded->Position, 0);
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, GetParSetKeyPath(0) + "Schedule000");
  }
}

// A rule stored with a negative separation runs as every day, as the configuration program
// shows it; in the event checks as well as at its clock time.
TEST_F(NextStartTest, NegativeSeparationIsReadAsOne) {
  ScheduleRecord& r = Load({{"DaySelection", 2}, {"TimeSelection", 2}, {"Separation", -1}, {"NextDate", "2026-06-09"}});
  EXPECT_EQ(r.Separation, 1);
  scheduler->CheckEventSchedules(kEventsAfterWindowsStart, -1);
  // Steps of one day from 06-09 pass over today, 06-10, and end at 06-11. A step of -1 would never
  // get there.
  EXPECT_EQ(ScheduleText(0, 0, "NextDate"), "2026-06-11");
  const auto& due = scheduler->DueList();
  // The due list holds pointers to the loaded records. Comparing addresses works because nothing
  // was loaded again since Load returned.
  EXPECT_NE(std::find(due.begin(), due.end(), &r), due.end());
}

// A year of daily passes from 2038 into 2039, across the end of the 32-bit second count: a
// daily, a weekly and a monthly rule each come due on every day of theirs, once, and their next
// dates read as written.
TEST_F(NextStartTest, RulesRunThroughTheYearsPast2038) {
  scheduler->mode.runsAsService = true;
  WriteSchedule(0, 0, {{"Target", 1}, {"Active", 1}, {"DaySelection", 1}, {"TimeSelection", 4}, {"Time", "08:00"},
                       {"NextDate", "2038-01-01"}});
  WriteSchedule(0, 1, {{"Target", 1}, {"Active", 1}, {"DaySelection", 4}, {"TimeSelection", 4}, {"Time", "08:00"},
                       {"WeekDays", 1}, {"NextDate", "2038-01-04"}});
  WriteSchedule(0, 2, {{"Target", 1}, {"Active", 1}, {"DaySelection", 5}, {"TimeSelection", 4}, {"Time", "08:00"},
                       {"DayInMonth", 31}, {"NextDate", "2038-01-31"}});
  int due[3] = {0, 0, 0};
  // Each pass runs at noon, four hours after the start time. The rules do not set NotRedo, so the
  // late start is still made up on its day.
  for (DateValue day(2038, 1, 1); day < DateValue(2039, 1, 1); day.AddDays(1)) {
    SetNow(day.GetYear(), day.GetMonth(), day.GetDay(), 12, 0, 0);
    scheduler->LoadSchedules();
    scheduler->ComputeNextStart();
    // Position is the number of the rule, 0 to 2, and serves as the index of its counter.
    for (const ScheduleRecord* r : scheduler->DueList()) ++due[r->Position];
  }
  EXPECT_EQ(due[0], 365);
  EXPECT_EQ(due[1], 52);
  // Day 31 falls on the last day of shorter months, so the monthly rule comes due in all twelve.
  EXPECT_EQ(due[2], 12);
  EXPECT_EQ(ScheduleText(0, 0, "NextDate"), "2039-01-01");
  EXPECT_EQ(ScheduleText(0, 1, "NextDate"), "2039-01-03");
  EXPECT_EQ(ScheduleText(0, 2, "NextDate"), "2039-01-31");
  EXPECT_EQ(ScheduleInt(0, 2, "Active"), 1);
  // A rule every 400 days from the last day of 2039 reaches 2041.
  SetNow(2039, 12, 31, 12, 0, 0);
  ScheduleRecord& r = Load({{"DaySelection", 2}, {"Separation", 400}, {"NextDate", "2039-12-31"}});
  EXPECT_TRUE(scheduler->AdvanceNextDate(r, FALSE, FALSE));
  // 2040 is a leap year: 366 of the 400 days lead to 2040-12-31, and the other 34 to 2041-02-03.
  EXPECT_EQ(r.NextDate.Format(0).str(), "2041-02-03");
}


}  // namespace
