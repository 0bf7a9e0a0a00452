// Moving the next dates of the parameter set's start rules on when they lie in the past.
#include <cstdint>

#include "base/date_texts.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"

namespace {

// A rule never needs more steps than there are days between the date bounds; the bound only
// guards against a rule that cannot reach the future.
constexpr int kMaxSteps = 30000;

TargetRecord* At(const PointerArray& list, int i) { return static_cast<TargetRecord*>(list.GetAt(i)); }

// The date at the given time of day (DST-aware: the local clock time of that day).
TimeValue AtTimeOfDay(const DateValue& date, const TimeValue& time) {
  return AtClockTime(date, time.GetHour(), time.GetMinute(), time.GetSecond());
}

bool WeekdayInSet(const DateValue& date, int weekDays) {
  const int day = date.GetDayOfWeek();  // 1 Sunday .. 7 Saturday
  const int bit = day == 1 ? 0x40 : 1 << (day - 2);
  return (weekDays & bit) != 0;
}

// The moment the rule is due on its next date: its time of day for clock rules, else the start
// of the following day.
TimeValue DueMoment(const TargetRecord& r) {
  if (r.NextDate == DateValue(MaximumTime)) return MaximumTime;
  if (r.TimeSelection == TIME_CLOCK) return AtTimeOfDay(r.NextDate, r.Time);
  return r.NextDate.PlusDays(1);
}

// One step of the rule's day rule; false when the rule does not move (or cannot).
bool StepNextDate(TargetRecord& r) {
  switch (r.DaySelection) {
    case 0:
    case 1:
    case 6:
      r.NextDate.AddDays(1);
      return true;
    case 2:
      r.NextDate.AddDays(r.Separation != 0 ? r.Separation : 7);
      return true;
    case 4:
      for (int k = 1; k <= 7; ++k) {
        const DateValue day = r.NextDate.PlusDays(k);
        if (WeekdayInSet(day, r.WeekDays)) {
          r.NextDate = day;
          return true;
        }
      }
      return false;
    case 5: {
      int year = r.NextDate.GetYear(), month = r.NextDate.GetMonth() + 1;
      if (month > 12) {
        month = 1;
        ++year;
      }
      r.NextDate = DateValue(MakeValidDate(year, month, r.DayInMonth));
      return true;
    }
    default:
      return false;
  }
}

// Moves one rule; true when its date changed.
bool MoveRule(TargetRecord& r, const TimeValue& now) {
  bool changed = false;
  const DateValue today(now);
  if (r.NextDate == DateValue(MinimumTime)) {
    r.NextDate = today.PlusDays(-1);
    changed = true;
  }
  if (r.DaySelection != 5) {
    const int lookBack = r.DaySelection == 2 ? 366 : r.DaySelection == 4 ? 8 : 2;
    const DateValue earliest = today.PlusDays(-lookBack);
    if (r.NextDate < AtTimeOfDay(earliest, now)) {
      r.NextDate = earliest;
      changed = true;
    }
  }
  const TimeValue soon(now.GetTime() + 10);
  for (int step = 0; step < kMaxSteps; ++step) {
    if (DueMoment(r) > soon) break;
    const DateValue before = r.NextDate;
    if (!StepNextDate(r)) break;
    if (!(r.NextDate > before)) break;  // at the end of the date range, or a step backwards
    changed = true;
  }
  return changed;
}

}  // namespace

BOOL JobConfiguration::UpdateScheduleNextDates(int kinds, BOOL includeActive) {
  if (App().portable) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const TimeValue now = GetCurrentDateTime();
  bool changed = false;
  for (int i = 0; i < schedules_.GetCount(); ++i) {
    TargetRecord* r = At(schedules_, i);
    if (!(r->Target & kinds) || (r->Active && !includeActive)) continue;
    if (r->DaySelection == 7 || r->DaySelection == 3 || r->TimeSelection == TIME_KEPT_APART) continue;
    changed |= MoveRule(*r, now);
  }
  if (changed) SaveScheduleRecords(FALSE, FALSE);
  return changed ? TRUE : FALSE;
}
