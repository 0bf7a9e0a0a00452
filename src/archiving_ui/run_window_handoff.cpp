/*
 * Passes status text, window work and pauses between a worker thread and the window thread.
 * RunByTimer queues work under a timer id and blocks until RunWaitingWork has run it on the window
 * thread, or runs it itself when the window cannot. Three mutexes guard status, work and pause
 * separately, and Close wakes both kinds of wait.
 */
#include "archiving_ui/run_window_handoff.h"

#include "platform/ui/window_messages.h"

void RunWindowHandoff::SetStatus(const MyCString& text) {
  std::lock_guard<std::mutex> lock(statusMutex_);
  status_ = text;
}

MyCString RunWindowHandoff::TakeStatus() {
  std::lock_guard<std::mutex> lock(statusMutex_);
  MyCString text = status_;
  status_.Empty();
  return text;
}

void RunWindowHandoff::Reset() {
  workDone_.clear();
  aborted_ = false;
  fraction_ = 0.0;
  std::lock_guard<std::mutex> lock(statusMutex_);
  status_.Empty();
}

void RunWindowHandoff::RunByTimer(int id, UINT delayMs, std::function<void()> work) {
  if (platform::ui::IsGuiThread() || closing_) {
    work();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    // Stored before the timer is armed, so the timer cannot fire and find nothing.
    work_[id] = std::move(work);
  }
  bool armed = false;
  const BOOL ran = platform::ui::RunOnGuiThread([&] { armed = !closing_ && arm_(id, delayMs); });
  std::unique_lock<std::mutex> lock(workMutex_);
  if (ran && armed) workRan_.wait(lock, [&] { return work_.count(id) == 0 || closing_; });
  // An entry still here means that the timer was not armed or the window is closing.
  auto left = work_.find(id);
  if (left != work_.end()) {
    std::function<void()> own = std::move(left->second);
    work_.erase(left);
    lock.unlock();
    if (own) own();
  }
}

bool RunWindowHandoff::RunWaitingWork(int id) {
  std::function<void()> work;
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    auto found = work_.find(id);
    if (found == work_.end()) return false;
    work = std::move(found->second);
  }
  work();
  // The entry stays in work_ until the work has returned, because its absence is what the worker
  // waits for.
  workDone_.push_back(id);
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    work_.erase(id);
  }
  workRan_.notify_all();
  return true;
}

void RunWindowHandoff::WaitWhileQuestionOpen() {
  std::unique_lock<std::mutex> lock(pauseMutex_);
  pauseEnded_.wait(lock, [this] { return !questionOpen_ || closing_ || aborted_; });
}

void RunWindowHandoff::SetQuestionOpen(bool open) {
  {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    questionOpen_ = open;
  }
  if (!open) pauseEnded_.notify_all();
}

void RunWindowHandoff::Abort() {
  {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    aborted_ = true;
  }
  pauseEnded_.notify_all();
}

void RunWindowHandoff::Close() {
  {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    closing_ = true;
  }
  {
    // Taking the lock for a moment lets a worker that has just tested closing_ reach its wait
    // first; otherwise it could miss the notification below.
    std::lock_guard<std::mutex> lock(workMutex_);
  }
  workRan_.notify_all();
  pauseEnded_.notify_all();
}
