/*
 * Checks when a job's full-backup schedules fall due and how they move on afterwards. The tests
 * write schedule records to the registry, let EvaluateSchedules decide whether a full backup is
 * due, which may also move the backup date, and then let UpdateFullBackupSchedules advance dates
 * or counters according to what the run did. Both work on the same stored records, so the values
 * left by one call are the input of the next.
 */
#include "copyrun/full_backup_schedules.h"

#include <gtest/gtest.h>

#include "settings/app_context.h"
#include "base/date_texts.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

const HKEY CU = HKEY_CURRENT_USER;

class FullBackupSchedules : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    // App() is shared by the whole test program, so its state is kept here and put back in
    // TearDown; otherwise the changed profileName would reach later tests.
    saved_ = App();
    App().profileName = "Chronoarchi3";
    run_.jobNumber = 4;
    run_.copyDate = Day("2024-05-10");
    // The run holds only a pointer, so the update's change to the flag shows up in the fixture's
    // own fullBackupNext_.
    run_.fullBackupNext = &fullBackupNext_;
  }
  void TearDown() override { App() = saved_; }

  static DateValue Day(const char* text) { return DateValue(ParseDateTime(text)); }
  // The path must agree with the profileName and job number 4 from SetUp, or the records would be
  // written where the schedule code does not look. It ends in a backslash so that a value name can
  // be appended directly.
  static MyCString Key(int record) {
    MyCString k;
    k.Format("Software\\Talvo\\Chronoarchi3\\Path004\\Schedule%03d\\", record);
    return k;
  }
  // A full-backup schedule record of job 4.
  void Record(int record, int kind, const char* nextDate, int separation = 1) {
    WriteRegistryInt(CU, Key(record) + "Target", 2);
    WriteRegistryInt(CU, Key(record) + "Active", 1);
    WriteRegistryInt(CU, Key(record) + "DaySelection", kind);
    WriteRegistryInt(CU, Key(record) + "Separation", separation);
    WriteRegistryString(CU, Key(record) + "NextDate", nextDate);
  }
  void SetInt(int record, const char* name, int v) { WriteRegistryInt(CU, Key(record) + name, v); }
  void SetText(int record, const char* name, const char* v) { WriteRegistryString(CU, Key(record) + name, v); }
  // The fallbacks -99 here and "?" in Text differ from anything the tests expect to be stored, so
  // a value that was never written can be told from a real one.
  int Int(int record, const char* name) { return GetRegistryInt(CU, Key(record) + name, -99); }
  MyCString Text(int record, const char* name) { return GetRegistryString(CU, Key(record) + name, "?"); }

  TempDir dir_;
  AppContext saved_;
  FullBackupScheduleRun run_;
  int fullBackupNext_ = 1;
};

}  // namespace

TEST_F(FullBackupSchedules, DailyRecordIsDueAndAdvancedPastTheBackupDate) {
  Record(0, 1, "2024-05-10");
  DateValue b = Day("2024-05-10");
  EXPECT_TRUE(EvaluateSchedules(run_, b));
  EXPECT_EQ(b.Format(0), "2024-05-10");
  EXPECT_EQ(Text(0, "ActionDate"), "2024-05-10");
  run_.filesCopied = 3;
  UpdateFullBackupSchedules(run_, b);
  EXPECT_EQ(Text(0, "NextDate"), "2024-05-11");
  EXPECT_EQ(fullBackupNext_, 0);
}

// Steps of seven days from 2024-05-01 give 05-08, 05-15 and 05-22; the first date after the backup
// date 05-20 is kept, so missed periods are not made up one by one.
TEST_F(FullBackupSchedules, EverySevenDaysAdvancesThreePeriods) {
  Record(0, 2, "2024-05-01", 0);
  run_.copyDate = Day("2024-05-20");
  DateValue b = Day("2024-05-20");
  EXPECT_TRUE(EvaluateSchedules(run_, b));
  run_.filesCopied = 1;
  UpdateFullBackupSchedules(run_, b);
  EXPECT_EQ(Text(0, "NextDate"), "2024-05-22");
}

TEST_F(FullBackupSchedules, NotDueBeforeNextDate) {
  // 05-12 lies after both the backup date and the copy date, so nothing is due and no ActionDate
  // is written. With the copy date at 05-13 below, the same record is due.
  Record(0, 1, "2024-05-12");
  DateValue b = Day("2024-05-10");
  EXPECT_FALSE(EvaluateSchedules(run_, b));
  EXPECT_EQ(Text(0, "ActionDate"), "?");
  // A later next date than the backup date moves the backup date when it is due through the
  // copy date (the backup date of the day before).
  run_.copyDate = Day("2024-05-13");
  b = Day("2024-05-10");
  EXPECT_TRUE(EvaluateSchedules(run_, b));
  EXPECT_EQ(b.Format(0), "2024-05-12");
}

// Kind 3 counts runs instead of days. The counter goes 3, 2, 1; at 1 the evaluation reports the
// backup as due, and the update after a full backup reloads it from Separation, here 4.
TEST_F(FullBackupSchedules, RunCounterCountsDownAndIsReloaded) {
  Record(0, 3, "", 4);
  SetInt(0, "FBCounter", 3);
  DateValue b = Day("2024-05-10");
  EXPECT_FALSE(EvaluateSchedules(run_, b));
  run_.filesCopied = 5;
  UpdateFullBackupSchedules(run_, b);
  EXPECT_EQ(Int(0, "FBCounter"), 2);
  // A second run on the same day does not count.
  run_.sameDay = TRUE;
  UpdateFullBackupSchedules(run_, b);
  EXPECT_EQ(Int(0, "FBCounter"), 2);
  run_.sameDay = FALSE;
  UpdateFullBackupSchedules(run_, b);
  EXPECT_EQ(Int(0, "FBCounter"), 1);
  EXPECT_TRUE(EvaluateSchedules(run_, b));
  EXPECT_EQ(Text(0, "ActionDate"), "2024-05-10");
  run_.fullBackup = TRUE;
  UpdateFullBackupSchedules(run_, b);
  EXPECT_EQ(Int(0, "FBCounter"), 4);
}

TEST_F(FullBackupSchedules, NegativeCounterCountsAsZero) {
  Record(0, 3, "", 2);
  SetInt(0, "FBCounter", -5);
  run_.filesCopied = 1;
  UpdateFullBackupSchedules(run_, Day("2024-05-10"));
  // The result is 0, neither -6 nor the Separation of 2.
  EXPECT_EQ(Int(0, "FBCounter"), 0);
}

TEST_F(FullBackupSchedules, ActionDateInTheFutureResetsTheNextDate) {
  Record(0, 1, "2024-06-30");
  SetText(0, "ActionDate", "2024-07-01");
  run_.copyDate = Day("2024-05-10");
  DateValue b = Day("2024-05-08");
  // R is the later of the backup date and the day before the copy date: 2024-05-09.
  EXPECT_FALSE(EvaluateSchedules(run_, b));
  // The next date restarts one day after R and ActionDate becomes R itself. A date wrongly set far
  // ahead, for instance by a clock error, thus cannot block the schedule until that day comes.
  EXPECT_EQ(Text(0, "NextDate"), "2024-05-10");
  EXPECT_EQ(Text(0, "ActionDate"), "2024-05-09");
}

TEST_F(FullBackupSchedules, OnceOnlyRecordIsDeletedAfterItsRun) {
  Record(0, 0, "2024-05-01");
  DateValue b = Day("2024-05-10");
  EXPECT_TRUE(EvaluateSchedules(run_, b));
  run_.fullBackup = TRUE;
  UpdateFullBackupSchedules(run_, b);
  // Deleting means setting a flag: the record stays in the registry, and the evaluation for the
  // next day passes over it.
  EXPECT_EQ(Int(0, "Deleted"), 1);
  b = Day("2024-05-11");
  EXPECT_FALSE(EvaluateSchedules(run_, b));
}

TEST_F(FullBackupSchedules, WeekdayAndMonthDayPeriods) {
  Record(0, 4, "2024-05-10");  // a Friday
  SetInt(0, "WeekDays", 0x01 | 0x04);  // Monday, Wednesday
  DateValue d;
  // Counting starts from the stored NextDate, and d receives the result. Each call also stores the
  // new date, which is why the second call goes on from Monday 05-13 to Wednesday 05-15.
  EXPECT_TRUE(AdvanceScheduleDate(4, 0, d, FALSE));
  EXPECT_EQ(d.Format(0), "2024-05-13");
  EXPECT_TRUE(AdvanceScheduleDate(4, 0, d, FALSE));
  EXPECT_EQ(d.Format(0), "2024-05-15");
  EXPECT_EQ(Text(0, "NextDate"), "2024-05-15");

  Record(1, 4, "2024-05-10");  // no weekday selected: never advanced
  SetInt(1, "WeekDays", 0);
  EXPECT_FALSE(AdvanceScheduleDate(4, 1, d, FALSE));
  EXPECT_EQ(Text(1, "NextDate"), "2024-05-10");

  Record(2, 5, "2024-12-31");
  SetInt(2, "DayInMonth", 31);
  EXPECT_TRUE(AdvanceScheduleDate(4, 2, d, FALSE));
  EXPECT_EQ(d.Format(0), "2025-01-31");
  EXPECT_TRUE(AdvanceScheduleDate(4, 2, d, FALSE));
  // February 2025 has no 31st, so the month's last day is taken.
  EXPECT_EQ(d.Format(0), "2025-02-28");
}

TEST_F(FullBackupSchedules, OtherRecordsAreSkippedAndTargetZeroEndsTheList) {
  Record(0, 1, "2024-05-01");
  SetInt(0, "Active", 0);
  Record(1, 1, "2024-05-01");
  SetInt(1, "Deleted", 1);
  Record(2, 1, "2024-05-01");
  SetInt(2, "Target", 1);  // a schedule that starts runs, not a full-backup schedule
  Record(4, 1, "2024-05-01");  // behind the gap at record 3: not looked at
  DateValue b = Day("2024-05-10");
  EXPECT_FALSE(EvaluateSchedules(run_, b));
  run_.filesCopied = 1;
  UpdateFullBackupSchedules(run_, b);
  for (int r : {0, 1, 2, 4}) EXPECT_EQ(Text(r, "NextDate"), "2024-05-01") << r;
  // A direct call refuses the inactive record too, so the check does not depend on
  // EvaluateSchedules having filtered it.
  EXPECT_FALSE(AdvanceScheduleDate(4, 0, b, FALSE));
}

TEST_F(FullBackupSchedules, UnreadableNextDateIsAdvancedFromTheMinimumDate) {
  Record(0, 1, "garbage");
  DateValue b = Day("2024-05-10");
  EXPECT_TRUE(EvaluateSchedules(run_, b));
  // The record is due, but its minimum date does not pull the backup date back.
  EXPECT_EQ(b.Format(0), "2024-05-10");
  run_.filesCopied = 1;
  UpdateFullBackupSchedules(run_, b);
  EXPECT_EQ(Text(0, "NextDate"), "2024-05-11");
}

// With no files copied and no full backup made, the update leaves even an overdue record alone, so
// it remains due for the next run. fullBackupNext_ keeps its 1 as well, whereas the daily test
// sees it drop to 0.
TEST_F(FullBackupSchedules, NothingCopiedNoFullBackupLeavesTheDates) {
  Record(0, 1, "2024-05-01");
  UpdateFullBackupSchedules(run_, Day("2024-05-10"));
  EXPECT_EQ(Text(0, "NextDate"), "2024-05-01");
  EXPECT_EQ(fullBackupNext_, 1);
}
