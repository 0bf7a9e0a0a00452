// ChronoRun's start-up: the command line, the mode (service or user mode), the ending of an
// older user-mode scheduler and the end of the program.
#include "scheduler/scheduler_program.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "interop/companion.h"
#include "interop/system_services.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/service/service.h"
#include "scheduler/scheduler_service.h"
#include "scheduler/wait_window.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

namespace {

constexpr int kTakeOverLookMs = 50;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// SIGTERM and SIGINT reach the main loop through a signalfd. They are blocked before any
// thread starts, so every thread inherits the mask; started programs get an empty mask.
int BlockTerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
  return ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

void SetEventLogUser() {
  std::string user, sid;
  if (platform::service::GetCurrentUserName(&user) && platform::service::LookupAccountName(user, &sid)) {
    SetEventLogUserSid(sid);
  }
}

}  // namespace

SchedulerArguments ParseSchedulerArguments(const std::vector<std::string>& args) {
  SchedulerArguments parsed;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    const std::string token = Upper(arg);
    if (token == "/W") {
      parsed.afterWindowsStart = true;
    } else if (token == "/C") {
      parsed.pingFirst = true;
    } else if (token == "/E") {
      parsed.serverInUserMode = true;
    } else if (arg == "--service") {
      parsed.startedByManager = true;
    } else {
      parsed.unknown.push_back(arg);
    }
  }
  return parsed;
}

SchedulerProgram::SchedulerProgram()
    : display_(actions_, logs_), scheduler_(*this, logs_, actions_) {
  actions_.SetDebugLog([this](const MyCString& text) { logs_.WriteDebugLog("%s", text.str().c_str()); });
}

SchedulerProgram::~SchedulerProgram() {
  driveTriggers_.StopDriveWatcher();
  actions_.StopThread();
}

void SchedulerProgram::ReportUnknownArguments(const SchedulerArguments& arguments) {
  for (const std::string& arg : arguments.unknown) {
    std::fprintf(stderr, "*** Ung\xC3\xBCltiger Aufrufparameter: %s\n", Upper(arg).c_str());
  }
}

int SchedulerProgram::Run(const std::vector<std::string>& args) {
  const SchedulerArguments arguments = ParseSchedulerArguments(args);
  ReportUnknownArguments(arguments);
  scheduler_.mode.afterWindowsStart = arguments.afterWindowsStart;
  scheduler_.mode.serverInUserMode = arguments.serverInUserMode;
  if (!TestRegistryWriteAccess()) scheduler_.mode.semaphoreRoot = HKEY_CURRENT_USER;
  App().machineRoot = scheduler_.mode.semaphoreRoot;

  const int signalFd = BlockTerminationSignals();
  actions_.StartThread(&execution_);
  SetEventLogUser();

  if (arguments.pingFirst && IsSchedulerRunning()) {
    ReportEventLog(platform::service::EVENTLOG_WARNING_TYPE, 129);
    logs_.WriteSchedulerLog("New start of ChronoRun.exe aborted because running instance was found", true);
    actions_.StopThread();
    return 0;
  }

  ShutdownCopies::LoadSessionCommands();
  shutdown_.ClearShutdownPlanOfEarlierBoot();
  driveTriggers_.StartDriveWatcher();

  int exitCode = 0;
  if (!arguments.pingFirst && !arguments.serverInUserMode) {
    scheduler_.mode.runsAsService = true;
    SchedulerService service(*this);
    const BOOL ran = service.StartDispatcher(&logs_, arguments.startedByManager, signalFd);
    server_.Stop();
    scheduler_.mode.runsAsService = ran != FALSE;
    if (ran) {
      driveTriggers_.StopDriveWatcher();
      actions_.StopThread();
      if (signalFd >= 0) ::close(signalFd);
      return 0;
    }
    logs_.SetServiceStyle(false);
  }
  exitCode = RunUserMode(args, signalFd);
  driveTriggers_.StopDriveWatcher();
  if (signalFd >= 0) ::close(signalFd);
  return exitCode;
}

int SchedulerProgram::RunUserMode(const std::vector<std::string>& args, int signalFd) {
  MyCString commandLine;
  for (const std::string& arg : args) commandLine += (commandLine.IsEmpty() ? "" : " ") + MyCString(arg.c_str());
  logs_.WriteSchedulerLog("New start ChronoRun.exe " + commandLine, true);
  ReportEventLog(platform::service::EVENTLOG_INFORMATION_TYPE, 103);
  logs_.WriteDebugLog("%s", FormatLogTime("%Y-%m-%d ============================================").str().c_str());
  logs_.WriteDebugLog("Starting User-Scheduler");
  if (scheduler_.mode.serverInUserMode) logs_.SetServiceStyle(true);

  const BOOL askedOther = TerminateOtherUserScheduler();
  WaitWindow window(*this);
  // The title is taken atomically: of two schedulers started at once one runs. An older one
  // that took the terminate message gives the title up at once.
  BOOL created = window.Create();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTakeOverLimitMs);
  while (!created && askedOther && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kTakeOverLookMs));
    created = window.Create();
  }
  if (!created) {
    ReportEventLog(platform::service::EVENTLOG_WARNING_TYPE, 129);
    logs_.WriteSchedulerLog("New start of ChronoRun.exe aborted because running instance was found", true);
    actions_.StopThread();
    return 0;
  }
  waitWindow_ = &window;
  if (scheduler_.mode.serverInUserMode) server_.Start();
  pass_.MainProcessing();
  const int code = window.Run(signalFd);
  server_.Stop();
  actions_.StopThread();
  waitWindow_ = nullptr;
  return code;
}

BOOL SchedulerProgram::TerminateOtherUserScheduler() {
  WindowObject other = platform::ipc::FindWindow(kSchedulerWindowTitle);
  if (!other) return FALSE;
  ReportEventLog(platform::service::EVENTLOG_WARNING_TYPE, 126, "User Scheduler");
  logs_.WriteSchedulerLog("Terminating other running User Scheduler", true);
  // The older one takes the message from its loop, late on a busy machine, and ends then all the
  // same: so its answer is waited for, not a time, or both would end (this one having given up,
  // the older one taking the message after). One that never answers (hung) keeps its title, and
  // this one ends; so does this one when the older one refuses the message.
  std::future<LRESULT> answer = std::async(std::launch::async, [other] {
    LRESULT reply = 0;
    return other->Send(WM_TERMINATE, 0, kTerminateGuard, &reply, kTakeOverLimitMs) ? reply : kSendWindowGone;
  });
  if (answer.wait_for(std::chrono::milliseconds(kAnswerLateMs)) == std::future_status::timeout)
    logs_.WriteDebugLog("Other User Scheduler did not answer in time - waiting for its answer");
  return answer.get() == kSchedulerEventReply;
}

void SchedulerProgram::StartWaitTimer(int milliseconds) {
  WaitWindow* window = waitWindow_.load();
  if (window) window->SetTimer(WaitWindow::kPassTimer, static_cast<DWORD>(std::max(milliseconds, 0)));
}

void SchedulerProgram::StartEndTimer(int milliseconds) {
  WaitWindow* window = waitWindow_.load();
  if (window) window->SetTimer(WaitWindow::kEndTimer, static_cast<DWORD>(std::max(milliseconds, 0)));
}
