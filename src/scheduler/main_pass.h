#pragma once
// One pass of the scheduler: the communication server's settings, the daily update of the
// archive references, the schedules, the work after a Windows start, the next start and the
// due actions. Its state: the day of the last daily update.
#include <mutex>

#include "scheduler/archive_handover.h"
#include "scheduler/communication_server.h"
#include "scheduler/drive_triggers.h"
#include "scheduler/scheduler.h"

class MainPass {
 public:
  // `passLock` is the program's: it keeps passes and the event work that reloads schedules apart.
  MainPass(Scheduler& scheduler, CommunicationServer& server, ArchiveHandover& archiving, DriveTriggers& drives,
           std::mutex& passLock);

  // One pass: schedules, Windows-start work, next start, due actions.
  void MainProcessing();

 private:
  Scheduler& scheduler_;
  SchedulerLogs& logs_;
  ActionQueue& actions_;
  CommunicationServer& server_;
  ArchiveHandover& archiving_;
  DriveTriggers& drives_;
  std::mutex& passLock_;
  // The date of the last daily action (1970-01-01 before the first pass).
  DateValue lastDailyActionDate_;
  bool dailyActionDone_ = false;
};
