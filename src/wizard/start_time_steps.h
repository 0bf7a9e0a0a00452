#pragma once
// What the wizard's start-time pages and its last pages do with the start settings: whether the
// computer runs at night, before or after the day's work, at a clock time, by detailed planning
// or never; every start-up or the first of the day; at shut-down or at a clock time with the
// computer shut down afterwards; the clock time with its half of the day and the date rule;
// what follows a run; the store of the start settings; and the new job with its first run.
#include "base/date_time.h"
#include "wizard/wizard_controller.h"

namespace wizard {

// ---- Switched off at night? (state 25)
bool NightOffNext(WizardController& wizard);

// ---- Before or after the work (state 26): the five answers, top to bottom.
enum class StartChoice { kBeforeWork, kAfterWork, kClockTime, kDetailed, kNone };
StartChoice ChosenStart(const WizardController& wizard);
void ChooseStart(WizardController& wizard, StartChoice choice);
// Up and Down move among before work, after work and none.
StartChoice StartChoiceAfterKey(StartChoice current, bool up);
bool MorningNext(WizardController& wizard);

// ---- Every start-up or the first of the day (state 27)
bool OnlyOnceNext(WizardController& wizard);

// ---- At shut-down, or at a clock time with shut-down after the run (state 28)
bool AtShutdownNext(WizardController& wizard, bool atShutdown);

// ---- The clock time (state 29). Init answers the half of the day the page expects (1 morning,
// 2 evening) and moves a time of the other half to 03:00:00 or 22:00:00.
int ClockTimeInit(WizardController& wizard);
bool ClockTimeNext(WizardController& wizard, int dayHalf, const TimeValue& time);

// ---- After the run (state 30): 0 continue, 2 log out, 3 shut down.
void ChooseAfterRun(WizardController& wizard, int shutdownPar);

// ---- The start settings are complete (state 31): stored, and the start-time pages are not
// offered again.
bool RepeatNext(WizardController& wizard);

// ---- Immediate start (state 32): the job is made, then a run starts when asked for.
bool ImmediateStartNext(WizardController& wizard, bool startNow);
void ImmediateStartFinish(WizardController& wizard, bool startNow);
void ImmediateStartBack(WizardController& wizard, bool startNow);

}  // namespace wizard
