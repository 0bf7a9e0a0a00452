#include "wizard/start_time_steps.h"

#include "base/message_box.h"
#include "settings/job_configuration.h"

namespace wizard {

namespace {

enum : UINT {
  kNoAutomaticRunsQuestion = 2239,
  kMorningExpected = 24598,
  kEveningExpected = 2599,
  kHalfOfDayQuestion = 2600,
};

enum : int { kAtClockTime = 4, kFirstStart = 1, kEveryStart = 2, kAtShutdown = 8, kMorning = 1, kEvening = 2 };

// The time of day on the fixed day the comparisons use.
TimeValue OnFixedDay(int hour, int minute, int second) { return TimeValue(2006, 1, 1, hour, minute, second, -1); }

}  // namespace

bool NightOffNext(WizardController& wizard) {
  if (!wizard.notClockTime) {
    wizard.startKind = kAtClockTime;
    wizard.shutdownParameter = 0;
  }
  return wizard.BaseNext();
}

StartChoice ChosenStart(const WizardController& wizard) {
  if (wizard.morningStart) return StartChoice::kBeforeWork;
  if (wizard.shutdownStart) return StartChoice::kAfterWork;
  if (wizard.clockTimeStart) return StartChoice::kClockTime;
  if (wizard.otherSchedulesActive) return StartChoice::kDetailed;
  return StartChoice::kNone;
}

void ChooseStart(WizardController& wizard, StartChoice choice) {
  wizard.morningStart = choice == StartChoice::kBeforeWork;
  wizard.shutdownStart = choice == StartChoice::kAfterWork;
  wizard.clockTimeStart = choice == StartChoice::kClockTime;
  wizard.otherSchedulesActive = choice == StartChoice::kDetailed;
  wizard.noAutoStart = choice == StartChoice::kNone;
}

StartChoice StartChoiceAfterKey(StartChoice current, bool up) {
  if (up) return current == StartChoice::kNone ? StartChoice::kAfterWork : StartChoice::kBeforeWork;
  return current == StartChoice::kBeforeWork ? StartChoice::kAfterWork : StartChoice::kNone;
}

bool MorningNext(WizardController& wizard) {
  if (wizard.noAutoStart && !wizard.manualStartConfirmed) {
    if (ShowMessageBox(wizard.Host().MessageParent(), LoadStr(kNoAutomaticRunsQuestion), MB_YESNO | MB_ICONINFORMATION) !=
        IDYES)
      return false;
    wizard.manualStartConfirmed = true;
  }
  wizard.BaseNext();
  if (wizard.noAutoStart) {
    wizard.state = 31;
    return true;
  }
  wizard.dateRule = wizard.morningStart || wizard.otherSchedulesActive ? 2 : 0;
  if (!wizard.notClockTime) {
    wizard.startKind = kAtClockTime;
    wizard.state = 29;
  } else if (wizard.morningStart) {
    if (wizard.startKind != kEveryStart) wizard.startKind = kFirstStart;
  } else if (wizard.shutdownStart) {
    if (wizard.startKind != kAtClockTime) wizard.startKind = kAtShutdown;
    wizard.state = 28;
  } else if (wizard.clockTimeStart) {
    wizard.startKind = kAtClockTime;
    wizard.state = 29;
  }
  if (!wizard.otherSchedulesActive) return true;
  // Detailed planning: the job and the start settings are stored, then the run settings page
  // opens its schedule editor.
  if (!wizard.startTimesOnly && !wizard.CreateJob()) {
    wizard.state = wizard.Stack().IsEmpty() ? 26 : wizard.Stack().Pop();
    return false;
  }
  wizard.state = kFinished;
  if (wizard.StoreStartSettings()) MarkStartTimesConfigured();
  wizard.Host().PlanDetailedSchedules();
  return true;
}

bool OnlyOnceNext(WizardController& wizard) {
  wizard.BaseNext();
  wizard.state += 3;
  return true;
}

bool AtShutdownNext(WizardController& wizard, bool atShutdown) {
  wizard.BaseNext();
  wizard.shutdownParameter = atShutdown ? 0 : 3;
  wizard.startKind = atShutdown ? kAtShutdown : kAtClockTime;
  if (wizard.startKind != kAtClockTime || wizard.noAutoStart) wizard.state += 2;
  return true;
}

int ClockTimeInit(WizardController& wizard) {
  const int half = wizard.shutdownParameter == 0 && wizard.morningStart ? kMorning : kEvening;
  const TimeValue& t = wizard.startTime;
  TimeValue time = OnFixedDay(t.GetHour(), t.GetMinute(), t.GetSecond());
  const TimeValue noon = OnFixedDay(12, 0, 0);
  if (half == kMorning && time >= noon) time = OnFixedDay(3, 0, 0);
  if (half == kEvening && time < noon) time = OnFixedDay(22, 0, 0);
  wizard.startTime = time;
  return half;
}

bool ClockTimeNext(WizardController& wizard, int dayHalf, const TimeValue& time) {
  const bool morning = time.GetHour() < 12;
  if (wizard.clockTimeStart) {
    wizard.dateRule = morning ? 2 : 0;
  } else if (morning != (dayHalf == kMorning)) {
    const MyCString text = LoadStr(dayHalf == kMorning ? kMorningExpected : kEveningExpected) + LoadStr(kHalfOfDayQuestion);
    if (ShowMessageBox(wizard.Host().MessageParent(), text, MB_YESNO) != IDYES) return false;
  }
  wizard.BaseNext();
  if ((wizard.notClockTime || wizard.morningStart) && !wizard.clockTimeStart) ++wizard.state;
  wizard.startKind = kAtClockTime;
  wizard.startTime = OnFixedDay(time.GetHour(), time.GetMinute(), time.GetSecond());
  wizard.noAutoStart = false;
  return true;
}

void ChooseAfterRun(WizardController& wizard, int shutdownPar) { wizard.shutdownParameter = shutdownPar; }

bool RepeatNext(WizardController& wizard) {
  wizard.BaseNext();
  if (!wizard.StoreStartSettings()) {
    wizard.state = wizard.Stack().Pop();
    return false;
  }
  MarkStartTimesConfigured();
  if (wizard.startTimesOnly) wizard.state = kFinished;
  return true;
}

bool ImmediateStartNext(WizardController& wizard, bool startNow) {
  wizard.startNow = startNow;
  if (!wizard.CreateJob()) return false;
  if (startNow) wizard.Host().StartCopyNow();
  wizard.BaseNext();
  return true;
}

void ImmediateStartFinish(WizardController& wizard, bool startNow) {
  if (ImmediateStartNext(wizard, startNow)) wizard.state = kFinished;
}

void ImmediateStartBack(WizardController& wizard, bool startNow) {
  wizard.startNow = startNow;
  wizard.BaseBack();
}

}  // namespace wizard
