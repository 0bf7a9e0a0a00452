#pragma once
// Schedules that fire when a drive is attached: the drive watcher and the masks of its last
// change, and the test whether a drive-activation record fires for one of the new drives.
#include <atomic>
#include <mutex>

#include "fileio/drive_watcher.h"
#include "scheduler/scheduler.h"

class DriveTriggers {
 public:
  // `passLock` is the program's: a change reloads the schedules, never beside a pass.
  DriveTriggers(Scheduler& scheduler, std::mutex& passLock);
  ~DriveTriggers();
  DriveTriggers(const DriveTriggers&) = delete;
  DriveTriggers& operator=(const DriveTriggers&) = delete;

  // Starts the drive watcher once; each change reaches OnDriveChange on its thread.
  void StartDriveWatcher();
  void StopDriveWatcher() { driveWatcher_.Stop(); }
  // The drive watcher found a change (its masks are in DrivesAdded() and the others).
  void OnDriveChange();
  // Keeps in the due list only the drive-activation records whose drive is among `drives`.
  void FilterDriveTriggeredSchedules(DWORD drives);
  DriveWatcher& driveWatcher() { return driveWatcher_; }
  DWORD Drives() const { return drives_.load(); }
  DWORD DrivesRemoved() const { return drivesRemoved_.load(); }
  DWORD DrivesAdded() const { return drivesAdded_.load(); }

 private:
  // Whether a drive-activation record fires for one of `drives`.
  BOOL IsDriveTriggered(const ScheduleRecord& record, DWORD drives, int jobCount);

  Scheduler& scheduler_;
  SchedulerLogs& logs_;
  std::mutex& passLock_;
  // The drive watcher and the masks of its last change.
  DriveWatcher driveWatcher_;
  std::atomic<DWORD> drives_{0};
  std::atomic<DWORD> drivesRemoved_{0};
  std::atomic<DWORD> drivesAdded_{0};
};
