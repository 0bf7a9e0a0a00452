/*
 * Turns the answers on the start-time pages into the settings in wizard.Times() and picks the page
 * that follows. ChooseStart sets the flags for the kind of start, and the later steps read them
 * together with notClockTime to derive startKind, dateRule and shutdownParameter. Where pages are
 * passed over, BaseNext goes first and Skip or GoTo then moves on from there, so that order
 * matters. The settings are stored by RepeatNext or, for detailed planning, by MorningNext; the
 * immediate-start step creates the job before any run.
 */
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

// Two separate sets of numbers: the first four are values of startKind, the last two name the half
// of the day that ClockTimeInit returns and ClockTimeNext takes. They overlap at 1 and 2, so they
// must not be mixed.
enum : int { kAtClockTime = 4, kFirstStart = 1, kEveryStart = 2, kAtShutdown = 8, kMorning = 1, kEvening = 2 };

// The time of day on the fixed day the comparisons use.
TimeValue OnFixedDay(int hour, int minute, int second) { return TimeValue(2006, 1, 1, hour, minute, second, -1); }

}  // namespace

bool NightOffNext(WizardController& wizard) {
  if (!wizard.Times().notClockTime) {
    wizard.Times().startKind = kAtClockTime;
    wizard.Times().shutdownParameter = 0;
  }
  return wizard.BaseNext();
}

// The first flag set wins, in this order. With none set the answer is kNone; noAutoStart itself is
// not read.
StartChoice ChosenStart(const WizardController& wizard) {
  if (wizard.Times().morningStart) return StartChoice::kBeforeWork;
  if (wizard.Times().shutdownStart) return StartChoice::kAfterWork;
  if (wizard.Times().clockTimeStart) return StartChoice::kClockTime;
  if (wizard.Times().otherSchedulesActive) return StartChoice::kDetailed;
  return StartChoice::kNone;
}

// Writes all five flags, so exactly one is true afterwards and no earlier choice lingers.
void ChooseStart(WizardController& wizard, StartChoice choice) {
  wizard.Times().morningStart = choice == StartChoice::kBeforeWork;
  wizard.Times().shutdownStart = choice == StartChoice::kAfterWork;
  wizard.Times().clockTimeStart = choice == StartChoice::kClockTime;
  wizard.Times().otherSchedulesActive = choice == StartChoice::kDetailed;
  wizard.Times().noAutoStart = choice == StartChoice::kNone;
}

StartChoice StartChoiceAfterKey(StartChoice current, bool up) {
  // Up goes from none to after work, and from anything else to before work. Down goes from before
  // work to after work, and from anything else to none. A clock-time or detailed choice is thus
  // left by either key and not reached by them.
  if (up) return current == StartChoice::kNone ? StartChoice::kAfterWork : StartChoice::kBeforeWork;
  return current == StartChoice::kBeforeWork ? StartChoice::kAfterWork : StartChoice::kNone;
}

bool MorningNext(WizardController& wizard) {
  // The confirmation is remembered, so the question does not return once it was answered with Yes.
  if (wizard.Times().noAutoStart && !wizard.Times().manualStartConfirmed) {
    if (ShowMessageBox(wizard.Host().MessageParent(), LoadStr(kNoAutomaticRunsQuestion), MB_YESNO | MB_ICONINFORMATION) !=
        IDYES)
      return false;
    wizard.Times().manualStartConfirmed = true;
  }
  wizard.BaseNext();
  if (wizard.Times().noAutoStart) {
    wizard.GoTo(31);
    return true;
  }
  wizard.Times().dateRule = wizard.Times().morningStart || wizard.Times().otherSchedulesActive ? 2 : 0;
  if (!wizard.Times().notClockTime) {
    wizard.Times().startKind = kAtClockTime;
    wizard.GoTo(29);
  } else if (wizard.Times().morningStart) {
    // An every-start choice made earlier survives; any other kind becomes first start. No GoTo is
    // needed, as BaseNext has already reached state 27.
    if (wizard.Times().startKind != kEveryStart) wizard.Times().startKind = kFirstStart;
  } else if (wizard.Times().shutdownStart) {
    // Likewise keeps a clock time chosen earlier on the shut-down page.
    if (wizard.Times().startKind != kAtClockTime) wizard.Times().startKind = kAtShutdown;
    wizard.GoTo(28);
  } else if (wizard.Times().clockTimeStart) {
    wizard.Times().startKind = kAtClockTime;
    wizard.GoTo(29);
  }
  if (!wizard.Times().otherSchedulesActive) return true;
  // Detailed planning: the job and the start settings are stored, then the run settings page
  // opens its schedule editor.
  if (!wizard.StartTimesOnly() && !wizard.CreateJob()) {
    wizard.GoBack(26);
    return false;
  }
  wizard.GoTo(kFinished);
  if (wizard.StoreStartSettings()) MarkStartTimesConfigured();
  wizard.Host().PlanDetailedSchedules();
  return true;
}

bool OnlyOnceNext(WizardController& wizard) {
  wizard.BaseNext();
  // From state 27 BaseNext reaches 28, and Skip(3) lands on 31, past the shut-down, clock-time and
  // after-run pages.
  wizard.Skip(3);
  return true;
}

bool AtShutdownNext(WizardController& wizard, bool atShutdown) {
  wizard.BaseNext();
  wizard.Times().shutdownParameter = atShutdown ? 0 : 3;
  wizard.Times().startKind = atShutdown ? kAtShutdown : kAtClockTime;
  // The clock-time page, state 29, is wanted only for a clock-time start. Otherwise Skip(2) goes
  // from 29 to 31.
  if (wizard.Times().startKind != kAtClockTime || wizard.Times().noAutoStart) wizard.Skip(2);
  return true;
}

int ClockTimeInit(WizardController& wizard) {
  const int half = wizard.Times().shutdownParameter == 0 && wizard.Times().morningStart ? kMorning : kEvening;
  const TimeValue& t = wizard.Times().startTime;
  // Only the time of day is kept. With every value on the same fixed day, the comparisons with
  // noon can't be swayed by a date.
  TimeValue time = OnFixedDay(t.GetHour(), t.GetMinute(), t.GetSecond());
  const TimeValue noon = OnFixedDay(12, 0, 0);
  // Noon belongs to the evening half: a stored 14:30 becomes 03:00 on a morning page, and 09:15
  // becomes 22:00 on an evening page.
  if (half == kMorning && time >= noon) time = OnFixedDay(3, 0, 0);
  if (half == kEvening && time < noon) time = OnFixedDay(22, 0, 0);
  wizard.Times().startTime = time;
  return half;
}

bool ClockTimeNext(WizardController& wizard, int dayHalf, const TimeValue& time) {
  const bool morning = time.GetHour() < 12;
  // A free clock time may lie in either half and sets the date rule itself: 11:59 gives 2, 12:00
  // gives 0. For the other starts, a time in the wrong half, such as 13:00 on a morning page,
  // needs a Yes.
  if (wizard.Times().clockTimeStart) {
    wizard.Times().dateRule = morning ? 2 : 0;
  } else if (morning != (dayHalf == kMorning)) {
    const MyCString text = LoadStr(dayHalf == kMorning ? kMorningExpected : kEveningExpected) + LoadStr(kHalfOfDayQuestion);
    if (ShowMessageBox(wizard.Host().MessageParent(), text, MB_YESNO) != IDYES) return false;
  }
  wizard.BaseNext();
  // Passes over the after-run page, from state 30 to 31, except for a free clock time.
  if ((wizard.Times().notClockTime || wizard.Times().morningStart) && !wizard.Times().clockTimeStart) wizard.Skip(1);
  wizard.Times().startKind = kAtClockTime;
  wizard.Times().startTime = OnFixedDay(time.GetHour(), time.GetMinute(), time.GetSecond());
  wizard.Times().noAutoStart = false;
  return true;
}

void ChooseAfterRun(WizardController& wizard, int shutdownPar) { wizard.Times().shutdownParameter = shutdownPar; }

bool RepeatNext(WizardController& wizard) {
  wizard.BaseNext();
  // The wizard has already stepped forward, so a failed store must step back before returning
  // false.
  if (!wizard.StoreStartSettings()) {
    wizard.GoBack(-1);
    return false;
  }
  MarkStartTimesConfigured();
  if (wizard.StartTimesOnly()) wizard.GoTo(kFinished);
  return true;
}

bool ImmediateStartNext(WizardController& wizard, bool startNow) {
  wizard.Times().startNow = startNow;
  // The job must exist before a run can start. If creating it fails, nothing is started and the
  // page stays, with the choice kept.
  if (!wizard.CreateJob()) return false;
  if (startNow) wizard.Host().StartCopyNow();
  wizard.BaseNext();
  return true;
}

void ImmediateStartFinish(WizardController& wizard, bool startNow) {
  // Does all that Next does, including the run when asked for, and closes the wizard only if that
  // succeeded.
  if (ImmediateStartNext(wizard, startNow)) wizard.GoTo(kFinished);
}

void ImmediateStartBack(WizardController& wizard, bool startNow) {
  wizard.Times().startNow = startNow;
  wizard.BaseBack();
}

}  // namespace wizard
