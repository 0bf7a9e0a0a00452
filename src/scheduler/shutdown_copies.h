#pragma once
// Shutdown copies: how many are due (the display program asks before the session ends), their
// copy runs, the marks of those owed at the next start, the shut-down a parameter set asks for
// after its copies, and the end of the session. Its state: the records of the last question.
#include <mutex>
#include <vector>

#include "interop/shutdown_plan.h"
#include "scheduler/display_commands.h"
#include "scheduler/scheduler.h"

class ShutdownCopies {
 public:
  // `passLock` is the program's: reloading the schedules never runs beside a pass.
  ShutdownCopies(Scheduler& scheduler, std::mutex& passLock);

  // The number of shut-down records due; an answer of the last 20 seconds stands.
  int AskShutdownCopy();
  // Queues the copy runs of the due shut-down records (reloaded, or those of the last ask).
  void DoAllShutdownCopies(BOOL getRecords);
  // Marks the parameter sets of the due shutdown copies as owing a copy.
  void SetShutdownCopyPending();
  // Logs off, shuts down or restarts as DynData\CurrentShutdownPar says, and clears the plan
  // whatever comes of it. FALSE when the session command refused it (GetLastError), which is
  // then recorded for the display program.
  BOOL InitiateShutdown();
  // The display command of a series' end after which `plan` (CurrentShutdownPar as the series
  // ended) is due. Not taken in time, the session end is started here, and a refusal told to the
  // display program.
  DisplayCommand SeriesEndCommand(DisplayCommandQueue& display, int parSet, ShutdownPlan plan);
  // The session ends (SIGTERM): the due shutdown copies are marked to be made up at the next
  // start, since the end cannot be refused.
  void OnEndOfSession();
  // The session commands of the machine settings (HKLM Settings\Session...Command).
  static void LoadSessionCommands();
  // The first start in a boot (no marker of this boot in the runtime folder) drops a shut-down
  // plan left from an earlier boot.
  void ClearShutdownPlanOfEarlierBoot();

 private:
  Scheduler& scheduler_;
  SchedulerLogs& logs_;
  ActionQueue& actions_;
  std::mutex& passLock_;
  // The shut-down records found by the last AskShutdownCopy.
  std::vector<ScheduleRecord> savedShutdownList_;
};
