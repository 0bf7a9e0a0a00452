#pragma once
// ChronoRun's application object: the scheduler engine with its logs, action queue and display
// commands, the main pass, the work of each action, the end of copy runs and the scheduler
// events 128..151. It runs either as the service (started by the user unit with --service)
// or as the user-mode scheduler, whose endpoint "ChronoarchiveRun" takes the events as window
// messages.
//
// Threads: the main thread (the service's control dispatch or the user-mode event loop), the
// service thread (main passes and waits), the action thread. Passes and the event work that
// reloads schedules take passLock_, so they never run at the same time.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "fileio/drive_watcher.h"
#include "platform/registry/registry.h"
#include "scheduler/action_queue.h"
#include "scheduler/communication_server.h"
#include "scheduler/display_commands.h"
#include "scheduler/scheduler.h"
#include "scheduler/scheduler_logs.h"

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

class SchedulerProgram : public SchedulerHost, public ActionHandler {
 public:
  // The longest wait for another scheduler to answer or give up its endpoint.
  static constexpr int kTerminateTimeoutMs = 3000;
  static constexpr int kEndpointTakeOverMs = 5000;

  SchedulerProgram();
  ~SchedulerProgram() override;
  SchedulerProgram(const SchedulerProgram&) = delete;
  SchedulerProgram& operator=(const SchedulerProgram&) = delete;

  // Start-up, the service or the user-mode loop, the end; the process's exit code.
  int Run(const std::vector<std::string>& args);

  // One pass: schedules, Windows-start work, next start, due actions.
  void MainProcessing();
  // Carries out one due action (action thread).
  void DoAction(CAction& action) override;
  // The end of a copy run of `parSet` (-1: unknown).
  void CopyRunTerminated(int parSet);
  // The work of a scheduler event shared by both modes (all but wake-up, ping and user stop);
  // FALSE for a code without meaning.
  BOOL HandleSchedulerEvent(UINT code);
  // The session ends (SIGTERM): the due shutdown copies are marked to be made up at the next
  // start, since the end cannot be refused.
  void OnEndOfSession();

  // SchedulerHost
  void QueueDisplayCommand(int command) override { display_.Queue(command); }
  void StartWaitTimer(int milliseconds) override;

  // ---- Shut-down, archiving hand-over, drives, pending maintenance ----
  // The number of shut-down records due; an answer of the last 20 seconds stands.
  int AskShutdownCopy();
  // Queues the copy runs of the due shut-down records (reloaded, or those of the last ask).
  void DoAllShutdownCopies(BOOL getRecords);
  // Marks the parameter sets of the due shutdown copies as owing a copy.
  void SetShutdownCopyPending();
  // Logs off, shuts down or restarts as DynData\CurrentShutdownPar says.
  void InitiateShutdown();
  // Hands an archiving message (type 2) or run (3) of the parameter set to the configuration
  // program or, as a service, to the display program; else remembers it for its next start.
  void StartArchiveHandling(int type, int parSet);
  // The display did not take an archiving command: the configuration program takes it up at
  // its next start.
  static void RememberArchHandling(const DisplayCommand& command);
  void UpdateArchiveReferences();
  // After a Windows start: the maintenance program for every set with pending maintenance.
  void StartPendingMaintenance();
  // The drive watcher found a change (its masks are in DrivesAdded() and the others).
  void OnDriveChange();
  // Keeps in the due list only the drive-activation records whose drive is among `drives`.
  void FilterDriveTriggeredSchedules(DWORD drives);
  // Starts the drive watcher once; each change reaches OnDriveChange on its thread.
  void StartDriveWatcher();
  DriveWatcher& driveWatcher() { return driveWatcher_; }
  DWORD Drives() const { return drives_.load(); }
  DWORD DrivesRemoved() const { return drivesRemoved_.load(); }
  DWORD DrivesAdded() const { return drivesAdded_.load(); }
  // The session commands of the machine settings (HKLM Settings\Session...Command).
  static void LoadSessionCommands();
  // The first start in a boot (no marker of this boot in the runtime folder) drops a shut-down
  // plan left from an earlier boot.
  void ClearShutdownPlanOfEarlierBoot();

  Scheduler& scheduler() { return scheduler_; }
  SchedulerLogs& logs() { return logs_; }
  ActionQueue& actions() { return actions_; }
  DisplayCommandQueue& display() { return display_; }
  bool RunsAsService() const { return scheduler_.mode.runsAsService; }
  HKEY SemaphoreRoot() const { return semaphoreRoot_; }

 private:
  // Start-up steps.
  void ReportUnknownArguments(const SchedulerArguments& arguments);
  int RunUserMode(const std::vector<std::string>& args, int signalFd);
  // Asks an older user-mode scheduler to end; TRUE when one answered.
  BOOL TerminateOtherUserScheduler();

  // Actions.
  void StartCopy(CAction& action);
  void CheckSemaphore(CAction& action);
  void StartMaintenance(CAction& action);
  void Terminate();

  // Events.
  // The text to the debug log with "===  ", and to the scheduler log above level 1.
  void LogEvent(const MyCString& text);
  void ManualCopyStart();
  void CopyFinished();
  void SemaphoreWatchdog();
  void UpdateArchiveReferencesSoon();
  void StartMaintenanceSoon(int parSet);

  // Archiving hand-over to a running configuration program; TRUE when it took the request.
  BOOL NotifyConfigProgram(int type, int parSet);
  // Whether a drive-activation record fires for one of `drives`.
  BOOL IsDriveTriggered(const ScheduleRecord& record, DWORD drives, int jobCount);

  SchedulerLogs logs_;
  ActionQueue actions_;
  DisplayCommandQueue display_;
  Scheduler scheduler_;
  std::mutex passLock_;
  CommunicationServer server_{*this, logs_, scheduler_.serverRunning};
  HKEY semaphoreRoot_ = HKEY_LOCAL_MACHINE;
  // The date of the last daily action (1970-01-01 before the first pass).
  DateValue lastDailyActionDate_;
  bool dailyActionDone_ = false;
  // The shut-down records found by the last AskShutdownCopy.
  std::vector<ScheduleRecord> savedShutdownList_;
  // Readings of the copy semaphore by the check action.
  int lastSemaphore_ = 0;
  int sameCount_ = 0;
  int freeCount_ = 0;

  // The drive watcher and the masks of its last change.
  DriveWatcher driveWatcher_;
  std::atomic<DWORD> drives_{0};
  std::atomic<DWORD> drivesRemoved_{0};
  std::atomic<DWORD> drivesAdded_{0};

  friend class SchedulerService;
  friend class WaitWindow;
  SchedulerService* service_ = nullptr;
  std::atomic<WaitWindow*> waitWindow_{nullptr};
};
