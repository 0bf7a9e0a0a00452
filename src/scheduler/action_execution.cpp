// The work of each due action, on the action thread.
#include "scheduler/action_execution.h"

#include <algorithm>

#include "interop/shutdown_plan.h"
#include "settings/program_settings.h"
#include "fileio/file_queries.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "platform/service/service.h"
#include "scheduler/display_commands.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/stored_values.h"

namespace {

// One run a minute with 10000 repeats gives the semaphore check up to 10001 runs, close to seven
// days, unless CheckSemaphore ends it sooner by setting Repeat to 0.
constexpr int kCheckResetDelayMs = 60000;
constexpr int kCheckResetRepeats = 10000;
constexpr int kDeleteWaitMs = 100;
constexpr int kEndDelayMs = 200;
// Zero readings needed in a row before the bits are reset; a non-zero reading starts the count
// again.
constexpr int kFreeReadingsForReset = 3;
constexpr const char* kSemaphorePath = "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore";
constexpr const char* kShutdownCopyAnswerPath = "Software\\Talvo\\Chronoarchive\\Display\\ShutdownCopy";

// "args" + blanks up to a width of 10, at least one.
MyCString PadArguments(const MyCString& args) {
  MyCString padded = args;
  // The loop adds a blank before it tests the length, so arguments of 10 or more characters are
  // still separated from the reason text that follows: "/3" grows to 10 characters, 12 characters
  // grow to 13.
  do {
    padded += " ";
  } while (padded.GetLength() < 10);
  return padded;
}

// Set 0 gives an empty string, set 3 gives "/3".
MyCString ParSetArgument(int parSet) {
  MyCString args;
  if (parSet != 0) args.Format("/%d", parSet);
  return args;
}

MyCString JoinArguments(const std::vector<std::string>& args) {
  MyCString text;
  for (const std::string& a : args) {
    if (!text.IsEmpty()) text += " ";
    text += a.c_str();
  }
  return text;
}

}  // namespace

ActionExecution::ActionExecution(SchedulerHost& host, Scheduler& scheduler, DisplayCommandQueue& display,
                                 ArchiveHandover& archiving, ShutdownCopies& shutdown)
    : host_(host),
      scheduler_(scheduler),
      logs_(scheduler.logs()),
      actions_(scheduler.actions()),
      display_(display),
      archiving_(archiving),
      shutdown_(shutdown) {}

// Runs without the queue's lock, so the cases below may queue and cancel actions. The queue looks
// at Repeat only after the return, so a handler can end its own repeats.
void ActionExecution::DoAction(CAction& action) {
  // CancelActions can clear Valid after the queue thread has picked the action and dropped the
  // lock; such an action does nothing here.
  if (!action.Valid) {
    logs_.WriteDebugLog("**   DoAction with non-valid Action record  (ActionType = %d)", action.Type);
    return;
  }
  switch (action.Type) {
    case AT_COPY_START:
      StartCopy(action);
      break;
    case AT_ARCH_MESSAGE:
    case AT_ARCH_RUN:
      logs_.WriteDebugLog("...  DoAction: AT_ARCH_LAUF");
      archiving_.StartArchiveHandling(action.Type, action.ParSet);
      break;
    case AT_TERMINATE:
      Terminate();
      break;
    case AT_DISPLAY_COMMAND:
      display_.Step(action);
      break;
    case AT_RESET_RUN_PATH_BITS:
      logs_.WriteDebugLog("...  DoAction: AT_RESET_RUN_PATH_BITS (ParSet%d)", action.ParSet);
      scheduler_.dueActions().ResetRunPathBits(action.ParSet);
      break;
    case AT_RESET_REG_D_SHUTDOWNCOPY:
      logs_.WriteDebugLog("...  DoAction: AT_RESET_REG_D_SHUTDOWNCOPY");
      WriteRegistryInt(HKEY_CURRENT_USER, kShutdownCopyAnswerPath, -1);
      break;
    case AT_DELETE_FILE:
      logs_.WriteDebugLog("...  DoAction: AT_DELETE_FILE - Deleting file >%s<", action.Args.str().c_str());
      DeleteFile_(action.Args, kDeleteWaitMs);
      break;
    case AT_CHECK_RESET_RUN_PATH_BITS:
      CheckSemaphore(action);
      break;
    case AT_UPDATE_ARCH_REFS:
      logs_.WriteDebugLog("...  DoAction: AT_UPDATE_ARCH_REFS");
      archiving_.UpdateArchiveReferences();
      break;
    case AT_MAINTENANCE_START:
      StartMaintenance(action);
      break;
    case AT_DO_ALL_SHUTDOWN_COPIES_1:
      logs_.WriteDebugLog("...  DoAction: AT_DO_ALL_SHUTDOWN_COPIES_1");
      shutdown_.DoAllShutdownCopies(TRUE);
      break;
    case AT_RESET_QUERY_END_SESSION_PASS:
      logs_.WriteDebugLog("...  Resetting szQueryEndSessionPass");
      WriteAppProfileInt("DynData", "QueryEndSessionPass", 0, FALSE);
      break;
    default:
      logs_.WriteDebugLog("*** DoAction Illegal ActionType: %d", action.Type);
      break;
  }
}

// On success the exclusive hold taken by the queue stays, because the copy program goes on running
// after this method returns. On failure the hold, the bits and the follow-up actions are all taken
// back here, else the next copy action would wait for a run that never began.
void ActionExecution::StartCopy(CAction& action) {
  MyCString args = action.Args;
  // Only the local copy gets /V; the action keeps its arguments as queued.
  if (scheduler_.mode.runsAsService) args += " /V";
  logs_.WriteDebugLog("...  DoAction: AT_COPY_START");
  if (logs_.RunLogging()) logs_.WriteSchedulerLog("Starting ChronoCopy.exe " + PadArguments(args) + action.Reason, true);
  logs_.WriteDebugLog("...  StartCopyApplication (%s) %s", args.str().c_str(), action.Reason.str().c_str());
  // Written before the start, so the new process cannot be running before its bits are set.
  scheduler_.dueActions().WriteRunPathBits(action);

  // Only the parameter set and /V reach the copy program, as separate arguments.
  const ShutdownPlan shutdownPar = ReadShutdownPlan(StoredValueKey::kRunningSet);
  // The plan was read before the start, so the success and failure branches act on the same
  // reading even if it changes meanwhile.
  if (scheduler_.programs().StartProgram("ChronoCopy.exe", JoinArguments(CopyProgramArguments(args)))) {
    display_.Queue(kDisplayCopyStarted);
    // A reset already waiting for this set keeps its earlier due time; no second one is added.
    if (!actions_.FindAction(AT_RESET_RUN_PATH_BITS, action.ParSet)) {
      const long long seconds = ReadProgramSetting(&ProgramSettings::pathRepeatResetTime);
      // The product is formed in 64 bits and then clamped: 3000000 seconds would be 3000000000 ms
      // and becomes 2147483647, while a negative setting becomes 0 and is due at once.
      CAction* reset = actions_.NewAction(AT_RESET_RUN_PATH_BITS,
                                          static_cast<int>(std::clamp<long long>(seconds * 1000, 0, 0x7FFFFFFF)));
      reset->ParSet = action.ParSet;
      actions_.QueueAction(reset);
    }
    // One check serves all parameter sets, since it reads a single semaphore; its ParSet stays 0.
    if (!actions_.HasAction(AT_CHECK_RESET_RUN_PATH_BITS)) {
      CAction* check = actions_.NewAction(AT_CHECK_RESET_RUN_PATH_BITS, kCheckResetDelayMs);
      check->Repeat = kCheckResetRepeats;
      actions_.QueueAction(check);
    }
    if (shutdownPar != ShutdownPlan::None) WriteParSetRegistryInt(action.ParSet, "DynData", "ShutdownCopyPending", 1, FALSE);
    return;
  }
  logs_.WriteDebugLog("*** Copy start not possible");
  scheduler_.dueActions().AddCopyRunPathBits(action, GetParSetKeyPath(action.ParSet) + "DynData\\", TRUE);
  scheduler_.dueActions().ResetRunPathBits(-1);
  // The -1 cancels these for every parameter set. The next successful start then finds neither and
  // queues both with their full delay.
  actions_.CancelActions(AT_RESET_RUN_PATH_BITS, -1);
  actions_.CancelActions(AT_CHECK_RESET_RUN_PATH_BITS, -1);
  // The display hears this start's end before a next copy, released below, can announce its own.
  if (shutdownPar != ShutdownPlan::None) {
    display_.Queue(shutdown_.SeriesEndCommand(display_, action.ParSet, shutdownPar));
  }
  // No copy run will report its end, so the next copy action may start.
  actions_.ReleaseExclusiveAction();
}

// Takes one reading per run and acts on the third zero in a row. With the readings 1, 0, 0, 1, 0,
// 0, 0 the second 1 clears the count, so the reset comes at the seventh.
void ActionExecution::CheckSemaphore(CAction& action) {
  logs_.WriteDebugLog("...  DoAction: AT_CHECK_RESET_RUN_PATH_BITS");
  const int s = GetRegistryInt(scheduler_.mode.semaphoreRoot, kSemaphorePath, 0);
  if (s == lastSemaphore_) {
    // Testing for exactly 2 queues the command once per unbroken stretch: for 5, 5, 5, 5 the first
    // reading sets the count to 0 and the third queues it. Zeros count from the very first
    // reading, because lastSemaphore_ starts at 0.
    if (++sameCount_ == 2) display_.Queue(kDisplayCopyStarted);
  } else {
    lastSemaphore_ = s;
    sameCount_ = 0;
  }
  if (s != 0) {
    freeCount_ = 0;
    return;
  }
  if (++freeCount_ < kFreeReadingsForReset) {
    logs_.WriteDebugLog("          Reset_Counter = %d", freeCount_);
    return;
  }
  // The reset is carried out inside this log call, and its result picks the text; dropping the log
  // line would drop the reset too.
  logs_.WriteDebugLog(scheduler_.dueActions().ResetRunPathBits(-1) ? "     Forced RunPathBits reset"
                                                      : "     Forced RunPathBits reset: no bit had been set");
  actions_.ReleaseExclusiveAction();
  // Without repeats the queue removes this check after the return, so the next successful copy
  // start queues a new one.
  action.Repeat = 0;
  // This object outlives the action, so the next check must not inherit these counts.
  freeCount_ = lastSemaphore_ = sameCount_ = 0;
}

// A failed start is only logged; nothing is queued again from here.
void ActionExecution::StartMaintenance(CAction& action) {
  logs_.WriteDebugLog("...  DoAction: AT_MAINTENANCE_START");
  const MyCString args = ParSetArgument(action.ParSet);
  if (logs_.RunLogging()) logs_.WriteSchedulerLog("Starting CXMaintenance.exe " + args, true);
  logs_.WriteDebugLog("...  StartMaintenanceApplication (%s) ", args.str().c_str());
  if (!scheduler_.programs().StartProgram("CXMaintenance.exe", args)) {
    logs_.WriteDebugLog("*** Start of CXMaintenance.exe not possible");
  }
}

void ActionExecution::Terminate() {
  logs_.WriteDebugLog("...  DoAction: AT_TERMINATE");
  if (scheduler_.mode.runsAsService || scheduler_.mode.serverInUserMode) {
    logs_.WriteDebugLog("Not terminating because this is a Service");
    return;
  }
  // This runs on the action thread, which cannot wait for its own end, so the loop is only told to
  // stop and leaves after this handler returns.
  actions_.EndLoop();
  ReportEventLog(platform::service::EVENTLOG_INFORMATION_TYPE, 107);
  host_.StartEndTimer(kEndDelayMs);
}
