/*
 * Runs a service on a thread of its own while the calling thread dispatches control codes and
 * signals. StartDispatcher opens the control endpoint and starts ServiceMain, which goes through
 * Initialize and Run and then quits the loop, so that StartDispatcher can join the thread and
 * return. The two threads meet in the atomic running_, which Handler or OnShutdown clears and Run
 * polls. A derived class puts its work into the virtual methods; the versions here do little more
 * than trace.
 */
#include "scheduler/service_shell.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <thread>

#include "base/date_time.h"
#include "base/numbers.h"
#include "interop/system_services.h"
#include "platform/errors/errors.h"

namespace svc = platform::service;

namespace {

constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD kFirstUserControl = 128;

}  // namespace

// A longer name is cut to its first kMaxNameLength (63) characters, and the endpoint is created
// under the cut name.
ServiceShell::ServiceShell(const std::string& name) : name_(name.substr(0, kMaxNameLength)) {}

// Traces through the log given to StartDispatcher, so that log must outlive the shell.
ServiceShell::~ServiceShell() { TraceMsg("CNTService::~CNTService()"); }

void ServiceShell::TraceMsg(const char* text) {
  // Without a log, as before StartDispatcher, the text is dropped. It goes through "%s" so that a
  // percent sign in it is not read as a format.
  if (trace_) trace_->WriteDebugLog("%s", text);
}

void ServiceShell::TraceMsgInt(const char* format, int value) {
  MyCString text;
  text.Format(format, value);
  TraceMsg(text);
}

void ServiceShell::TraceMsgInt2(const char* format, int first, int second) {
  MyCString text;
  text.Format(format, first, second);
  TraceMsg(text);
}

BOOL ServiceShell::StartDispatcher(SchedulerLogs* trace, bool startedByManager, int signalFd) {
  trace_ = trace;
  TraceMsg(GetCurrentDateTime().Format("%Y-%m-%d ============================================"));
  if (!startedByManager) {
    TraceMsgInt("*** StartServiceCtrlDispatcher(): Error %d", static_cast<int>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  // Set before the endpoint opens, so that the state is defined from the first message on.
  control_.SetState(svc::SERVICE_STOPPED);
  if (!control_.Create(name_, [this](DWORD code) { return Handler(code); })) {
    // Read before the event log and the trace are called, since either could change the last
    // error.
    exitCode_ = GetLastError();
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 100, UIntToString(exitCode_));
    TraceMsg(("RegisterServiceCtrlHandler not successful (Error " + UIntToString(exitCode_) + ")").str().c_str());
    return TRUE;  // the manager sees the program end
  }
  loop_.AddEndpoint(control_.endpoint());
  if (signalFd >= 0) loop_.Watch(signalFd, [this, signalFd] { OnSignal(signalFd); });
  // Started after the endpoint and the signal are registered with the loop, because the service
  // thread reports its state straight away.
  std::thread serviceThread([this] { ServiceMain(); });
  loop_.Run();
  // The join comes before Close because ServiceMain still reports and traces until it ends. A
  // std::thread destroyed unjoined would also end the program.
  serviceThread.join();
  control_.Close();
  TraceMsg("StartServiceCtrlDispatcher() terminated without error");
  return TRUE;
}

// Body of the service thread. Run is skipped when Initialize fails, but the stopped state and the
// Quit follow on both paths; without the Quit, StartDispatcher would stay in its loop.
void ServiceShell::ServiceMain() {
  SetStatus(svc::SERVICE_START_PENDING);
  if (Initialize()) Run();
  SetStatus(svc::SERVICE_STOPPED);
  TraceMsg("Leaving CNTService::ServiceMain()");
  loop_.Quit(0);
}

BOOL ServiceShell::Initialize() {
  SetStatus(svc::SERVICE_START_PENDING);
  // Cleared so that an OnInit that fails without setting an error is reported with 0 and not with
  // an older error.
  SetLastError(ERROR_SUCCESS);
  const BOOL ok = OnInit();
  exitCode_ = GetLastError();
  if (!ok) {
    ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 101, UIntToString(exitCode_));
    TraceMsg(("OnInit not successful (Error " + UIntToString(exitCode_) + ")").str().c_str());
    SetStatus(svc::SERVICE_STOPPED);
    return FALSE;
  }
  exitCode_ = 0;
  // Set before the state is reported: a stop that follows at once must find it set.
  running_ = true;
  SetStatus(svc::SERVICE_RUNNING);
  ReportEventLog(svc::EVENTLOG_INFORMATION_TYPE, 102);
  return TRUE;
}

// Passes each state to the endpoint, but tells the service manager of two: running as READY=1 and
// stop pending as STOPPING=1.
void ServiceShell::SetStatus(DWORD state) {
  TraceMsgInt2("CNTService::SetStatus(%d, %d)", control_.endpoint().IsOpen() ? 1 : 0, static_cast<int>(state));
  control_.SetState(state);
  if (state == svc::SERVICE_RUNNING) svc::NotifyServiceManager("READY=1");
  if (state == svc::SERVICE_STOP_PENDING) svc::NotifyServiceManager("STOPPING=1");
}

DWORD ServiceShell::Handler(DWORD code) {
  switch (code) {
    case svc::SERVICE_CONTROL_STOP:
      TraceMsg("___  SERVICE_CONTROL_STOP message received");
      SetStatus(svc::SERVICE_STOP_PENDING);
      running_ = false;
      OnStop();
      ReportEventLog(svc::EVENTLOG_INFORMATION_TYPE, 105);
      return 0;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
      // Not among the accepted controls: refused like the manager refuses them.
      TraceMsg(code == SERVICE_CONTROL_PAUSE ? "___  SERVICE_CONTROL_PAUSE message received"
                                             : "___  SERVICE_CONTROL_CONTINUE message received");
      return svc::ERROR_INVALID_SERVICE_CONTROL;
    case svc::SERVICE_CONTROL_INTERROGATE:
      TraceMsg("___  SERVICE_CONTROL_INTERROGATE message received");
      OnInterrogate();
      return 0;
    // Unlike a stop, this reports no pending state and leaves running_ alone. An override of
    // OnShutdown must therefore end Run itself.
    case SERVICE_CONTROL_SHUTDOWN:
      TraceMsg("___  SERVICE_CONTROL_SHUTDOWN message received");
      OnShutdown();
      return 0;
    default:
      break;
  }
  // Codes from 128 up count as taken when OnUserControl returns TRUE. A refused one, or an unknown
  // code below 128, is logged as event 104.
  if (code >= kFirstUserControl && OnUserControl(code)) return 0;
  ReportEventLog(svc::EVENTLOG_ERROR_TYPE, 104, UIntToString(code));
  TraceMsg("*** Unsupported request");
  return svc::ERROR_INVALID_SERVICE_CONTROL;
}

// Reads until no full record is left, so several signals lead to one shut-down; this needs a
// non-blocking descriptor. Once running_ is cleared, further signals are drained without effect.
void ServiceShell::OnSignal(int signalFd) {
  signalfd_siginfo info{};
  bool any = false;
  while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
  if (!any || !running_) return;
  // The manager stops the unit (or the session ends): it cannot be refused.
  svc::NotifyServiceManager("STOPPING=1");
  OnSessionEnd();
  Handler(SERVICE_CONTROL_SHUTDOWN);
}

void ServiceShell::Run() {
  TraceMsg("Entering CNTService::Run()");
  while (running_) {
    TraceMsg("Sleeping...");
    // A cleared running_ is noticed up to five seconds late, since nothing cuts this sleep short.
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
  }
  TraceMsg("Leaving CNTService::Run()");
}

BOOL ServiceShell::OnInit() {
  TraceMsg("CNTService::OnInit()");
  return TRUE;
}

void ServiceShell::OnStop() { TraceMsg("CNTService::OnStop()"); }
void ServiceShell::OnInterrogate() { TraceMsg("CNTService::OnInterrogate()"); }
void ServiceShell::OnPause() { TraceMsg("CNTService::OnPause()"); }
void ServiceShell::OnContinue() { TraceMsg("CNTService::OnContinue()"); }

void ServiceShell::OnShutdown() {
  TraceMsg("CNTService::OnShutdown()");
  running_ = false;
}

// Refuses every code, which makes Handler report it as unsupported. The trace shows eight hex
// digits: 128 appears as 00000080H.
BOOL ServiceShell::OnUserControl(DWORD code) {
  TraceMsgInt("CNTService::OnUserControl(%8.8XH)", static_cast<int>(code));
  return FALSE;
}
