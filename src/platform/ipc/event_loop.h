#pragma once
// A small event loop for the programs without windows: descriptors to watch (endpoints),
// timers with ids that repeat until killed, work handed over from other threads, and a quit.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/errors/wintypes.h"
#include "platform/ipc/ipc.h"

namespace platform::ipc {

class EventLoop {
 public:
  using TimerHandler = std::function<void(UINT id)>;

  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Calls `onReadable` on the loop thread whenever `fd` is readable.
  void Watch(int fd, std::function<void()> onReadable);
  void Unwatch(int fd);
  // Answers the endpoint's requests on the loop thread.
  void AddEndpoint(Endpoint& endpoint);

  // Timers: `handler` gets the id each time a timer is due. Setting an id that runs re-arms it.
  void SetTimerHandler(TimerHandler handler);
  void SetTimer(UINT id, DWORD elapseMs);
  void KillTimer(UINT id);

  // Runs `work` on the loop thread; callable from any thread.
  void Post(std::function<void()> work);
  // Makes Run return `code`; callable from any thread.
  void Quit(int code);
  // Runs until Quit; answers the quit code.
  int Run();

 private:
  using Clock = std::chrono::steady_clock;
  void Wake();

  std::mutex lock_;
  int wakeFd_ = -1;
  std::map<int, std::function<void()>> watches_;
  std::map<UINT, std::pair<Clock::time_point, DWORD>> timers_;
  TimerHandler timerHandler_;
  std::vector<std::function<void()>> posted_;
  bool quit_ = false;
  int quitCode_ = 0;
};

}  // namespace platform::ipc
