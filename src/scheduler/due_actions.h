#pragma once
// Turning due schedule records into actions on the queue: copy runs with the job masks of their
// schedules, archiving runs and reminders, the arming of a shut-down, and the termination. Its
// state: the run path bits (the jobs already handed to a copy run of the series).
#include <atomic>
#include <vector>

#include "scheduler/action_queue.h"
#include "scheduler/archive_volume.h"
#include "scheduler/run_path_bits.h"
#include "scheduler/schedule_list.h"
#include "scheduler/scheduler_logs.h"
#include "scheduler/scheduler_mode.h"

class DueActions {
 public:
  // `dueList` is the scheduler's; `serverRunning` is the communication server's run flag.
  DueActions(const SchedulerMode& mode, SchedulerLogs& logs, ActionQueue& actions, ArchiveVolume& archiveVolume,
             std::vector<ScheduleRecord*>& dueList, std::atomic<bool>& serverRunning);

  // Turns the due list into actions and empties it.
  void DoActions();
  // Fills a new copy action's masks from the jobs, the values under `key` (a registry key path
  // with its backslash; empty: none) and the run path bits; TRUE when a job is to run.
  BOOL AddCopyRunPathBits(CAction& action, const MyCString& key, BOOL takeAndDelete);
  // Adds the jobs of a further schedule to the queued copy action of the parameter set.
  BOOL AddJobsToQueuedCopyAction(int parSet, const MyCString& key);
  // Writes the action's masks into DynData of its parameter set for the copy program.
  void WriteRunPathBits(const CAction& action);
  BOOL ResetRunPathBits(int parSet) { return runPathBits_.Reset(parSet); }
  RunPathBits& runPathBits() { return runPathBits_; }
  // The termination action after the longest pending delay; the communication server stops.
  void ScheduleTerminate();

 private:
  void QueueCopyAction(ScheduleRecord& r, unsigned& marks);
  // Job masks of a schedule key (or DynData), per group.
  struct KeyMasks {
    std::vector<DWORD> notActive, fb, noFB;
  };
  KeyMasks ReadKeyMasks(const MyCString& key, int groups, BOOL takeAndDelete);

  const SchedulerMode& mode;
  SchedulerLogs& logs_;
  ActionQueue& actions_;
  ArchiveVolume& archiveVolume_;
  std::vector<ScheduleRecord*>& dueList_;
  std::atomic<bool>& serverRunning;
  RunPathBits runPathBits_;
};
