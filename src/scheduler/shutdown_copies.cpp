// Shutdown copies, the shut-down that a parameter set asks for after its copies, and the end
// of the session.
#include "scheduler/shutdown_copies.h"

#include <string>

#include "interop/companion.h"

#include "base/numbers.h"
#include "interop/session_end.h"
#include "interop/shutdown_plan.h"
#include "interop/system_services.h"
#include "platform/ipc/boot_marker.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "platform/service/service.h"
#include "scheduler/reason_texts.h"
#include "settings/app_context.h"
#include "settings/job_bit_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/stored_values.h"

namespace {

// How long an answer stands: the delay of the action that removes it from the registry.
constexpr int kShutdownAnswerKeepMs = 20000;
constexpr int kCopyDelayMs = 100;
constexpr const char* kShutdownCopyAnswerPath = "Software\\Talvo\\Chronoarchive\\Display\\ShutdownCopy";
constexpr const char* kMachineSettingsPath = "Software\\Talvo\\Chronoarchive\\Settings\\";

// Machine-wide switches are read from HKLM only.
bool MachineSwitch(const char* name) {
  // The default 0 makes a missing value count as switched off.
  return GetRegistryInt(HKEY_LOCAL_MACHINE, MyCString(kMachineSettingsPath) + name, 0) != 0;
}

// Name of the marker by which ClearShutdownPlanOfEarlierBoot tells the first start in a boot from
// later ones.
constexpr const char* kBootMarker = "ChronoRun.boot";

// Gives "/2" for set 2 and an empty text for set 0.
MyCString ParSetArguments(int parSet) {
  MyCString args;
  if (parSet != 0) args.Format("/%d", parSet);
  return args;
}

}  // namespace

// Keeps references only, so the scheduler, with its logs and action queue, and the mutex must
// outlive this object.
ShutdownCopies::ShutdownCopies(Scheduler& scheduler, std::mutex& passLock)
    : scheduler_(scheduler), logs_(scheduler.logs()), actions_(scheduler.actions()), passLock_(passLock) {}

// Counts the due shut-down records, stores the number as the standing answer and saves the records
// for a later DoAllShutdownCopies(FALSE). Setting QueryEndSessionPass first tells OnEndOfSession
// that the question has been dealt with.
int ShutdownCopies::AskShutdownCopy() {
  WriteAppProfileInt("DynData", "QueryEndSessionPass", 1, FALSE);
  // -1 stands for no stored answer, so a stored 0 also returns here, without a reload and without
  // waiting for the lock.
  const int standing = GetRegistryInt(HKEY_CURRENT_USER, kShutdownCopyAnswerPath, -1);
  if (standing >= 0) return standing;  // an answer of the last 20 seconds stands
  std::lock_guard<std::mutex> pass(passLock_);
  scheduler_.LoadSchedules();
  scheduler_.CheckEventSchedules(TIME_SHUTDOWN, -1);
  const int n = static_cast<int>(scheduler_.DueList().size());
  if (n > 0) {
    logs_.WriteSchedulerLog("Ask Shutdown Copy message received - " + IntToString(n) + " processes scheduled", true);
    logs_.WriteDebugLog("     Response to display: %d processes scheduled", n);
  } else {
    logs_.WriteDebugLog("     No Shutdown Copy scheduled");
    logs_.WriteSchedulerLog("Ask Shutdown Copy message received - No Shutdown Copy scheduled", true);
  }
  WriteRegistryInt(HKEY_CURRENT_USER, kShutdownCopyAnswerPath, n);
  // Restarts the keeping time: a reset left from an earlier answer would otherwise cut the new one
  // short.
  actions_.CancelActions(AT_RESET_REG_D_SHUTDOWNCOPY, -1);
  actions_.QueueAction(actions_.NewAction(AT_RESET_REG_D_SHUTDOWNCOPY, kShutdownAnswerKeepMs));
  // Replaces the records of the previous question. They are stored as values, since the pointers
  // of the due list are dropped two lines on.
  savedShutdownList_.clear();
  for (const ScheduleRecord* r : scheduler_.DueList()) savedShutdownList_.push_back(*r);
  scheduler_.DueList().clear();
  return n;
}

// Turns each due copy record into an exclusive action that starts after kCopyDelayMs. FALSE takes
// the records saved by AskShutdownCopy and spares the reload; before any question that list is
// empty and nothing is queued.
void ShutdownCopies::DoAllShutdownCopies(BOOL getRecords) {
  logs_.WriteDebugLog("     DoAllShutdownCopies  GetRecords=%d", getRecords);
  if (MachineSwitch("ShutdownForbidden")) return;
  std::lock_guard<std::mutex> pass(passLock_);
  std::vector<ScheduleRecord> records;
  if (getRecords) {
    scheduler_.LoadSchedules();
    scheduler_.CheckEventSchedules(TIME_SHUTDOWN, -1);
    for (const ScheduleRecord* r : scheduler_.DueList()) records.push_back(*r);
    scheduler_.DueList().clear();
  } else {
    records = savedShutdownList_;
  }
  for (ScheduleRecord& r : records) {
    if (r.Target != TARGET_COPY) continue;
    // With the semaphore set, the exclusive slot is marked busy before this run joins the queue.
    if (GetRegistryInt(scheduler_.mode.semaphoreRoot, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore", 0) != 0) {
      logs_.WriteDebugLog("     (Semaphore currently is set)");
      actions_.SetExclusiveBusy(TRUE);
    }
    CAction* action = actions_.NewAction(AT_COPY_START, kCopyDelayMs);
    action->ParSet = r.ParSet;
    action->Args = ParSetArguments(r.ParSet);
    action->Reason = GetReasonText(&r, r.ParSet, scheduler_.archiveVolume());
    action->Exclusive = TRUE;
    // A record with a negative Position gets an empty key instead of a schedule path.
    const MyCString key = r.Position < 0 ? MyCString()
                                         : GetParSetKeyPath(r.ParSet) + MakeScheduleName(r.Position) + "\\";
    // Decides whether the run has anything to copy. On FALSE the action is still owned here and
    // must be deleted, not queued.
    if (scheduler_.dueActions().AddCopyRunPathBits(*action, key, FALSE)) {
      actions_.QueueAction(action);
    } else {
      logs_.WriteDebugLog("     No copy run (%d) started because every job is already copied .", r.ParSet);
      actions_.DeleteAction(action);
    }
  }
}

// Leaves a ShutdownCopyPending mark per parameter set instead of copying now. The schedules are
// reloaded under the pass lock, and the due list is empty again when the method returns.
void ShutdownCopies::SetShutdownCopyPending() {
  if (MachineSwitch("ShutdownForbidden")) {
    logs_.WriteDebugLog("===  ShutdownCopy forbidden");
    return;
  }
  logs_.WriteDebugLog("===  Setting all ShutdownCopyPending:");
  std::lock_guard<std::mutex> pass(passLock_);
  scheduler_.LoadSchedules();
  scheduler_.CheckEventSchedules(TIME_SHUTDOWN, -1);
  if (scheduler_.DueList().empty()) {
    logs_.WriteDebugLog("     No Shutdown Copy scheduled");
    logs_.WriteSchedulerLog("SetShutdownCopyPending message received - No Shutdown Copy scheduled", true);
    return;
  }
  logs_.WriteSchedulerLog("SetShutdownCopyPending message received", true);
  for (const ScheduleRecord* r : scheduler_.DueList()) {
    // Both tests are needed, because the due list may also hold records of other targets or times.
    if (r->Target != TARGET_COPY || r->TimeSelection != TIME_SHUTDOWN) continue;
    WriteParSetRegistryInt(r->ParSet, "DynData", "ShutdownCopyPending", 1, FALSE);
    logs_.WriteSchedulerLog("\t     ParSet" + IntToString(r->ParSet) + ": Setting ShutdownCopyPending", true);
    logs_.WriteDebugLog("     -> ParSet%d", r->ParSet);
  }
  scheduler_.DueList().clear();
}

// Takes the stored plan and ends the session by it. Having no plan counts as success and resets
// QueryEndSessionPass; FALSE means that the session end was refused, with the reason in the last
// error.
BOOL ShutdownCopies::InitiateShutdown() {
  // The plan is the series' that asked for it: a refused end, or a command that answered without
  // ending the session, must not come back at the end of a later series.
  const ShutdownPlan c = TakeShutdownPlan(StoredValueKey::kRunningSet);
  if (c == ShutdownPlan::None) {
    WriteAppProfileInt("DynData", "QueryEndSessionPass", 0, FALSE);
    return TRUE;
  }
  // Must be set before the session ends: OnEndOfSession, called when the end arrives, returns
  // early on this mark and does not mark the copies as pending.
  WriteAppProfileInt("DynData", "QueryEndSessionPass", 1, FALSE);
  // No privilege to take first: logind's policy decides, and the command reports its refusal.
  const SessionEndPlan plan = PlanSessionEnd(c);
  logs_.WriteDebugLog("===  Initiating Shutdown. Action: %d", plan.flags);
  if (EndSessionAsPlanned(plan, !scheduler_.mode.runsAsService)) return TRUE;
  // Saved at once and set again before returning, since logging and recording the refusal may
  // overwrite it for the caller.
  const DWORD error = GetLastError();
  logs_.WriteDebugLog("***  Shutdown refused. Error %u", static_cast<unsigned>(error));
  RecordSessionEndRefusal(PlanNumber(c), error);
  SetLastError(error);
  return FALSE;
}

// Builds the command that reports a finished series, with the parameter set added to its code.
// Without a plan it carries no callback, so nothing follows when no display program takes it. The
// plan passed in only decides this; InitiateShutdown takes the stored plan when the callback runs.
DisplayCommand ShutdownCopies::SeriesEndCommand(DisplayCommandQueue& display, int parSet, ShutdownPlan plan) {
  DisplayCommand command{kDisplaySeriesFinished + parSet, nullptr, parSet, 0};
  if (plan == ShutdownPlan::None) return command;
  // Not taken in time: the user did not cancel the shut-down, or no display program is there to
  // log the user out; the scheduler ends the session itself.
  command.Callback = [this, &display](const DisplayCommand&) {
    if (!InitiateShutdown()) display.Queue(kDisplaySessionEndRefused);
  };
  return command;
}

// Finds out whether the ending session leaves shut-down copies undone, and marks them if so. An
// earlier question or a started shut-down has set QueryEndSessionPass and ends the method at once,
// as does the machine switch.
void ShutdownCopies::OnEndOfSession() {
  const bool verbose = logs_.RunLogging() > 1;
  auto say = [&](const char* text) {
    if (verbose) logs_.WriteSchedulerLog(MyCString("QueryShutdown-Message received - ") + text, true);
  };
  if (App().GetProfileInt("DynData", "QueryEndSessionPass", 0) != 0) {
    say("No reaction because Copy is already done");
    return;
  }
  if (MachineSwitch("ShutdownForbidden")) {
    say("No reaction because Chronoarchive-Shutdown is forbidden");
    return;
  }
  // Written only when it is set, which spares a registry write at an ordinary session end.
  if (App().GetProfileInt("DynData", "MarkShutdownCopyLost", 0) != 0) WriteAppProfileInt("DynData", "MarkShutdownCopyLost", 0, FALSE);
  std::lock_guard<std::mutex> pass(passLock_);
  scheduler_.LoadSchedules();
  scheduler_.CheckEventSchedules(TIME_SHUTDOWN, -1);
  // Noted before the list is emptied, so that both outcomes leave no due records behind.
  const bool due = !scheduler_.DueList().empty();
  scheduler_.DueList().clear();
  if (!due) {
    say("No reaction because shutdown copy is not scheduled");
    return;
  }
  // The end of the session cannot be refused: the copies are made at the next start.
  say("Shutdown allowed because the end of the session cannot be refused");
  for (const auto& r : scheduler_.Schedules()) {
    if (r->TimeSelection == TIME_SHUTDOWN) WriteParSetRegistryInt(r->ParSet, "DynData", "ShutdownCopyPending", 1, FALSE);
  }
}

void ShutdownCopies::LoadSessionCommands() { LoadMachineSessionCommands(); }

// An empty result means there is nothing to do. A result of None still resets QueryEndSessionPass
// and sets the marker, but is not logged. The marker comes last, so a start that breaks off
// earlier does the clearing again.
void ShutdownCopies::ClearShutdownPlanOfEarlierBoot() {
  const std::optional<ShutdownPlan> dropped = DropShutdownPlanOfEarlierBoot(kBootMarker, StoredValueKey::kRunningSet);
  if (!dropped) return;
  if (*dropped != ShutdownPlan::None) logs_.WriteDebugLog("...  Shutdown plan of an earlier start cleared");
  WriteAppProfileInt("DynData", "QueryEndSessionPass", 0, FALSE);
  platform::ipc::MarkThisBoot(kBootMarker);
}
