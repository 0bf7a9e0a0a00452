/*
 * Fills, compares and copies start rules and answers questions about them: whether one may still
 * come due today, which jobs it leaves out, whether a list holds an active timed one. Init first
 * sets values shared by all kinds and then lets the kind replace some, so the order of the two
 * parts matters.
 */
#include "settings/schedule_records.h"

#include "base/date_texts.h"
#include "settings/registry_keys.h"

DateValue ReadStoredNextDate(const MyCString& text) {
  const DateValue date(ParseDateTime(text));
  if (date == DateValue(2037, 12, 31)) return DateValue(MaximumTime);
  if (date == DateValue(2037, 12, 30)) return DateValue(MaximumTime).PlusDays(-1);
  return date;
}

TargetRecord::TargetRecord(int kind, int parSet) { Init(kind, parSet); }

void TargetRecord::Init(int kind, int parSet) {
  Target = kind;
  ParSet = parSet;
  Active = 1;
  CatchUp = 1;
  ArchState = 0;
  WeekDays = 0;
  DayInMonth = 0;
  FBCounter = 45;
  Position = -1;
  // Only the time of day counts; IsEqual and IsStillDueToday read just hour, minute and second, so
  // the date is arbitrary.
  Time = TimeValue(2005, 1, 1, 7, 0, 0, -1);
  NextDate = DateValue(GetCurrentDateTime());
  ActionDate = DateValue(MinimumTime);
  JobMask.clear();
  switch (kind) {
    case TARGET_COPY:
      DaySelection = 1;
      TimeSelection = 1;
      Separation = 2;
      break;
    case TARGET_FULL_BACKUP:
      DaySelection = 3;
      TimeSelection = -1;
      Separation = 45;
      // Counts from today as set above the switch: on 1 March the result is 15 April.
      NextDate.AddDays(45);
      break;
    case TARGET_ARCHIVE:
    case TARGET_ARCHIVE_MESSAGE:
      DaySelection = 6;
      TimeSelection = 16;
      Separation = 14;
      ArchState = 500;
      break;
    default:
      DaySelection = -1;
      TimeSelection = -1;
      Separation = 0;
      break;
  }
}

// Fields are listed by hand: a new one must be added here or a change to it goes unnoticed,
// whereas CopyValues picks it up by itself.
BOOL TargetRecord::IsEqual(const TargetRecord& o) const {
  return Target == o.Target && ParSet == o.ParSet && DaySelection == o.DaySelection &&
         TimeSelection == o.TimeSelection && ArchState == o.ArchState && Time.GetHour() == o.Time.GetHour() &&
         Time.GetMinute() == o.Time.GetMinute() && Time.GetSecond() == o.Time.GetSecond() &&
         WeekDays == o.WeekDays && Separation == o.Separation && DayInMonth == o.DayInMonth &&
         FBCounter == o.FBCounter && Position == o.Position && NextDate == o.NextDate &&
         ActionDate == o.ActionDate && CatchUp == o.CatchUp && Active == o.Active && JobMask == o.JobMask;
}

void TargetRecord::CopyValues(const TargetRecord& o) {
  // The assignment overwrites the kind too, so it is saved and put back. ParSet and Position do
  // come from the other record.
  const int kind = Target;
  *this = o;
  Target = kind;
}

BOOL TargetRecord::IsStillDueToday(int seconds) const {
  // Decided before the time rule is looked at, because Init gives this kind -1 there, which would
  // fall to the default and answer FALSE.
  if (Target == TARGET_FULL_BACKUP) return TRUE;
  switch (TimeSelection) {
    case TIME_FIRST_START:
    case TIME_EVERY_START:
    case TIME_SHUTDOWN:
    case TIME_AFTER_BACKUP:
    case TIME_DRIVE:
    case TIME_KEPT_APART:
      return TRUE;
    case TIME_CLOCK: {
      const TimeValue now = GetCurrentDateTime();
      // Built from the parts, so a daylight-saving change today is taken into account.
      const TimeValue due = AtClockTime(now, Time.GetHour(), Time.GetMinute(), Time.GetSecond());
      // Strictly later: for a rule at 07:00:00 and 60 seconds, 06:58:59 gives TRUE and 06:59:00
      // gives FALSE.
      return due.GetTime() > now.GetTime() + seconds ? TRUE : FALSE;
    }
    default:
      return FALSE;
  }
}

BOOL TargetRecord::IsJobExcluded(int job) const {
  if (job < 0) return FALSE;
  // Job 37 is bit 5 of word 1. A job beyond the stored words counts as not excluded.
  const size_t word = static_cast<size_t>(job) / 32;
  return word < JobMask.size() && (JobMask[word] >> (job % 32) & 1) ? TRUE : FALSE;
}

BOOL HasActiveTimedSchedule(const PointerArray& list) {
  for (int i = 0; i < list.GetCount(); ++i) {
    const auto* r = static_cast<const TargetRecord*>(list.GetAt(i));
    if (!r || !r->Active) continue;
    if (!(r->Target & (TARGET_COPY | TARGET_ARCHIVE | TARGET_ARCHIVE_MESSAGE))) continue;
    // Compared by value, not as bits: the unset rule -1 has all bits set and would match any mask.
    if (r->TimeSelection == TIME_CLOCK || r->TimeSelection == TIME_SHUTDOWN || r->TimeSelection == TIME_AFTER_BACKUP)
      return TRUE;
  }
  return FALSE;
}

MyCString BuildScheduleKeyPath(int jobNumber, int position) {
  return MyCString("Software\\Talvo\\%%App%%\\") + MakePathName(jobNumber) + "\\" + MakeScheduleName(position) + "\\";
}

// 32 jobs give 1 word, 33 give 2. For 0 jobs, -1 / 32 truncates to 0, so the result is still 1.
int JobMaskWordsFor(int jobs) { return (jobs - 1) / 32 + 1; }
