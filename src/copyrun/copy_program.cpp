/*
 * Runs the copy program from its command line to its exit status. The main thread prepares the
 * settings, takes the copy semaphore, starts a worker for the jobs and then stays in the event
 * loop, which serves the display writer and the stop signals. When the jobs are done the worker
 * posts a supervisor tick to the loop, and the finish hook sets the exit status on the main
 * thread. ExitInstance is the common way out, also for a run that did not start; it joins the
 * worker before it takes down what the worker uses.
 */
#include "copyrun/copy_program.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "settings/program_settings.h"
#include "copyrun/copy_application.h"
#include "copyrun/display_writer.h"
#include "copyrun/job_loop.h"
#include "copyrun/retry_pause.h"
#include "copyrun/run_finish.h"
#include "fileio/temp_directory.h"
#include "fileio/trace.h"
#include "fileio/tree_deletion.h"
#include "fileio/system_paths.h"
#include "interop/companion.h"
#include "interop/system_services.h"
#include "platform/ipc/event_loop.h"
#include "platform/process/process.h"
#include "platform/service/service.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "zipfile/zip_archive_interface.h"

using platform::service::EVENTLOG_ERROR_TYPE;
using platform::service::EVENTLOG_INFORMATION_TYPE;
using platform::service::EVENTLOG_WARNING_TYPE;

// "/3" selects set 3 and "/V" turns the display off; other words are ignored, and an empty one
// ends the parsing. If several sets are given, the last one wins.
CopyCommandLine ParseCopyCommandLine(const std::vector<std::string>& args) {
  CopyCommandLine line;
  for (const std::string& arg : args) {
    MyCString token(arg.c_str());
    token.TrimLeft();
    token.TrimRight();
    if (token.IsEmpty()) break;
    if (token.GetLength() == 2 && token[0] == '/' && token[1] >= '2' && token[1] <= '9') {
      line.parSet = token[1] - '0';
    } else if (token == "/V") {
      line.noDisplay = true;
    }
  }
  return line;
}

namespace {

// SIGTERM and SIGINT as a descriptor; blocked in the caller and every thread it starts later.
class StopSignals {
 public:
  StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Signals must be blocked to be read through a signalfd; otherwise their default action would
    // end the process. Threads inherit the mask, so this has to happen before the worker starts.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  }
  ~StopSignals() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  // Reads the signals that arrived; TRUE when there was one.
  bool Take() {
    // The descriptor is non-blocking, so reading goes on until nothing is left and then ends
    // instead of hanging. Several signals that arrived together count as one stop.
    signalfd_siginfo info;
    bool any = false;
    while (fd_ >= 0 && ::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
    return any;
  }

 private:
  int fd_ = -1;
};

// The system clock whose waits end early when a stop signal arrives.
class SignalAwareClock : public RunClock {
 public:
  SignalAwareClock(StopSignals& signals, std::function<void()> onStop) : signals_(signals), onStop_(std::move(onStop)) {}
  DWORD Now() override { return SystemRunClock().Now(); }
  void Wait(DWORD ms) override {
    pollfd p{signals_.fd(), POLLIN, 0};
    // A result of 0 is a full wait, and a negative one ends the wait early without a stop. Without
    // a descriptor the plain system clock does the waiting.
    if (signals_.fd() < 0 || ::poll(&p, 1, static_cast<int>(ms)) <= 0) {
      if (signals_.fd() < 0) SystemRunClock().Wait(ms);
      return;
    }
    // The event loop watches the same descriptor, so the signal may already have been read there;
    // Take then returns false, and the stop was handled by the other side.
    if (signals_.Take()) onStop_();
  }

 private:
  StopSignals& signals_;
  std::function<void()> onStop_;
};

class CopyProgram {
 public:
  explicit CopyProgram(JobRunner& runner)
      : runner_(runner), clock_(signals_, [this] { OnStopSignal(); }), app_(clock_) {}

  int Run(const std::vector<std::string>& args, const std::function<void(CopyApplication&)>& wireRun) {
    // The caller gets the application object before anything is set up or started, so what it
    // installs is in place when the worker begins.
    if (wireRun) wireRun(app_);
    if (!InitInstance(args)) return ExitInstance();
    loop_.Watch(signals_.fd(), [this] {
      if (signals_.Take()) OnStopSignal();
    });
    loop_.Run();
    return ExitInstance();
  }

 private:
  void OnStopSignal() {
    RunFlags& flags = app_.Flags();
    // A pause request is withdrawn along with the stop, so that the two do not stand at the same
    // time.
    flags.SetPauseRequest(false);
    flags.SetStopRequest(true);
  }

  bool InitInstance(const std::vector<std::string>& args) {
    const CopyCommandLine line = ParseCopyCommandLine(args);
    AppContext& context = App();
    context.parSet = line.parSet;
    context.profileName = GetAppKeyName(line.parSet, FALSE);
    app_.SetParSet(line.parSet);
    SetTempDirProgram(kTempChronoCopy);
    SetCompanionBuild(CompanionBuild::ChronoCopy);

    // Without write access to the machine's registry root the current user's root is used, for the
    // context and the semaphore alike.
    const HKEY root = TestRegistryWriteAccess() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    context.machineRoot = root;
    app_.Semaphore().SetRoot(root);
    MyCString user, domain;
    std::string sid;
    if (GetUserAccountSid(user, domain, &sid, TRUE)) SetEventLogUserSid(sid);

    int instance = 0;
    AddRegistryInt(HKEY_CURRENT_USER, GetParSetKeyPath(line.parSet) + "DynData\\ActualCopyInstance", 1, &instance);
    options_.instance = instance;
    DeleteAllTempDirs(FALSE, nullptr);
    noDisplay_ = line.noDisplay;
    if (!line.noDisplay) StartDisplayProgram();
    return StartRun();
  }

  // Returns true only when the worker was started. On false the event loop is skipped and the exit
  // status set so far is returned.
  bool StartRun() {
    app_.SetHelpId(display::kHelpRunning);
    app_.Result().ResetForRun();
    app_.Masks().Read();
    app_.WriteDisplayText(1, "");
    RunFlags& flags = app_.Flags();
    // The callback lets a stop request end the wait for the semaphore. That case is reported as a
    // run with errors, while any other failure leaves the status at kExitNotStarted.
    if (!AcquireSemaphore(app_.Semaphore(), clock_, app_.ParSet(), [&] { return flags.StopRequested(); })) {
      if (flags.StopRequested()) {
        ReportEventLog(EVENTLOG_WARNING_TYPE, 317, ParSetEventText(app_.ParSet()));
        exitStatus_ = kExitErrors;
      } else {
        std::fprintf(stderr, "ChronoCopy: the copy semaphore could not be taken (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
      }
      return false;
    }
    StartTraceLog(kTraceFtp);
    StartTraceLog(kTraceDelete);

    CopyProgramSettings settings;
    {
      // The jobs' settings are many small reads: one view of them, read under one lock.
      platform::RegistryReadScope oneView;
      JobConfig().LoadCopyProgramParSets(settings);
    }
    // The masks were read before the semaphore was taken, but they can be applied only now that
    // the jobs are loaded.
    app_.Masks().Apply(JobConfig().Lock().Jobs());
    app_.Log().SetRunLogFlags(static_cast<DWORD>(settings.RunLogFlags));
    if (JobConfig().GetJobCount() == 0) {
      app_.Semaphore().Release();
      std::fprintf(stderr, "ChronoCopy: parameter set %d has no backup jobs\n", app_.ParSet());
      return false;
    }
    flags.SetStopRequest(false);
    flags.SetPauseRequest(false);
    app_.Semaphore().SuspendKeepAlive(false);

    if (!app_.DisplayWriter()) {
      app_.SetDisplayWriter(std::make_unique<DisplayWriterDialog>(app_, loop_));
      app_.DisplayWriter()->OnInitDialog();
    }
    app_.SetFinishRunHook([this] { exitStatus_ = FinishRun(app_); });
    if (!(settings.RunLogFlags & 0x2)) {
      // The text brings its own date and time, so WriteErrorLog is told to add neither time nor
      // stage.
      app_.WriteErrorLog(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S ") + "----- Start  Creating Backup Copies " +
                             GetVersionTag(app_.ParSet()),
                         FALSE, FALSE);
    }
    // A version problem is put in the log and the event log, but the run goes on.
    const MyCString zipProblem = CheckZipLibraryVersion();
    if (!zipProblem.IsEmpty()) {
      app_.WriteErrorLog("                    ***** Wrong Version of ZipArchive.dll and zlib.dll - " + zipProblem, FALSE,
                         FALSE);
      ReportEventLog(EVENTLOG_ERROR_TYPE, 300, zipProblem);
    }
    // Set before the thread is created, so the worker does not start with the flag still clear.
    flags.SetRunActive(true);
    const bool low = ReadProgramSetting(&ProgramSettings::priorityLow) != 0;
    ReportEventLog(EVENTLOG_INFORMATION_TYPE, 314, ParSetEventText(app_.ParSet()));
    worker_ = std::thread([this, low] { Worker(low); });
    return true;
  }

  void Worker(bool low) {
    // A failed change of priority is only logged; the jobs then run at the priority the thread
    // has.
    if (low && !platform::SetCurrentThreadIdle()) {
      app_.WriteErrorLog("The copy run could not be set to idle priority", TRUE, FALSE);
    }
    // RunJobs returning false ends the program without the finish hook, so the status is set here
    // and the loop is told to quit; otherwise the main thread would stay in it.
    if (!RunJobs(app_, runner_, options_)) {
      std::fprintf(stderr, "ChronoCopy: the display writer did not come up; the run ends\n");
      exitStatus_ = kExitNotStarted;
      loop_.Quit(kExitNotStarted);
      return;
    }
    // The supervisor finishes the run now instead of at its next tick.
    loop_.Post([this] {
      // This runs in the event loop, not on the worker, because the writer and its timers belong
      // to the main thread. The writer is looked up only at that moment and may be null.
      if (DisplayWriterDialog* writer = app_.DisplayWriter()) writer->OnTimer(kSupervisorTimer);
    });
  }

  int ExitInstance() {
    // The worker may write exitStatus_ and uses app_, so both can be relied on only after the
    // join. When the start failed there is no thread to join.
    if (worker_.joinable()) worker_.join();
    // The writer was created with a reference to loop_, which is destroyed before app_ because it
    // is declared after it. Dropping the writer here keeps it from outliving the loop.
    app_.SetDisplayWriter(nullptr);
    app_.Semaphore().Release();
    // Started by hand: no display shows the result, so the terminal learns where to read it.
    if (noDisplay_ && exitStatus_ == kExitErrors) {
      std::string log = app_.Log().Path().str(), messages = app_.MessagesFile().Path().str();
      SystemPathOf(app_.Log().Path(), &log);
      SystemPathOf(app_.MessagesFile().Path(), &messages);
      std::fprintf(stderr, "ChronoCopy: the run ended with errors or was stopped; see %s and %s\n", log.c_str(),
                   messages.c_str());
    }
    return exitStatus_;
  }

  JobRunner& runner_;
  // The order of these members matters: clock_ refers to signals_ and app_ to clock_, and members
  // are built in the order of declaration. It also blocks the signals before any later member
  // could start a thread.
  StopSignals signals_;
  SignalAwareClock clock_;
  CopyApplication app_;
  platform::ipc::EventLoop loop_;
  JobLoopOptions options_;
  std::thread worker_;
  // Every way out before another status is set therefore reports a run that did not start.
  int exitStatus_ = kExitNotStarted;
  bool noDisplay_ = false;
};

}  // namespace

// Returns only when the run is over and the worker has been joined. The runner is held by
// reference and must live that long.
int RunCopyProgram(const std::vector<std::string>& args, JobRunner& runner,
                   const std::function<void(CopyApplication&)>& wireRun) {
  CopyProgram program(runner);
  return program.Run(args, wireRun);
}
