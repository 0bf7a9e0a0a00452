#pragma once
// The user-mode scheduler's stand-in for the service: an event loop on the main thread with
// the endpoint "ChronoarchiveRun". Its timers start the main passes (timer 1) and end the
// program (timer 8); the scheduler events arrive as messages 960 above their code and run
// 100 ms later on a timer named by the message (so the sender's timed send returns at once);
// the terminate message of a newer scheduler ends this one.
#include "platform/ipc/event_loop.h"
#include "platform/ipc/ipc.h"
#include "platform/errors/wintypes.h"

class SchedulerProgram;

class WaitWindow {
 public:
  static constexpr UINT kPassTimer = 1;
  static constexpr UINT kEndTimer = 8;
  static constexpr DWORD kEventDelayMs = 100;

  explicit WaitWindow(SchedulerProgram& app);

  // Takes the endpoint. FALSE with ERROR_ALREADY_EXISTS while another scheduler holds it.
  BOOL Create();
  // Runs the loop until the program ends; the exit code. `signalFd`: SIGTERM/SIGINT, or -1.
  int Run(int signalFd);
  void SetTimer(UINT id, DWORD milliseconds) { loop_.SetTimer(id, milliseconds); }

  // The handlers (loop thread).
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT id);

 private:
  LRESULT OnSchedulerEvent(UINT message, LPARAM lParam);
  LRESULT OnTerminate(LPARAM lParam);
  void OnSignal(int signalFd);

  SchedulerProgram& app_;
  platform::ipc::EventLoop loop_;
  platform::ipc::Endpoint endpoint_;
};
