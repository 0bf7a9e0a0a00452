// The scheduler events 128..151 that both modes handle alike.
#include "scheduler/scheduler_events.h"

#include "interop/companion.h"
#include "interop/shutdown_plan.h"
#include "settings/app_context.h"
#include "settings/machine_policy.h"
#include "settings/registry_access.h"
#include "settings/stored_values.h"

namespace {

// The delays below go to NewAction in milliseconds. The actions run later on the action thread, so
// the event handlers only queue them and return.
constexpr int kManualStartDelayMs = 100;
// One minute, counted anew from the latest request, because UpdateArchiveReferencesSoon cancels
// the queued action each time.
constexpr int kArchRefsDelayMs = 60000;
constexpr int kMaintenanceDelayMs = 100;
constexpr const char* kDynDataPath = "Software\\Talvo\\Chronoarchive\\DynData\\";

// The digit behind the first "/" that is followed by a digit; 0 when there is none.
int ParSetOfCopyCommand(const MyCString& text) {
  // Only one digit is taken: "/12" gives 1, and "/x /3" skips the "/x" and gives 3. A result of 0
  // can therefore mean "/0" as well as no match.
  const std::string s = text.str();
  // Written as i + 1 < size, not i < size - 1, because the unsigned size of an empty text would
  // wrap round.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '/' && s[i + 1] >= '0' && s[i + 1] <= '9') return s[i + 1] - '0';
  }
  return 0;
}

}  // namespace

SchedulerEvents::SchedulerEvents(Scheduler& scheduler, DisplayCommandQueue& display, ShutdownCopies& shutdown,
                                 std::mutex& passLock)
    : scheduler_(scheduler),
      logs_(scheduler.logs()),
      actions_(scheduler.actions()),
      display_(display),
      shutdown_(shutdown),
      passLock_(passLock) {}

// The text is passed as an argument of "%s" and never as the format, so a percent sign in it is
// harmless.
void SchedulerEvents::LogEvent(const MyCString& text) {
  logs_.WriteDebugLog("===  %s", text.str().c_str());
  if (logs_.RunLogging() > 1) logs_.WriteSchedulerLog(text, true);
}

// TRUE means the code was known, not that its work succeeded. On FALSE the service's OnUserControl
// traces the code as undefined.
BOOL SchedulerEvents::HandleSchedulerEvent(UINT code) {
  switch (code) {
    case SC_COPY_COMMAND:
      ManualCopyStart();
      return TRUE;
    case SC_ASK_SHUTDOWN_COPY:
      logs_.WriteDebugLog("===  Ask Shutdown Copy message received from Display");
      shutdown_.AskShutdownCopy();
      return TRUE;
    case DO_SHUTDOWN_COPIES:
      LogEvent("DO_SHUTDOWN_COPIES message received from Display");
      shutdown_.DoAllShutdownCopies(TRUE);
      // Must follow DoAllShutdownCopies, because it judges by the queue and the semaphore whether
      // that call started a copy.
      EndSeriesWithoutCopies();
      return TRUE;
    case SC_COPY_FINISHED:
      CopyFinished();
      return TRUE;
    case SC_DO_STORED_SHUTDOWN_COPIES:
      logs_.WriteDebugLog("===  SC_DO_STORED_SHUTDOWN_COPIES received from Display");
      shutdown_.DoAllShutdownCopies(FALSE);
      return TRUE;
    case SC_SEMAPHORE_WATCHDOG:
      SemaphoreWatchdog();
      return TRUE;
    case SC_SET_SHUTDOWN_COPY_PENDING:
      shutdown_.SetShutdownCopyPending();
      return TRUE;
    case SC_UPDATE_ARCH_REFS:
      UpdateArchiveReferencesSoon();
      return TRUE;
    default:
      break;
  }
  // 142 + the parameter set; 143 would be set 1, which is never used.
  if (code >= SC_START_MAINTENANCE_0 && code <= SC_LAST_EVENT && code != SC_START_MAINTENANCE_0 + 1) {
    // The offset from the first maintenance code is the parameter set: code 145 gives 145 - 142 =
    // 3.
    StartMaintenanceSoon(static_cast<int>(code - SC_START_MAINTENANCE_0));
    return TRUE;
  }
  return FALSE;
}

// The event carries only a code, so the command text comes through a registry value of the user. A
// missing value reads as an empty text, and a start for parameter set 0 is still queued.
void SchedulerEvents::ManualCopyStart() {
  LogEvent("Copy command received");
  const MyCString path = MyCString(kDynDataPath) + "ImmediateCopyPar";
  const MyCString text = GetRegistryString(HKEY_CURRENT_USER, path, "");
  // Removed once read, so that a later event cannot start a copy with this text again.
  DeleteRegistryValue(HKEY_CURRENT_USER, path);
  const int parSet = ParSetOfCopyCommand(text);
  CAction* action = actions_.NewAction(AT_COPY_START, kManualStartDelayMs);
  action->ParSet = parSet;
  action->Args = text;
  action->Reason = "Manual start command";
  action->Exclusive = TRUE;
  // The job masks that the sender left in DynData go into the action.
  scheduler_.dueActions().AddCopyRunPathBits(*action, GetParSetKeyPath(parSet) + "DynData\\", TRUE);
  // Queued last: the action thread works on this queue, so the set, arguments and masks must be
  // complete before.
  actions_.QueueAction(action);
}

// Each test below that finds a copy still to come, or no planned end, returns without touching the
// series.
void SchedulerEvents::EndSeriesWithoutCopies() {
  // The display program's request planned the session's end after the series. When it started
  // no copy (the due rules' jobs were all copied in this series already) and none runs or waits,
  // no run's end will bring the series' end: it comes now.
  if (actions_.HasAction(AT_COPY_START) || actions_.IsExclusiveBusy()) return;
  // A missing semaphore value counts as 0, that is, as no running copy. It is read under
  // semaphoreRoot, which is the user's key when the machine key cannot be written.
  if (GetRegistryInt(scheduler_.mode.semaphoreRoot, MyCString(kDynDataPath) + "Semaphore", 0) != 0) return;
  if (MachinePolicy::Read().shutdownForbidden || !ShutdownPlanned(StoredValueKey::kRunningSet)) return;
  logs_.WriteDebugLog("     No shutdown copy started: the copy series ends now");
  // No copy ran, so there is no parameter set to name and -1 is passed.
  CopyRunTerminated(-1);
}

// The parameter set is handed over in a registry value of the user, as the event itself has no
// room for it.
void SchedulerEvents::CopyFinished() {
  const MyCString path = MyCString(kDynDataPath) + "CopyFinishedParN";
  const int parSet = GetRegistryInt(HKEY_CURRENT_USER, path, 0);
  // Reset after reading, so a later event without a fresh number does not report this set again.
  // Set 0 and a missing value look alike here: both are logged without the suffix and passed on as
  // 0.
  WriteRegistryInt(HKEY_CURRENT_USER, path, 0);
  MyCString text = "Copy Finished message received from Copy Application";
  if (parSet != 0) {
    MyCString suffix;
    suffix.Format(" (ParSet%d)", parSet);
    text += suffix;
  }
  LogEvent(text);
  CopyRunTerminated(parSet);
}

// Ends a copy run whose end was not reported in time, through the same CopyRunTerminated as a
// normal finish. Without a stored "SemaParN" the set is -1, unknown.
void SchedulerEvents::SemaphoreWatchdog() {
  logs_.WriteDebugLog("===  Semaphore Watchdog reached timeout");
  const int parSet = GetRegistryInt(scheduler_.mode.semaphoreRoot, MyCString(kDynDataPath) + "SemaParN", -1);
  CopyRunTerminated(parSet);
  scheduler_.dueActions().ResetRunPathBits(-1);
  // The run path bits have just been reset directly, so queued actions for the same job are
  // dropped.
  actions_.CancelActions(AT_RESET_RUN_PATH_BITS, -1);
  actions_.CancelActions(AT_CHECK_RESET_RUN_PATH_BITS, -1);
}

// Requests in quick succession lead to one update: messages at 0 s and 40 s leave a single action
// due at 100 s.
void SchedulerEvents::UpdateArchiveReferencesSoon() {
  logs_.WriteDebugLog("...  SC_UPDATE_ARCH_REFS message received");
  actions_.CancelActions(AT_UPDATE_ARCH_REFS, -1);
  actions_.QueueAction(actions_.NewAction(AT_UPDATE_ARCH_REFS, kArchRefsDelayMs));
}

// Unlike the archive references, nothing already queued is cancelled first, so a request for one
// parameter set leaves those for other sets alone.
void SchedulerEvents::StartMaintenanceSoon(int parSet) {
  logs_.WriteDebugLog("...  SC_START_MAINTENANCE_%d message received", parSet);
  CAction* action = actions_.NewAction(AT_MAINTENANCE_START, kMaintenanceDelayMs);
  action->ParSet = parSet;
  actions_.QueueAction(action);
}
