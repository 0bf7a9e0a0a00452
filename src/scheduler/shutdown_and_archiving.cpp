// Shutdown copies, the end of the session, the archiving hand-over, the archive references and
// the work after a Windows start (pending maintenance, drive-activation records).
#include "interop/companion.h"
#include "interop/system_services.h"
#include "platform/service/service.h"
#include "scheduler/scheduler_program.h"
#include "settings/app_context.h"
#include "settings/job_bit_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace {

// Delay of the action that resets the stored answer to the display program.
constexpr int kShutdownAnswerKeepMs = 20000;
constexpr int kCopyDelayMs = 100;
// Base delay of the maintenance runs; StartPendingMaintenance adds one second per parameter set
// number.
constexpr int kMaintenanceAfterStartMs = 120000;
constexpr const char* kShutdownCopyAnswerPath = "Software\\Talvo\\Chronoarchive\\Display\\ShutdownCopy";
constexpr const char* kMachineSettingsPath = "Software\\Talvo\\Chronoarchive\\Settings\\";

// Machine-wide switches are read from HKLM only.
bool MachineSwitch(const char* name) {
  // A missing value reads as 0, so a switch that was never written is off.
  return GetRegistryInt(HKEY_LOCAL_MACHINE, MyCString(kMachineSettingsPath) + name, 0) != 0;
}

MyCString Number(int value) {
  MyCString text;
  text.Format("%d", value);
  return text;
}

// Set 0 gives an empty argument string, set 3 gives "/3".
MyCString ParSetArguments(int parSet) {
  MyCString args;
  if (parSet != 0) args.Format("/%d", parSet);
  return args;
}

}  // namespace

// Answers how many shut-down records are due and keeps copies of them for
// DoAllShutdownCopies(FALSE). The QueryEndSessionPass mark is set first, even when an earlier
// answer is returned, and makes OnEndOfSession return without marking copies as pending.
int SchedulerProgram::AskShutdownCopy() {
  WriteAppProfileInt("DynData", "QueryEndSessionPass", 1, FALSE);
  // The default -1 means that no answer is stored; a stored 0 is a valid answer and is returned as
  // well. This is checked before the lock, so a repeated question does not wait for a running
  // pass.
  const int standing = GetRegistryInt(HKEY_CURRENT_USER, kShutdownCopyAnswerPath, -1);
  if (standing >= 0) return standing;  // an answer of the last 20 seconds stands
  std::lock_guard<std::mutex> pass(passLock_);
  scheduler_.LoadSchedules();
  scheduler_.CheckEventSchedules(TIME_SHUTDOWN, -1);
  const int n = static_cast<int>(scheduler_.DueList().size());
  if (n > 0) {
    logs_.WriteSchedulerLog("Ask Shutdown Copy message received - " + Number(n) + " processes scheduled", true);
    logs_.WriteDebugLog("     Response to display: %d processes scheduled", n);
  } else {
    logs_.WriteDebugLog("     No Shutdown Copy scheduled");
    logs_.WriteSchedulerLog("Ask Shutdown Copy message received - No Shutdown Copy scheduled", true);
  }
  WriteRegistryInt(HKEY_CURRENT_USER, kShutdownCopyAnswerPath, n);
  // An older reset still in the queue would remove the new answer too early, so it is cancelled
  // before the new one is queued.
  actions_.CancelActions(AT_RESET_REG_D_SHUTDOWNCOPY, -1);
  actions_.QueueAction(actions_.NewAction(AT_RESET_REG_D_SHUTDOWNCOPY, kShutdownAnswerKeepMs));
  savedShutdownList_.clear();
  // Copied by value, because the due list holds pointers and is emptied right after.
  for (const ScheduleRecord* r : scheduler_.DueList()) savedShutdownList_.push_back(*r);
  scheduler_.DueList().clear();
  return n;
}

// Queues one exclusive copy run per due copy record. With getRecords the schedules are reloaded
// and checked now; without it the records of the last AskShutdownCopy are used, so the runs match
// the number that the display program was told.
void SchedulerProgram::DoAllShutdownCopies(BOOL getRecords) {
  logs_.WriteDebugLog("     DoAllShutdownCopies  GetRecords=%d", getRecords);
  if (MachineSwitch("ShutdownForbidden")) return;
  std::lock_guard<std::mutex> pass(passLock_);
  std::vector<ScheduleRecord> records;
  if (getRecords) {
    scheduler_.LoadSchedules();
    scheduler_.CheckEventSchedules(TIME_SHUTDOWN, -1);
    for (const ScheduleRecord* r : scheduler_.DueList()) records.push_back(*r);
    // The records are already copied; emptied so that they do not stay behind as due once the lock
    // is released.
    scheduler_.DueList().clear();
  } else {
    records = savedShutdownList_;
  }
  for (ScheduleRecord& r : records) {
    if (r.Target != TARGET_COPY) continue;
    // A set semaphore marks the exclusive slot as busy before the exclusive action is queued. It
    // does not skip the record.
    if (GetRegistryInt(semaphoreRoot_, "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore", 0) != 0) {
      logs_.WriteDebugLog("     (Semaphore currently is set)");
      actions_.SetExclusiveBusy(TRUE);
    }
    CAction* action = actions_.NewAction(AT_COPY_START, kCopyDelayMs);
    action->ParSet = r.ParSet;
    action->Args = ParSetArguments(r.ParSet);
    action->Reason = scheduler_.GetReasonText(&r, r.ParSet);
    action->Exclusive = TRUE;
    // A negative Position gives an empty key; otherwise the key is the path of the record's
    // schedule below its parameter set, with a closing backslash.
    const MyCString key = r.Position < 0 ? MyCString()
                                         : GetParSetKeyPath(r.ParSet) + MakeScheduleName(r.Position) + "\\";
    if (scheduler_.AddCopyRunPathBits(*action, key, FALSE)) {
      actions_.QueueAction(action);
    } else {
      logs_.WriteDebugLog("     No copy run (%d) started because every job is already copied .", r.ParSet);
      // The action was created but not handed to the queue, so it has to be deleted here.
      actions_.DeleteAction(action);
    }
  }
}

// Starts no copy: it writes a ShutdownCopyPending mark for each parameter set with a due shut-down
// copy. Nothing is marked while the machine switch forbids shut-down copies.
void SchedulerProgram::SetShutdownCopyPending() {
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
    // The due list can hold records with another target or time selection; they owe no shut-down
    // copy and are passed over.
    if (r->Target != TARGET_COPY || r->TimeSelection != TIME_SHUTDOWN) continue;
    WriteParSetRegistryInt(r->ParSet, "DynData", "ShutdownCopyPending", 1, FALSE);
    logs_.WriteSchedulerLog("\t     ParSet" + Number(r->ParSet) + ": Setting ShutdownCopyPending", true);
    logs_.WriteDebugLog("     -> ParSet%d", r->ParSet);
  }
  scheduler_.DueList().clear();
}

// Ends the session as CurrentShutdownPar says: 0 does nothing but reset the QueryEndSessionPass
// mark, 3 powers off, 4 restarts, and another value logs off.
void SchedulerProgram::InitiateShutdown() {
  const int c = static_cast<int>(App().GetProfileInt("DynData", "CurrentShutdownPar", 0));
  if (c == 0) {
    WriteAppProfileInt("DynData", "QueryEndSessionPass", 0, FALSE);
    return;
  }
  // Set before the session is ended, so that OnEndOfSession finds the mark when the end arrives
  // and does not mark the copies again.
  WriteAppProfileInt("DynData", "QueryEndSessionPass", 1, FALSE);
  using platform::service::SessionEnd;
  SessionEnd kind = SessionEnd::LogOff;
  int flags = 0;
  if (c == 3) {
    // Shut-down and power-off are one command here.
    kind = SessionEnd::PowerOff;
    // The flags go to the debug log alone; the kind decides what happens. With value 3 the log
    // shows 8 or 1 depending on the switch, and both power off.
    flags = MachineSwitch("DoShutdownAsPowerOff") ? 8 : 1;
  } else if (c == 4) {
    kind = SessionEnd::Reboot;
    flags = 2;
  }
  logs_.WriteDebugLog("===  Initiating Shutdown. Action: %d", flags);
  if (platform::service::EndSession(kind)) {
    if (!RunsAsService()) ReportEventLog(platform::service::EVENTLOG_INFORMATION_TYPE, 114);
    return;
  }
  // Read first, because the log calls below could replace the error.
  const DWORD error = GetLastError();
  logs_.WriteDebugLog("***  Shutdown refused. Error %u", static_cast<unsigned>(error));
  ReportEventLog(platform::service::EVENTLOG_ERROR_TYPE, 113, "Error " + Number(static_cast<int>(error)));
}

// Hands an archiving request on in one of three ways: as a display command when running as a
// service or in user-mode server mode, by starting the configuration program, or as a registry
// note for its next start. The note is used when that start fails and also when a shut-down is
// planned, since then nothing is displayed or started.
void SchedulerProgram::StartArchiveHandling(int type, int parSet) {
  if (App().GetProfileInt("DynData", "CurrentShutdownPar", 0) == 0) {
    if (RunsAsService() || scheduler_.mode.serverInUserMode) {
      // Set 3 gives 53 for AT_ARCH_MESSAGE and 63 for another type. With set numbers 0 to 9 the
      // two ranges do not overlap.
      const int code = parSet + (type == AT_ARCH_MESSAGE ? 50 : 60);
      logs_.WriteDebugLog("     Sending Arch-Code %d to Display", code);
      logs_.WriteSchedulerLog("Sending Arch-Message " + Number(code) + " to Display", true);
      // The callback is for a command that the display program does not take. It captures nothing
      // and works from the command's own ParSet and Type, since the locals here are gone by then.
      display_.Queue(DisplayCommand{code, [](const DisplayCommand& c) {
                                      const int now = GetParSetRegistryInt(c.ParSet, "DynData", "ArchHandlingNextStart", 0);
                                      if (c.Type > now)
                                        WriteParSetRegistryInt(c.ParSet, "DynData", "ArchHandlingNextStart", c.Type, FALSE);
                                    },
                                    parSet, type});
      return;
    }
    // Type 1 for set 2 would give "/A1 /2"; set 0 adds no second argument.
    MyCString args = "/A" + Number(type);
    if (parSet != 0) args += " /" + Number(parSet);
    if (scheduler_.StartProgram("Chronoarchive.exe", args)) {
      if (logs_.RunLogging()) {
        MyCString padded = args;
        // Pads the arguments to ten characters so that the log lines align. At least one space is
        // added: "/A1 /2" gets four, and a text of ten characters gets one.
        do {
          padded += " ";
        } while (padded.GetLength() < 10);
        logs_.WriteSchedulerLog("Starting Chronoarchive.exe " + padded + ".", true);
      }
      logs_.WriteDebugLog("...  Chronoarchive.exe started for Arch-Action");
      return;
    }
    const DWORD error = GetLastError();
    logs_.WriteSchedulerLog("Start of Chronoarchive.exe for Arch-Action failed (Error " + Number(static_cast<int>(error)) + ")",
                            true);
    logs_.WriteDebugLog("*** Start of Chronoarchive.exe for Arch-Action failed (Error %u)", static_cast<unsigned>(error));
  }
  // The configuration program takes the archiving up at its next start.
  const int now = GetParSetRegistryInt(parSet, "DynData", "ArchHandlingNextStart", 0);
  // A noted type is raised but not lowered, so a smaller request does not replace a greater one
  // that still waits.
  if (type > now) WriteParSetRegistryInt(parSet, "DynData", "ArchHandlingNextStart", type, FALSE);
}

// Lowers both reference volumes of each used parameter set to the current volume without today.
// With a volume of 300, a reference of 500 becomes 300 and one of 200 stays.
void SchedulerProgram::UpdateArchiveReferences() {
  for (int parSet = 0; parSet <= 9; ++parSet) {
    if (!IsParSetUsed(parSet)) continue;
    const int volume = scheduler_.GetArchiveVolumeWithoutToday(parSet);
    // References only go down: a volume that shrank lowers them.
    for (const char* name : {"ArchRefVolume", "ArchRefVolume2"}) {
      if (GetParSetRegistryInt(parSet, "DynData", name, 0) > volume)
        WriteParSetRegistryInt(parSet, "DynData", name, volume, FALSE);
    }
  }
}

void SchedulerProgram::StartPendingMaintenance() {
  for (int parSet = 0; parSet <= 9; ++parSet) {
    if (GetParSetRegistryInt(parSet, "DynData", "MaintenancePending", 0) == 0) continue;
    logs_.WriteDebugLog("     Starting CXMainenance %d", parSet);
    // Staggered by one second per set, so the runs do not fall due together: set 0 after 120
    // seconds, set 9 after 129. The pending mark is read here but not cleared.
    CAction* action = actions_.NewAction(AT_MAINTENANCE_START, kMaintenanceAfterStartMs + 1000 * parSet);
    action->ParSet = parSet;
    actions_.QueueAction(action);
  }
}

void SchedulerProgram::FilterDriveTriggeredSchedules(DWORD drives) {
  // Drive-activation records fire only for a new drive that holds their destination; until
  // the drive test is built, no drive counts as new here, so none of them fires.
  (void)drives;
  auto& due = scheduler_.DueList();
  std::erase_if(due, [](const ScheduleRecord* r) {
    return r->Position >= 0 && (r->TimeSelection == TIME_DRIVE || r->TimeSelection == TIME_KEPT_APART);
  });
}

// Decides what the end of the session means for shut-down copies. The stored marks and switches
// are checked first, so the schedules are reloaded under the lock only when copies may be owed.
// The reasons are logged only at a run-logging level above 1.
void SchedulerProgram::OnEndOfSession() {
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
  if (App().GetProfileInt("DynData", "MarkShutdownCopyLost", 0) != 0) WriteAppProfileInt("DynData", "MarkShutdownCopyLost", 0, FALSE);
  std::lock_guard<std::mutex> pass(passLock_);
  scheduler_.LoadSchedules();
  scheduler_.CheckEventSchedules(TIME_SHUTDOWN, -1);
  const bool due = !scheduler_.DueList().empty();
  // Only the fact that something is due matters here. The list is emptied before the early return
  // too, so the records do not stay behind as due.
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
