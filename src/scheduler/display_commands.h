#pragma once
// The scheduler's commands to the display program. The display program takes one command at a
// time from the word Display\Command (HKCU Software\Talvo\Chronoarchive\) and writes 0 back;
// the scheduler queues its commands here and an AT_DISPLAY_COMMAND action writes them one by
// one, looking every 500 ms whether the last was taken. A command not taken within about ten
// seconds is overwritten by the next, after its call-back (if any) ran.
//
// Any thread may queue; Step runs on the action thread. Call-backs run without the lock held.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "scheduler/action_queue.h"
#include "scheduler/scheduler_logs.h"

// The command codes, plus the parameter set's number: a copy run started and ended, the runs of a
// series ended.
inline constexpr int kDisplayCopyStarted = 90;
inline constexpr int kDisplayCopyFinished = 10;
inline constexpr int kDisplaySeriesFinished = 20;

struct DisplayCommand {
  int Code = 0;
  // Called when the display program does not take the command in time.
  std::function<void(const DisplayCommand&)> Callback;
  int ParSet = 0;
  int Type = 0;  // archiving action type, for the call-back
};

class DisplayCommandQueue {
 public:
  static constexpr int kLookMs = 500;
  static constexpr int kLooks = 20;
  static constexpr const char* kCommandPath = "Software\\Talvo\\Chronoarchive\\Display\\Command";

  DisplayCommandQueue(ActionQueue& actions, SchedulerLogs& logs) : actions_(actions), logs_(logs) {}

  // Queues a command; a sending action is queued unless one is under way.
  void Queue(DisplayCommand command);
  void Queue(int code) { Queue(DisplayCommand{code, nullptr, 0, 0}); }
  // One look of the sending action.
  void Step(CAction& action);
  // The codes waiting (for reports and tests).
  std::vector<int> QueuedCodes();

 private:
  ActionQueue& actions_;
  SchedulerLogs& logs_;
  std::mutex lock_;
  std::deque<DisplayCommand> queue_;
  // The command last written, kept for its call-back until the next is written.
  std::unique_ptr<DisplayCommand> current_;
};
