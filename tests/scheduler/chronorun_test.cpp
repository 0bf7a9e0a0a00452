// ChronoRun as a real child process, in user mode and as a service, on its own registry files,
// runtime folder and log folder. The program file is copied into the test's folder, so the
// companion programs it finds are the test's stand-ins only. The copy program is a script that
// runs this test program's FakeCopy: it records its arguments and the job masks it was given
// and reports its end with event 133.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "interop/companion.h"
#include "interop/system_services.h"
#include "interop/window_messages.h"
#include "platform/process/process.h"
#include "platform/service/service.h"
#include "platform/volumes/volumes.h"
#include "settings/job_bit_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/schedule_records.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace svc = platform::service;

const char* const kAppKey = "Software\\Talvo\\Chronoarchive\\";
const MyCString kDisplayCommand = "Software\\Talvo\\Chronoarchive\\Display\\Command";

// Child: the copy program's stand-in. Writes "<args>|<PathBitsNotActive of its set>" to the
// file in TALVO_TEST_COPY_RECORD (and appends it to that name + ".all") and, with
// TALVO_TEST_COPY_FINISH, reports its end unless its set's digit is in TALVO_TEST_COPY_HOLD.
TALVO_CHILD_MAIN(FakeCopy) {
  int parSet = 0;
  std::string line;
  for (const std::string& a : args) {
    line += (line.empty() ? "" : " ") + a;
    if (a.size() == 2 && a[0] == '/' && a[1] >= '2' && a[1] <= '9') parSet = a[1] - '0';
  }
  line += "|" + std::to_string(GetParSetRegistryInt(parSet, "DynData", GetPathBitsNotActiveName(0), -1));
  const char* record = std::getenv("TALVO_TEST_COPY_RECORD");
  if (record) {
    std::ofstream(std::string(record) + ".part") << line;
    fs::rename(std::string(record) + ".part", record);
    std::ofstream(std::string(record) + ".all", std::ios::app) << line << "\n";
  }
  const char* hold = std::getenv("TALVO_TEST_COPY_HOLD");
  if (hold && std::strchr(hold, '0' + parSet)) return 0;
  if (std::getenv("TALVO_TEST_COPY_FINISH")) {
    WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kAppKey) + "DynData\\CopyFinishedParN", parSet);
    return SendSchedulerEvent(SC_COPY_FINISHED, SCHEDULER_ROUTE_BOTH) ? 0 : 3;
  }
  return 0;
}

// Child: as the user nobody, tries to stop and to drive the scheduler; 0 when all was refused.
TALVO_CHILD_MAIN(OtherUserSends) {
  (void)args;
  if (!DropToNobody()) return 2;
  int delivered = 0;
  for (UINT code : {SC_USER_STOP, SC_COPY_COMMAND, SC_PING}) delivered += SendSchedulerEvent(code, SCHEDULER_ROUTE_BOTH);
  return delivered == 0 ? 0 : 1;
}

using support::WaitUntil;

class ChronoRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::RefreshVolumes();
    events_ = dir_ / "events.log";
    ::setenv("TALVO_EVENT_LOG", events_.c_str(), 1);
    ::setenv("TALVO_TEST_COPY_RECORD", (dir_ / "copy.txt").c_str(), 1);
    ::unsetenv("TALVO_TEST_COPY_FINISH");
    // The program and its companions: bin (program folder) and run (the forced run folder).
    fs::create_directories(dir_ / "home/bin");
    fs::create_directories(dir_ / "home/run");
    program_ = dir_ / "home/bin/ChronoRun";
    fs::copy_file(tree::Binary() + "/bin/ChronoRun", program_);
    WriteRegistryString(HKEY_LOCAL_MACHINE, MyCString(kAppKey) + "Settings\\ForcedRunPath", "C:\\run");
    WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kAppKey) + "Settings\\DoRunLogging", 2);
    WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kAppKey) + "Settings\\DoRunDebugLogging", 1);
    WriteRegistryString(HKEY_CURRENT_USER, MyCString(kAppKey) + "Settings\\Testdatum", "2026-06-10");
    WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kAppKey) + "Settings\\NoAutomaticRun", 1);
    WriteRegistryInt(HKEY_CURRENT_USER, kDisplayCommand, 0);
  }
  void TearDown() override {
    for (pid_t pid : children_) KillChild(pid);
    ::unsetenv("TALVO_EVENT_LOG");
    ::unsetenv("TALVO_TEST_COPY_RECORD");
    ::unsetenv("TALVO_TEST_COPY_FINISH");
    ::unsetenv("TALVO_TEST_COPY_HOLD");
    ::unsetenv("NOTIFY_SOCKET");
  }

  pid_t Start(std::vector<std::string> args, const std::string& path = "") {
    const std::string file = path.empty() ? program_ : path;
    args.insert(args.begin(), file);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    children_.push_back(pid);
    return pid;
  }
  int Wait(pid_t pid) {
    const int code = WaitForChild(pid, 120000);
    children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
    return code;
  }
  // Whether the child has ended (it is reaped then).
  bool Ended(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return false;
    children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
    return true;
  }

  // A copy program in the run folder that runs FakeCopy.
  void InstallFakeCopy() {
    const std::string script =
        dir_.WriteFile("home/run/ChronoCopy", "#!/bin/sh\nexec '" + platform::ProgramPath() + "' --talvo-child FakeCopy \"$@\"\n");
    ::chmod(script.c_str(), 0755);
  }
  std::string CopyRecord() {
    const std::string path = dir_ / "copy.txt";
    return WaitForFile(path) ? TempDir::ReadFile(path) : std::string("<not started>");
  }

  std::string LogFile(const char* name) const {
    const std::string path = dir_ / ("xdg/state/talvo/Chronoarchive/" + std::string(name));
    return fs::exists(path) ? TempDir::ReadFile(path) : std::string();
  }
  std::string DebugLog() const { return LogFile("CX_SchedulerDebug.log"); }
  std::string SchedulerLog() const { return LogFile("CX_Scheduler.Log"); }
  bool DebugLogHas(const std::string& text, int limitMs = 20000) {
    return WaitUntil([&] { return DebugLog().find(text) != std::string::npos; }, limitMs);
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
  }
  std::string Events() const { return fs::exists(events_) ? TempDir::ReadFile(events_) : std::string(); }
  bool HasEvent(int id, const std::string& strings = "") const {
    return Events().find("event " + std::to_string(id) + " user S-1-22-1-" + std::to_string(::getuid()) + ":" + strings) !=
           std::string::npos;
  }
  // Whether scheduler `pid` has started its work, which it does once it holds the title.
  bool Working(pid_t pid) {
    return DebugLog().find("(" + std::to_string(pid) + "): ...  MainProcessing") != std::string::npos;
  }
  bool WaitForScheduler() {
    return WaitUntil([] { return IsSchedulerRunning() != FALSE; });
  }

  // The display program's part: takes each command (writes 0 back) until `last` came.
  std::vector<int> TakeDisplayCommands(int last) {
    std::vector<int> taken;
    WaitUntil([&] {
      const int c = GetRegistryInt(HKEY_CURRENT_USER, kDisplayCommand, 0);
      if (c != 0) {
        taken.push_back(c);
        WriteRegistryInt(HKEY_CURRENT_USER, kDisplayCommand, 0);
      }
      return c == last;
    });
    return taken;
  }

  // Parameter set 4 with one job and a copy schedule due at every Windows start.
  static void DueAtWindowsStart() {
    WriteParSetRegistryString(4, MakePathName(0), "SourcePath", "C:\\Data", FALSE);
    WriteParSetRegistryInt(4, "Settings", "NoAutomaticRun", 1, FALSE);
    WriteParSetRegistryInt(4, "Settings", "RunStartDelay", 0, FALSE);
    const MyCString key = MakeScheduleName(0);
    WriteParSetRegistryInt(4, key, "Target", TARGET_COPY, FALSE);
    WriteParSetRegistryInt(4, key, "Active", 1, FALSE);
    WriteParSetRegistryInt(4, key, "DaySelection", 1, FALSE);
    WriteParSetRegistryInt(4, key, "TimeSelection", 2, FALSE);
    WriteParSetRegistryString(4, key, "NextDate", "2026-06-10", FALSE);
  }
  // Parameter set `parSet` with one job and a copy at shut-down: a scheduler with it stays.
  static void CopyAtShutdown(int parSet) {
    WriteParSetRegistryString(parSet, MakePathName(0), "SourcePath", "C:\\Data", FALSE);
    WriteParSetRegistryInt(parSet, "Settings", "NoAutomaticRun", 1, FALSE);
    const MyCString key = MakeScheduleName(0);
    WriteParSetRegistryInt(parSet, key, "Target", TARGET_COPY, FALSE);
    WriteParSetRegistryInt(parSet, key, "Active", 1, FALSE);
    WriteParSetRegistryInt(parSet, key, "DaySelection", 1, FALSE);
    WriteParSetRegistryInt(parSet, key, "TimeSelection", TIME_SHUTDOWN, FALSE);
    WriteParSetRegistryString(parSet, key, "NextDate", "2026-06-10", FALSE);
  }

  TempDir dir_;
  std::string events_;
  std::string program_;
  std::vector<pid_t> children_;
};

TEST_F(ChronoRunTest, UserModeStartsOnceAndEndsOnRequest) {
  const pid_t first = Start({"/c"});
  ASSERT_TRUE(WaitForScheduler());
  EXPECT_TRUE(HasEvent(103));
  // Nothing to wait for: the scheduler says it will end (after the longest pending delay).
  EXPECT_TRUE(WaitUntil([&] { return SchedulerLog().find("No further action necessary - ChronoRun will terminate") != std::string::npos; }));

  // /C while a scheduler runs: the new program ends at once and leaves the first alone.
  EXPECT_EQ(Wait(Start({"/C", "/W"})), 0);
  EXPECT_TRUE(HasEvent(129));
  EXPECT_NE(SchedulerLog().find("New start of ChronoRun.exe aborted because running instance was found"), std::string::npos);
  EXPECT_TRUE(IsSchedulerRunning());

  EXPECT_TRUE(SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(Wait(first), 0);
  EXPECT_FALSE(IsSchedulerRunning());
}

TEST_F(ChronoRunTest, NewerUserModeSchedulerTakesOverFromTheOlder) {
  // A copy at shut-down keeps the older one until it is asked to end: one with nothing to do
  // ends half a second after its pass, before a newer one started late on a busy machine.
  CopyAtShutdown(4);
  const pid_t older = Start({"/C"});
  ASSERT_TRUE(WaitForScheduler());
  // The older one answers the terminate message from its loop, which it enters after its first
  // pass; the newer one waits for that answer.
  ASSERT_TRUE(WaitUntil([&] { return Working(older); }));
  // Without /C and not started by the manager: user mode, and the older one is asked to end.
  const pid_t newer = Start({"/w"});
  ASSERT_TRUE(WaitUntil([&] {
    return HasEvent(127) && SchedulerLog().find("Terminate message received - ChronoRun terminates") != std::string::npos;
  }));
  EXPECT_TRUE(HasEvent(126, " User Scheduler"));
  EXPECT_NE(DebugLog().find("*** StartServiceCtrlDispatcher(): Error 1063"), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return Count(Events(), "event 103 ") == 2 && Working(newer); }));
  ASSERT_TRUE(WaitForScheduler());
  // The title now belongs to the newer one: the user stop ends it, not the older.
  EXPECT_TRUE(SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(Wait(newer), 0);
  EXPECT_FALSE(Ended(older)) << "the older one ends after its own termination delay";
}

// A busy machine: the older takes the terminate message long after the newer noted its answer as
// late. It still ends, so the newer waits for its answer and then the title: a newer one that
// gave up after a fixed time would leave none.
TEST_F(ChronoRunTest, AnOlderSchedulerThatAnswersLateStillHandsItsTitleOver) {
  // The older one has a copy at shut-down to wait for, so it stays until asked to end: one with
  // nothing to do ends half a second after its pass, and when the stop fell after that, its end
  // came before the message and no answer was ever given.
  CopyAtShutdown(4);
  const pid_t older = Start({"/C"});
  ASSERT_TRUE(WaitForScheduler());
  ASSERT_TRUE(WaitUntil([&] { return Working(older); }));
  ASSERT_EQ(::kill(older, SIGSTOP), 0);
  const pid_t newer = Start({"/w"});
  const bool gaveUpWaiting = DebugLogHas("Other User Scheduler did not answer in time");
  // Held for longer than any fixed wait of the newer one used to be: a busy machine stretching
  // the stall changes nothing.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  ASSERT_EQ(::kill(older, SIGCONT), 0);
  ASSERT_TRUE(gaveUpWaiting) << DebugLog();
  ASSERT_TRUE(WaitUntil([&] { return HasEvent(127) && Working(newer); })) << DebugLog() << SchedulerLog();
  EXPECT_FALSE(HasEvent(129)) << "the newer one left";
  EXPECT_TRUE(SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(Wait(newer), 0);
}

TEST_F(ChronoRunTest, TwoStartedAtOnceLeaveOneScheduler) {
  const pid_t a = Start({"/C"});
  const pid_t b = Start({"/C"});
  // Settled: one gave up at its start, or one took the title over from the other. A scheduler
  // starts its work once it holds the title, so when both have started it the title is the
  // newer one's (before, a ping could reach the one that goes).
  ASSERT_TRUE(WaitUntil([&] { return Ended(a) || Ended(b) || (HasEvent(127) && Working(a) && Working(b)); }));
  ASSERT_TRUE(WaitForScheduler());
  EXPECT_TRUE(SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH));
  EXPECT_TRUE(WaitUntil([] { return !IsSchedulerRunning(); }));
}

TEST_F(ChronoRunTest, DueScheduleStartsTheCopyProgramAndItsEndFinishesTheSeries) {
  InstallFakeCopy();
  ::setenv("TALVO_TEST_COPY_FINISH", "1", 1);
  DueAtWindowsStart();
  const pid_t pid = Start({"/C", "/W"});
  EXPECT_EQ(CopyRecord(), "/4|0");
  // 90: a copy run started; 24: the series ended with a run of set 4.
  EXPECT_EQ(TakeDisplayCommands(24), (std::vector<int>{90, 24}));
  EXPECT_TRUE(DebugLogHas("===  Copy Finished message received from Copy Application (ParSet4)"));
  EXPECT_NE(SchedulerLog().find("Starting ChronoCopy.exe /4        "), std::string::npos) << SchedulerLog();
  EXPECT_TRUE(SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(Wait(pid), 0);
}

TEST_F(ChronoRunTest, FailedCopyStartEndsTheSeriesSoTheJobCanRunAgain) {
  DueAtWindowsStart();
  const pid_t pid = Start({"/C", "/W"});
  ASSERT_TRUE(DebugLogHas("*** Copy start not possible"));
  EXPECT_TRUE(HasEvent(108));
  // A manual start after the failure: the job is not left out as already started, and the
  // start is not held back by the failed one.
  InstallFakeCopy();
  WriteRegistryString(HKEY_CURRENT_USER, MyCString(kAppKey) + "DynData\\ImmediateCopyPar", "/4 /X --all");
  ASSERT_TRUE(SendSchedulerEvent(SC_COPY_COMMAND, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(CopyRecord(), "/4|0");
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, MyCString(kAppKey) + "DynData\\ImmediateCopyPar", "<gone>").str(), "<gone>");
  EXPECT_TRUE(SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(Wait(pid), 0);
}

// The events in both modes: what each one leaves in the debug log, or that it is refused.
TEST_F(ChronoRunTest, SchedulerEventsInBothModes) {
  struct Event {
    UINT code;
    bool delivered;
    const char* trace;
  };
  const Event events[] = {
      {SC_WAKEUP, true, "===  Wakeup message received from Config Application"},
      {SC_COPY_COMMAND, true, "===  Copy command received"},
      {SC_COPY_FINISHED, true, "===  Copy Finished message received from Copy Application (ParSet3)"},
      {SC_SEMAPHORE_WATCHDOG, true, "...  CopyRunTerminated (ParSet-1)"},
      {SC_UPDATE_ARCH_REFS, true, "...  SC_UPDATE_ARCH_REFS message received"},
      {142, true, "...  SC_START_MAINTENANCE_0 message received"},
      {144, true, "...  SC_START_MAINTENANCE_2 message received"},
      {151, true, "...  SC_START_MAINTENANCE_9 message received"},
      {134, false, nullptr},
      {143, false, nullptr},
  };
  for (bool service : {false, true}) {
    SCOPED_TRACE(service ? "service" : "user mode");
    const pid_t pid = Start(service ? std::vector<std::string>{"--service"} : std::vector<std::string>{"/C"});
    ASSERT_TRUE(WaitForScheduler());
    ASSERT_TRUE(DebugLogHas(service ? "===  Starting Wait (Timeout: 100 seconds)" : "...  MainProcessing"));
    for (const Event& e : events) {
      SCOPED_TRACE(e.code);
      if (e.code == SC_COPY_FINISHED) WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kAppKey) + "DynData\\CopyFinishedParN", 3);
      const size_t before = e.trace ? Count(DebugLog(), e.trace) : 0;
      EXPECT_EQ(SendSchedulerEvent(e.code, SCHEDULER_ROUTE_BOTH) != FALSE, e.delivered);
      if (e.trace) {
        EXPECT_TRUE(WaitUntil([&] { return Count(DebugLog(), e.trace) > before; }));
      }
    }
    EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, MyCString(kAppKey) + "DynData\\CopyFinishedParN", -1), 0);
    // The stop: the service reports it as event 105.
    SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH);
    EXPECT_EQ(Wait(pid), 0);
    EXPECT_EQ(HasEvent(105), service);
  }
  EXPECT_TRUE(HasEvent(104, " 134"));
}

TEST_F(ChronoRunTest, WrongCheckValuesAreRefusedAndReported) {
  const pid_t pid = Start({"/C"});
  ASSERT_TRUE(WaitForScheduler());
  WindowObject window = platform::ipc::FindWindow(kSchedulerWindowTitle);
  ASSERT_TRUE(window);
  EXPECT_EQ(SendMessageWithTimeout(window, kSchedulerEventMessageBase + SC_USER_STOP, 0, 77, 3000), -1);
  EXPECT_EQ(SendMessageWithTimeout(window, WM_TERMINATE, 0, 78, 3000), -1);
  EXPECT_TRUE(HasEvent(110, " 135 | 77 | " + std::to_string(SchedulerEventCheckValue(SC_USER_STOP))));
  EXPECT_TRUE(HasEvent(110, " TerminateMessage | 78 | " + std::to_string(kTerminateGuard)));
  EXPECT_TRUE(IsSchedulerRunning());
  EXPECT_TRUE(SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(Wait(pid), 0);
}

TEST_F(ChronoRunTest, AnotherUserCannotStopOrDriveTheScheduler) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as nobody";
  for (bool service : {false, true}) {
    SCOPED_TRACE(service ? "service" : "user mode");
    const pid_t pid = Start(service ? std::vector<std::string>{"--service"} : std::vector<std::string>{"/C"});
    ASSERT_TRUE(WaitForScheduler());
    EXPECT_EQ(WaitForChild(StartChild("OtherUserSends")), 0);
    EXPECT_TRUE(IsSchedulerRunning());
    EXPECT_EQ(DebugLog().find("===  Copy command received"), std::string::npos);
    // The service answers the stop with its new state "stop pending", which is no delivery.
    SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH);
    EXPECT_EQ(Wait(pid), 0);
  }
}

// A datagram socket that stands in for the service manager's notify socket.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~NotifySocket() { ::close(fd_); }
  // The next message, or "" after 20 s.
  std::string Next() {
    timeval tv{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[256];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

TEST_F(ChronoRunTest, InstalledUnitRunsAsServiceAndUninstallLeavesNothing) {
  const std::string name = kSchedulerServiceName;
  ASSERT_TRUE(svc::InstallService(name, "Chronoarchive scheduler", program_));
  ASSERT_TRUE(SetServiceStartType(TRUE));
  EXPECT_TRUE(svc::IsServiceAutoStart(name));
  ASSERT_TRUE(SetServiceStartType(FALSE));
  EXPECT_FALSE(svc::IsServiceAutoStart(name));
  ASSERT_TRUE(SetServiceStartType(TRUE));
  const std::vector<std::string> execStart = svc::ServiceExecStart(name);
  ASSERT_EQ(execStart, (std::vector<std::string>{program_, "--service"}));

  if (svc::UserManagerRuns()) {
    ASSERT_TRUE(svc::StartService(name));
  } else {
    // No user manager here: the unit's command runs in the foreground, as the manager would.
    NotifySocket notify(dir_ / "notify");
    ::setenv("NOTIFY_SOCKET", (dir_ / "notify").c_str(), 1);
    const pid_t pid = Start(std::vector<std::string>(execStart.begin() + 1, execStart.end()), execStart[0]);
    EXPECT_EQ(notify.Next(), "READY=1");
    EXPECT_TRUE(IsSchedulerRunning());
    EXPECT_TRUE(svc::StopService(name, 10000));
    EXPECT_EQ(notify.Next(), "STOPPING=1");
    EXPECT_EQ(Wait(pid), 0);
  }
  EXPECT_TRUE(HasEvent(102));
  EXPECT_TRUE(HasEvent(105));
  EXPECT_FALSE(IsSchedulerRunning());

  EXPECT_TRUE(svc::DeleteService(name));
  const std::string units = dir_ / "xdg/config/systemd/user";
  EXPECT_TRUE(fs::is_empty(units)) << "left behind in " << units;
  EXPECT_FALSE(SetServiceStartType(TRUE));
  EXPECT_FALSE(HasEvent(209));
}

TEST_F(ChronoRunTest, ServiceStoppedByTheManagerMarksDueShutdownCopiesPending) {
  CopyAtShutdown(4);
  for (bool service : {false, true}) {
    SCOPED_TRACE(service ? "service" : "user mode");
    WriteParSetRegistryInt(4, "DynData", "ShutdownCopyPending", 0, FALSE);
    const pid_t pid = Start(service ? std::vector<std::string>{"--service"} : std::vector<std::string>{"/C"});
    ASSERT_TRUE(WaitForScheduler());
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0);
    EXPECT_EQ(GetParSetRegistryInt(4, "DynData", "ShutdownCopyPending", 0), 1);
  }
}

// The road of a copy series with shut-down afterwards: set 4's copy (ShutdownPar 3) arms the
// plan and queues the shutdown copies; set 5's waits for the running copy; when the display
// does not take the end of the series, the machine's power-off command runs (a recorder here).
TEST_F(ChronoRunTest, CopySeriesWithShutdownEndsInThePowerOffCommand) {
  InstallFakeCopy();
  ::setenv("TALVO_TEST_COPY_FINISH", "1", 1);
  ::setenv("TALVO_TEST_COPY_HOLD", "4", 1);
  DueAtWindowsStart();
  WriteParSetRegistryInt(4, "Settings", "ShutdownPar", 3, FALSE);
  WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kAppKey) + "Settings\\UpDownPossible", 1);
  CopyAtShutdown(5);
  // The machine's settings: power-off instead of shut-down, each with its recording command.
  const std::string session = dir_ / "session.txt";
  const std::string recorder = dir_.WriteFile("recorder", "#!/bin/sh\necho \"$1\" >> '" + session + "'\n");
  ::chmod(recorder.c_str(), 0755);
  const MyCString machine = MyCString(kAppKey) + "Settings\\";
  WriteRegistryInt(HKEY_LOCAL_MACHINE, machine + "DoShutdownAsPowerOff", 1);
  WriteRegistryString(HKEY_LOCAL_MACHINE, machine + "SessionPowerOffCommand", MyCString(recorder.c_str()) + " poweroff");
  WriteRegistryString(HKEY_LOCAL_MACHINE, machine + "SessionShutdownCommand", MyCString(recorder.c_str()) + " shutdown");
  // A copy run is under way when the shutdown copies are queued.
  const MyCString semaphore = MyCString(kAppKey) + "DynData\\Semaphore";
  WriteRegistryInt(HKEY_LOCAL_MACHINE, semaphore, 1);

  const pid_t pid = Start({"/C", "/W"});
  EXPECT_EQ(CopyRecord(), "/4|0");
  EXPECT_EQ(TakeDisplayCommands(90), (std::vector<int>{90}));
  ASSERT_TRUE(DebugLogHas("     (Semaphore currently is set)"));
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, MyCString(kAppKey) + "DynData\\CurrentShutdownPar", 0), 3);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "copy.txt.all"), "/4|0\n") << "set 5 waits for the running copy";

  // Set 4's run ends: set 5's shutdown copy follows, then the series ends.
  WriteRegistryInt(HKEY_LOCAL_MACHINE, semaphore, 0);
  WriteRegistryInt(HKEY_CURRENT_USER, MyCString(kAppKey) + "DynData\\CopyFinishedParN", 4);
  ASSERT_TRUE(SendSchedulerEvent(SC_COPY_FINISHED, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(TakeDisplayCommands(90), (std::vector<int>{14, 90}));
  EXPECT_TRUE(WaitUntil([] { return GetRegistryInt(HKEY_CURRENT_USER, kDisplayCommand, 0) == 25; }));
  // The display program leaves 25 alone: after its looks the power-off command runs.
  ASSERT_TRUE(WaitForFile(session, 30000));
  EXPECT_TRUE(WaitUntil([&] { return TempDir::ReadFile(session) == "poweroff\n"; }));
  EXPECT_EQ(TempDir::ReadFile(dir_ / "copy.txt.all"), "/4|0\n/5|0\n");
  EXPECT_EQ(GetParSetRegistryInt(5, "DynData", "ShutdownCopyPending", 0), 1);
  EXPECT_TRUE(DebugLogHas("===  Initiating Shutdown. Action: 8"));
  EXPECT_TRUE(SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(Wait(pid), 0);
}

}  // namespace

namespace {

// Rules planted straight into the registry that no loader would let in: one stored with a
// negative separation, one whose next date cannot move forward at all. The user-mode scheduler
// runs its passes, switches the second off, waits and ends on SIGTERM.
TEST_F(ChronoRunTest, RulesThatCannotMoveForwardDoNotHangTheScheduler) {
  WriteParSetRegistryString(4, MakePathName(0), "SourcePath", "C:\\Data", FALSE);
  WriteParSetRegistryInt(4, "Settings", "NoAutomaticRun", 1, FALSE);
  struct Rule {
    int separation;
    const char* nextDate;
  } rules[] = {{-1, "2026-06-01"}, {2000000000, "2026-06-01"}};
  for (int i = 0; i < 2; ++i) {
    const MyCString key = MakeScheduleName(i);
    WriteParSetRegistryInt(4, key, "Target", TARGET_COPY, FALSE);
    WriteParSetRegistryInt(4, key, "Active", 1, FALSE);
    WriteParSetRegistryInt(4, key, "DaySelection", 2, FALSE);
    WriteParSetRegistryInt(4, key, "TimeSelection", TIME_CLOCK, FALSE);
    WriteParSetRegistryInt(4, key, "Separation", rules[i].separation, FALSE);
    WriteParSetRegistryString(4, key, "Time", "00:00", FALSE);
    WriteParSetRegistryString(4, key, "NextDate", rules[i].nextDate, FALSE);
    WriteParSetRegistryInt(4, key, "NotRedo", 1, FALSE);
  }
  const pid_t pid = Start({"/C"});
  ASSERT_TRUE(WaitUntil([&] { return SchedulerLog().find("Beginning wait") != std::string::npos; })) << SchedulerLog();
  EXPECT_NE(SchedulerLog().find("Schedule001 (ParSet 4) deactivated: no next date after"), std::string::npos)
      << SchedulerLog();
  EXPECT_EQ(GetParSetRegistryInt(4, MakeScheduleName(1), "Active", -1), 0);
  // The first runs every day: its next date moved to tomorrow (the test date is 2026-06-10).
  EXPECT_EQ(GetParSetRegistryString(4, MakeScheduleName(0), "NextDate", "").str(), "2026-06-11");
  ::kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);
}

}  // namespace
