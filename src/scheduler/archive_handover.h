#pragma once
// The scheduler does no archiving itself: a due archiving message or run goes to the
// configuration program, or, from the service, to the display program; what neither takes is
// remembered for the configuration program's next start. Also the archive references and the
// pending maintenance after a start.
#include "scheduler/display_commands.h"
#include "scheduler/scheduler.h"

class ArchiveHandover {
 public:
  ArchiveHandover(Scheduler& scheduler, DisplayCommandQueue& display);

  // Hands an archiving message (type 2) or run (3) of the parameter set to the configuration
  // program or, as a service, to the display program; else remembers it for its next start.
  void StartArchiveHandling(int type, int parSet);
  // The display did not take an archiving command: the configuration program takes it up at
  // its next start.
  static void RememberArchHandling(const DisplayCommand& command);
  void UpdateArchiveReferences();
  // After a Windows start: the maintenance program for every set with pending maintenance.
  void StartPendingMaintenance();

 private:
  // Archiving hand-over to a running configuration program; TRUE when it took the request.
  BOOL NotifyConfigProgram(int type, int parSet);

  Scheduler& scheduler_;
  SchedulerLogs& logs_;
  ActionQueue& actions_;
  DisplayCommandQueue& display_;
};
