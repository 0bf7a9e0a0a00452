/*
 * Checks how an event reaches the scheduler, how a companion program is started, and which
 * arguments are let through to the copy program. Children play the scheduler, once as a service
 * and once as a window, and log what arrives, so the tests can tell which route was taken. For the
 * start tests, a link named ChronoCopy leads back to this test program, which then runs one of the
 * child roles. Files that a test waits for are written under another name and renamed when
 * complete.
 */
#include "interop/companion.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "platform/ipc/event_loop.h"
#include "platform/process/process.h"
#include "platform/service/service.h"
#include "platform/volumes/volumes.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

namespace svc = platform::service;

namespace {

// The rename makes the file appear under its final name with its content already in it, so a
// waiting parent never finds it empty.
void WriteReady(const std::string& path) {
  std::ofstream(path + ".part") << "ready";
  std::rename((path + ".part").c_str(), path.c_str());
}

// Child: the scheduler as a service; logs each code to args[1]; ready file args[0].
TALVO_CHILD_MAIN(SchedulerService) {
  platform::ipc::EventLoop loop;
  svc::ServiceControlEndpoint control;
  std::string log = args.at(1);
  if (!control.Create(kSchedulerServiceName, [&](DWORD code) -> DWORD {
        std::ofstream(log, std::ios::app) << "service " << code << "\n";
        return 0;
      })) {
    return 3;
  }
  loop.AddEndpoint(control.endpoint());
  WriteReady(args.at(0));
  return loop.Run();
}

// Child: the user-mode scheduler window; answers args[2] ("right" or "wrong") when the check
// value matches; logs each message to args[1]; ready file args[0].
TALVO_CHILD_MAIN(SchedulerWindow) {
  platform::ipc::EventLoop loop;
  platform::ipc::Endpoint endpoint;
  std::string log = args.at(1);
  bool right = args.at(2) == "right";
  if (!endpoint.Create(kSchedulerWindowTitle, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // Logged before the check, so a message with a wrong check value would still show up in
        // the log.
        std::ofstream(log, std::ios::app) << "window " << msg << " " << w << "\n";
        // The code is the message number less the base, and the sender must supply the matching
        // check value in l. Message 1093 with the base 960 is code 133, for example; anything that
        // does not fit is answered with -1.
        if (msg < kSchedulerEventMessageBase || l != SchedulerEventCheckValue(msg - kSchedulerEventMessageBase)) return -1;
        return right ? kSchedulerEventReply : 0;
      })) {
    return 3;
  }
  loop.AddEndpoint(endpoint);
  WriteReady(args.at(0));
  return loop.Run();
}

// Child: writes its arguments, one per line, to args[0].
TALVO_CHILD_MAIN(RecordArguments) {
  std::ofstream out(args.at(0) + ".part");
  for (size_t i = 1; i < args.size(); ++i) out << args[i] << "\n";
  // The stream must be closed before the rename, or the file could appear under its final name
  // with lines still in the buffer.
  out.close();
  std::rename((args.at(0) + ".part").c_str(), args.at(0).c_str());
  return 0;
}

// Each test builds its own mix of an installed service, a running service and a scheduler window,
// then compares the return value, the last error and the shared log.
class SchedulerEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
  }
  void TearDown() override {
    for (pid_t pid : children_) KillChild(pid);
  }
  // Writes only the unit file: the service is then installed but does not run until a test starts
  // the child as well.
  void Install() {
    std::string unit = svc::ServiceUnitPath(kSchedulerServiceName);
    std::filesystem::create_directories(std::filesystem::path(unit).parent_path());
    std::ofstream(unit) << "[Service]\n";
  }
  void Start(const char* role, std::vector<std::string> extra = {}) {
    std::string ready = dir_ / ("ready" + std::to_string(children_.size()));
    // The roles expect the ready file first and the log second; extra arguments follow from
    // args[2] on.
    std::vector<std::string> args = {ready, log()};
    args.insert(args.end(), extra.begin(), extra.end());
    children_.push_back(StartChild(role, args));
    ASSERT_TRUE(WaitForFile(ready));
  }
  // An empty text means that no child has received anything, since the file is created by the
  // first entry.
  std::string Log() const { return std::filesystem::exists(log()) ? TempDir::ReadFile(log()) : ""; }
  std::string log() const { return dir_ / "events.txt"; }
  TempDir dir_;
  std::vector<pid_t> children_;
};

TEST_F(SchedulerEventTest, ServiceRouteDeliversTheCode) {
  Install();
  Start("SchedulerService");
  Start("SchedulerWindow", {"right"});
  // An old error is planted so that the check for ERROR_SUCCESS proves the call cleared it.
  SetLastError(5);
  EXPECT_TRUE(SendSchedulerEvent(SC_COPY_COMMAND, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(IsSchedulerRunning());
  // 129 is the event sent and 130 comes from IsSchedulerRunning, which asks by sending a code of
  // its own.
  EXPECT_EQ(Log(), "service 129\nservice 130\n");  // the window is not asked
}

TEST_F(SchedulerEventTest, WithoutAServiceTheWindowGetsCodePlus960) {
  Start("SchedulerWindow", {"right"});
  EXPECT_TRUE(SendSchedulerEvent(SC_COPY_FINISHED, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(Log(), "window 1093 0\n");
}

TEST_F(SchedulerEventTest, InstalledServiceThatDoesNotRunFallsBackToTheWindow) {
  Install();
  Start("SchedulerWindow", {"right"});
  EXPECT_TRUE(SendSchedulerEvent(SC_WAKEUP, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Code 128 arrives as 128 + 960 = 1088. The failed attempt at the service must leave no error
  // behind once the window has taken the event.
  EXPECT_EQ(Log(), "window 1088 0\n");
}

// The window is running and would accept the code, so the empty log shows that this route does not
// try it.
TEST_F(SchedulerEventTest, ServiceRouteAloneNeverLooksForTheWindow) {
  Start("SchedulerWindow", {"right"});
  EXPECT_FALSE(SendSchedulerEvent(SC_PING, SCHEDULER_ROUTE_SERVICE));
  EXPECT_EQ(GetLastError(), svc::ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(Log(), "");
}

TEST_F(SchedulerEventTest, NeitherRouteKeepsTheServiceError) {
  EXPECT_FALSE(SendSchedulerEvent(SC_PING, SCHEDULER_ROUTE_BOTH));
  EXPECT_EQ(GetLastError(), svc::ERROR_SERVICE_DOES_NOT_EXIST);
  Install();
  EXPECT_FALSE(IsSchedulerRunning());
  // With the unit file in place the error changes from "does not exist" to "not active", so a
  // caller can tell a missing service from a stopped one.
  EXPECT_EQ(GetLastError(), svc::ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(SchedulerEventTest, WindowThatDoesNotGiveTheReplyValueDidNotTakeTheEvent) {
  Start("SchedulerWindow", {"wrong"});
  // The window receives and logs the event, yet its answer of 0 is not the agreed reply, so the
  // call reports failure.
  EXPECT_FALSE(SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_WINDOW));
  EXPECT_EQ(Log(), "window 1095 0\n");
}

TEST(SchedulerEventCheckValue, IsTheCodePlusTheSharedOffset) {
  EXPECT_EQ(SchedulerEventCheckValue(130) - SchedulerEventCheckValue(128), 2);
  EXPECT_EQ(SchedulerEventCheckValue(0), kSchedulerEventCheckOffset);
}

// Child: a companion that runs on until it is ended; writes its pid to args[0] first.
TALVO_CHILD_MAIN(CompanionRunningOn) {
  ::alarm(120);
  std::ofstream(args.at(0) + ".part") << ::getpid();
  std::rename((args.at(0) + ".part").c_str(), args.at(0).c_str());
  // Waits for signals until one ends the process. The alarm set above does so after 120 seconds if
  // the test never gets to kill it.
  for (;;) ::pause();
  return 0;
}

// Child: starts the companion as the programs start theirs, writes its pid and ends.
TALVO_CHILD_MAIN(StartsACompanionAndEnds) {
  platform::RefreshVolumes();
  if (!StartProcess("C:\\My Programs\\ChronoCopy.exe", std::vector<std::string>{"--talvo-child", "CompanionRunningOn", args.at(0)}))
    return 2;
  // The pid is known only once the companion has written it, and it must be printed before this
  // program ends.
  if (!WaitForFile(args.at(0))) return 3;
  std::ifstream in(args.at(0));
  std::string pid;
  in >> pid;
  std::printf("%s\n", pid.c_str());
  return 0;
}

// Provides C:\My Programs\ChronoCopy.exe, with a space in the path to test the quoting.
class StartProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::RefreshVolumes();
    std::filesystem::create_directories(dir_ / "home/My Programs");
    // The link has no .exe in its name although the tests start ChronoCopy.exe, so the starts also
    // depend on that ending being dropped.
    std::filesystem::create_symlink(platform::ProgramPath(), dir_ / "home/My Programs/ChronoCopy");
  }
  void TearDown() override { platform::RefreshVolumes(); }
  std::vector<std::string> Recorded() {
    EXPECT_TRUE(WaitForFile(out()));
    std::ifstream in(out());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
  std::string out() const { return dir_ / "args.txt"; }
  TempDir dir_;
};

TEST_F(StartProcessTest, StartsTheInstalledProgramWithTheArgumentsAsAList) {
  MyCString args = "--talvo-child RecordArguments \"" + out() + "\" /3 \"a b\" $(id);x";
  ASSERT_TRUE(StartProcess("C:\\My Programs\\ChronoCopy.exe", args));
  // The quoted words stay together and "$(id);x" arrives unchanged, which shows that no shell has
  // interpreted the text.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"/3", "a b", "$(id);x"}));
}

TEST_F(StartProcessTest, QuotedProgramPathIsTakenWithoutItsQuotes) {
  ASSERT_TRUE(StartProcess("\"C:\\My Programs\\ChronoCopy.exe\"",
                           std::vector<std::string>{"--talvo-child", "RecordArguments", out()}));
  // No lines, but the file itself must have appeared, since Recorded waits for it; that proves the
  // program ran.
  EXPECT_EQ(Recorded(), std::vector<std::string>{});
}

TEST_F(StartProcessTest, MissingProgramKeepsThePlatformError) {
  EXPECT_FALSE(StartProcess("C:\\My Programs\\Missing.exe", MyCString()));
  // A missing file in an existing folder and a missing folder give different errors, and both must
  // still be readable after the call.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(StartProcess("C:\\No Folder\\Missing.exe", MyCString()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A program that starts a companion and ends, its output read as a script's $(...) reads it:
// the read ends with the program, whatever the companion still does.
TEST_F(StartProcessTest, ACompanionLeavesTheStartersOutputToTheStarter) {
  const StarterOutput out = RunStarter("StartsACompanionAndEnds", {dir_ / "companion.pid"});
  EXPECT_EQ(out.exitCode, 0) << out.text;
  ASSERT_GT(out.started, 0) << out.text;
  // Signal 0 delivers nothing and only tests whether the process exists: the companion must still
  // be alive after its starter has ended.
  EXPECT_EQ(::kill(out.started, 0), 0);
  EXPECT_TRUE(out.ended);
  ::kill(out.started, SIGKILL);
}

TEST(CopyProgramArguments, TakesOnlyTheParameterSetAndDisplaySwitches) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"/3", {"/3"}},
      {"/2 /V", {"/2", "/V"}},
      {"/9 /v", {"/9", "/V"}},
      {"/1 /0 /A /VV /33 3", {}},
      {"/3 & rm -rf ~", {"/3"}},
      {"\"/4\" ; /5 | `x`", {"/4", "/5"}},
      {"--config=/etc/passwd /6", {"/6"}},
  };
  // A switch must be a whole word of one digit or V. So /0, /1, /A, /VV and /33 are dropped, /v
  // becomes /V, and quotes around a word are removed first: "/4" counts as /4.
  for (const auto& c : cases) EXPECT_EQ(CopyProgramArguments(c.text), c.args) << c.text;
}

}  // namespace
