// The end of a copy run: the schedules that follow primary backups, the next copy action, and
// the display program's notice that the series goes on or is over.
#include "interop/shutdown_plan.h"
#include "scheduler/scheduler_events.h"

#include "scheduler/display_commands.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/stored_values.h"

namespace {

constexpr int kQueryEndSessionResetMs = 60000;

}  // namespace

void SchedulerEvents::CopyRunTerminated(int parSet) {
  logs_.WriteDebugLog("...  CopyRunTerminated (ParSet%d)", parSet);
  if (parSet >= 0 && parSet <= 9) {
    std::lock_guard<std::mutex> pass(passLock_);
    scheduler_.RunEventSchedules(kEventsAfterPrimaryBackups, parSet);
  }
  const BOOL waiting = actions_.HasAction(AT_COPY_START);
  if (parSet < 0) parSet = 0;
  if (waiting) {
    // The notice goes first: once released, the waiting copy starts and announces itself, and
    // the display must hear this run's end before the next one's start.
    logs_.WriteDebugLog("     Sending DM_COPY_FINISHED to Display (Copy series not finished. Another Job is waiting)");
    display_.Queue(kDisplayCopyFinished + parSet);
    actions_.ReleaseExclusiveAction();
    return;
  }
  actions_.ReleaseExclusiveAction();
  logs_.WriteDebugLog("     Sending DM_COPY_SERIES_FINISHED to Display");
  const ShutdownPlan c = ReadShutdownPlan(StoredValueKey::kRunningSet);
  display_.Queue(shutdown_.SeriesEndCommand(display_, parSet, c));
  if (c == ShutdownPlan::None) WriteParSetRegistryInt(parSet, "DynData", "ShutdownCopyPending", 0, FALSE);
  scheduler_.dueActions().ResetRunPathBits(-1);
  actions_.CancelActions(AT_RESET_RUN_PATH_BITS, -1);
  actions_.CancelActions(AT_CHECK_RESET_RUN_PATH_BITS, -1);
  if (scheduler_.mode.runsAsService && c == ShutdownPlan::LogOff) {
    CAction* reset = actions_.NewAction(AT_RESET_QUERY_END_SESSION_PASS, kQueryEndSessionResetMs);
    reset->CountsForTermination = FALSE;
    actions_.QueueAction(reset);
  }
}
