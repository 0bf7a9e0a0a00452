#pragma once
// The scheduler as a service: main passes on the service thread with a wait between them
// that the wake-up event, a stop or the end of the session cuts short, and the scheduler
// events 128..151 as user control codes.
#include <condition_variable>
#include <mutex>

#include "scheduler/service_shell.h"

class SchedulerProgram;

class SchedulerService : public ServiceShell {
 public:
  explicit SchedulerService(SchedulerProgram& app);

 protected:
  void Run() override;
  BOOL OnInit() override;
  void OnStop() override;
  void OnShutdown() override;
  BOOL OnUserControl(DWORD code) override;
  void OnSessionEnd() override;

 private:
  // The auto-reset wake-up event.
  void Wake();
  // TRUE when woken before `seconds` passed.
  bool WaitForWake(int seconds);

  SchedulerProgram& app_;
  std::mutex wakeLock_;
  std::condition_variable wakeSignal_;
  bool woken_ = false;
};
