#pragma once
// Starting the companion programs from the scheduler: a failure goes to the event log and, in
// a program without a user (service, /E), to the debug log instead of a message box.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"
#include "scheduler/scheduler_logs.h"
#include "scheduler/scheduler_mode.h"

class ProgramStart {
 public:
  ProgramStart(const SchedulerMode& mode, SchedulerLogs& logs) : mode(mode), logs_(logs) {}

  // Starts a companion program ("ChronoCopy.exe") from the run folder, else from the program
  // folder. When neither starts: event 108 and a debug line (service, /E) or a message box.
  BOOL StartProgram(const MyCString& programName, const MyCString& arguments);
  // One start; the service traces the command line.
  BOOL StartProcess(const MyCString& programPath, const MyCString& arguments);

 private:
  const SchedulerMode& mode;
  SchedulerLogs& logs_;
};
