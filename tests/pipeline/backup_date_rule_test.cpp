/*
 * Checks the date under which a run stores its backup and the decision to make a full backup. The
 * date follows a rule number, the newest file's time and the day-change time, and is then held
 * between limits set by the copy date and the newest primary backup. Tables of cases feed the
 * functions directly, so no run or database is needed; the fixture supplies the time zone in which
 * the local times are read.
 */
#include "pipeline/backup_date_rule.h"

#include <gtest/gtest.h>

#include "support/date_test_support.h"

namespace {

class BackupDateRuleTest : public BerlinDateTest {};

// "1:30" is one hour and a half, 3600 + 1800 = 5400 seconds. An hour out of range and a text that
// is no time both fall back to 03:00.
TEST_F(BackupDateRuleTest, DayChangeTimeText) {
  EXPECT_EQ(DayChangeSeconds("03:00:00"), 3 * 3600);
  EXPECT_EQ(DayChangeSeconds("1:30"), 5400);
  EXPECT_EQ(DayChangeSeconds("25:00"), 3 * 3600);
  EXPECT_EQ(DayChangeSeconds("later"), 3 * 3600);
}

TEST_F(BackupDateRuleTest, BackupDateByRule) {
  const DateValue copy(2026, 3, 10);
  // MinimumTime stands for a time that does not exist: no earlier copy, no file found or no
  // primary backup.
  struct Case {
    const char* name;
    int rule;
    TimeValue lastCopy;
    TimeValue newest;
    TimeValue primary;
    DateValue expected;
  } cases[] = {
      {"rule 0: the copy date", 0, MinimumTime, Local(2026, 3, 5, 12), MinimumTime, copy},
      {"newest file's day", 2, Local(2026, 3, 1), Local(2026, 3, 5, 12), MinimumTime, DateValue(2026, 3, 5)},
      {"written before the day change", 2, Local(2026, 3, 1), Local(2026, 3, 5, 2), MinimumTime, DateValue(2026, 3, 4)},
      {"copied on the copy date already", 2, Local(2026, 3, 10, 8), Local(2026, 3, 5, 12), MinimumTime, copy},
      {"never before the newest primary backup", 2, Local(2026, 3, 1), Local(2026, 3, 5, 12), Local(2026, 3, 8),
       DateValue(2026, 3, 8)},
      {"never after the copy date", 2, Local(2026, 3, 1), Local(2026, 3, 12, 12), MinimumTime, copy},
      {"no file found", 2, Local(2026, 3, 1), MinimumTime, MinimumTime, copy},
      // A clock set back: the run stores under the job's newest backup, by either rule.
      {"rule 0: never before the newest backup", 0, Local(2026, 3, 11, 8), Local(2026, 3, 5, 12), Local(2026, 3, 11),
       DateValue(2026, 3, 11)},
      {"newest file's day: never before the newest backup", 2, Local(2026, 3, 1), Local(2026, 3, 5, 12),
       Local(2026, 3, 14), DateValue(2026, 3, 14)},
  };
  for (const Case& c : cases) {
    // The day-change time is left at its default, which lies after 02:00: the file of March 5,
    // 02:00 counts for March 4.
    BackupDateInputs in;
    in.dateRule = c.rule;
    in.copyDate = copy;
    in.lastCopyDate = c.lastCopy;
    in.newestFileTime = c.newest;
    in.latestPrimaryBackup = c.primary;
    EXPECT_EQ(ChooseBackupDate(in).Format(0), c.expected.Format(0)) << c.name;
    // The rule's own date is what the run names in its log line when the two differ.
    EXPECT_FALSE(ChooseBackupDate(in) < BackupDateByRule(in)) << c.name;
  }
  // The day change is taken off before the day is read: 01:00 less three hours is 22:00 of March
  // 9, while 03:00 exactly already opens March 10.
  EXPECT_EQ(DayOf(Local(2026, 3, 10, 1), 3 * 3600).Format(0), "2026-03-09");
  EXPECT_EQ(DayOf(Local(2026, 3, 10, 3), 3 * 3600).Format(0), "2026-03-10");
}

// A due backup counts only together with the second flag, and that flag alone does nothing. The
// third or the fourth is enough alone, and the last one overrides all the others.
TEST_F(BackupDateRuleTest, FullBackupDecision) {
  struct Case {
    bool due, needed, next, fb, noFb, expected;
  } cases[] = {
      {true, true, false, false, false, true},   {true, false, false, false, false, false},
      {false, false, true, false, false, true},  {false, false, false, true, false, true},
      {true, true, true, true, true, false},     {false, true, false, false, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideFullBackup({c.due, c.needed, c.next, c.fb, c.noFb}), c.expected)
        << c.due << c.needed << c.next << c.fb << c.noFb;
}

}  // namespace
