/*
 * Requests made off the window thread leave their arguments in members guarded by mutex_ and then
 * post a code. Deliver, called later with that code, takes what has gathered and passes it to the
 * view. The lock is always released before the view or a queued call runs, so these may make new
 * requests, and even wait in a box, without blocking on mutex_. Refreshing and clearing the
 * selection carry no arguments, so their code alone is enough.
 */
#include "browser_ui/browser_requests.h"

void BrowserRequests::ShowMessage(const MyCString& text, Icon icon) {
  if (view_.OnWindowThread()) {
    view_.ShowBox(text, icon == kStop);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.emplace_back(text, icon == kStop);
  }
  view_.PostDelivery(kMessages);
}

void BrowserRequests::SetWaitCursor(bool on) {
  // From another thread the request is dropped, not queued.
  if (view_.OnWindowThread()) view_.SetWaitCursor(on);
}

void BrowserRequests::EnableControls(bool on) {
  if (view_.OnWindowThread()) {
    view_.EnableControls(on);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Later values overwrite earlier ones: true then false before delivery gives two deliveries,
    // both passing false.
    enable_ = on;
  }
  view_.PostDelivery(kEnable);
}

void BrowserRequests::RefreshLists() {
  if (view_.OnWindowThread())
    view_.RefreshLists();
  else
    view_.PostDelivery(kRefresh);
}

void BrowserRequests::ArmTimer(int id, int ms) {
  if (view_.OnWindowThread()) {
    ms < 0 ? view_.KillTimer(id) : view_.ArmTimer(id, ms);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Arming and killing share this queue, so KillTimer(7), stored as (7, -1), cannot overtake an
    // earlier arming of timer 7.
    timers_.emplace_back(id, ms);
  }
  view_.PostDelivery(kTimers);
}

void BrowserRequests::KillTimer(int id) { ArmTimer(id, -1); }

void BrowserRequests::ClearCurrentSelection() {
  if (view_.OnWindowThread())
    view_.ClearSelection();
  else
    view_.PostDelivery(kClearSelection);
}

void BrowserRequests::RunOnWindow(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued even when called on the window thread, unlike the other requests.
    calls_.push_back(std::move(work));
  }
  view_.PostDelivery(kCalls);
}

void BrowserRequests::Deliver(int code) {
  switch (code) {
    case kMessages: {
      std::vector<std::pair<MyCString, bool>> messages;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Two messages queued before the first delivery are both shown by it; the second delivery
        // finds an empty vector and does nothing.
        messages.swap(messages_);
      }
      for (const auto& [text, stop] : messages) view_.ShowBox(text, stop);
      break;
    }
    case kEnable: {
      bool on;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        on = enable_;
      }
      view_.EnableControls(on);
      break;
    }
    case kRefresh: view_.RefreshLists(); break;
    case kTimers: {
      std::vector<std::pair<int, int>> timers;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        timers.swap(timers_);
      }
      for (const auto& [id, ms] : timers) ms < 0 ? view_.KillTimer(id) : view_.ArmTimer(id, ms);
      break;
    }
    case kClearSelection: view_.ClearSelection(); break;
    case kCalls: {
      std::vector<std::function<void()>> calls;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        calls.swap(calls_);
      }
      for (const auto& call : calls) call();
      break;
    }
    default: break;
  }
}
