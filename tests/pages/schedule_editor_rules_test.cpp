// The schedule editor's rules at a fixed clock in Berlin: weekday texts, list lines, next dates
// (the 31st in a short month, the year end, a clock time a few seconds ahead) and the editor's
// copies: detailed planning replacing the simple record, New and Delete, the OK checks, and the
// hand-back that keeps every record set apart.
#include "pages/schedule_editor_rules.h"

#include <gtest/gtest.h>

#include <optional>

#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace {

using pages::ScheduleEditorModel;

// The list stores untyped pointers, so this static_cast is unchecked: pass only lists of
// TargetRecord and an index below GetCount().
TargetRecord* Rec(const PointerArray& list, int i) { return static_cast<TargetRecord*>(list.GetAt(i)); }

// Clock, time zone, date bounds and job configuration are shared by the whole process, so the
// constructor sets each one and the destructor puts it back; a test that left one changed would
// alter the results of the next.
class ScheduleEditorRulesTest : public ::testing::Test {
 protected:
  ScheduleEditorRulesTest() {
    IsolateEnvironment(dir_);
    zone_.emplace("Europe/Berlin");
    // Set after the zone has changed, and once more in the destructor after the zone is back, so
    // that the bounds go with the zone in force.
    SetDateBounds();
    SetTestDateSource([] { return MyCString(); });
    SetNow(2026, 4, 10, 12, 0, 0);
    App().parSet = 0;
    Release();
  }
  ~ScheduleEditorRulesTest() override {
    Release();
    SetClockSource({});
    SetTestDateSource({});
    zone_.reset();
    SetDateBounds();
  }
  // The locked view is a temporary that lives to the end of the full expression, so the lock is
  // held while the records are released.
  static void Release() { JobConfig().ReleaseScheduleRecords(JobConfig().Lock().Schedules()); }
  static void SetNow(int y, int mo, int d, int h, int mi, int s) {
    // The time is computed once and captured by value: the clock then stands still until the next
    // SetNow, and the lambda stays valid after this function returns.
    const time_t t = TimeValue(y, mo, d, h, mi, s, -1).GetTime();
    SetClockSource([t] { return t; });
  }
  // Adds a record to the shared list and returns the pointer for further edits; Release frees it
  // later, so a test must not delete it. The first copy record that is not kept apart also becomes
  // the main rule, and later ones leave that choice alone.
  static TargetRecord* AddSchedule(int kind, int day, int moment, bool active = true) {
    TargetRecord* r = JobConfig().NewScheduleRecord(kind, 0);
    r->DaySelection = day;
    r->TimeSelection = moment;
    r->Active = active;
    JobConfiguration::View view = JobConfig().Lock();
    view.Schedules().Add(r);
    if (kind == TARGET_COPY && !view.MainRule() && moment != TIME_KEPT_APART) view.SetMainRule(r);
    return r;
  }

  TempDir dir_;
  // Optional so that the zone can start after the environment is isolated and end inside the
  // destructor's body, before the last SetDateBounds; a plain member would end only after that
  // body.
  std::optional<ScopedTimeZone> zone_;
};

TEST_F(ScheduleEditorRulesTest, WeekdaysAndLinesReadAsTheListShowsThem) {
  struct Row {
    int days;
    const char* text;
  };
  // Bit 0 is Monday. 0x17 is 10111 in binary, Monday to Wednesday and Friday, so the run of three
  // is drawn together; 0x0B is 1011, where the run of two, Monday and Tuesday, is listed day by
  // day.
  for (const Row& r : {Row{0x1F, "Mo.- Fr."}, Row{0x15, "Mo., We. and Fr."}, Row{0x17, "Mo.- We. and Fr."},
                       Row{0x60, "Sa. and Su."}, Row{0x0B, "Mo., Tu. and Th."}, Row{0x40, "Su."}, Row{0x7F, "Mo.- Su."}})
    EXPECT_EQ(pages::FormatWeekdays(r.days).str(), r.text) << r.days;

  TargetRecord r(TARGET_COPY, 0);
  struct Line {
    int day, moment, separation, counter;
    const char* text;
  };
  r.Time = TimeValue(2026, 4, 10, 21, 0, 0, -1);
  r.NextDate = DateValue(2026, 5, 1);
  r.WeekDays = 0x1F;
  r.DayInMonth = 15;
  r.ArchState = 500;
  // One record serves all rows, with every date, mask and size filled in above, so each text also
  // shows that fields of other day kinds are ignored. A separation of 1 reads "every day" and not
  // "every 1 days"; kind 3 shows both the interval, 10, and the backups still to come, 3.
  for (const Line& l : {Line{4, TIME_CLOCK, 0, 0, "every Mo.- Fr. at 21:00"},
                        Line{2, TIME_FIRST_START, 3, 0, "every 3 days, starting on 2026-05-01 on the first start"},
                        Line{2, TIME_EVERY_START, 1, 0, "every day, starting on 2026-05-01 on each start"},
                        Line{3, 0, 10, 3, "every 10 backups, next one after 3 backups"},
                        Line{5, TIME_DRIVE, 0, 0, "every months on the 15. on drive activation"},
                        Line{6, TIME_AFTER_BACKUP, 0, 0, "when 500 MB are ready for archiving, after backup creation"},
                        Line{0, TIME_SHUTDOWN, 0, 0, "once on 2026-05-01 at shut down or next start"}}) {
    r.DaySelection = l.day;
    r.TimeSelection = l.moment;
    r.Separation = l.separation;
    r.FBCounter = l.counter;
    EXPECT_EQ(pages::ScheduleLineText(r, false).str(), l.text);
  }
  r.DaySelection = 4;
  r.WeekDays = 0;
  EXPECT_EQ(pages::ScheduleLineText(r, false).str(), "nothing selected");
}

TEST_F(ScheduleEditorRulesTest, NextDatesFollowTheDayKindAtAFixedClock) {
  struct Row {
    const char* name;
    int y, mo, d, h, mi, s;  // now
    int day, moment, dayInMonth, weekDays;
    int clockH, clockM, clockS;
    DateValue expected;
  };
  // A backup interval counts backups and not days, so no calendar date can be worked out and the
  // latest possible one is expected.
  const DateValue latest(MaximumTime);
  // 2026-04-10 is a Friday (bit 4).
  const Row rows[] = {
      {"31st in April", 2026, 4, 10, 12, 0, 0, 5, TIME_CLOCK, 31, 0, 7, 0, 0, DateValue(2026, 4, 30)},
      {"31st at the year end, time passed", 2026, 12, 31, 22, 0, 0, 5, TIME_CLOCK, 31, 0, 21, 0, 0, DateValue(2027, 1, 31)},
      {"31st at the year end, still due", 2026, 12, 31, 20, 0, 0, 5, TIME_CLOCK, 31, 0, 21, 0, 0, DateValue(2026, 12, 31)},
      {"weekday, 3 s ahead", 2026, 4, 10, 12, 0, 0, 4, TIME_CLOCK, 0, 0x10, 12, 0, 3, DateValue(2026, 4, 17)},
      {"weekday, 10 s ahead", 2026, 4, 10, 12, 0, 0, 4, TIME_CLOCK, 0, 0x10, 12, 0, 10, DateValue(2026, 4, 10)},
      {"every day, time passed", 2026, 4, 10, 12, 0, 0, 1, TIME_CLOCK, 0, 0, 7, 0, 0, DateValue(2026, 4, 11)},
      {"every day, first start", 2026, 4, 10, 12, 0, 0, 1, TIME_FIRST_START, 0, 0, 7, 0, 0, DateValue(2026, 4, 10)},
      {"backup interval", 2026, 4, 10, 12, 0, 0, 3, TIME_FIRST_START, 0, 0, 7, 0, 0, latest},
  };
  // At 12:00:00 on a Friday, a time 3 seconds ahead already counts as missed and moves to the
  // 17th, while 10 seconds ahead still runs on the 10th. The 31st falls back to April 30, and on
  // December 31 it moves to January 31 only once 21:00 has passed. A first-start rule ignores its
  // clock time of 07:00 and stays on today.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetNow(r.y, r.mo, r.d, r.h, r.mi, r.s);
    TargetRecord rec(TARGET_COPY, 0);
    rec.DaySelection = r.day;
    rec.TimeSelection = r.moment;
    rec.DayInMonth = r.dayInMonth;
    rec.WeekDays = r.weekDays;
    rec.Time = TimeValue(r.y, r.mo, r.d, r.clockH, r.clockM, r.clockS, -1);
    pages::ComputeScheduleNextDate(rec, DateValue(MinimumTime), "");
    // Compared as formatted text, so a mismatch prints two readable dates.
    EXPECT_EQ(rec.NextDate.Format(0).str(), r.expected.Format(0).str());
  }
}

// Starts from one simple copy record, two records kept apart and one archive record, then follows
// the editor's copies through each step until they are handed back to the configuration.
TEST_F(ScheduleEditorRulesTest, DetailedPlanningReplacesTheSimpleRecordAndOkHandsEverythingBack) {
  TargetRecord* main = AddSchedule(TARGET_COPY, 1, TIME_CLOCK);
  main->Time = TimeValue(2026, 4, 10, 7, 0, 0, -1);
  AddSchedule(TARGET_COPY, 1, TIME_KEPT_APART);
  AddSchedule(TARGET_ARCHIVE, 6, TIME_AFTER_BACKUP);
  AddSchedule(TARGET_COPY, 2, TIME_KEPT_APART);
  {
    ScheduleEditorModel model(TARGET_COPY);
    model.LoadApplication();
    EXPECT_EQ(model.kept.size(), 2u) << "every record set apart is kept, not only the last";
    model.EnsureListed();
    ASSERT_EQ(model.Listed().size(), 1u);
    EXPECT_EQ(pages::ScheduleLineText(*model.current, false).str(), "every day at 07:00");
    EXPECT_FALSE(model.pageMain->Active) << "the simple record makes way for the detailed one";
    // New copies the current record after it; Delete keeps at least one.
    model.New();
    // A weekday rule with no weekday can never fall due. CheckForOk answers with the number of a
    // message, here 4629, and leaves the faulty line selected; 0 means that nothing is wrong.
    model.current->DaySelection = 4;
    model.current->WeekDays = 0;
    EXPECT_EQ(model.CurrentLine(), 1);
    EXPECT_EQ(model.CheckForOk(), 4629u);
    EXPECT_EQ(model.CurrentLine(), 1);
    // Made valid again first, so that the next check can get as far as the archive record.
    model.current->WeekDays = 0x1F;
    // A once record dated yesterday of another kind blocks OK too.
    TargetRecord* archive = nullptr;
    // The search runs over the model's own records, because edits to the configuration's list
    // would not reach the model before it hands back.
    for (int i = 0; i < model.records.GetCount(); ++i)
      if (Rec(model.records, i)->Target == TARGET_ARCHIVE) archive = Rec(model.records, i);
    ASSERT_NE(archive, nullptr);
    archive->DaySelection = 0;
    archive->NextDate = DateValue(2026, 4, 9);
    EXPECT_EQ(model.CheckForOk(), 4628u);
    EXPECT_EQ(model.current, archive);
    archive->NextDate = DateValue(2026, 4, 11);
    // The failed check made the archive record current; the selection has to return to a listed
    // copy record before Delete is tried.
    model.SelectLine(0);
    EXPECT_EQ(model.CheckForOk(), 0u);
    EXPECT_TRUE(model.Delete());
    EXPECT_EQ(model.Listed().size(), 1u);
    EXPECT_FALSE(model.Delete());
    model.HandBackApplication();
  }
  // The model is gone by now, so the checks below read only what the configuration holds.
  JobConfiguration::View view = JobConfig().Lock();
  const PointerArray& list = view.Schedules();
  int kept = 0, activeCopies = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    const TargetRecord* r = Rec(list, i);
    kept += r->TimeSelection == TIME_KEPT_APART;
    activeCopies += r->Target == TARGET_COPY && r->Active && r->TimeSelection != TIME_KEPT_APART;
  }
  EXPECT_EQ(kept, 2);
  // Of the simple record and two detailed ones, the simple one is inactive and one detailed one
  // was deleted, which leaves a single active copy.
  EXPECT_EQ(activeCopies, 1);
  ASSERT_NE(view.MainRule(), nullptr);
  EXPECT_FALSE(view.MainRule()->Active);
  EXPECT_EQ(Rec(list, list.GetCount() - 1)->TimeSelection, TIME_KEPT_APART);
}

// The model goes out of scope without HandBackApplication, so neither the new record nor the
// deactivated simple one reaches the configuration, and the pointer to the first record still
// holds.
TEST_F(ScheduleEditorRulesTest, CancelLeavesTheRecordsAsTheyWere) {
  TargetRecord* main = AddSchedule(TARGET_COPY, 1, TIME_CLOCK);
  {
    ScheduleEditorModel model(TARGET_COPY);
    model.LoadApplication();
    model.EnsureListed();
    model.New();
  }
  EXPECT_TRUE(main->Active);
  EXPECT_EQ(JobConfig().Lock().Schedules().GetCount(), 1);
}

}  // namespace
