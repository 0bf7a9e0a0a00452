#pragma once
// ChronoRun's application object: it starts the program in its mode and composes the parts that
// do the work: the scheduler engine with its logs, action queue and display commands, the main
// pass, the work of each action, the scheduler events 128..151 with the end of copy runs, the
// shutdown copies, the drive triggers and the archiving hand-over. It runs either as the service
// (started by the user unit with --service) or as the user-mode scheduler, whose endpoint
// "ChronoarchiveRun" takes the events as window messages.
//
// Threads: the main thread (the service's control dispatch or the user-mode event loop), the
// service thread (main passes and waits), the action thread. Passes and the event work that
// reloads schedules take passLock_, so they never run at the same time.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "scheduler/action_execution.h"
#include "scheduler/action_queue.h"
#include "scheduler/archive_handover.h"
#include "scheduler/communication_server.h"
#include "scheduler/display_commands.h"
#include "scheduler/drive_triggers.h"
#include "scheduler/main_pass.h"
#include "scheduler/scheduler.h"
#include "scheduler/scheduler_events.h"
#include "scheduler/scheduler_logs.h"
#include "scheduler/shutdown_copies.h"

class SchedulerService;
class WaitWindow;

// The command line: /W, /C, /E in any case; --service from the unit.
struct SchedulerArguments {
  bool afterWindowsStart = false;
  bool pingFirst = false;
  bool serverInUserMode = false;
  bool startedByManager = false;
  std::vector<std::string> unknown;
};
SchedulerArguments ParseSchedulerArguments(const std::vector<std::string>& args);

class SchedulerProgram : public SchedulerHost {
 public:
  // Another scheduler asked to end: its answer is noted as late after kAnswerLateMs; its answer,
  // and then its endpoint, which it gives up right after answering, are waited for until
  // kTakeOverLimitMs, which only ends a wait on a hung program.
  static constexpr int kAnswerLateMs = 3000;
  static constexpr int kTakeOverLimitMs = 120000;

  SchedulerProgram();
  ~SchedulerProgram() override;
  SchedulerProgram(const SchedulerProgram&) = delete;
  SchedulerProgram& operator=(const SchedulerProgram&) = delete;

  // Start-up, the service or the user-mode loop, the end; the process's exit code.
  int Run(const std::vector<std::string>& args);

  // SchedulerHost
  void QueueDisplayCommand(int command) override { display_.Queue(command); }
  void StartWaitTimer(int milliseconds) override;
  void StartEndTimer(int milliseconds) override;

  Scheduler& scheduler() { return scheduler_; }
  SchedulerLogs& logs() { return logs_; }
  ActionQueue& actions() { return actions_; }
  DisplayCommandQueue& display() { return display_; }
  MainPass& pass() { return pass_; }
  SchedulerEvents& events() { return events_; }
  ActionExecution& execution() { return execution_; }
  ShutdownCopies& shutdownCopies() { return shutdown_; }
  DriveTriggers& driveTriggers() { return driveTriggers_; }
  ArchiveHandover& archiveHandover() { return archiving_; }

 private:
  // Start-up steps.
  void ReportUnknownArguments(const SchedulerArguments& arguments);
  int RunUserMode(const std::vector<std::string>& args, int signalFd);
  // Asks an older user-mode scheduler to end; TRUE when one answered.
  BOOL TerminateOtherUserScheduler();

  SchedulerLogs logs_;
  ActionQueue actions_;
  DisplayCommandQueue display_;
  Scheduler scheduler_;
  std::mutex passLock_;
  CommunicationServer server_{*this, logs_, scheduler_.serverRunning};
  ShutdownCopies shutdown_{scheduler_, passLock_};
  DriveTriggers driveTriggers_{scheduler_, passLock_};
  ArchiveHandover archiving_{scheduler_, display_};
  ActionExecution execution_{*this, scheduler_, display_, archiving_, shutdown_};
  SchedulerEvents events_{scheduler_, display_, shutdown_, passLock_};
  MainPass pass_{scheduler_, server_, archiving_, driveTriggers_, passLock_};

  friend class SchedulerService;
  std::atomic<WaitWindow*> waitWindow_{nullptr};
};
