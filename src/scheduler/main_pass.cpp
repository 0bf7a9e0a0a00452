// One pass of the scheduler.
#include "scheduler/main_pass.h"

#include "fileio/drive_queries.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

constexpr int kDailyActionDelayMs = 600000;

}  // namespace

MainPass::MainPass(Scheduler& scheduler, CommunicationServer& server, ArchiveHandover& archiving, DriveTriggers& drives,
                   std::mutex& passLock)
    : scheduler_(scheduler),
      logs_(scheduler.logs()),
      actions_(scheduler.actions()),
      server_(server),
      archiving_(archiving),
      drives_(drives),
      passLock_(passLock) {}

void MainPass::MainProcessing() {
  std::lock_guard<std::mutex> pass(passLock_);
  logs_.WriteDebugLog("...  MainProcessing");
  server_.Recheck();  // the server's address and port may have changed too

  // Once per calendar day the archive references are brought up to date.
  const DateValue today(GetCurrentDateTime());
  if (!dailyActionDone_ || lastDailyActionDate_ != today) {
    actions_.CancelActions(AT_UPDATE_ARCH_REFS, -1);
    actions_.QueueAction(actions_.NewAction(AT_UPDATE_ARCH_REFS, kDailyActionDelayMs));
    lastDailyActionDate_ = today;
    dailyActionDone_ = true;
  }

  scheduler_.LoadSchedules();
  if (scheduler_.mode.afterWindowsStart) {
    archiving_.StartPendingMaintenance();
    scheduler_.CheckEventSchedules(kEventsAfterWindowsStart, -1);
    // Without a stored mask no drive counts as new.
    const DWORD drives = GetLogicalDrivesCached();
    const DWORD lastDrives = static_cast<DWORD>(App().GetProfileInt("DynData", "LastDrives", -1));
    DWORD newDrives = drives & ~lastDrives;
    WriteAppProfileInt("DynData", "LastDrives", static_cast<int>(drives), FALSE);
    KeepRemovableDrives(newDrives);
    drives_.FilterDriveTriggeredSchedules(newDrives);
  }
  const BOOL found = scheduler_.ComputeNextStart();
  scheduler_.dueActions().DoActions();
  // With /E the program stays for its communication server, which the termination would end.
  if (!scheduler_.mode.ServiceArithmetic() && !found) {
    logs_.WriteSchedulerLog("No further action necessary - ChronoRun will terminate", true);
    scheduler_.dueActions().ScheduleTerminate();
  }
  scheduler_.mode.afterWindowsStart = false;
}
