/*
 * Holds delayed actions and runs them one at a time on a single thread. An action is taken from
 * NewAction, filled in by the caller, passed to QueueAction, run by the handler with the lock
 * dropped, and returned to the pool when it is finished or cancelled. One mutex guards the queue,
 * the pool and the exclusive flag; calls that change what is due next set woken_ and wake the
 * thread. The objects stay in owned_ until the queue is destroyed, so a pointer to a released
 * action stays readable but may already stand for a different action.
 */
#include "scheduler/action_queue.h"

#include <algorithm>
#include <climits>

namespace {
using Clock = CAction::Clock;
using Ms = std::chrono::milliseconds;

// A plain cast could change the sign of a long delay: 30 days are 2592000000 ms and become INT_MAX
// here.
int ClampToInt(long long ms) {
  if (ms > INT_MAX) return INT_MAX;
  if (ms < INT_MIN) return INT_MIN;
  return static_cast<int>(ms);
}
}  // namespace

// A negative count counts as 0, since it would turn into a huge size_t. The three masks must
// change together, because GroupCount reads the size of NotActive alone.
void CAction::SetGroupCount(int groups) {
  const size_t n = groups > 0 ? static_cast<size_t>(groups) : 0;
  NotActive.resize(n, 0);
  FB.resize(n, 0);
  NoFB.resize(n, 0);
}

int CAction::RemainingAt(Clock::time_point now) const {
  // The cast cuts toward zero, so an action with less than a millisecond left already counts as
  // due.
  return ClampToInt(std::chrono::duration_cast<Ms>(due_ - now).count());
}

ActionQueue::ActionQueue() = default;

ActionQueue::~ActionQueue() { StopThread(); }

// Called with lock_ held, so the log function must not call back into the queue.
void ActionQueue::Log(const MyCString& text) {
  if (debugLog_) debugLog_(text);
}

CAction* ActionQueue::NewAction(int type, int delayMs) {
  std::lock_guard<std::mutex> guard(lock_);
  CAction* action = nullptr;
  // With four pooled actions a new one is made, with five the oldest is reused; an object just
  // released is therefore not the next one handed out.
  if (pool_.size() > kPoolReserve) {
    action = pool_.front();
    pool_.pop_front();
  } else {
    owned_.push_back(std::make_unique<CAction>());
    action = owned_.back().get();
  }
  // A reused object still carries its last values, so each field is set again here.
  action->Period = delayMs;
  action->due_ = Clock::now() + Ms(delayMs);
  action->Exclusive = FALSE;
  action->CountsForTermination = TRUE;
  action->Repeat = 0;
  action->Type = type;
  action->ParSet = 0;
  action->Args.Empty();
  action->Reason.Empty();
  // The mask words keep their storage for the next copy action.
  action->NotActive.clear();
  action->FB.clear();
  action->NoFB.clear();
  action->queued_ = false;
  action->running_ = false;
  action->releasePending_ = false;
  action->Valid = TRUE;
  return action;
}

// Compares addresses only and never reads through the pointer, so null and foreign pointers can be
// tested.
bool ActionQueue::IsOursLocked(const CAction* action) const {
  return action && std::any_of(owned_.begin(), owned_.end(), [&](const auto& a) { return a.get() == action; });
}

void ActionQueue::QueueAction(CAction* action) {
  // Once queued the action belongs to the queue (it may run and be reused at once), so what
  // is needed of it afterwards is taken now.
  bool copyStart = false;
  int parSet = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Ownership is tested first, because the fields of a foreign pointer must not be read. The
    // queued_ test keeps an action from entering the queue twice.
    if (!IsOursLocked(action) || !action->Valid || action->queued_) {
      Log("***   QueueAction(..). with invalid Pointer");
      return;
    }
    // The delay runs from the moment the action is queued.
    action->due_ = Clock::now() + Ms(action->Period);
    action->queued_ = true;
    copyStart = action->Type == AT_COPY_START;
    parSet = action->ParSet;
    queue_.push_back(action);
    woken_ = true;
  }
  // Called after the lock is dropped, since CancelActions takes the same lock, which is not
  // recursive.
  if (copyStart) CancelActions(AT_MAINTENANCE_START, parSet);
  wake_.notify_all();
}

// The action must already be out of queue_, or the thread could pick an object that is also in the
// pool.
void ActionQueue::ReleaseLocked(CAction* action) {
  action->Valid = FALSE;
  action->queued_ = false;
  if (action->running_) {
    // The action thread still works with it; it goes to the pool when its handler returns.
    action->releasePending_ = true;
    return;
  }
  pool_.push_back(action);
}

void ActionQueue::DeleteAction(CAction*& action) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!IsOursLocked(action) || !action->Valid || action->queued_) {
    Log("***   Delete_CAction(..). with invalid Pointer");
    return;
  }
  ReleaseLocked(action);
  action = nullptr;
}

// `use` runs under the lock and must not call the queue. With `use`, the result is FALSE when the
// only matches are running.
BOOL ActionQueue::FindAction(int type, int parSet, const std::function<void(CAction&)>& use) {
  std::lock_guard<std::mutex> guard(lock_);
  for (CAction* a : queue_) {
    if (a->Type != type || (parSet >= 0 && a->ParSet != parSet)) continue;
    // An action whose handler runs can no longer be changed; it still counts as queued.
    if (use && a->running_) continue;
    if (use) use(*a);
    return TRUE;
  }
  return FALSE;
}

void ActionQueue::RemoveFromQueueLocked(CAction* action) {
  auto it = std::find(queue_.begin(), queue_.end(), action);
  if (it != queue_.end()) queue_.erase(it);
}

// With three matches, one of them running, all three leave the queue and the result is 2. A
// handler may cancel its own action this way.
int ActionQueue::CancelActions(int type, int parSet) {
  int count = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      CAction* a = *it;
      if (a->Type == type && (parSet < 0 || a->ParSet == parSet)) {
        it = queue_.erase(it);
        if (!a->running_) ++count;  // a running one finishes this run, without repeats
        ReleaseLocked(a);
      } else {
        ++it;
      }
    }
    woken_ = true;
  }
  wake_.notify_all();
  return count;
}

BOOL ActionQueue::HasAction(int type) { return FindAction(type, -1); }

void ActionQueue::VisitQueued(const std::function<void(const CAction&)>& visit) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const CAction* a : queue_) visit(*a);
}

void ActionQueue::ReleaseExclusiveAction() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!exclusiveBusy_) return;
    exclusiveBusy_ = false;
    woken_ = true;
  }
  wake_.notify_all();
}

void ActionQueue::SetExclusiveBusy(BOOL busy) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    exclusiveBusy_ = busy != FALSE;
    woken_ = true;
  }
  wake_.notify_all();
}

BOOL ActionQueue::IsExclusiveBusy() {
  std::lock_guard<std::mutex> guard(lock_);
  return exclusiveBusy_;
}

// Actions that cannot start now are left out; an overdue exclusive one would otherwise give a
// delay of 0 or less and keep the thread looping without a wait.
int ActionQueue::NextDelayLocked(Clock::time_point now) const {
  int nearest = INT_MAX;
  for (const CAction* a : queue_) {
    if (a->running_ || (a->Exclusive && exclusiveBusy_)) continue;
    nearest = std::min(nearest, a->RemainingAt(now));
  }
  return nearest;
}

int ActionQueue::GetNextDelay() {
  std::lock_guard<std::mutex> guard(lock_);
  return NextDelayLocked(Clock::now());
}

int ActionQueue::GetLongestPendingDelay() {
  std::lock_guard<std::mutex> guard(lock_);
  const Clock::time_point now = Clock::now();
  int longest = 0;
  for (const CAction* a : queue_) {
    if (!a->CountsForTermination) continue;
    const int remaining = a->RemainingAt(now);
    // Of the delays 5000, 200000 and 900000 the result is 200000, as the last lies beyond the
    // horizon.
    if (remaining <= kTerminationHorizonMs) longest = std::max(longest, remaining);
  }
  return longest;
}

int ActionQueue::QueuedCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(queue_.size());
}

int ActionQueue::PooledCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(pool_.size());
}

void ActionQueue::StartThread(ActionHandler* handler) {
  if (running_.exchange(true)) return;
  handler_ = handler;
  // A loop ended by EndLoop leaves its thread joinable, and assigning over a joinable std::thread
  // terminates the program.
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this] { ThreadLoop(); });
}

void ActionQueue::EndLoop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set under the lock although it is atomic, so the change cannot fall between the thread's
    // test and its sleep and be missed.
    running_ = false;
    woken_ = true;
  }
  wake_.notify_all();
}

void ActionQueue::StopThread() {
  EndLoop();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// A held-back exclusive action is passed over, so a later ordinary action can run before it.
CAction* ActionQueue::TakeDueLocked(Clock::time_point now) {
  // Front to back: of two due actions the one queued first runs first.
  for (CAction* a : queue_) {
    if (a->running_ || a->RemainingAt(now) > 0) continue;
    if (a->Exclusive && exclusiveBusy_) continue;
    return a;
  }
  return nullptr;
}

void ActionQueue::ThreadLoop() {
  std::unique_lock<std::mutex> lock(lock_);
  while (running_) {
    const Clock::time_point now = Clock::now();
    CAction* action = TakeDueLocked(now);
    if (!action) {
      // An empty queue gives INT_MAX, which is cut to kLongestWaitMs.
      const int wait = std::min(NextDelayLocked(now), kLongestWaitMs);
      woken_ = false;
      wake_.wait_for(lock, Ms(wait), [this] { return woken_ || !running_; });
      continue;
    }
    // Stays set after the handler returns, until ReleaseExclusiveAction or SetExclusiveBusy clears
    // it.
    if (action->Exclusive) exclusiveBusy_ = true;
    action->running_ = true;
    lock.unlock();
    handler_->DoAction(*action);
    lock.lock();
    // Must be cleared before ReleaseLocked below, which would otherwise only mark the action as
    // pending.
    action->running_ = false;
    if (action->releasePending_) {
      // Cancelled while its handler ran: now it can go to the pool.
      action->releasePending_ = false;
      pool_.push_back(action);
    } else if (action->Valid && action->Repeat > 0) {
      --action->Repeat;
      // The period counts from the handler's end: with 60000 ms and a handler taking 5 seconds,
      // runs begin 65 seconds apart. Repeat 2 means three runs in all.
      action->due_ = Clock::now() + Ms(action->Period);
    } else if (action->queued_) {
      // The handler may have changed the queue meanwhile, so the action is searched again.
      RemoveFromQueueLocked(action);
      ReleaseLocked(action);
    }
  }
}
