/*
 * Runs the scheduler as a service: a loop of main passes, each followed by a wait that ends by
 * timeout or by Wake. Control codes either act on this loop or go on to the shared scheduler
 * events.
 */
#include "scheduler/scheduler_service.h"

#include <chrono>
#include <thread>

#include "interop/companion.h"
#include "interop/system_services.h"
#include "scheduler/scheduler_program.h"

SchedulerService::SchedulerService(SchedulerProgram& app) : ServiceShell(kSchedulerServiceName), app_(app) {}

BOOL SchedulerService::OnInit() {
  // The first pass of a service counts as the first after a Windows start.
  app_.scheduler().mode.afterWindowsStart = true;
  app_.logs().SetServiceStyle(true);
  // Stopped by SchedulerProgram::Run once the dispatcher has returned, not by this class.
  app_.server_.Start();
  return TRUE;
}

void SchedulerService::Wake() {
  {
    std::lock_guard<std::mutex> guard(wakeLock_);
    // The flag keeps a wake that arrives during a pass, so the next wait returns at once. Several
    // such wakes count as one.
    woken_ = true;
  }
  wakeSignal_.notify_all();
}

bool SchedulerService::WaitForWake(int seconds) {
  std::unique_lock<std::mutex> lock(wakeLock_);
  // The condition on woken_ filters out spurious wake-ups of the condition variable.
  const bool woken = wakeSignal_.wait_for(lock, std::chrono::seconds(seconds), [this] { return woken_; });
  woken_ = false;
  return woken;
}

void SchedulerService::Run() {
  while (running_) {
    app_.pass().MainProcessing();
    // A stop may arrive during the pass; without this test the loop would still begin a wait.
    if (!running_) break;
    // At least one second, so that a due time of 0 or less does not make the loop spin.
    const int seconds = std::max(app_.scheduler().WaitSeconds(), 1);
    app_.logs().WriteDebugLog("===  Starting Wait (Timeout: %d seconds)", seconds);
    if (WaitForWake(seconds)) {
      app_.logs().WriteDebugLog("     Breaking Wait (Event has been set)");
    } else {
      app_.logs().WriteDebugLog("     Finishing Wait (Timeout)");
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void SchedulerService::OnStop() {
  Wake();
  ServiceShell::OnStop();
}

void SchedulerService::OnShutdown() {
  ServiceShell::OnShutdown();
  Wake();
}

void SchedulerService::OnSessionEnd() { app_.shutdownCopies().OnEndOfSession(); }

BOOL SchedulerService::OnUserControl(DWORD code) {
  switch (code) {
    case SC_WAKEUP:
      app_.logs().WriteDebugLog("===  Wakeup message received from Config Application");
      Wake();
      return TRUE;
    case SC_PING:
      return TRUE;
    case SC_USER_STOP:
      SetStatus(platform::service::SERVICE_STOP_PENDING);
      app_.logs().WriteDebugLog("===  User Stop message received from Config Application");
      // Cleared before OnStop wakes the loop, which could otherwise still see true and start
      // another pass.
      running_ = false;
      OnStop();
      ReportEventLog(platform::service::EVENTLOG_INFORMATION_TYPE, 105);
      return TRUE;
    default:
      break;
  }
  if (app_.events().HandleSchedulerEvent(code)) return TRUE;
  TraceMsgInt("***  CMyService::OnUserControl: Undefined message (%d) received", static_cast<int>(code));
  return FALSE;
}
