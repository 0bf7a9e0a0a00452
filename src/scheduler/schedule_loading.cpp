// Loading the schedule records of every parameter set for one pass.
#include <algorithm>

#include "settings/program_settings.h"
#include "base/date_texts.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "scheduler/parset_jobs.h"
#include "scheduler/scheduler.h"

namespace {

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

DateValue ReadDate(int parSet, const MyCString& key, const char* name) {
  // An empty or malformed text gives the minimum date (1980-01-01).
  return DateValue(ParseDateTime(GetParSetRegistryString(parSet, key, name, "")));
}

}  // namespace

Scheduler::Scheduler(SchedulerHost& host, SchedulerLogs& logs, ActionQueue& actions)
    : host_(host), logs_(logs), actions_(actions), archiveVolume_(&logs) {}

void Scheduler::AddToDueList(ScheduleRecord* record) {
  if (std::find(dueList_.begin(), dueList_.end(), record) == dueList_.end()) dueList_.push_back(record);
}

void Scheduler::LoadSchedules() {
  now_ = GetCurrentDateTime();
  today_ = DateValue(now_);
  dueList_.clear();
  schedules_.clear();
  for (int parSet : kSchedulerParSets) {
    if (ExistsRegistryKey(HKEY_CURRENT_USER, GetParSetKeyPath(parSet))) LoadParSet(parSet);
  }
}

void Scheduler::LoadParSet(int parSet) {
  int mainCount = 0;
  bool shutdownSeen = false;
  for (int j = 0;; ++j) {
    const MyCString key = MakeScheduleName(j);
    auto num = [&](const char* name, int def) { return GetParSetRegistryInt(parSet, key, name, def); };
    const int target = num("Target", 0);
    if (target == 0) break;  // a gap ends the list
    if (target > 15) continue;
    if (num("Deleted", 0) != 0) continue;
    if (target == TARGET_COPY) ++mainCount;  // an inactive copy rule also keeps the default away
    if (num("Active", 0) == 0) continue;

    auto r = std::make_unique<ScheduleRecord>(target, parSet);
    r->DaySelection = num("DaySelection", 0);
    r->TimeSelection = num("TimeSelection", 0);
    if (r->TimeSelection == TIME_SHUTDOWN) shutdownSeen = true;
    r->ArchState = num("ArchState", 0);
    r->NextDate = ReadStoredNextDate(GetParSetRegistryString(parSet, key, "NextDate", ""));
    r->ActionDate = ReadDate(parSet, key, "ActionDate");
    r->Time = ParseTimeOfDay(GetParSetRegistryString(parSet, key, "Time", ""));
    r->WeekDays = num("WeekDays", 0);
    r->Separation = num("Separation", 1);
    r->Position = j;
    if (!InRange(r->Target, 0, 20) || !InRange(r->DaySelection, 0, 20) || !InRange(r->TimeSelection, 0, 127)) {
      if (target == TARGET_COPY) --mainCount;
      continue;
    }
    r->DayInMonth = num("DayInMonth", 0);
    if (r->DaySelection == 5 && r->DayInMonth == 0) {
      r->DayInMonth = r->Separation;
      r->Separation = 1;
    }
    // No rule runs more often than every time, as the configuration program reads it; 0 keeps
    // its meaning of the day rules (every 7 days).
    if (r->Separation < 0) r->Separation = 1;
    if (mode.ServiceArithmetic()) {
      r->Redo() = num("NotRedo", 0) == 0 ? 1 : 0;
    } else if (r->DaySelection == 4 || r->DaySelection == 5) {
      // Plain user mode runs weekly and monthly rules every period.
      r->Separation = 1;
    }
    schedules_.push_back(std::move(r));
  }

  int noRepeat = ReadProgramSetting(&ProgramSettings::noRepeatShutdownCopy, parSet);
  if (noRepeat < 0) {
    noRepeat = 0;
    WriteProgramSetting(&ProgramSettings::noRepeatShutdownCopy, 0, FALSE, parSet);
  }
  if (noRepeat == 0 && shutdownSeen && GetParSetRegistryInt(parSet, "DynData", "ShutdownCopyPending", 0) != 0) {
    // The shutdown copy that was lost is caught up at the next boot.
    auto r = std::make_unique<ScheduleRecord>(TARGET_COPY, parSet);
    r->DaySelection = 0;
    r->TimeSelection = TIME_EVERY_START;
    r->OncePerDay = 1;
    r->NextDate = today_;
    r->ActionDate = today_;
    schedules_.push_back(std::move(r));
  }
  if (mainCount == 0 && ReadProgramSetting(&ProgramSettings::noAutomaticRun, parSet) == 0) {
    // A parameter set without a copy rule copies daily.
    auto r = std::make_unique<ScheduleRecord>(TARGET_COPY, parSet);
    if (ReadProgramSetting(&ProgramSettings::runAtTime, parSet) != 0)
      r->TimeSelection = TIME_CLOCK;
    else
      r->TimeSelection = ReadProgramSetting(&ProgramSettings::onlyOncePerDay, parSet) != 0 ? TIME_FIRST_START
                                                                                            : TIME_EVERY_START;
    const TimeValue runTime = ParseDateTime(ReadProgramSetting(&ProgramSettings::runTime, parSet));
    if (runTime != MinimumTime) r->Time = runTime;
    schedules_.insert(schedules_.begin(), std::move(r));
  }
  for (auto& r : schedules_) {
    if (r->TimeSelection == TIME_FIRST_START) {
      r->TimeSelection = TIME_EVERY_START;
      r->OncePerDay = 1;
    }
  }
}
