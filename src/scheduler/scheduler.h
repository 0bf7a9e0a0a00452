#pragma once
// The scheduler's state and its schedule arithmetic, without windows: it loads the schedule
// records of every parameter set, decides which are due and when to look again, and turns due
// records into delayed actions (copy runs with their job masks, archiving, shut-down arming)
// on its action queue. The program around it (service or user mode) runs the passes, the
// action thread's handler and the wait; what it must provide is the SchedulerHost.
// Methods: schedule_loading.cpp and next_start.cpp (the short ones here); the due list becomes
// actions in DueActions (due_actions.h), the companion programs start in ProgramStart
// (program_start.h).
//
// Threads: the passes (loading, checks, DoActions) run on one thread at a time, the caller's;
// the action queue, the run path bits and the logs may be used from any thread.
//
// Time: every date decision uses the system clock of the date helpers (GetCurrentDateTime,
// which honours Settings\Testdatum and can be replaced for tests); action delays run on the
// monotonic clock of the action queue.
#include <atomic>
#include <vector>

#include "base/date_time.h"
#include "scheduler/action_queue.h"
#include "scheduler/archive_volume.h"
#include "scheduler/due_actions.h"
#include "scheduler/program_start.h"
#include "scheduler/schedule_list.h"
#include "scheduler/scheduler_logs.h"
#include "scheduler/scheduler_mode.h"

// What the program around the scheduler provides.
class SchedulerHost {
 public:
  virtual ~SchedulerHost() = default;
  // Hands a numbered command to the display program (its queue is the program's).
  virtual void QueueDisplayCommand(int command) = 0;
  // User mode: (re)arms the wait window's timer that starts the next pass.
  virtual void StartWaitTimer(int /*milliseconds*/) {}
  // User mode: arms the wait window's timer that ends the program.
  virtual void StartEndTimer(int /*milliseconds*/) {}
};

// Occasion masks of CheckEventSchedules.
enum : int {
  kEventsAfterWindowsStart = 98,  // every boot, drive activation, drive activation with redo
  kEventsAfterPrimaryBackups = 16,
};

class Scheduler {
 public:
  static constexpr int kDefaultWaitSeconds = 100;
  static constexpr int kMinWaitSeconds = 3;
  static constexpr int kMaxWaitSeconds = 36000;

  Scheduler(SchedulerHost& host, SchedulerLogs& logs, ActionQueue& actions);

  SchedulerMode mode;

  // ---- Schedule loading ----
  // Reloads the records of all parameter sets (0, 2..9) and sets Now and Today.
  void LoadSchedules();

  // ---- Next start and wait ----
  // Moves NextDate by one period of the day rule; FALSE when there is no further date.
  BOOL AdvanceNextDate(ScheduleRecord& record, BOOL quiet, BOOL allowDrive);
  // Checks the records of the event occasions in `mask` (the clock-time bit is left out) of one
  // parameter set (all for parSet < 0) and puts the due ones into the due list.
  void CheckEventSchedules(int mask, int parSet);
  // Checks the clock-time records, sets NextStart and WaitSeconds; TRUE when the scheduler
  // still has something to wait for.
  BOOL ComputeNextStart();
  // LoadSchedules, CheckEventSchedules and, when something is due, DoActions.
  BOOL RunEventSchedules(int mask, int parSet);

  // ---- Due actions ----
  // The due list turned into actions, with the run path bits.
  DueActions& dueActions() { return dueActions_; }
  // The communication server's run flag; the termination action clears it.
  std::atomic<bool> serverRunning{false};

  // ---- Archive volume (kilobytes) ----
  int GetArchiveVolumeWithoutToday(int parSet) { return archiveVolume_.GetWithoutToday(parSet); }
  ArchiveVolume& archiveVolume() { return archiveVolume_; }

  // ---- Programs ----
  ProgramStart& programs() { return programs_; }

  // ---- Logs ----
  SchedulerLogs& logs() { return logs_; }
  ActionQueue& actions() { return actions_; }

  // ---- State of the current pass ----
  TimeValue Now() const { return now_; }
  DateValue Today() const { return today_; }
  TimeValue NextStart() const { return nextStart_; }
  int WaitSeconds() const { return waitSeconds_; }
  const ScheduleList& Schedules() const { return schedules_; }
  ScheduleList& Schedules() { return schedules_; }
  const std::vector<ScheduleRecord*>& DueList() const { return dueList_; }
  std::vector<ScheduleRecord*>& DueList() { return dueList_; }
  void AddToDueList(ScheduleRecord* record);

 private:
  void LoadParSet(int parSet);
  void CheckEventRecord(ScheduleRecord& r);
  void CheckClockRecord(ScheduleRecord& r, BOOL& found);
  // Switches off a rule whose next date cannot move forward (scheduler log, Active 0).
  void DeactivateRule(const ScheduleRecord& r);
  // Whether an archive-volume record may fire (day rule 6).
  BOOL ArchiveVolumeReached(const ScheduleRecord& r);
  void WriteDate(const ScheduleRecord& r, const char* name, const DateValue& date);
  void WriteNextDate(const ScheduleRecord& r) { WriteDate(r, "NextDate", r.NextDate); }
  void WriteActionDate(const ScheduleRecord& r) { WriteDate(r, "ActionDate", r.ActionDate); }

  SchedulerHost& host_;
  SchedulerLogs& logs_;
  ActionQueue& actions_;
  ArchiveVolume archiveVolume_;
  TimeValue now_;
  DateValue today_;
  TimeValue nextStart_;
  int waitSeconds_ = kDefaultWaitSeconds;
  ScheduleList schedules_;
  std::vector<ScheduleRecord*> dueList_;
  ProgramStart programs_{mode, logs_};
  DueActions dueActions_{mode, logs_, actions_, archiveVolume_, dueList_, serverRunning};
};
