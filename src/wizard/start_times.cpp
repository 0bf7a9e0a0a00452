/*
 * Moves the start settings between the stored schedule records and the wizard's flags. Load copies
 * the main rule's kind and time and, if answers are wanted, lets Answer turn the rule states into
 * one choice. Store puts the fields back into the records under the configuration lock, saves them
 * and then writes the two program settings. The other active start rules are an answer of their
 * own on loading and are switched off on storing.
 */
#include "wizard/start_times.h"

#include "settings/job_configuration.h"
#include "settings/program_settings.h"

namespace wizard {

namespace {

enum : int { kAfternoonCopies = 2 };

TargetRecord* ScheduleAt(const PointerArray& list, int n) { return static_cast<TargetRecord*>(list.GetAt(n)); }

// With no main rule `main` is null, and then each active copy rule that is not kept apart counts
// as another one.
bool IsOtherStartRule(const TargetRecord* rule, const TargetRecord* main) {
  return rule != main && rule->Target == TARGET_COPY && rule->Active && rule->TimeSelection != TIME_KEPT_APART;
}

}  // namespace

bool HasOtherActiveMainSchedule() {
  JobConfiguration::View view = JobConfig().Lock();
  for (int i = 0; i < view.Schedules().GetCount(); ++i)
    if (IsOtherStartRule(ScheduleAt(view.Schedules(), i), view.MainRule())) return true;
  return false;
}

void StartTimes::Load(bool withAnswers, int copyTimeClass) {
  JobConfig().LoadScheduleRecords();
  bool mainActive = false;
  {
    JobConfiguration::View view = JobConfig().Lock();
    if (const TargetRecord* main = view.MainRule()) {
      startKind = main->TimeSelection;
      startTime = main->Time;
      mainActive = main->Active != 0;
    }
  }
  // A first Load without answers leaves loaded_ false, so the controller's StoreStartSettings
  // later returns without writing.
  if (!withAnswers) return;
  Answer(mainActive, HasOtherActiveMainSchedule(), copyTimeClass);
  dateRule = LoadDateRule();
  shutdownParameter = ReadProgramSetting(&ProgramSettings::shutdownPar);
  loaded_ = true;
}

void StartTimes::Answer(bool mainActive, bool othersActive, int copyTimeClass) {
  noAutoStart = morningStart = shutdownStart = clockTimeStart = otherSchedulesActive = false;
  if (othersActive) {
    otherSchedulesActive = true;
  } else if (mainActive) {
    if (startKind == TIME_CLOCK) {
      clockTimeStart = true;
    } else {
      // A main rule of another kind than clock time is placed by the copy times: class 2 gives
      // shutdownStart, 0 and 1 give morningStart.
      morningStart = copyTimeClass != kAfternoonCopies;
      shutdownStart = copyTimeClass == kAfternoonCopies;
    }
  }
  if (!otherSchedulesActive && !clockTimeStart && !morningStart && !shutdownStart) noAutoStart = true;
  // A main rule of kind TIME_CLOCK that is inactive gives noAutoStart, and so notClockTime is true
  // although startKind still says clock time.
  notClockTime = startKind != TIME_CLOCK || noAutoStart;
}

bool StartTimes::Store() {
  BOOL ok = TRUE;
  {
    JobConfiguration::View view = JobConfig().Lock();
    TargetRecord* main = view.MainRule();
    if (main) {
      main->TimeSelection = startKind;
      main->Active = noAutoStart ? 0 : 1;
      main->Time = startTime;
    }
    // The other start rules are switched off before saving, so the store never keeps them
    // active beside the simple start setting.
    for (int i = 0; i < view.Schedules().GetCount(); ++i) {
      TargetRecord* rule = ScheduleAt(view.Schedules(), i);
      if (IsOtherStartRule(rule, main)) rule->Active = 0;
    }
    ok = JobConfig().SaveScheduleRecords(FALSE, FALSE);
  }
  // The write stands left of &&, so it is tried even when an earlier one failed, and `ok` still
  // keeps that failure.
  ok = WriteProgramSetting(&ProgramSettings::dateRule, dateRule, TRUE) && ok;
  if (shutdownParameter < 0 || shutdownParameter > 4) shutdownParameter = 0;
  ok = WriteProgramSetting(&ProgramSettings::shutdownPar, shutdownParameter, TRUE) && ok;
  return ok != FALSE;
}

}  // namespace wizard
