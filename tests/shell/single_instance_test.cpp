// One Chronoarchive per parameter set, with the real program in two (or more) processes: the
// windows run offscreen, and the tests talk to them as other programs do, through the main
// window's endpoint.
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/config_program_start.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kEventLimit = std::chrono::minutes(2);

std::string MainTitle(int parSet) { return GetConfigWindowTitle(parSet, kConfigMainWindowFiller).str(); }

// The main window of the set answers the single-instance request as that set's instance.
bool SecondInstanceAnswers(int parSet) {
  platform::ipc::WindowPtr window = platform::ipc::FindWindow(MainTitle(parSet));
  LRESULT reply = 0;
  return window && window->Send(kConfigInstanceRequest, static_cast<WPARAM>(parSet), 0, &reply, 2000) &&
         reply == kConfigInstanceReply;
}

bool Running(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    // The windows run offscreen, also when the test program is started by hand.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      ::kill(pid, SIGCONT);
      KillChild(pid);
    }
  }

  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> all{tree::kChronoarchive};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, tree::kChronoarchive.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    started_.push_back(pid);
    return pid;
  }
  // Starts the set's instance and waits until its main window answers.
  pid_t StartInstance(int parSet) {
    const pid_t pid = Start(parSet ? std::vector<std::string>{"/" + std::to_string(parSet)} : std::vector<std::string>{});
    EXPECT_TRUE(WaitFor([&] { return SecondInstanceAnswers(parSet) || !Running(pid); })) << "no main window of set " << parSet;
    EXPECT_TRUE(Running(pid));
    return pid;
  }
  static bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kEventLimit;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  TempDir dir_;
  std::vector<pid_t> started_;
};

TEST_F(SingleInstance, SecondStartOfTheSetEndsAtOnceAnotherSetRunsBeside) {
  const pid_t first = StartInstance(0);
  // The second start of set 0 hands over to the first and ends with status 0.
  const auto before = Clock::now();
  EXPECT_EQ(WaitForChild(Start({}), 120000), kStartDone);
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(kInstanceRequestTimeoutMs) + std::chrono::seconds(60));
  EXPECT_TRUE(Running(first));
  EXPECT_TRUE(SecondInstanceAnswers(0));
  // The first window answers the page request with the index of the page it shows (the start
  // page, 0, for a set without jobs); the set 3 window is another one.
  const pid_t third = StartInstance(3);
  EXPECT_TRUE(Running(first));
  EXPECT_TRUE(Running(third));
  LRESULT page = -1;
  ASSERT_TRUE(platform::ipc::FindWindow(MainTitle(0))->Send(kConfigPageRequest, 0, kConfigRequestValue, &page, 2000));
  EXPECT_EQ(page, 0);
  // Without its request value the page request is refused.
  ASSERT_TRUE(platform::ipc::FindWindow(MainTitle(0))->Send(kConfigPageRequest, 0, 0, &page, 2000));
  EXPECT_EQ(page, kConfigRefused);
  // Each answers only for its own set.
  LRESULT reply = 0;
  ASSERT_TRUE(platform::ipc::FindWindow(MainTitle(3))->Send(kConfigInstanceRequest, 0, 0, &reply, 2000));
  EXPECT_NE(reply, kConfigInstanceReply);
}

// /M while the set's instance runs: the file is loaded for it (it is told to reload) and the
// start ends instead of opening a second window.
TEST_F(SingleInstance, LoadAndStayWhileTheSetRunsLoadsTheFileAndEnds) {
  const pid_t first = StartInstance(0);
  dir_.WriteFile("stay.CXC",
                 "-- Chronoarchive Registry Configuration --\r\n; 2026-06-15 12:30:45  [5.0.1.0]\r\n\r\n[Settings]\r\n"
                 "RunRetryCount=2\r\n\r\n[Path000]\r\nSourcePath=Z:\\stay\\\r\nDestPath=Z:\\backup\\\r\n");
  EXPECT_EQ(WaitForChild(Start({"/M", dir_ / "stay.CXC"}), 120000), kStartDone);
  EXPECT_EQ(GetRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Path000\\SourcePath", "").str(),
            "Z:\\stay\\");
  EXPECT_TRUE(Running(first));
}

// A stopped first instance holds its endpoint but answers nothing: after the 3 s of the request
// the second start counts as the only one, takes the title over and answers itself.
TEST_F(SingleInstance, StoppedFirstInstanceLetsTheSecondStartAloneAfterTheTimeOut) {
  const pid_t first = StartInstance(0);
  ASSERT_EQ(::kill(first, SIGSTOP), 0);
  const auto before = Clock::now();
  const pid_t second = Start({});
  EXPECT_TRUE(WaitFor([&] { return SecondInstanceAnswers(0) || !Running(second); }));
  EXPECT_TRUE(Running(second));
  EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(kInstanceRequestTimeoutMs));
  ::kill(first, SIGCONT);
}

// What is left of an endpoint whose process died, or an endpoint of another user, is no
// instance: the start opens its own window.
TEST_F(SingleInstance, DeadOrForeignEndpointIsNoInstance) {
  const std::string path = platform::ipc::EndpointPathFor(MainTitle(0));
  ASSERT_FALSE(path.empty());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  {
    // Bound and listening once, then gone: the socket file stays behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ::close(fd);
  }
  const pid_t first = StartInstance(0);
  KillChild(first);
  EXPECT_FALSE(SecondInstanceAnswers(0));

  if (::geteuid() != 0) GTEST_SKIP() << "another user's endpoint needs root to drop to nobody";
  // Another user's program listens on the title and would answer anything with the reply.
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int readyPipe[2];
  ASSERT_EQ(::pipe(readyPipe), 0);
  const pid_t foreign = ::fork();
  if (foreign == 0) {
    ::close(readyPipe[0]);
    if (!DropToNobody() || ::listen(fd, 16) != 0) ::_exit(1);
    (void)!::write(readyPipe[1], "r", 1);
    while (true) {
      const int conn = ::accept(fd, nullptr, nullptr);
      if (conn < 0) continue;
      char request[32];
      if (::read(conn, request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
        const std::uint32_t reply[4] = {0x544C564Du, 0, static_cast<std::uint32_t>(kConfigInstanceReply), 0};
        (void)!::write(conn, reply, sizeof reply);
      }
      ::close(conn);
    }
  }
  ::close(fd);
  ::close(readyPipe[1]);
  char ready = 0;
  ASSERT_EQ(::read(readyPipe[0], &ready, 1), 1);
  ::close(readyPipe[0]);
  started_.push_back(foreign);
  // This user's start does not take the foreign answer: it runs its own main window.
  const pid_t own = Start({});
  EXPECT_TRUE(WaitFor([&] { return SecondInstanceAnswers(0) || !Running(own); }));
  EXPECT_TRUE(Running(own));
}

}  // namespace
