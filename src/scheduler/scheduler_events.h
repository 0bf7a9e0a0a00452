#pragma once
// The scheduler events 128..151 that both modes handle alike (all but wake-up, ping and user
// stop), and the end of a copy run they report. Methods: scheduler_events.cpp, the end of a
// copy run in copy_run_end.cpp.
#include <mutex>

#include "scheduler/display_commands.h"
#include "scheduler/scheduler.h"
#include "scheduler/shutdown_copies.h"

class SchedulerEvents {
 public:
  // `passLock` is the program's: the end of a copy run checks schedules, never beside a pass.
  SchedulerEvents(Scheduler& scheduler, DisplayCommandQueue& display, ShutdownCopies& shutdown, std::mutex& passLock);

  // The work of an event; FALSE for a code without meaning.
  BOOL HandleSchedulerEvent(UINT code);
  // The end of a copy run of `parSet` (-1: unknown).
  void CopyRunTerminated(int parSet);

 private:
  // The text to the debug log with "===  ", and to the scheduler log above level 1.
  void LogEvent(const MyCString& text);
  void ManualCopyStart();
  // After the display program's request for the shutdown copies: the series' end when it
  // started none.
  void EndSeriesWithoutCopies();
  void CopyFinished();
  void SemaphoreWatchdog();
  void UpdateArchiveReferencesSoon();
  void StartMaintenanceSoon(int parSet);

  Scheduler& scheduler_;
  SchedulerLogs& logs_;
  ActionQueue& actions_;
  DisplayCommandQueue& display_;
  ShutdownCopies& shutdown_;
  std::mutex& passLock_;
};
