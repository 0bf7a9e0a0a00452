/*
 * Translates between a copy start mode and the schedule records, derives the copy time class and
 * the shut-down choice from those records, and handles the retry settings and the scheduler's
 * wake-up. FindCopyStartRecords comes first; its result points at the records of the schedule
 * list, so LoadCopyStartMode, ApplyCopyStartMode and SetCopyTime change them in place and the
 * records must outlive it. WakeScheduler keeps one flag between calls, which
 * ResetSchedulerWakeState clears.
 */
#include "pages/run_settings.h"

#include <algorithm>
#include <atomic>

#include "settings/program_settings.h"
#include "base/arrays.h"
#include "base/date_texts.h"
#include "interop/companion.h"
#include "settings/machine_policy.h"
#include "settings/registry_access.h"
#include "settings/schedule_records.h"

namespace pages {

namespace {

// Whether the last wake-up found timed schedules (one program run shares it).
std::atomic<bool> g_hadTimedSchedule{false};

TargetRecord* RecordAt(const PointerArray& list, int i) { return static_cast<TargetRecord*>(list.GetAt(i)); }

// Null entries, inactive records and those marked TIME_KEPT_APART are passed over, so visitors can
// use the reference without a check.
template <class Visit>
void ForActiveCopyRecords(const PointerArray& schedules, Visit visit) {
  for (int i = 0; i < schedules.GetCount(); ++i) {
    const TargetRecord* r = RecordAt(schedules, i);
    if (r && r->Target == TARGET_COPY && r->Active && r->TimeSelection != TIME_KEPT_APART) visit(*r);
  }
}

// Today, or tomorrow when the record's start has passed for today.
DateValue NextDayFor(const TargetRecord& record) {
  DateValue day(GetCurrentDateTime());
  if (!record.IsStillDueToday(0)) day.AddDays(1);
  return day;
}

}  // namespace

int TimeSelectionOfMode(int mode) {
  switch (mode) {
    case kStartFirstLogon:
      return TIME_FIRST_START;
    case kStartEveryLogon:
      return TIME_EVERY_START;
    case kStartAtTime:
      return TIME_CLOCK;
    case kStartUsbDrive:
      return TIME_DRIVE;
    case kStartAtShutdown:
      return TIME_SHUTDOWN;
    default:
      return -1;
  }
}

CopyStartRecords FindCopyStartRecords(const PointerArray& schedules, TargetRecord* main) {
  CopyStartRecords records;
  records.main = main;
  for (int i = 0; i < schedules.GetCount(); ++i) {
    TargetRecord* r = RecordAt(schedules, i);
    if (r && r != main && r->Target == TARGET_COPY && r->TimeSelection != TIME_KEPT_APART) records.detailed.push_back(r);
  }
  return records;
}

int LoadCopyStartMode(CopyStartRecords& records) {
  const bool detailed =
      std::any_of(records.detailed.begin(), records.detailed.end(), [](const TargetRecord* r) { return r->Active != 0; });
  for (TargetRecord* r : records.detailed) r->Active = detailed ? 1 : 0;
  if (detailed && records.main) records.main->Active = 0;
  if (records.main && records.main->Active) {
    for (int mode : {kStartFirstLogon, kStartEveryLogon, kStartAtTime, kStartAtShutdown, kStartUsbDrive})
      if (TimeSelectionOfMode(mode) == records.main->TimeSelection) return mode;
    // The main copy record is active, but none of the five simple modes yields its TimeSelection.
    // This differs from kStartNone, which means that nothing is active.
    return kStartNoMode;
  }
  return detailed ? kStartDetailed : kStartNone;
}

void ApplyCopyStartMode(CopyStartRecords& records, int mode, const TimeValue& time) {
  TargetRecord* main = records.main;
  if (main) {
    main->Time = time;
    // Modes without a simple time selection give -1 and fail this test, so the main copy record
    // keeps its earlier TimeSelection while it is switched off.
    if (TimeSelectionOfMode(mode) > 0) main->TimeSelection = TimeSelectionOfMode(mode);
  }
  if (mode != kStartDetailed) {
    for (TargetRecord* r : records.detailed) r->Active = 0;
    // Has to follow the change of Time above, because NextDayFor asks the record itself. At 10:00,
    // a clock time of 09:00 gives tomorrow and 11:00 gives today.
    if (main) main->NextDate = NextDayFor(*main);
  } else {
    for (TargetRecord* r : records.detailed) r->Active = 1;
  }
  // After this the main copy record and the detailed ones are not active together: a simple mode
  // leaves only the main one on, kStartDetailed only the others, kStartNone neither.
  if (main) main->Active = (mode != kStartNone && mode != kStartDetailed) ? 1 : 0;
}

// Leaves Active and TimeSelection as they are, but recalculates the next date, since a new time
// can move the start from today to tomorrow or back.
void SetCopyTime(CopyStartRecords& records, const TimeValue& time) {
  if (!records.main) return;
  records.main->Time = time;
  records.main->NextDate = NextDayFor(*records.main);
}

int ClassifyCopyTime(const PointerArray& schedules) {
  bool morning = false, evening = false;
  ForActiveCopyRecords(schedules, [&](const TargetRecord& r) {
    switch (r.TimeSelection) {
      case TIME_FIRST_START:
      case TIME_EVERY_START:
        morning = true;
        break;
      case TIME_SHUTDOWN:
        evening = true;
        break;
      case TIME_CLOCK:
        (r.Time.GetHour() < 12 ? morning : evening) = true;
        break;
      default:
        break;
    }
  });
  // Morning wins when both are found: a record at 07:00 and another at shut-down give 1.
  return morning ? 1 : evening ? 2 : 0;
}

int DateRuleForCopyTime(int timeClass) { return timeClass == 1 ? 2 : timeClass == 2 ? 0 : -1; }

BOOL CanShutDownAfterCopy(BOOL forbidden, int mode, const PointerArray& schedules) {
  if (forbidden || mode == kStartNone) return FALSE;
  // Decided by the mode alone, before the records are looked at, so it holds even if they do not
  // follow the mode yet.
  if (mode == kStartAtTime) return TRUE;
  bool timed = false;
  ForActiveCopyRecords(schedules, [&](const TargetRecord& r) {
    if (r.TimeSelection == TIME_CLOCK || r.TimeSelection == TIME_DRIVE) timed = true;
  });
  return timed ? TRUE : FALSE;
}

ShutdownPlan ChosenShutdownPlan(BOOL logOut, BOOL shutDown) {
  if (logOut) return ShutdownPlan::LogOff;
  return shutDown ? ShutdownPlan::ShutDown : ShutdownPlan::None;
}

BOOL IsShutdownForbidden() { return MachinePolicy::Read().shutdownForbidden ? TRUE : FALSE; }

TimeValue ClampDayChangeTime(const TimeValue& time, BOOL* changed) {
  const int hour = time.GetHour(), minute = time.GetMinute(), second = time.GetSecond();
  // 08:00:00 itself is still accepted, while 08:00:01 counts as late.
  const bool late = hour > 8 || (hour == 8 && (minute > 0 || second > 0));
  if (changed) *changed = late ? TRUE : FALSE;
  if (!late) return time;
  // 14:30 becomes 08:00:00 and 22:15 becomes 00:00:00.
  return AtClockTime(time, hour < 16 ? 8 : 0, 0, 0);
}

TimeValue ReadDayChangeTime() { return ParseTimeOfDay(ReadProgramSetting(&ProgramSettings::dayChangeTime)); }

int ReadRunRetryCount() { return ReadProgramSetting(&ProgramSettings::runRetryCount); }
int ReadRunRetryDelay() { return ReadProgramSetting(&ProgramSettings::runRetryDelay); }

namespace {

// A default value leaves no stored entry: an existing one is deleted, and if there is none the
// call succeeds without touching the settings.
BOOL StoreOrDelete(int ProgramSettings::*field, int value, BOOL changeNotice) {
  if (value != ProgramSettingDefault(field)) return WriteProgramSetting(field, value, changeNotice);
  if (!ExistsProgramSetting(field)) return TRUE;
  return DeleteProgramSetting(field, changeNotice);
}

}  // namespace

MyCString ReadLatestSaveDate() { return GetAppRegistryString("DynData", "LatestSaveDate", ""); }

BOOL StoreRunRetryCount(int count, BOOL changeNotice) {
  // The clamp comes before the comparison with the default, so a count of 150 is treated as 99
  // throughout.
  return StoreOrDelete(&ProgramSettings::runRetryCount, std::clamp(count, 0, kRunRetryCountMax), changeNotice);
}

BOOL StoreRunRetryDelay(int seconds, BOOL changeNotice) {
  return StoreOrDelete(&ProgramSettings::runRetryDelay, std::clamp(seconds, kRunRetryDelayMin, kRunRetryDelayMax), changeNotice);
}

BOOL WakeScheduler(const PointerArray& schedules, BOOL portable, const SchedulerCalls& calls) {
  const bool timed = HasActiveTimedSchedule(schedules) != FALSE;
  // The remembered flag sends one more event after the last timed schedule has gone: calls that
  // find true, false, false send, send and do nothing.
  if ((timed || g_hadTimedSchedule) && !portable) {
    const BOOL delivered = calls.sendWakeUp ? calls.sendWakeUp() : SendSchedulerEvent(SC_WAKEUP, SCHEDULER_ROUTE_BOTH);
    // Starting the scheduler needs a current timed schedule; when the last one has just gone, an
    // undelivered event is simply dropped.
    if (!delivered && timed) {
      if (calls.start)
        calls.start();
      else
        StartProgram("ChronoRun.exe", std::vector<std::string>{"/C"});
    }
  }
  // Updated even when the event was not delivered or portable mode held it back, so the next call
  // compares with what this one found.
  g_hadTimedSchedule = timed;
  return timed ? TRUE : FALSE;
}

void ResetSchedulerWakeState() { g_hadTimedSchedule = false; }

}  // namespace pages
