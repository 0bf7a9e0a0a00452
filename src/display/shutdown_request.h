#pragma once
// The display program's side of the copies at shut-down, which the "CX Shutdown" desktop entry
// asks for. It asks the scheduler how many copies are due (starting the scheduler when none
// answers); with copies due it plans the session's end after them (CurrentShutdownPar, only
// ever raised) and lets the scheduler start them: their runs show as any run's, and the
// scheduler ends the session when the series is over. With none due it ends the session at
// once. The machine's ShutdownForbidden allows neither copies nor the end.
//
// What the session end is: the parameter set 0's ShutdownPar when it names one (2 log off,
// 3 shut down, 4 restart), else a shut-down, which the entry's name promises.
//
// Each Step does what the scheduler's answers so far allow and never waits for it, so the
// display's loop goes on; the scheduler gets a bounded time to start and to answer.
//
// A request is under way from its start until the scheduler has tried the session end it
// planned (CurrentShutdownPar cleared again); a second start meanwhile (a double click) is
// answered AlreadyUnderWay and starts nothing.
#include <chrono>

#include "base/mycstring.h"

class ShutdownRequest {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Outcome {
    Pending,           // the scheduler's answer is awaited
    CopiesStarted,     // Due() copies are due; the scheduler starts them, then ends the session
    SessionEnded,      // none due: the session end was started
    SessionEndFailed,  // none due, and the session command failed (Error())
    Forbidden,         // the machine forbids it: nothing was done
    NoScheduler,       // the scheduler did not answer in time: nothing was done
    AlreadyUnderWay,   // a request is under way: nothing more was done
  };
  // Bounds of the scheduler's start and of its answer.
  static constexpr std::chrono::seconds kSchedulerStartBound{30};
  static constexpr std::chrono::seconds kAnswerBound{30};

  // Starts a request; its first step is taken at once. One under way goes on unchanged.
  Outcome Begin(Clock::time_point now);
  // One step of a running request.
  Outcome Step(Clock::time_point now);
  // The scheduler's answer is awaited.
  bool Active() const { return state_ != State::Idle; }
  // The answer is awaited, or the copies it started have not yet been followed by the session
  // end they planned.
  bool UnderWay() const;

  int Due() const { return due_; }
  DWORD Error() const { return error_; }
  // CurrentShutdownPar as the request planned it (the session end it asked for).
  int Plan() const { return plan_; }
  // What the user is told of an outcome; empty when nothing needs telling.
  MyCString Text(Outcome outcome) const;

 private:
  enum class State { Idle, StartingScheduler, WaitingForAnswer };
  Outcome Ask(Clock::time_point now);
  Outcome Answered(int due);
  Outcome End(Outcome outcome);

  State state_ = State::Idle;
  Clock::time_point bound_;
  int due_ = 0;
  int plan_ = 0;
  DWORD error_ = 0;
  bool copiesStarted_ = false;
};

// The session end the entry asks for: set 0's ShutdownPar 2, 3 or 4, else 3 (shut down).
int EntryShutdownPar();

// The entry's start hands its request to the display program that runs already, which then
// carries it out and shows the runs; false when none runs or none took it (this start then
// runs as the display program with the request itself).
bool HandShutdownRequestToRunningDisplay();
