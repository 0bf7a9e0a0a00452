/*
 * Runs callbacks on the thread that calls Run, which sleeps in poll until a descriptor, a timer or
 * the wake eventfd ends the wait. Watches, timers, posted work and the quit flag are shared under
 * lock_; a change that must take effect at once also writes the eventfd, so a sleeping Run starts
 * a new pass. A pass handles posted work, then ready descriptors, then due timers, with lock_
 * released around the callbacks so that they may call the loop's own methods.
 */
#include "platform/ipc/event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::ipc {

EventLoop::EventLoop() { wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

EventLoop::~EventLoop() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void EventLoop::Wake() {
  std::uint64_t one = 1;
  if (wakeFd_ >= 0) {
    ssize_t n = ::write(wakeFd_, &one, sizeof one);
    (void)n;
  }
}

void EventLoop::Watch(int fd, std::function<void()> onReadable) {
  {
    std::lock_guard<std::mutex> g(lock_);
    watches_[fd] = std::move(onReadable);
  }
  Wake();
}

void EventLoop::Unwatch(int fd) {
  {
    std::lock_guard<std::mutex> g(lock_);
    watches_.erase(fd);
  }
  Wake();
}

void EventLoop::AddEndpoint(Endpoint& endpoint) {
  Endpoint* ep = &endpoint;
  // The watch holds only a pointer, so the endpoint must outlive it.
  Watch(endpoint.fd(), [ep] { ep->Dispatch(); });
}

void EventLoop::SetTimerHandler(TimerHandler handler) {
  std::lock_guard<std::mutex> g(lock_);
  timerHandler_ = std::move(handler);
}

void EventLoop::SetTimer(UINT id, DWORD elapseMs) {
  {
    std::lock_guard<std::mutex> g(lock_);
    timers_[id] = {Clock::now() + std::chrono::milliseconds(elapseMs), elapseMs};
  }
  Wake();
}

void EventLoop::KillTimer(UINT id) {
  std::lock_guard<std::mutex> g(lock_);
  timers_.erase(id);
}

void EventLoop::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> g(lock_);
    posted_.push_back(std::move(work));
  }
  Wake();
}

void EventLoop::Quit(int code) {
  {
    std::lock_guard<std::mutex> g(lock_);
    quit_ = true;
    quitCode_ = code;
  }
  Wake();
}

int EventLoop::Run() {
  while (true) {
    std::vector<pollfd> fds;
    int timeoutMs = -1;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (quit_) {
        // Cleared so that Run can be called again.
        quit_ = false;
        return quitCode_;
      }
      fds.push_back({wakeFd_, POLLIN, 0});
      for (const auto& w : watches_) fds.push_back({w.first, POLLIN, 0});
      auto now = Clock::now();
      for (const auto& t : timers_) {
        // Rounded up: with 0.4 ms left poll waits 1 ms, while rounding down would give 0 and spin
        // until the timer is due.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(t.second.first - now).count();
        if (ms < 0) ms = 0;
        if (timeoutMs < 0 || ms < timeoutMs) timeoutMs = static_cast<int>(ms);
      }
      if (!posted_.empty()) timeoutMs = 0;
    }
    int r = ::poll(fds.data(), fds.size(), timeoutMs);
    if (r < 0 && errno != EINTR) return -1;

    if (fds[0].revents & POLLIN) {
      std::uint64_t v;
      while (::read(wakeFd_, &v, sizeof v) > 0) {
      }
    }

    std::vector<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Work posted by these callbacks lands in the emptied queue and runs in the next pass, whose
      // timeout is then 0.
      work.swap(posted_);
    }
    for (auto& w : work) w();

    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      std::function<void()> cb;
      {
        std::lock_guard<std::mutex> g(lock_);
        // Looked up again because an earlier callback may have unwatched the descriptor; the copy
        // survives a callback that unwatches itself.
        auto it = watches_.find(fds[i].fd);
        if (it != watches_.end()) cb = it->second;
      }
      if (cb) cb();
    }

    // Due timers, each once per pass; a repeating timer is re-armed before its handler runs,
    // so the handler may kill it.
    std::vector<UINT> due;
    TimerHandler handler;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto now = Clock::now();
      for (auto& t : timers_) {
        if (t.second.first <= now) {
          due.push_back(t.first);
          // Counted from now, so missed periods are dropped: a 100 ms timer that is 250 ms late
          // fires once, then 100 ms later.
          t.second.first = now + std::chrono::milliseconds(t.second.second);
        }
      }
      handler = timerHandler_;
    }
    for (UINT id : due) {
      if (handler) handler(id);
    }
  }
}

}  // namespace platform::ipc
