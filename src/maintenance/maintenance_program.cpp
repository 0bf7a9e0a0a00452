/*
 * Runs the maintenance program from its command line to its exit. The main thread creates the
 * endpoint that keeps a second program for the same parameter set out, marks the set as running,
 * and then serves messages, timers and SIGTERM in the event loop. A worker thread passes over the
 * jobs until no new work is queued, then sets a timer that ends the loop. A stop request sets the
 * shared flags first and ends the loop at once only if the worker can be held at a safe point.
 * Cleanup runs after the loop, whether or not the worker has finished.
 */
#include "maintenance/maintenance_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>
#include <utility>

#include "settings/program_settings.h"
#include "base/numbers.h"
#include "base/waits.h"
#include "fileio/server_sessions.h"
#include "fileio/temp_directory.h"
#include "fileio/trace.h"
#include "fileio/tree_deletion.h"
#include "interop/system_services.h"
#include "interop/window_messages.h"
#include "maintenance/batch_processor.h"
#include "maintenance/job_claim.h"
#include "platform/ipc/event_loop.h"
#include "platform/service/service.h"
#include "settings/app_context.h"
#include "settings/display_key.h"
#include "settings/registry_access.h"

namespace maintenance {
namespace {

using platform::service::EVENTLOG_INFORMATION_TYPE;
using platform::service::EVENTLOG_WARNING_TYPE;

constexpr int kShutdownWaits = 5;
constexpr int kShutdownWaitMs = 1000;
constexpr int kDisplayWaits = 10;
constexpr int kDisplayWaitMs = 300;

// SIGTERM (the end of the session) reaches the event loop through this pipe.
int g_signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions, and write is one. The pipe does not
// block, so a full one merely loses the byte, and the bytes already in it still wake the loop.
void OnSignal(int) {
  const char byte = 'T';
  ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
  (void)ignored;
}

MyCString Count(const CCXMaintenanceApp& app) {
  MyCString text;
  text.Format("%d", app.Loop().processedCount.load());
  return text;
}

class Program {
 public:
  explicit Program(CCXMaintenanceApp& app) : app_(app) {}

  int Run(const std::vector<std::string>& arguments) {
    // Before anything a SIGTERM could cut short: from here on it ends the session in order.
    CatchSessionEnd();
    ParseCommandLine(arguments, app_.Start().parSet, app_.Start().startDelay);
    if (app_.Start().startDelay > 0) WaitMilliseconds(app_.Start().startDelay * 1000);
    App().parSet = app_.Start().parSet;
    App().profileName = GetAppKeyName(app_.Start().parSet, FALSE);
    App().machineRoot = TestRegistryWriteAccess() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;

    // The window other programs find us by; a second program for the same set would work on
    // the same batch files, so it leaves at once.
    const std::string title = GetMaintenanceWindowTitle(app_.Start().parSet).str();
    // This comes before the DeleteRunning bit is set and the temp directories are deleted, so a
    // second program leaves without touching either.
    if (!endpoint_.Create(title, [this](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
          if (msg == WM_TERMINATE) OnTerminateMessage(lParam);
          if (msg == kMaintenanceWorkQueued) return TakeQueuedWork();
          return 0;
        })) {
      std::fprintf(stderr, "CXMaintenance: \"%s\" already runs\n", title.c_str());
      return 1;
    }

    MyCString user, domain;
    std::string sid;
    if (GetUserAccountSid(user, domain, &sid, TRUE)) SetEventLogUserSid(sid);
    // One bit for each parameter set: set 3 uses 1 << 3 = 8. ExitInstance clears the same bit.
    UpdateRegistryBits(DeleteRunningPath(), 1 << app_.Start().parSet, 0, 0);
    const int genFlags = ReadProgramSetting(&ProgramSettings::genFlags, app_.Start().parSet);
    app_.Start().autodialHangup = (genFlags & 0x80000) != 0;
    app_.Start().commandToRegistry = ReadProgramSetting(&ProgramSettings::commandToRegistry, app_.Start().parSet) != 0;
    StartTraceLog(kTraceMaintenance);
    DeleteAllTempDirs(FALSE, nullptr);
    app_.Start().tempDir = GetTempDirectory();
    app_.Event(EVENTLOG_INFORMATION_TYPE, EV_STARTING);

    loop_.AddEndpoint(endpoint_);
    loop_.SetTimerHandler([this](UINT id) {
      // Killing the timer first makes it fire once.
      loop_.KillTimer(id);
      if (id == kEndTimerId) loop_.Quit(0);
    });
    WatchSessionEnd();
    worker_ = std::thread([this] { Work(); });
    int code = loop_.Run();
    ExitInstance();
    // A held worker may wait forever in SafePointFlag::Set, so joining it before workerDone_ is
    // set could hang the exit.
    if (workerDone_) {
      worker_.join();
    } else {
      worker_.detach();  // abandoned at a safe point; the process ends now
    }
    return code;
  }

 private:
  void Work() {
    CCXMaintenanceApp::LowerWorkerPriority();
    workerTid_ = ::gettid();
    CThreadRecord* ftp = RegisterThread("CXMaintenance worker");
    for (;;) {
      ProcessAllJobs(app_);
      if (!AnotherPassWanted()) break;
      app_.Trace(".... New blocks were queued: reading the batch files again ....");
      StartNewPass(app_.Loop());
    }
    UnregisterThread(ftp);  // its sessions are closed with it
    // Set before the timer is started, so that the loop ended by this timer finds the worker ready
    // to join.
    workerDone_ = true;
    loop_.SetTimer(kEndTimerId, kEndTimerMs);
  }

  // Blocks queued while we run are taken by another pass, until the worker's last read of the
  // batch files; after it the sender starts a new program.
  LRESULT TakeQueuedWork() {
    std::lock_guard<std::mutex> lock(passMutex_);
    if (lastPassDone_) return 0;
    morePasses_ = true;
    return kMaintenanceWorkReply;
  }

  // The decision to stop and lastPassDone_ are made under the lock that TakeQueuedWork takes, so
  // no request can be accepted after the worker has decided to end. A stop request also rules out
  // another pass.
  bool AnotherPassWanted() {
    std::lock_guard<std::mutex> lock(passMutex_);
    if (morePasses_ && !app_.Stop().terminateAfterBlock) {
      morePasses_ = false;
      return true;
    }
    lastPassDone_ = true;
    return false;
  }

  // A SIGTERM only leaves a byte in the pipe; the event loop reads it once it runs.
  static void CatchSessionEnd() {
    // A pipe that already exists is kept. O_NONBLOCK also lets the reading loop in WatchSessionEnd
    // stop once the pipe is empty.
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
  }

  void WatchSessionEnd() {
    if (g_signalPipe[0] < 0) return;
    loop_.Watch(g_signalPipe[0], [this] {
      char buffer[16];
      while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
      }
      OnSessionEnd();
    });
  }

  void RaiseWorker() {
    // The id is 0 until the worker has started, and setpriority would take 0 as the caller itself.
    if (workerTid_ > 0) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(workerTid_), 0);
  }

  void OnTerminateMessage(LPARAM lParam) {
    // A message without the agreed guard value is logged and changes nothing.
    if (lParam != kTerminateGuard) {
      MyCString value;
      value.Format("%d", static_cast<int>(lParam));
      app_.Event(platform::service::EVENTLOG_ERROR_TYPE, EV_WRONG_GUARD, {value});
      return;
    }
    // Both flags are set before the safe point is tested, so a worker that cannot be held now can
    // already see the request. The loop then keeps running until the worker finishes and its timer
    // ends it.
    app_.Stop().abortCopy = 1;
    app_.Stop().terminateAfterBlock = 1;
    if (!app_.Stop().safePoint.HoldIfSafe()) {
      app_.Trace("... WM_TERMINATE: Will terminate as soon as possible ....");
      RaiseWorker();
      return;
    }
    app_.Trace(".... WM_TERMINATE: Terminating immediately ....");
    app_.Event(EVENTLOG_INFORMATION_TYPE, EV_TERMINATED, {Count(app_)});
    loop_.Quit(0);
  }

  // The session ends: the worker gets up to 5 s to reach a safe point, then the program ends.
  void OnSessionEnd() {
    app_.Stop().abortCopy = 1;
    app_.Stop().terminateAfterBlock = 1;
    RaiseWorker();
    bool safe = false;
    for (int wait = 0; wait < kShutdownWaits && !safe; ++wait) safe = app_.Stop().safePoint.WaitUntilSafe(kShutdownWaitMs);
    // The worker may have left the safe point since the wait returned, so it counts as safe only
    // if it can be held now. Otherwise the program still ends, and the event is logged as a
    // warning.
    if (safe) safe = app_.Stop().safePoint.HoldIfSafe();
    app_.Trace("... Terminating due to QueryEndSession ....");
    app_.Event(safe ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_WARNING_TYPE, EV_SHUTDOWN, {Count(app_)});
    loop_.Quit(0);
  }

  void ExitInstance() {
    DeleteAllTempDirs(TRUE, nullptr);
    CloseFTP();
    UpdateRegistryBits(DeleteRunningPath(), 0, 1 << app_.Start().parSet, 0);
    ReleaseJob(app_);
    // The display command carries the set in its value: 153 for set 3. It is sent only if the run
    // deleted versions.
    if (app_.Loop().versionsDeleted) SendDisplayCommand(150 + app_.Start().parSet);
    endpoint_.Close();
  }

  CCXMaintenanceApp& app_;
  platform::ipc::EventLoop loop_;
  platform::ipc::Endpoint endpoint_;
  std::thread worker_;
  std::atomic<bool> workerDone_{false};
  std::atomic<pid_t> workerTid_{0};
  std::mutex passMutex_;
  bool morePasses_ = false;
  bool lastPassDone_ = false;
};

}  // namespace

// Tokens are compared in upper case: "/3" gives set 3 and "/d10" a delay of 10 seconds. Others,
// such as "/1", are ignored and leave the caller's values as they were; of repeated options the
// last one counts.
void ParseCommandLine(const std::vector<std::string>& tokens, int& parSet, int& startDelay) {
  for (std::string token : tokens) {
    for (char& c : token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (token.size() == 2 && token[0] == '/' && token[1] >= '2' && token[1] <= '9') {
      parSet = token[1] - '0';
    } else if (token.size() >= 3 && token.compare(0, 2, "/D") == 0 && std::isdigit(static_cast<unsigned char>(token[2]))) {
      startDelay = ParseInt(token.c_str() + 2);
    }
  }
}

// Waits for the value to return to 0 so that an earlier command is not overwritten, but for no
// longer than 10 x 300 ms = 3 s; after that it writes regardless.
void SendDisplayCommand(int value) {
  for (int attempt = 0; attempt < kDisplayWaits; ++attempt) {
    if (GetRegistryInt(HKEY_CURRENT_USER, kDisplayCommandPath, 0) == 0) break;
    WaitMilliseconds(kDisplayWaitMs);
  }
  WriteRegistryInt(HKEY_CURRENT_USER, kDisplayCommandPath, value, FALSE);
}

int RunMaintenanceProgram(const std::vector<std::string>& arguments, MaintenanceOperations operations) {
  // The application object lives as long as the process: an abandoned worker still uses it.
  static CCXMaintenanceApp* app = new CCXMaintenanceApp(std::move(operations));
  // Never destroyed, like the application object, because the worker's function uses this object's
  // members even after the thread is detached.
  static Program* program = new Program(*app);
  return program->Run(arguments);
}

}  // namespace maintenance
