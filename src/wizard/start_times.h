#pragma once
// The start settings as the wizard's start-time pages edit them: the main start rule's kind and
// time, the answer the "before or after the work" page starts from, the date rule and what
// follows a run. Loaded from the store and stored back whole; nothing is stored that was not
// loaded.
#include "base/date_time.h"

namespace wizard {

class StartTimes {
 public:
  int startKind = 0;  // the main rule's TimeSelection
  TimeValue startTime;
  int dateRule = 0;
  int shutdownParameter = 0;
  // The answers of the start-time pages: at most one of the five is set.
  bool noAutoStart = false, morningStart = false, shutdownStart = false, clockTimeStart = false,
       otherSchedulesActive = false;
  bool notClockTime = false;          // the computer is not left on at night
  bool manualStartConfirmed = false;  // "no automatic runs" was confirmed once
  bool startNow = false;              // the last page's answer

  // Reads the main rule's kind and time; with `withAnswers` (the run settings page exists, its
  // copy times are of `copyTimeClass`: 2 afternoon) also the answers, the date rule and
  // ShutdownPar, and the settings count as loaded.
  void Load(bool withAnswers, int copyTimeClass);
  // The answer from the main rule: another active start rule means detailed planning; an active
  // main rule starts at a clock time or, by the copy time class, before or after the work.
  void Answer(bool mainActive, bool othersActive, int copyTimeClass);
  bool Loaded() const { return loaded_; }
  // Writes the main rule, switches the other start rules off, writes the date rule and
  // ShutdownPar (an unknown value as 0). FALSE when a write failed (GetLastError tells).
  bool Store();

 private:
  bool loaded_ = false;
};

// Another start rule than the main one starts copies.
bool HasOtherActiveMainSchedule();

}  // namespace wizard
