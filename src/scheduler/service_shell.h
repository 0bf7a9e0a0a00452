#pragma once
// The shell that runs the scheduler as a service of the user's service manager. "Started by
// the manager" means started by the user unit with --service; then the shell opens the
// service's control endpoint, runs the service on a service thread of its own and dispatches
// the control codes on the calling thread until the service has stopped. It reports every
// state to the endpoint's senders and the readiness and stop to the manager (NOTIFY_SOCKET),
// and writes its events 100..105 to the event log. It knows nothing of scheduling: the
// scheduler service derives from it.
#include <atomic>
#include <cstdarg>
#include <string>

#include "platform/ipc/event_loop.h"
#include "platform/service/service.h"
#include "scheduler/scheduler_logs.h"

class ServiceShell {
 public:
  static constexpr size_t kMaxNameLength = 63;
  // The error of a dispatcher start in a program that the manager did not start.
  static constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;

  explicit ServiceShell(const std::string& name);
  virtual ~ServiceShell();
  ServiceShell(const ServiceShell&) = delete;
  ServiceShell& operator=(const ServiceShell&) = delete;

  // Runs the service; returns when it has stopped. FALSE at once (with the error traced) when
  // `startedByManager` is not set. `signalFd`: a signalfd of SIGTERM/SIGINT, or -1.
  BOOL StartDispatcher(SchedulerLogs* trace, bool startedByManager, int signalFd);

  const std::string& Name() const { return name_; }
  DWORD State() const { return control_.State(); }
  bool IsRunning() const { return running_.load(); }

  // The control handler (dispatch thread): 0 when the code was taken, else the error the
  // sender gets.
  DWORD Handler(DWORD code);

 protected:
  virtual void Run();
  virtual BOOL OnInit();
  virtual void OnStop();
  virtual void OnInterrogate();
  virtual void OnPause();
  virtual void OnContinue();
  virtual void OnShutdown();
  virtual BOOL OnUserControl(DWORD code);
  // The session ends (SIGTERM or SIGINT) before the shut-down control runs.
  virtual void OnSessionEnd() {}

  void SetStatus(DWORD state);
  void TraceMsg(const char* text);
  void TraceMsgInt(const char* format, int value);
  void TraceMsgInt2(const char* format, int first, int second);

  std::atomic<bool> running_{false};

 private:
  void ServiceMain();
  BOOL Initialize();
  void OnSignal(int signalFd);

  std::string name_;
  SchedulerLogs* trace_ = nullptr;
  platform::service::ServiceControlEndpoint control_;
  platform::ipc::EventLoop loop_;
  DWORD exitCode_ = 0;
};
