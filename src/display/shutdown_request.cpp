/*
 * Runs a shut-down request as a small state machine that the caller drives with Begin and then
 * repeated Steps. The scheduler is started if need be, asked for the number of copies due, and its
 * answer polled from the registry. Zero copies end the session directly; otherwise the end is
 * planned and the scheduler told to start the copies. Leaving through End makes the object idle,
 * but UnderWay holds on while started copies still have a session end planned.
 */
#include "display/shutdown_request.h"

#include <algorithm>

#include "interop/companion.h"
#include "interop/session_end.h"
#include "interop/shutdown_plan.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "settings/machine_policy.h"
#include "settings/program_settings.h"
#include "settings/registry_access.h"

namespace {

// The scheduler's answer: the number of copies due, -1 while none stands.
constexpr const char* kAnswerPath = "Software\\Talvo\\Chronoarchive\\Display\\ShutdownCopy";
constexpr DWORD kHandOverLimitMs = 5000;

// The result is put into the sentences of Text after "and", so it must stay a clause without a
// capital or full stop.
const char* EndText(int plan) {
  switch (PlanSessionEnd(plan).kind) {
    case platform::service::SessionEnd::LogOff:
      return "you are logged out";
    case platform::service::SessionEnd::Reboot:
      return "the computer is restarted";
    default:
      return "the computer is shut down";
  }
}

}  // namespace

bool HandShutdownRequestToRunningDisplay() {
  const WindowObject display = platform::ipc::FindWindow(GetCopyWindowTitle().str());
  if (!display) return false;
  LRESULT reply = 0;
  // Both are needed: the window answered within the limit, and with the agreed reply. A window
  // that merely has the title does not count as having taken the request.
  return display->Send(kDisplayShutdownRequest, 0, kDisplayShutdownRequestTag, &reply, kHandOverLimitMs) &&
         reply == kDisplayShutdownReply;
}

int EntryShutdownPar() {
  const int wanted = ReadProgramSetting(&ProgramSettings::shutdownPar, 0);
  // A setting of 0 or 1 gives 3, while 4 stays 4.
  return wanted >= 2 && wanted <= 4 ? wanted : 3;
}

// copiesStarted_ stays set when the series is over; it is the plan being cleared that ends the
// request.
bool ShutdownRequest::UnderWay() const { return Active() || (copiesStarted_ && ShutdownPlanned()); }

ShutdownRequest::Outcome ShutdownRequest::Begin(Clock::time_point now) {
  // This must come before the resets below: Text describes the request under way from its
  // copiesStarted_ and plan_.
  if (UnderWay()) return Outcome::AlreadyUnderWay;
  copiesStarted_ = false;
  due_ = 0;
  error_ = 0;
  plan_ = EntryShutdownPar();
  // Checked before the scheduler is started or asked, and with the state still idle, so a refusal
  // leaves nothing to undo.
  if (MachinePolicy::Read().shutdownForbidden) return Outcome::Forbidden;
  if (IsSchedulerRunning()) return Ask(now);
  // The user-mode scheduler may have ended for want of work; it is started as at log-on.
  if (!StartProgram("ChronoRun.exe", std::vector<std::string>{"/C"})) {
    error_ = GetLastError();
    return Outcome::NoScheduler;
  }
  state_ = State::StartingScheduler;
  bound_ = now + kSchedulerStartBound;
  return Outcome::Pending;
}

ShutdownRequest::Outcome ShutdownRequest::Step(Clock::time_point now) {
  switch (state_) {
    case State::Idle:
      // Pending here only means that nothing runs; Active tells it from a request that waits.
      return Outcome::Pending;
    case State::StartingScheduler:
      if (IsSchedulerRunning()) return Ask(now);
      // The bound is looked at only after the scheduler, so one found running at a late step is
      // still asked. Running out of time leaves error_ at 0.
      return now < bound_ ? Outcome::Pending : End(Outcome::NoScheduler);
    case State::WaitingForAnswer: {
      const int due = GetRegistryInt(HKEY_CURRENT_USER, kAnswerPath, -1);
      // 0 is a real answer, no copies due; only a negative value means to go on waiting.
      if (due >= 0) return Answered(due);
      return now < bound_ ? Outcome::Pending : End(Outcome::NoScheduler);
    }
  }
  return Outcome::Pending;
}

ShutdownRequest::Outcome ShutdownRequest::Ask(Clock::time_point now) {
  // An answer of the last seconds stands: the scheduler gives the same one again.
  if (!SendSchedulerEvent(SC_ASK_SHUTDOWN_COPY, SCHEDULER_ROUTE_BOTH)) {
    error_ = GetLastError();
    return End(Outcome::NoScheduler);
  }
  state_ = State::WaitingForAnswer;
  bound_ = now + kAnswerBound;
  // The state is set by now, so this reads the answer at once, and one that stands already is used
  // without waiting for the next look.
  return Step(now);
}

ShutdownRequest::Outcome ShutdownRequest::Answered(int due) {
  due_ = due;
  if (due == 0) {
    if (EndSessionAsPlanned(PlanSessionEnd(plan_), true)) return End(Outcome::SessionEnded);
    error_ = GetLastError();
    return End(Outcome::SessionEndFailed);
  }
  // The series' end brings the session's end: the plan is set before the copies start, and an
  // end planned already by an automatic run is only ever raised.
  const ShutdownPlan before = RaiseShutdownPlan(static_cast<ShutdownPlan>(plan_));
  // Holds the end that now stands, which may be an earlier plan and not the one asked for, so that
  // Text names what will happen.
  plan_ = PlanNumber(RaisedShutdownPlan(before, static_cast<ShutdownPlan>(plan_)));
  if (SendSchedulerEvent(DO_SHUTDOWN_COPIES, SCHEDULER_ROUTE_BOTH)) {
    copiesStarted_ = true;
    return End(Outcome::CopiesStarted);
  }
  // The error is fetched before the plan is restored, since that call could change it. Without the
  // restoring, a session end would stay planned though this request started no copies.
  error_ = GetLastError();
  RestoreShutdownPlan(before);
  return End(Outcome::NoScheduler);
}

ShutdownRequest::Outcome ShutdownRequest::End(Outcome outcome) {
  state_ = State::Idle;
  return outcome;
}

MyCString ShutdownRequest::Text(Outcome outcome) const {
  MyCString text;
  switch (outcome) {
    case Outcome::Pending:
    case Outcome::SessionEnded:
      break;
    case Outcome::CopiesStarted:
      if (due_ == 1) {
        text.Format("1 backup is due at shut-down. It is made now, and %s when it has ended.", EndText(plan_));
      } else {
        text.Format("%d backups are due at shut-down. They are made now, and %s when they have ended.", due_,
                    EndText(plan_));
      }
      break;
    case Outcome::SessionEndFailed:
      text.Format("No backup is due at shut-down, but the session could not be ended (error %u).",
                  static_cast<unsigned>(error_));
      break;
    case Outcome::Forbidden:
      text = "This computer does not let Chronoarchive shut it down (ShutdownForbidden): no backup was made, and "
             "the computer keeps running.";
      break;
    case Outcome::NoScheduler:
      text = "The scheduler does not answer: the backups due at shut-down cannot be made now, and the computer "
             "keeps running.";
      break;
    case Outcome::AlreadyUnderWay:
      // Tells the two phases apart: copies already started, or the scheduler still being started
      // or asked.
      if (copiesStarted_) {
        text.Format("The shut-down is already under way: the backups due at shut-down are being made, and %s when "
                    "they have ended.",
                    EndText(plan_));
      } else {
        text = "The shut-down is already under way: the scheduler is being asked which backups are due.";
      }
      break;
  }
  return text;
}
