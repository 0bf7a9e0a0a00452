#pragma once
// The run settings of a parameter set without windows: how the automatic copy start maps onto
// the copy-run schedule records (the main copy record carries the simple start modes, the other
// copy records the detailed plan), the copy time class that goes with the date rule, what is
// done after a run (ShutdownPar, CurrentShutdownPar), the day change time, the retry values and
// the wake-up of the scheduler.
#include <functional>
#include <vector>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "interop/shutdown_plan.h"
#include "platform/errors/wintypes.h"

class PointerArray;
class TargetRecord;

namespace pages {

// The start modes; their values are the radio buttons' ids of the copy start page.
enum CopyStartMode : int {
  kStartNoMode = 0,
  kStartFirstLogon = 1119,   // once a day, at the first log-in
  kStartEveryLogon = 1120,   // at every log-in
  kStartAtTime = 1121,       // every day at a clock time
  kStartUsbDrive = 5005,     // when a drive holding a destination is mounted
  kStartAtShutdown = 1238,   // at log-out or shut-down (or at the next start)
  kStartDetailed = 1183,     // the plan of the schedule editor
  kStartNone = 1182,         // no automatic copy run
};
// The TimeSelection of a simple mode; -1 for detailed, none and unknown modes.
int TimeSelectionOfMode(int mode);

// The copy-run records of the parameter set: the main copy record (may be null) and the other
// copy records the pages edit (TimeSelection other than 64).
struct CopyStartRecords {
  TargetRecord* main = nullptr;
  std::vector<TargetRecord*> detailed;
};
CopyStartRecords FindCopyStartRecords(const PointerArray& schedules, TargetRecord* main);

// The mode the records stand for. An active detailed record wins: every detailed record is then
// made active and the main copy record inactive (the records are changed in place).
int LoadCopyStartMode(CopyStartRecords& records);
// Makes the records follow `mode` (the main copy record's Time becomes `time`); a simple mode
// sets the main copy record's next date to today, or tomorrow when its time has passed.
void ApplyCopyStartMode(CopyStartRecords& records, int mode, const TimeValue& time);
// The clock time of the main copy record changed.
void SetCopyTime(CopyStartRecords& records, const TimeValue& time);

// The copy time class of the active copy records: 1 morning (a log-in, or a clock time before
// 12:00:00), else 2 evening (shut-down, or a clock time from 12:00:00 on), else 0.
int ClassifyCopyTime(const PointerArray& schedules);
// The date rule that fits a copy time class: 2 (dating back) for 1, 0 for 2, -1 for 0.
int DateRuleForCopyTime(int timeClass);

// Log-out or shut-down after a run needs a run the program starts itself at a known moment: not
// under the machine's ShutdownForbidden, not without automatic runs; at a clock time; else when
// an active copy record starts at a clock time or at a drive's mount.
BOOL CanShutDownAfterCopy(BOOL forbidden, int mode, const PointerArray& schedules);

// After-run actions: 0 continue, 2 log out, 3 shut down.
inline constexpr int kShutdownParNone = 0;
inline constexpr int kShutdownParLogOut = 2;
inline constexpr int kShutdownParShutDown = 3;
// The session end a hand-started run asks for (the plan it raises, interop/shutdown_plan.h):
// log-out wins over shut-down, as the job selection offers them.
ShutdownPlan ChosenShutdownPlan(BOOL logOut, BOOL shutDown);
// The date of the latest backup (DynData LatestSaveDate); empty when none.
MyCString ReadLatestSaveDate();
// The machine forbids the choices after a run (Settings\ShutdownForbidden of the machine).
BOOL IsShutdownForbidden();

// The day change time lies between 00:00:00 and 08:00:00: a later time falls back to 08:00:00
// up to 15:59:59 and to midnight from 16:00:00. `changed` tells whether it was corrected.
TimeValue ClampDayChangeTime(const TimeValue& time, BOOL* changed);
// Settings\DayChangeTime as a time of today ("03:00:00" when missing).
TimeValue ReadDayChangeTime();

// The retries of a failed run: Settings\RunRetryCount (0..99) and RunRetryDelay (1..9999 s);
// a value equal to its default (the program settings' table) is deleted, so the copy program
// takes the default.
inline constexpr int kRunRetryCountMax = 99;
inline constexpr int kRunRetryDelayMin = 1;
inline constexpr int kRunRetryDelayMax = 9999;
// The GenFlags option (bit 4, stored inverted) that switches the retries on.
inline constexpr int kOptionRunRetries = 4;
int ReadRunRetryCount();
int ReadRunRetryDelay();
BOOL StoreRunRetryCount(int count, BOOL changeNotice);
BOOL StoreRunRetryDelay(int seconds, BOOL changeNotice);

// Tells the scheduler that the copy-run schedules changed: event 128 while timed schedules
// (clock time, shut-down, after the backup) exist, and once more after the last of them went,
// so the scheduler drops it. When no scheduler takes the event and timed schedules exist, the
// scheduler is started ("ChronoRun.exe" "/C"). Nothing in portable mode. Answers whether timed
// schedules exist.
struct SchedulerCalls {
  std::function<BOOL()> sendWakeUp;  // empty: SendSchedulerEvent(128, both ways)
  std::function<BOOL()> start;       // empty: StartProgram("ChronoRun.exe", {"/C"})
};
BOOL WakeScheduler(const PointerArray& schedules, BOOL portable, const SchedulerCalls& calls = {});
// Forgets whether the last wake-up found timed schedules (a new program run, the tests).
void ResetSchedulerWakeState();

}  // namespace pages
