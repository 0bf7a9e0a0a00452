/*
 * Turns planning records into line texts and next dates, and lets a dialog edit duplicates of them
 * before they replace the stored ones. A load step fills `records`, the editing steps change it,
 * and a hand-back moves the pointers into the target list and empties `records`, so the destructor
 * releases only what was not handed over. Listed() decides which records have a line, and the line
 * functions and Delete count by it. A load has to come before EnsureListed, which sets `current`;
 * CheckForOk belongs before the hand-back, as afterwards nothing is left to check.
 */
#include "pages/schedule_editor_rules.h"

#include <algorithm>

#include "settings/app_context.h"
#include "settings/job_configuration.h"

namespace pages {

namespace {

TargetRecord* At(const PointerArray& list, int i) { return static_cast<TargetRecord*>(list.GetAt(i)); }

// Bit of the date's weekday in WeekDays (bit 0 Monday .. bit 6 Sunday).
int WeekdayBit(const DateValue& date) { return 1 << ((date.GetDayOfWeek() + 5) % 7); }

// The month must be 1 to 12, as it indexes the table directly. February has 29 days in 2000 and 28
// in 1900.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// A 13th month rolls into January of the next year; the day is lowered to the month's last.
DateValue MakeValidDate(int year, int month, int day) {
  // One subtraction is enough because the caller passes at most today's month plus one. It has to
  // come before DaysInMonth, whose table ends at 12.
  if (month > 12) {
    month -= 12;
    ++year;
  }
  return DateValue(year, month, std::min(day, DaysInMonth(year, month)));
}

DateValue Today() { return DateValue(GetCurrentDateTime()); }

}  // namespace

std::vector<int> ScheduleDayKinds(int mode) {
  switch (mode) {
    case TARGET_COPY: return {kDayOnce, kDayEvery, kDayInterval, kDayWeekdays, kDayMonthly};
    case TARGET_FULL_BACKUP: return {kDayOnce, kDayInterval, kDayBackupInterval, kDayWeekdays, kDayMonthly};
    default: return {kDayOnce, kDayEvery, kDayInterval, kDayWeekdays, kDayMonthly, kDayVolume, kDayAfterArchiving};
  }
}

std::vector<int> ScheduleMomentKinds(int mode) {
  switch (mode) {
    case TARGET_COPY: return {TIME_FIRST_START, TIME_EVERY_START, TIME_CLOCK, TIME_DRIVE, TIME_SHUTDOWN};
    case TARGET_FULL_BACKUP: return {};
    default: return {TIME_FIRST_START, TIME_EVERY_START, TIME_CLOCK, TIME_DRIVE, TIME_AFTER_BACKUP};
  }
}

// The texts of the day kinds are numbered in the order of the enum, so its values cannot be
// renumbered alone: kDayMonthly (5) loads 2648.
MyCString DayKindText(int dayKind) { return MyCString(" ") + LoadStr(static_cast<UINT>(2643 + dayKind)); }

MyCString MomentKindText(int momentKind) {
  switch (momentKind) {
    case TIME_FIRST_START: return MyCString(" ") + LoadStr(2651);
    case TIME_EVERY_START: return MyCString(" ") + LoadStr(2652);
    case TIME_CLOCK: return MyCString(" ") + LoadStr(2653);
    case TIME_DRIVE: return MyCString(" ") + LoadStr(5092);
    // As the later releases say it: a run missed at shut down comes at the next start.
    case TIME_SHUTDOWN: return MyCString(" ") + LoadStr(4545);
    case TIME_AFTER_BACKUP: return MyCString(" ") + LoadStr(2655);
    default: return MyCString();
  }
}

// Joins neighbouring days into runs: three or more become a range, two are named singly. Bits 0,
// 1, 2 and 4 give "Mo.- We., Fr." before the last comma is replaced. The week does not wrap, so
// Sunday and Monday form separate runs.
MyCString FormatWeekdays(int weekDays) {
  MyCString text;
  int day = 0;
  while (day < 7) {
    if (!(weekDays & (1 << day))) {
      ++day;
      continue;
    }
    int last = day;
    while (last + 1 < 7 && (weekDays & (1 << (last + 1)))) ++last;
    if (!text.IsEmpty()) text += ", ";
    if (last - day >= 2) {
      text += LoadStr(static_cast<UINT>(2660 + day)) + "- " + LoadStr(static_cast<UINT>(2660 + last));
    } else {
      text += LoadStr(static_cast<UINT>(2660 + day));
      if (last > day) text += MyCString(", ") + LoadStr(static_cast<UINT>(2660 + last));
    }
    day = last + 1;
  }
  // The last ", " gives way to text 2047, and `comma + 2` skips the comma with its blank. A day
  // text containing a comma would be cut at the wrong place.
  const int comma = text.ReverseFind(',');
  if (comma >= 0) text = text.Left(comma) + LoadStr(2047) + text.Mid(comma + 2);
  return text;
}

MyCString ScheduleLineText(const TargetRecord& r, bool dayFirst) {
  const MyCString date = r.NextDate.Format(dayFirst ? 2 : 0);
  MyCString day;
  switch (r.DaySelection) {
    case kDayOnce: day.Format(LoadStr(2668), static_cast<LPCTSTR>(date)); break;
    case kDayEvery: day = LoadStr(2669); break;
    case kDayInterval:
      if (r.Separation == 1) day.Format(LoadStr(2671), static_cast<LPCTSTR>(date));
      else day.Format(LoadStr(2670), r.Separation, static_cast<LPCTSTR>(date));
      break;
    case kDayBackupInterval:
      if (r.Separation == 1) day.Format(LoadStr(2673), r.FBCounter);
      else day.Format(LoadStr(2672), r.Separation, r.FBCounter);
      break;
    case kDayWeekdays:
      // Without a weekday `day` stays empty, so the line becomes text 2683 instead of half a
      // sentence.
      if (r.WeekDays & 0x7F) day = LoadStr(2674) + FormatWeekdays(r.WeekDays);
      break;
    case kDayMonthly: {
      MyCString months;
      months.Format(LoadStr(2675), r.DayInMonth);
      day = LoadStr(2674) + months;
      break;
    }
    case kDayVolume: day.Format(LoadStr(2676), r.ArchState); break;
    case kDayAfterArchiving: day.Format(LoadStr(2677), r.Separation); break;
    default: break;
  }
  if (day.IsEmpty()) return LoadStr(2683);
  MyCString moment;
  switch (r.TimeSelection) {
    case TIME_FIRST_START: moment = LoadStr(2678); break;
    case TIME_EVERY_START: moment = LoadStr(2679); break;
    // Text 2680 is itself the time's format string.
    case TIME_CLOCK: moment = r.Time.Format(LoadStr(2680)); break;
    case TIME_DRIVE: moment = LoadStr(5093); break;
    case TIME_SHUTDOWN: moment = LoadStr(4618); break;
    case TIME_AFTER_BACKUP: moment = LoadStr(2682); break;
    // An unknown moment kind leaves the day part alone as the line.
    default: return day;
  }
  return day + " " + moment;
}

// Writes only NextDate, from the record's other fields, so those have to be set before the call.
void ComputeScheduleNextDate(TargetRecord& r, const DateValue& fieldDate, const MyCString& lastArchDay) {
  const DateValue today = Today();
  switch (r.DaySelection) {
    case kDayBackupInterval:
      // The kind counts backups, not days.
      r.NextDate = DateValue(MaximumTime);
      break;
    case kDayWeekdays: {
      // Without a weekday the search below would never end, so the record keeps its old date;
      // CheckForOk reports such a record if it is active.
      if (!(r.WeekDays & 0x7F)) break;
      // The search moves at most six days from its start. With WeekDays 16 (Friday) on a Wednesday
      // still due, it adds two days.
      DateValue d = r.IsStillDueToday(5) ? today : today.PlusDays(1);
      while (!(r.WeekDays & WeekdayBit(d))) d.AddDays(1);
      r.NextDate = d;
      break;
    }
    case kDayMonthly: {
      int month = today.GetMonth();
      // This month serves while the day lies ahead or is still due today, else the next one. Day
      // 31 on 10 April gives 30 April; day 5 on 20 December gives month 13, which becomes 5
      // January.
      if (today.GetDay() > r.DayInMonth || (today.GetDay() == r.DayInMonth && !r.IsStillDueToday(0))) ++month;
      // A DayInMonth of 0 lies below today's day, so it leads to the first of the next month.
      r.NextDate = MakeValidDate(today.GetYear(), month, std::max(1, r.DayInMonth));
      break;
    }
    case kDayAfterArchiving: {
      DateValue last;
      last.SetFromText(lastArchDay);
      // MinimumTime counts as no earlier archiving, and the separation then runs from today.
      if (last == DateValue(MinimumTime)) last = today;
      r.NextDate = last.PlusDays(r.Separation);
      break;
    }
    case kDayOnce:
    case kDayInterval: {
      DateValue d = fieldDate;
      // Either end of the date range means that no real date was chosen; the upper one is what the
      // backup-interval kind leaves in NextDate.
      if (d == DateValue(MinimumTime) || d == DateValue(MaximumTime)) d = today;
      // Only today is moved on. A date already past is kept, and CheckForOk refuses it on an
      // active record.
      if (d == today && !r.IsStillDueToday(5)) d = today.PlusDays(1);
      r.NextDate = d;
      break;
    }
    default:
      r.NextDate = r.IsStillDueToday(5) ? today : today.PlusDays(1);
      break;
  }
}

// ---- The editor's copies

ScheduleEditorModel::ScheduleEditorModel(int editMode) : mode(editMode) {}

// After a hand-back `records` is empty, so the records handed over outlive the model. Those in
// `kept` are not released here, as they still belong to the application's list.
ScheduleEditorModel::~ScheduleEditorModel() { JobConfig().ReleaseScheduleRecords(records); }

TargetRecord* ScheduleEditorModel::Copy(const TargetRecord& source) {
  TargetRecord* copy = JobConfig().NewScheduleRecord(source.Target, App().parSet);
  copy->CopyValues(source);
  // A copy keeps its source's Position, while records made by New and EnsureListed get -1.
  copy->Position = source.Position;
  records.Add(copy);
  return copy;
}

void ScheduleEditorModel::LoadApplication() {
  JobConfiguration::View view = JobConfig().Lock();
  const PointerArray& list = view.Schedules();
  for (int i = 0; i < list.GetCount(); ++i) {
    const TargetRecord* r = At(list, i);
    if (r->Active && r->TimeSelection == TIME_KEPT_APART) {
      // This is the original pointer, not a copy, so HandBackApplication has to spare it when it
      // releases the old list.
      kept.push_back(const_cast<TargetRecord*>(r));
      continue;
    }
    TargetRecord* copy = Copy(*r);
    // The special rules are matched by address here, because nothing links a copy to its original
    // later.
    if (r == view.MainRule()) mainCopy = copy;
    if (r == view.ArchiveRule()) mainReminder = copy;
  }
  // In other modes `pageMain` stays null here, so IsListed hides no record on its account and
  // EnsureListed has no simple setting to take over.
  if (mode == TARGET_COPY) pageMain = mainCopy;
  if (mode == TARGET_ARCHIVE_MESSAGE) pageMain = mainReminder;
}

// `first` is compared by address, so it has to point into `jobRecords`; otherwise `pageMain` stays
// null.
void ScheduleEditorModel::LoadJob(const PointerArray& jobRecords, const TargetRecord* first) {
  for (int i = 0; i < jobRecords.GetCount(); ++i) {
    TargetRecord* copy = Copy(*At(jobRecords, i));
    if (At(jobRecords, i) == first) pageMain = copy;
  }
}

bool ScheduleEditorModel::IsListed(const TargetRecord* r) const {
  return r->Target == mode && r->Active && r != pageMain;
}

// Built anew on each call, in the order of `records`. Line numbers are indexes into this result,
// not into `records`, and the pointers remain owned by the model.
std::vector<TargetRecord*> ScheduleEditorModel::Listed() const {
  std::vector<TargetRecord*> listed;
  for (int i = 0; i < records.GetCount(); ++i)
    if (IsListed(At(records, i))) listed.push_back(At(records, i));
  return listed;
}

void ScheduleEditorModel::EnsureListed() {
  std::vector<TargetRecord*> listed = Listed();
  if (!listed.empty()) {
    current = listed.front();
    return;
  }
  TargetRecord* made = JobConfig().NewScheduleRecord(mode, App().parSet);
  records.Add(made);
  if (pageMain) {
    made->CopyValues(*pageMain);
    pageMain->Active = 0;
  }
  // These fields are set after CopyValues so that they hold whatever the source contained.
  made->Target = mode;
  made->Active = 1;
  made->Position = -1;
  current = made;
}

// Gives -1 when `current` has no line, which can happen after CheckForOk has picked a record that
// is not listed.
int ScheduleEditorModel::CurrentLine() const {
  const std::vector<TargetRecord*> listed = Listed();
  const auto it = std::find(listed.begin(), listed.end(), current);
  return it == listed.end() ? -1 : static_cast<int>(it - listed.begin());
}

void ScheduleEditorModel::SelectLine(int line) {
  const std::vector<TargetRecord*> listed = Listed();
  if (line >= 0 && line < static_cast<int>(listed.size())) current = listed[static_cast<size_t>(line)];
}

void ScheduleEditorModel::New() {
  TargetRecord* made = JobConfig().NewScheduleRecord(mode, App().parSet);
  if (current) made->CopyValues(*current);
  made->Target = mode;
  made->Active = 1;
  made->Position = -1;
  // Without a match the new record goes to the end; with `current` at index 2 it goes in at 3.
  int at = records.GetCount();
  for (int i = 0; i < records.GetCount(); ++i)
    if (At(records, i) == current) at = i + 1;
  records.InsertAt(at, made);
  current = made;
}

BOOL ScheduleEditorModel::Delete() {
  const std::vector<TargetRecord*> listed = Listed();
  if (listed.size() <= 1 || !current) return FALSE;
  const int line = CurrentLine();
  for (int i = 0; i < records.GetCount(); ++i)
    if (At(records, i) == current) {
      records.RemoveAt(i);
      break;
    }
  // The record has already left `records`, so the destructor cannot release it a second time.
  JobConfig().ReleaseScheduleRecord(current);
  const std::vector<TargetRecord*> rest = Listed();
  current = rest[static_cast<size_t>(std::min(line, static_cast<int>(rest.size()) - 1))];
  return TRUE;
}

// Two passes make a missing weekday anywhere win over a past date. All active records are checked,
// including the page's main record and those of other modes.
UINT ScheduleEditorModel::CheckForOk() {
  for (int i = 0; i < records.GetCount(); ++i) {
    TargetRecord* r = At(records, i);
    if (r->Active && r->DaySelection == kDayWeekdays && !(r->WeekDays & 0x7F)) {
      current = r;
      return 4629;
    }
  }
  const DateValue today = Today();
  for (int i = 0; i < records.GetCount(); ++i) {
    TargetRecord* r = At(records, i);
    if (!r->Active || (r->DaySelection != kDayOnce && r->DaySelection != kDayInterval)) continue;
    if (r->NextDate.GetTime() < today.GetTime() || (r->NextDate == today && !r->IsStillDueToday(0))) {
      current = r;
      return 4628;
    }
  }
  return 0;
}

void ScheduleEditorModel::HandBackApplication() {
  JobConfiguration::View view = JobConfig().Lock();
  PointerArray& list = view.Schedules();
  // The old originals are released, except the kept ones, which are added again below. Other
  // pointers to the originals must not be used after this.
  for (int i = 0; i < list.GetCount(); ++i)
    if (std::find(kept.begin(), kept.end(), At(list, i)) == kept.end()) JobConfig().ReleaseScheduleRecord(At(list, i));
  list.RemoveAll();
  for (int i = 0; i < records.GetCount(); ++i) list.Add(records.GetAt(i));
  for (TargetRecord* r : kept) list.Add(r);
  // The old rules may name records released above, so both are replaced while the view is still
  // held.
  view.SetMainRule(mainCopy);
  view.SetArchiveRule(mainReminder);
  // The application's list owns these pointers now; leaving them here would make the destructor
  // release records in use.
  records.RemoveAll();
  kept.clear();
}

void ScheduleEditorModel::HandBackJob(PointerArray& jobRecords, TargetRecord*& first) {
  JobConfig().ReleaseScheduleRecords(jobRecords);
  for (int i = 0; i < records.GetCount(); ++i) jobRecords.Add(records.GetAt(i));
  // The job's pointer named a record just released, so it moves to the copy, or to null if LoadJob
  // found no match.
  first = pageMain;
  records.RemoveAll();
}

}  // namespace pages
