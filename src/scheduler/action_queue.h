#pragma once
// The scheduler's queue of delayed actions and the thread that works it off. Everything the
// scheduler starts goes through here: copy runs, archiving, the maintenance program, display
// commands, resets and termination. An action is due when its delay has passed on the
// monotonic clock, so a change of the wall clock neither shortens nor stretches a delay.
//
// Actions that start a copy run are exclusive: while one copy run is under way (started by an
// exclusive action, ended by ReleaseExclusiveAction) the next exclusive action waits, whatever
// its delay. Released actions go to a pool and are reused; an action object lives as long as
// the queue. Every member may be called from any thread; the handler runs on the action thread
// without the queue's lock held, so it may queue and cancel actions itself.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

// Action types.
enum : int {
  AT_COPY_START = 1,
  AT_ARCH_MESSAGE = 2,  // AT_ARCH_LAUF: archiving message
  AT_ARCH_RUN = 3,      // AT_ARCH_LAUF: archiving run
  AT_TERMINATE = 5,
  AT_DISPLAY_COMMAND = 6,
  AT_RESET_RUN_PATH_BITS = 8,
  AT_RESET_REG_D_SHUTDOWNCOPY = 9,
  AT_DELETE_FILE = 11,
  AT_CHECK_RESET_RUN_PATH_BITS = 12,
  AT_UPDATE_ARCH_REFS = 13,
  AT_MAINTENANCE_START = 14,
  AT_DO_ALL_SHUTDOWN_COPIES_1 = 16,
  AT_RESET_QUERY_END_SESSION_PASS = 17,
};

class CAction {
 public:
  using Clock = std::chrono::steady_clock;

  int Period = 0;                 // delay in ms given at creation; a repeat waits it again
  BOOL Exclusive = FALSE;         // starts a copy run
  BOOL CountsForTermination = TRUE;
  int Repeat = 0;                 // further runs after this one
  int Type = 0;
  int ParSet = 0;
  MyCString Args;                 // command-line arguments or a file name
  MyCString Reason;               // reason text for the scheduler log
  BOOL Valid = FALSE;             // from NewAction until released
  // Job masks of a copy run, one word per group of 32 jobs.
  std::vector<DWORD> NotActive, FB, NoFB;

  int GroupCount() const { return static_cast<int>(NotActive.size()); }
  // Grows (new words 0) or shrinks the three masks.
  void SetGroupCount(int groups);
  // Milliseconds until due at `now` (0 or below: due).
  int RemainingAt(Clock::time_point now) const;

 private:
  friend class ActionQueue;
  Clock::time_point due_{};
  bool queued_ = false;
  bool running_ = false;  // its handler runs right now
  bool releasePending_ = false;
};

class ActionHandler {
 public:
  virtual ~ActionHandler() = default;
  // Carries out one due action on the action thread.
  virtual void DoAction(CAction& action) = 0;
};

class ActionQueue {
 public:
  // Released actions kept in reserve before the oldest is reused.
  static constexpr size_t kPoolReserve = 4;
  // The longest wait of the thread, and the longest delay that counts for termination.
  static constexpr int kLongestWaitMs = 360000000;
  static constexpr int kTerminationHorizonMs = 600000;

  ActionQueue();
  ~ActionQueue();
  ActionQueue(const ActionQueue&) = delete;
  ActionQueue& operator=(const ActionQueue&) = delete;

  // Reports misuse (an action released twice or not one of ours) to the debug log.
  void SetDebugLog(std::function<void(const MyCString&)> log) { debugLog_ = std::move(log); }

  // A fresh action (from the pool when it holds more than kPoolReserve); the caller fills it
  // and hands it to QueueAction or DeleteAction.
  CAction* NewAction(int type, int delayMs);
  // Queues it; from now on the queue owns it and the caller must not touch it. A copy start
  // cancels the waiting maintenance start of its parameter set.
  void QueueAction(CAction* action);
  // Releases an action that is not queued, and clears the pointer.
  void DeleteAction(CAction*& action);
  // Whether an action of the type (of any parameter set when parSet < 0) is queued. With `use`:
  // the first such action whose handler is not running is handed to `use` under the lock.
  BOOL FindAction(int type, int parSet, const std::function<void(CAction&)>& use = nullptr);
  // Releases every queued action of the type (and parameter set, unless parSet < 0). One whose
  // handler runs right now finishes that run without repeats. The count of actions that will
  // not run.
  int CancelActions(int type, int parSet);
  BOOL HasAction(int type);
  // Each queued action in queue order, under the lock (for reports and tests).
  void VisitQueued(const std::function<void(const CAction&)>& visit);
  // The end of a copy run: the next exclusive action may run.
  void ReleaseExclusiveAction();
  // Marks a copy run as under way without an action (shutdown copies while the semaphore is set).
  void SetExclusiveBusy(BOOL busy);
  BOOL IsExclusiveBusy();
  // The smallest delay left, leaving out exclusive actions while a copy run is under way;
  // INT_MAX when nothing is queued.
  int GetNextDelay();
  // The largest delay left not above kTerminationHorizonMs among the actions that count for
  // termination; 0 when none.
  int GetLongestPendingDelay();
  int QueuedCount();
  int PooledCount();

  // The action thread: runs due actions through `handler` until StopThread (or until the
  // handler calls EndLoop). The handler must outlive the thread.
  void StartThread(ActionHandler* handler);
  // Lets the loop end after the current action (callable from the handler itself).
  void EndLoop();
  // EndLoop and waits for the thread (not from the handler).
  void StopThread();
  BOOL IsThreadRunning() const { return running_.load(); }

 private:
  void ThreadLoop();
  // Under lock_: the first due action not held back; null when none.
  CAction* TakeDueLocked(CAction::Clock::time_point now);
  int NextDelayLocked(CAction::Clock::time_point now) const;
  void RemoveFromQueueLocked(CAction* action);
  void ReleaseLocked(CAction* action);
  bool IsOursLocked(const CAction* action) const;
  void Log(const MyCString& text);

  std::mutex lock_;  // queue, pool and exclusive flag
  std::condition_variable wake_;
  std::deque<CAction*> queue_;
  std::deque<CAction*> pool_;
  std::vector<std::unique_ptr<CAction>> owned_;
  bool exclusiveBusy_ = false;
  bool woken_ = false;
  std::atomic<bool> running_{false};
  std::thread thread_;
  ActionHandler* handler_ = nullptr;
  std::function<void(const MyCString&)> debugLog_;
};
