// The scheduler does no archiving itself: a due archiving message or run goes to the
// configuration program (a running one is asked, else it is started with /A), or, from the
// service, to the display program; what neither takes is remembered for the configuration
// program's next start. Also the archive references and the pending maintenance after a start.
#include "scheduler/archive_handover.h"

#include "interop/archive_handover.h"

#include "base/numbers.h"
#include "interop/companion.h"
#include "interop/shutdown_plan.h"
#include "interop/system_services.h"
#include "settings/registry_keys.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/stored_values.h"

namespace {

constexpr int kMaintenanceAfterStartMs = 120000;

static_assert(AT_ARCH_MESSAGE == kArchHandlingMessage && AT_ARCH_RUN == kArchHandlingRun,
              "the action types are the archiving types the configuration program takes");

}  // namespace

ArchiveHandover::ArchiveHandover(Scheduler& scheduler, DisplayCommandQueue& display)
    : scheduler_(scheduler), logs_(scheduler.logs()), actions_(scheduler.actions()), display_(display) {}

void ArchiveHandover::RememberArchHandling(const DisplayCommand& command) {
  RememberArchiveHandling(command.Type, command.ParSet);
}

BOOL ArchiveHandover::NotifyConfigProgram(int type, int parSet) {
  if (!AskConfigProgramToArchive(type, parSet)) return FALSE;
  if (logs_.RunLogging()) {
    MyCString line = "Arch-Message to Chronoarchive.exe /A" + IntToString(type) + " ";
    if (parSet != 0) line += "/" + IntToString(parSet) + " ";
    logs_.WriteSchedulerLog(line + ".", true);
  }
  logs_.WriteDebugLog("...  Arch-Message to Chronoarchive.exe");
  return TRUE;
}

void ArchiveHandover::StartArchiveHandling(int type, int parSet) {
  // While a shut-down is planned nothing is started; the archiving is only remembered.
  if (!ShutdownPlanned(StoredValueKey::kRunningSet)) {
    if (scheduler_.mode.runsAsService || scheduler_.mode.serverInUserMode) {
      const int code = parSet + (type == AT_ARCH_MESSAGE ? 50 : 60);
      logs_.WriteDebugLog("     Sending Arch-Code %d to Display", code);
      logs_.WriteSchedulerLog("Sending Arch-Message " + IntToString(code) + " to Display", true);
      display_.Queue(DisplayCommand{code, &ArchiveHandover::RememberArchHandling, parSet, type});
      return;
    }
    if (NotifyConfigProgram(type, parSet)) return;
    MyCString args = ArchiveHandlingArguments(type, parSet);
    if (scheduler_.programs().StartProgram("Chronoarchive.exe", args)) {
      if (logs_.RunLogging()) {
        MyCString padded = args;
        do {
          padded += " ";
        } while (padded.GetLength() < 10);
        logs_.WriteSchedulerLog("Starting Chronoarchive.exe " + padded + ".", true);
      }
      logs_.WriteDebugLog("...  Chronoarchive.exe started for Arch-Action");
      return;
    }
    const DWORD error = GetLastError();
    logs_.WriteSchedulerLog("Start of Chronoarchive.exe for Arch-Action failed (Error " + IntToString(static_cast<int>(error)) + ")",
                            true);
    logs_.WriteDebugLog("*** Start of Chronoarchive.exe for Arch-Action failed (Error %u)", static_cast<unsigned>(error));
  }
  // The configuration program takes the archiving up at its next start.
  RememberArchiveHandling(type, parSet);
}

void ArchiveHandover::UpdateArchiveReferences() {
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

void ArchiveHandover::StartPendingMaintenance() {
  for (int parSet = 0; parSet <= 9; ++parSet) {
    if (GetParSetRegistryInt(parSet, "DynData", "MaintenancePending", 0) == 0) continue;
    logs_.WriteDebugLog("     Starting CXMainenance %d", parSet);
    CAction* action = actions_.NewAction(AT_MAINTENANCE_START, kMaintenanceAfterStartMs + 1000 * parSet);
    action->ParSet = parSet;
    actions_.QueueAction(action);
  }
}
