#pragma once
// The work of each due action, on the action thread: copy and maintenance starts, the
// archiving and shut-down work of its parts, the display commands, and the check of the copy
// semaphore that frees the run path bits of a copy run that ended without a word. Its state:
// the readings of that check.
#include "scheduler/action_queue.h"
#include "scheduler/archive_handover.h"
#include "scheduler/display_commands.h"
#include "scheduler/scheduler.h"
#include "scheduler/shutdown_copies.h"

class ActionExecution : public ActionHandler {
 public:
  // `host` ends the user-mode program after the termination action.
  ActionExecution(SchedulerHost& host, Scheduler& scheduler, DisplayCommandQueue& display, ArchiveHandover& archiving,
                  ShutdownCopies& shutdown);

  // Carries out one due action (action thread).
  void DoAction(CAction& action) override;

 private:
  void StartCopy(CAction& action);
  void CheckSemaphore(CAction& action);
  void StartMaintenance(CAction& action);
  void Terminate();

  SchedulerHost& host_;
  Scheduler& scheduler_;
  SchedulerLogs& logs_;
  ActionQueue& actions_;
  DisplayCommandQueue& display_;
  ArchiveHandover& archiving_;
  ShutdownCopies& shutdown_;
  // Readings of the copy semaphore by the check action.
  int lastSemaphore_ = 0;
  int sameCount_ = 0;
  int freeCount_ = 0;
};
