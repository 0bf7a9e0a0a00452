// When a schedule record is due, how its next date moves on, and how long to wait.
#include <algorithm>
#include <climits>

#include "base/date_texts.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "interop/system_services.h"
#include "platform/errors/errors.h"
#include "scheduler/parset_jobs.h"
#include "scheduler/scheduler.h"

namespace {

constexpr int kDueAheadSeconds = 10;    // a start this close counts as reached
constexpr int kLateWindowSeconds = 300;  // a start missed by at most this much still runs
constexpr int kArchRefMissing = -1;

// The record's time of day on its next date (a time the clock skips starts at the change, a
// repeated hour at its first reading).
TimeValue StartOf(const ScheduleRecord& r) {
  return AtClockTime(r.NextDate, r.Time.GetHour(), r.Time.GetMinute(), r.Time.GetSecond());
}

const char* ArchRefName(int target) {
  if (target == TARGET_ARCHIVE_MESSAGE) return "ArchRefVolume";
  if (target == TARGET_ARCHIVE) return "ArchRefVolume2";
  return nullptr;
}

// `date` moved by `days` calendar days; MinimumTime when the step leaves what a date can hold.
DateValue StepDays(DateValue date, long long days) {
  if (days < INT_MIN || days > INT_MAX) return DateValue(MinimumTime, TRUE);
  date.AddDays(static_cast<int>(days));
  return date;
}

// Day `dayInMonth` (or the month's last day) `months` months after the month of `date`;
// MinimumTime when that lies beyond any year a date can hold.
DateValue StepMonths(const DateValue& date, long long months, int dayInMonth) {
  const long long index = date.GetYear() * 12LL + (date.GetMonth() - 1) + months;
  if (index < 1970 * 12LL || index >= 2100 * 12LL) return DateValue(MinimumTime, TRUE);
  return DateValue(MakeValidDate(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, dayInMonth));
}

}  // namespace

void Scheduler::WriteDate(const ScheduleRecord& r, const char* name, const DateValue& date) {
  if (r.Position < 0) return;  // records that exist only in memory keep their dates there
  if (!WriteParSetRegistryString(r.ParSet, MakeScheduleName(r.Position), name, date.Format(0), FALSE)) {
    logs_.WriteDebugLog("***  Writing %s of Schedule%03d (ParSet %d) failed (Error %u)", name, r.Position, r.ParSet,
                        static_cast<unsigned>(GetLastError()));
  }
}

BOOL Scheduler::AdvanceNextDate(ScheduleRecord& r, BOOL quiet, BOOL allowDrive) {
  if (r.Position < 0 && (r.DaySelection == 0 || r.DaySelection == 3)) return FALSE;
  if (!allowDrive && (r.TimeSelection == TIME_DRIVE || r.TimeSelection == TIME_KEPT_APART)) return FALSE;
  const DateValue nowDate(now_);
  if (r.NextDate == DateValue(MinimumTime)) r.NextDate = nowDate.PlusDays(-1);
  if (r.DaySelection != 5) {
    const int lookBack = r.DaySelection == 2 ? 366 : r.DaySelection == 4 ? 8 : 2;
    const DateValue earliest = nowDate.PlusDays(-lookBack);
    if (r.NextDate < earliest) r.NextDate = earliest;
  }
  const long long n = mode.ServiceArithmetic() ? std::max(r.Separation, 1) : 1;
  const MyCString key = MakeScheduleName(r.Position);
  const DateValue before = r.NextDate;
  switch (r.DaySelection) {
    case 0:  // once
      if (!quiet) {
        if (r.TimeSelection == TIME_KEPT_APART) {
          WriteParSetRegistryInt(r.ParSet, key, "Active", 0, FALSE);
        } else {
          WriteParSetRegistryInt(r.ParSet, key, "Deleted", 1, FALSE);
          host_.QueueDisplayCommand(120 + r.ParSet);
        }
      }
      return FALSE;
    case 1:  // daily
      r.NextDate.AddDays(1);
      break;
    case 2:  // every n days
      r.NextDate = StepDays(r.NextDate, r.Separation == 0 ? 7 : r.Separation);
      break;
    case 3:  // every n backups: the copy program counts
      WriteParSetRegistryInt(r.ParSet, key, "FBCounter", r.Separation, FALSE);
      return FALSE;
    case 4: {  // weekly
      r.NextDate = StepDays(r.NextDate, (n - 1) * 7 + 1);
      bool matched = false;
      for (int i = 0; i < 7 && !matched; ++i) {
        matched = IsWeekdaySelected(r.WeekDays, r.NextDate);
        if (!matched) r.NextDate.AddDays(1);
      }
      if (!matched) return FALSE;
      break;
    }
    case 5:  // monthly
      r.NextDate = StepMonths(r.NextDate, n, r.DayInMonth);
      break;
    case 6:  // archive volume
      if (!quiet) {
        if (const char* name = ArchRefName(r.Target))
          WriteParSetRegistryInt(r.ParSet, "DynData", name, GetArchiveVolumeWithoutToday(r.ParSet), FALSE);
      }
      if (r.TimeSelection != TIME_CLOCK) return FALSE;
      r.NextDate.AddDays(1);
      break;
    case 7:  // days after the last archiving: the archiving side sets the real date
      if (!quiet) r.NextDate = DateValue(MaximumTime).PlusDays(-1);
      return TRUE;
    default:
      return FALSE;
  }
  if (r.NextDate > before) return TRUE;
  // The rule cannot reach a later date (a step out of the date range, or a step backwards):
  // every loop over its dates would run for ever, so it is switched off.
  r.NextDate = before;
  DeactivateRule(r);
  return FALSE;
}

void Scheduler::DeactivateRule(const ScheduleRecord& r) {
  MyCString line;
  line.Format("Schedule%03d (ParSet %d) deactivated: no next date after %s (DaySelection %d, Separation %d)",
              r.Position, r.ParSet, r.NextDate.Format(0).str().c_str(), r.DaySelection, r.Separation);
  logs_.WriteSchedulerLog(line, true);
  if (r.Position < 0) return;
  if (!WriteParSetRegistryInt(r.ParSet, MakeScheduleName(r.Position), "Active", 0, FALSE)) {
    logs_.WriteDebugLog("***  Writing Active of Schedule%03d (ParSet %d) failed (Error %u)", r.Position, r.ParSet,
                        static_cast<unsigned>(GetLastError()));
  }
}

BOOL Scheduler::ArchiveVolumeReached(const ScheduleRecord& r) {
  const char* name = ArchRefName(r.Target);
  int ref = name ? GetParSetRegistryInt(r.ParSet, "DynData", name, kArchRefMissing) : 999999999;
  if (ref < 0) {
    ref = GetArchiveVolumeWithoutToday(r.ParSet);
    WriteParSetRegistryInt(r.ParSet, "DynData", name, ref, FALSE);
  }
  const long long limit = static_cast<long long>(r.ArchState) * 1024;
  return limit > ref && GetParSetRegistryInt(r.ParSet, "DynData", "ArchVolume", 0) >= limit &&
         GetArchiveVolumeWithoutToday(r.ParSet) >= limit;
}

void Scheduler::CheckEventSchedules(int mask, int parSet) {
  mask &= ~TIME_CLOCK;
  for (auto& record : schedules_) {
    ScheduleRecord& r = *record;
    if (!(r.TimeSelection & mask) || (parSet >= 0 && r.ParSet != parSet)) continue;
    if (r.DaySelection == 6) {
      if (!ArchiveVolumeReached(r)) continue;
      if (HasActiveJob(r.ParSet)) AddToDueList(&r);
      AdvanceNextDate(r, FALSE, FALSE);
      continue;
    }
    CheckEventRecord(r);
  }
}

void Scheduler::CheckEventRecord(ScheduleRecord& r) {
  BOOL changed = r.NextDate < today_;
  if (r.ActionDate > today_) {
    // The clock was set back: start again from today.
    changed = TRUE;
    r.NextDate = today_;
    if (!AdvanceNextDate(r, TRUE, FALSE)) r.NextDate.AddDays(1);
    WriteNextDate(r);
  }
  if (r.DaySelection == 1) {
    const DateValue latest = r.OncePerDay ? today_.PlusDays(1) : today_;
    if (r.NextDate > latest) {
      r.NextDate = latest;
      WriteNextDate(r);
    }
  }
  if (r.NextDate <= today_) {
    if (r.Redo()) r.ActionDate = today_;
    while (true) {
      if (r.NextDate == today_) {
        r.ActionDate = today_;
        changed = FALSE;
      }
      if (r.NextDate > today_) {
        WriteNextDate(r);
        break;
      }
      if (!AdvanceNextDate(r, FALSE, FALSE)) break;
    }
  }
  if (r.ActionDate == today_ && HasActiveJob(r.ParSet)) AddToDueList(&r);
  if (r.OncePerDay || changed) r.ActionDate = today_.PlusDays(-3);
  WriteActionDate(r);
}

void Scheduler::CheckClockRecord(ScheduleRecord& r, BOOL& found) {
  if (r.ActionDate > today_) {
    // The clock was set back.
    r.ActionDate = today_.PlusDays(-3);
    WriteActionDate(r);
    r.NextDate = today_;
    if (!AdvanceNextDate(r, FALSE, FALSE)) r.NextDate.AddDays(1);
    WriteNextDate(r);
  }
  if (r.DaySelection == 1 && r.NextDate > today_.PlusDays(1)) {
    r.NextDate = today_.PlusDays(1);
    WriteNextDate(r);
  }
  TimeValue start = StartOf(r);
  const BOOL blocked = r.DaySelection == 6 && !ArchiveVolumeReached(r);
  bool advanced = false, due = false;
  while (start.GetTime() <= now_.GetTime() + kDueAheadSeconds) {
    due = due || r.Redo();
    if (!due && start.GetTime() >= now_.GetTime() - kLateWindowSeconds) due = true;
    advanced = true;
    if (!AdvanceNextDate(r, blocked, FALSE)) {
      start = MaximumTime;
      break;
    }
    start = StartOf(r);
  }
  if (advanced) WriteNextDate(r);
  if (due && !blocked) {
    if (HasActiveJob(r.ParSet)) AddToDueList(&r);
    r.ActionDate = today_;
    WriteActionDate(r);
  }
  if (start < nextStart_) nextStart_ = start;
  if (start != MaximumTime) found = TRUE;
}

BOOL Scheduler::ComputeNextStart() {
  now_ = GetCurrentDateTime();
  nextStart_ = MaximumTime;
  BOOL found = FALSE;
  for (auto& record : schedules_) {
    switch (record->TimeSelection) {
      case TIME_CLOCK:
        CheckClockRecord(*record, found);
        break;
      case TIME_SHUTDOWN:
      case TIME_AFTER_BACKUP:
      case TIME_DRIVE:
      case TIME_KEPT_APART:
        found = TRUE;  // the event can still come
        break;
      default:
        break;
    }
  }
  waitSeconds_ = kDefaultWaitSeconds;
  if (nextStart_ != MaximumTime) {
    const long long seconds = static_cast<long long>(nextStart_.GetTime()) - now_.GetTime();
    waitSeconds_ = static_cast<int>(std::clamp<long long>(seconds, kMinWaitSeconds, kMaxWaitSeconds));
    MyCString line;
    line.Format("Beginning wait %5d seconds     (Next run: %s)", waitSeconds_,
                nextStart_.Format("%Y-%m-%d %H:%M:%S").str().c_str());
    logs_.WriteSchedulerLog(line, true);
    if (!mode.ServiceArithmetic()) {
      actions_.CancelActions(AT_TERMINATE, -1);
      host_.StartWaitTimer(waitSeconds_ * 1000);
      found = TRUE;
      logs_.WriteDebugLog("...  CChronoarchiveApp::Starting Wait - NextStartTime: %s",
                          nextStart_.Format("%Y-%m-%d %H:%M:%S").str().c_str());
    }
  }
  if (!found) {
    // A job that keeps a user-mode scheduler running for its drive and event triggers.
    for (int parSet : kSchedulerParSets) {
      for (const ParSetJob& job : ReadParSetJobs(parSet)) {
        if ((job.flags & kJobKeepsScheduler) && !(job.flags & kJobInactive)) found = TRUE;
      }
    }
  }
  return found;
}

BOOL Scheduler::RunEventSchedules(int mask, int parSet) {
  LoadSchedules();
  CheckEventSchedules(mask, parSet);
  if (dueList_.empty()) return FALSE;
  dueActions_.DoActions();
  return TRUE;
}
