/*
 * Exercises windows that are found by title and reached through local sockets, and the event loop
 * that serves them. Most IpcTest cases start ServeWindow in a child process, wait for its ready
 * file, look the window up and check the answers and error codes of Send and Post. Others create
 * the endpoint in this process, put FakeReceiver in the receiver's place, or run one side as
 * nobody to test the check of the peer's user. SetUp isolates the environment first, because the
 * endpoint folder is derived from it. The EventLoop cases need no endpoint and drive timers,
 * posted work and a watched pipe directly.
 */
#include "platform/ipc/ipc.h"

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/errors/errors.h"
#include "platform/ipc/event_loop.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"

using platform::ipc::Endpoint;
using platform::ipc::EventLoop;
using platform::ipc::FindWindow;
using platform::ipc::WindowAtPath;

namespace {

constexpr UINT kAdd = 1;      // answers wParam + lParam
constexpr UINT kHang = 2;     // never answers in time
constexpr UINT kRecord = 3;   // appends "wParam lParam" to the log
constexpr UINT kQuit = 9;     // ends the child

void Touch(const std::string& path) { std::ofstream(path) << "ready"; }

// Child: a window titled args[0]; writes args[1] when it is ready, logs to args[2].
TALVO_CHILD_MAIN(ServeWindow) {
  EventLoop loop;
  Endpoint endpoint;
  std::string log = args.at(2);
  if (!endpoint.Create(args.at(0), [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        switch (msg) {
          case kAdd: return static_cast<LRESULT>(w) + l;
          // The sleep holds the thread that runs the handler, far beyond the 200 ms and 100 ms
          // that HungReceiverGivesTimeOutWithoutBlockingTheCaller waits.
          case kHang: std::this_thread::sleep_for(std::chrono::seconds(60)); return 0;
          // The stream is closed at the end of the statement, so the line is in the log before the
          // handler returns.
          case kRecord: std::ofstream(log, std::ios::app) << w << " " << l << "\n"; return 0;
          // Quit comes before the return, yet the sender must still get 77: the loop may end only
          // after this answer has gone out.
          case kQuit: loop.Quit(0); return 77;
        }
        return -1;
      })) {
    return 3;
  }
  loop.AddEndpoint(endpoint);
  // The ready file comes last, so a parent that sees it can already find the window and send to
  // it.
  Touch(args.at(1));
  return loop.Run();
}

// Child (run as nobody): sends to the endpoint file args[0]; 0 when refused, 1 when answered.
TALVO_CHILD_MAIN(SendAsNobody) {
  if (!DropToNobody()) return 4;
  LRESULT reply = 0;
  // The exit code 0 covers any failed send, a timeout included, so the parent also checks
  // RefusedPeers().
  BOOL ok = WindowAtPath(args.at(0))->Send(kAdd, 1, 2, &reply, 10000);
  return ok ? 1 : 0;
}

// Child (run as nobody): serves a window in its own runtime folder args[0], ready file args[1].
TALVO_CHILD_MAIN(ServeAsNobody) {
  if (!DropToNobody()) return 4;
  ::setenv("XDG_RUNTIME_DIR", args.at(0).c_str(), 1);
  Endpoint endpoint;
  // Create must follow the setenv, since XDG_RUNTIME_DIR decides where the endpoint is put.
  if (!endpoint.Create("Foreign Window", [](UINT, WPARAM, LPARAM) -> LRESULT { return 5; })) return 3;
  // The path is written beside and renamed into place, because the parent reads the ready file as
  // soon as it appears and must not see half a path.
  std::ofstream(args.at(1) + ".part") << endpoint.path();
  std::rename((args.at(1) + ".part").c_str(), args.at(1).c_str());
  EventLoop loop;
  loop.AddEndpoint(endpoint);
  return loop.Run();
}

class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  // Ends the children still listed. A test that has itself waited for or killed a child must take
  // it off children_, or its pid would be signalled again after the system may have given it to
  // another process.
  void TearDown() override {
    for (pid_t pid : children_) KillChild(pid);
  }
  // Starts a ServeWindow child and returns once its ready file is there. The file's number is the
  // count of listed children, so the first gets ready-0 and the second ready-1. The pid is listed
  // before the wait, so TearDown ends the child even if it never becomes ready.
  pid_t Serve(const std::string& title) {
    std::string ready = dir_ / ("ready-" + std::to_string(children_.size()));
    pid_t pid = StartChild("ServeWindow", {title, ready, log()});
    children_.push_back(pid);
    EXPECT_TRUE(WaitForFile(ready));
    return pid;
  }
  std::string log() const { return dir_ / "log.txt"; }
  TempDir dir_;
  std::vector<pid_t> children_;
};

TEST_F(IpcTest, EndpointFolderIsPrivate) {
  std::string folder = platform::ipc::EndpointFolder();
  ASSERT_EQ(folder, dir_ / "xdg/runtime/talvo");
  struct stat st {};
  // lstat looks at the name itself, so a symlink would not pass for the folder it points to.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Opened up by someone: closed again before use.
  ::chmod(folder.c_str(), 0777);
  EXPECT_EQ(platform::ipc::EndpointFolder(), folder);
  ::lstat(folder.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IpcTest, EndpointFolderThatIsASymlinkIsRefused) {
  std::filesystem::create_directories(dir_ / "elsewhere");
  // The link must be in place before the first call of EndpointFolder, which would otherwise
  // create a real folder of that name.
  std::filesystem::create_directory_symlink(dir_ / "elsewhere", dir_ / "xdg/runtime/talvo");
  EXPECT_EQ(platform::ipc::EndpointFolder(), "");
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(FindWindow("Any"), nullptr);
}

// Without XDG_RUNTIME_DIR (cron, su) the folder lies in the user's own cache folder: a name in
// /tmp that someone else took first no longer stops the programs.
TEST_F(IpcTest, EndpointFolderWithoutRuntimeDirIsInTheUsersCacheFolder) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
  const std::string taken = "/tmp/talvo-runtime-" + std::to_string(::geteuid());
  // Only a folder made here is removed again; one that was there before serves the test just as
  // well and is left alone. The rmdir stands before the first assertion, so a failure leaves
  // nothing behind in /tmp.
  const bool madeTaken = ::mkdir(taken.c_str(), 0777) == 0;
  const std::string folder = platform::ipc::EndpointFolder();
  if (madeTaken) ::rmdir(taken.c_str());
  ASSERT_EQ(folder, dir_ / "cache/talvo-runtime/talvo");
  for (const std::string& f : {dir_ / "cache", dir_ / "cache/talvo-runtime", folder}) {
    struct stat st {};
    ASSERT_EQ(::lstat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    EXPECT_EQ(st.st_uid, ::geteuid()) << f;
  }
  // Without a cache folder named, the home folder's one.
  ::unsetenv("XDG_CACHE_HOME");
  ::setenv("HOME", (dir_ / "home").c_str(), 1);
  ::mkdir((dir_ / "home").c_str(), 0700);
  EXPECT_EQ(platform::ipc::EndpointFolder(), dir_ / "home/.cache/talvo-runtime/talvo");
}

TEST_F(IpcTest, SendReachesAnotherProcessAndGetsItsAnswer) {
  Serve("Chronoarchive Copy");
  auto window = FindWindow("Chronoarchive Copy");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsWindow());
  EXPECT_EQ(window->Title(), "Chronoarchive Copy");
  LRESULT reply = 0;
  ASSERT_TRUE(window->Send(kAdd, 40, 2, &reply, 5000));
  EXPECT_EQ(reply, 42);
  // With wParam 0 the answer is lParam itself, so a large negative number shows that sign and size
  // survive both directions.
  ASSERT_TRUE(window->Send(kAdd, 0, -0x7FFFFFFF, &reply, platform::ipc::kInfinite));
  EXPECT_EQ(reply, -0x7FFFFFFF);
}

TEST_F(IpcTest, HungReceiverGivesTimeOutWithoutBlockingTheCaller) {
  Serve("Hung");
  auto window = FindWindow("Hung");
  ASSERT_NE(window, nullptr);
  // The preset 123 shows that a send that times out leaves the caller's reply untouched.
  LRESULT reply = 123;
  EXPECT_FALSE(window->Send(kHang, 0, 0, &reply, 200));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(reply, 123);
  // While it hangs it still counts as a window, and further sends time out too.
  EXPECT_TRUE(window->IsWindow());
  EXPECT_FALSE(window->Send(kAdd, 1, 1, &reply, 100));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
}

TEST_F(IpcTest, PostedMessagesArriveInOrder) {
  Serve("Poster");
  auto window = FindWindow("Poster");
  ASSERT_NE(window, nullptr);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(window->Post(kRecord, i, -i));
  LRESULT reply = 0;
  // Unlike Post, Send waits for an answer, and kQuit also ends the child. Once both have happened,
  // the log is complete and can be compared.
  ASSERT_TRUE(window->Send(kQuit, 0, 0, &reply, 5000));  // handled after the posts
  EXPECT_EQ(reply, 77);
  EXPECT_EQ(WaitForChild(children_.back()), 0);
  // The child has been waited for, so TearDown must not signal its pid.
  children_.pop_back();
  EXPECT_EQ(TempDir::ReadFile(log()), "1 -1\n2 -2\n3 -3\n");
}

TEST_F(IpcTest, MissingAndEndedWindowsAreNotFound) {
  EXPECT_EQ(FindWindow("Nobody Here"), nullptr);
  EXPECT_EQ(GetLastError(), platform::ipc::ERROR_INVALID_WINDOW_HANDLE);

  pid_t pid = Serve("Crashes");
  auto window = FindWindow("Crashes");
  ASSERT_NE(window, nullptr);
  // A killed child runs no destructors, so its socket file stays while nobody listens on it. The
  // window object found earlier must notice this too, not only a new FindWindow.
  KillChild(pid);  // ends without removing its endpoint
  children_.clear();
  EXPECT_FALSE(window->IsWindow());
  LRESULT reply = 0;
  EXPECT_FALSE(window->Send(kAdd, 1, 1, &reply, 1000));
  EXPECT_EQ(GetLastError(), platform::ipc::ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(FindWindow("Crashes"), nullptr);

  // The stale endpoint is replaced by the next window of that title.
  Endpoint again;
  EXPECT_TRUE(again.Create("Crashes", [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; }));
}

TEST_F(IpcTest, ASecondLiveWindowOfTheSameTitleIsRefused) {
  Serve("ChronoarchiveRun");
  Endpoint second;
  // Here the owner of the title is still running, unlike the killed child in the test before, so
  // its endpoint must be neither replaced nor removed: the title can still be found afterwards.
  EXPECT_FALSE(second.Create("ChronoarchiveRun", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(FindWindow("ChronoarchiveRun"), nullptr);
}

TEST_F(IpcTest, TitlesOfAnyTextAndLengthHaveTheirOwnEndpoint) {
  // Some of these differ only in a trailing blank or only after more than 200 characters, so
  // trimming or cutting a title would make two share an endpoint. Others hold a slash, a leading
  // dot or a percent sign, which matter in file names. A Linux socket path has room for 108 bytes,
  // so the long ones cannot be used as they are.
  const std::string titles[] = {"Chronoarchive  ParSet 3 ", "Chronoarchive  ParSet 3  ", "a/b", ".hidden",
                                "100% done", std::string(200, 'x') + " - Chronoarchive File Viewer",
                                std::string(200, 'x') + " - Chronoarchive File Viewer (ParSet 2)"};
  std::vector<std::unique_ptr<Endpoint>> endpoints;
  for (size_t i = 0; i < std::size(titles); ++i) {
    auto ep = std::make_unique<Endpoint>();
    // The handler answers with its index in titles, so the reply tells which endpoint received the
    // message.
    ASSERT_TRUE(ep->Create(titles[i], [i](UINT, WPARAM, LPARAM) -> LRESULT { return static_cast<LRESULT>(i); }))
        << titles[i];
    endpoints.push_back(std::move(ep));
  }
  std::atomic<bool> stop{false};
  // Send waits for its answer on the main thread, so the endpoints have to be served from a second
  // one; it takes them in turn.
  std::thread server([&] {
    while (!stop) {
      for (auto& ep : endpoints) ep->Dispatch();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (size_t i = 0; i < std::size(titles); ++i) {
    auto window = FindWindow(titles[i]);
    ASSERT_NE(window, nullptr) << titles[i];
    LRESULT reply = -1;
    EXPECT_TRUE(window->Send(0, 0, 0, &reply, 5000));
    EXPECT_EQ(reply, static_cast<LRESULT>(i)) << titles[i];
  }
  // The array holds this text with one and with two trailing blanks, but not without any, so
  // nothing may match.
  EXPECT_EQ(FindWindow("Chronoarchive  ParSet 3"), nullptr);
  // The server thread walks the vector without a lock, so it must have ended before the endpoints
  // are cleared.
  stop = true;
  server.join();
  // Closing removes the endpoint.
  endpoints.clear();
  EXPECT_EQ(FindWindow(titles[0]), nullptr);
}

// A receiver in the test's hands at `path`: it closes the first connection as `first` says, then
// relays the second to the real endpoint `relayTo` and its answer back.
class FakeReceiver {
 public:
  enum class First { kClosedUnread, kReadThenClosed };
  // Binds and listens before the thread starts, so a sender can connect as soon as the constructor
  // returns. A failure is not reported here: the test has to ask Bound() first.
  FakeReceiver(const std::string& path, const std::string& relayTo, First first) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener_, 8) == 0;
    thread_ = std::thread([this, relayTo, first] {
      // Blocks until a sender connects or the destructor shuts the listener down; the latter gives
      // -1 and ends the thread.
      const int one = ::accept(listener_, nullptr, nullptr);
      if (one < 0) return;
      char request[64];
      if (first == First::kReadThenClosed) firstRead_ = ::recv(one, request, sizeof request, 0);
      ::close(one);
      // In this mode the thread takes no second connection, so a repeated request would stay in
      // the listen queue, where AnotherConnection() sees it.
      if (first == First::kReadThenClosed) return;
      const int two = ::accept(listener_, nullptr, nullptr);
      if (two < 0) return;
      const ssize_t n = ::recv(two, request, sizeof request, 0);
      const int real = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un to{};
      to.sun_family = AF_UNIX;
      std::snprintf(to.sun_path, sizeof to.sun_path, "%s", relayTo.c_str());
      if (n > 0 && ::connect(real, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
          ::send(real, request, static_cast<size_t>(n), MSG_NOSIGNAL) == n) {
        char answer[64];
        // Passes the answer on piece by piece until the real endpoint closes its side (0) or the
        // read fails (-1).
        for (ssize_t m; (m = ::recv(real, answer, sizeof answer, 0)) > 0;) ::send(two, answer, static_cast<size_t>(m), MSG_NOSIGNAL);
      }
      ::close(real);
      ::close(two);
    });
  }
  // The shutdown wakes a thread that still blocks in accept; without it the join could wait
  // forever. The close comes after the join, so the descriptor number cannot be reused while the
  // thread still works with it.
  ~FakeReceiver() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  bool Bound() const { return bound_; }
  ssize_t FirstRead() const { return firstRead_; }
  // Whether another connection waits to be taken.
  bool AnotherConnection() const {
    // A listening socket polls readable when a connection is queued. The timeout 0 makes this a
    // look, not a wait.
    pollfd pfd{listener_, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0;
  }

 private:
  int listener_ = -1;
  bool bound_ = false;
  // Written by the thread and read by the test. It stays -1 when the first connection was closed
  // unread.
  std::atomic<ssize_t> firstRead_{-1};
  std::thread thread_;
};

// A sender held up between its connect and its write finds its request closed unread, as a
// receiver closes a probe: the request is sent again and answered. One that was read and then
// closed without an answer may have been handled: it is not sent again.
TEST_F(IpcTest, ARequestClosedUnreadIsSentAgainAndAReadOneIsNot) {
  Serve("Adder");
  const std::string real = platform::ipc::EndpointPathFor("Adder");
  {
    // The block ends this receiver and its thread before the second one starts. The first
    // connection is closed unread, the repeated request is relayed to the Adder child, and 40 + 2
    // comes back as 42.
    FakeReceiver receiver(dir_ / "closes-unread", real, FakeReceiver::First::kClosedUnread);
    ASSERT_TRUE(receiver.Bound());
    LRESULT reply = 0;
    EXPECT_TRUE(WindowAtPath(dir_ / "closes-unread")->Send(kAdd, 40, 2, &reply, 120000)) << GetLastError();
    EXPECT_EQ(reply, 42);
  }
  FakeReceiver receiver(dir_ / "reads-then-closes", real, FakeReceiver::First::kReadThenClosed);
  ASSERT_TRUE(receiver.Bound());
  LRESULT reply = 0;
  EXPECT_FALSE(WindowAtPath(dir_ / "reads-then-closes")->Send(kAdd, 40, 2, &reply, 120000));
  EXPECT_EQ(GetLastError(), platform::ipc::ERROR_INVALID_WINDOW_HANDLE);
  // Shows that the request really was read before the close, which is what sets this case apart
  // from the one above.
  EXPECT_GT(receiver.FirstRead(), 0);
  EXPECT_FALSE(receiver.AnotherConnection());
}

TEST_F(IpcTest, PeerOfAnotherUserIsRefusedByTheReceiver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the peer as nobody";
  Endpoint endpoint;
  // Atomic because the handler would run on the server thread while the count is read here.
  std::atomic<int> handled{0};
  ASSERT_TRUE(endpoint.Create("Guarded", [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; }));
  // Open the way to the socket so that only the peer check stands in between.
  for (std::string p : {dir_.path(), dir_ / "xdg", dir_ / "xdg/runtime", dir_ / "xdg/runtime/talvo"})
    ::chmod(p.c_str(), 0711);
  ::chmod(endpoint.path().c_str(), 0777);
  EventLoop loop;
  loop.AddEndpoint(endpoint);
  std::thread server([&] { loop.Run(); });
  pid_t pid = StartChild("SendAsNobody", {endpoint.path()});
  int rc = WaitForChild(pid);
  loop.Quit(0);
  // The loop's thread must have ended before Dispatch is called here, so that two threads never
  // serve the endpoint at once.
  server.join();
  endpoint.Dispatch();  // a connection the loop had no time for
  EXPECT_EQ(rc, 0) << "1: the foreign peer got an answer, 4: could not drop to nobody";
  EXPECT_EQ(handled.load(), 0);
  // The handler count of 0 alone would also fit a peer that never got through. One refusal shows
  // that it reached the check and was turned away there.
  EXPECT_EQ(endpoint.RefusedPeers(), 1);
}

TEST_F(IpcTest, ReceiverOfAnotherUserIsRefusedBySender) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the receiver as nobody";
  std::string runtime = dir_ / "nobody-runtime";
  std::filesystem::create_directories(runtime);
  passwd* pw = ::getpwnam("nobody");
  ASSERT_NE(pw, nullptr);
  // The child makes its endpoint folder after it has dropped to nobody, so nobody must own the
  // runtime folder. Mode 0711 on the test's folder lets it pass through without listing the
  // content.
  ASSERT_EQ(::chown(runtime.c_str(), pw->pw_uid, pw->pw_gid), 0);
  ::chmod(runtime.c_str(), 0700);
  ::chmod(dir_.path().c_str(), 0711);
  std::string ready = runtime + "/ready";
  pid_t pid = StartChild("ServeAsNobody", {runtime, ready});
  children_.push_back(pid);
  ASSERT_TRUE(WaitForFile(ready));
  // The child's window lies in another runtime folder than this process uses, so FindWindow would
  // not see it; the path is handed over in the ready file.
  std::string path = TempDir::ReadFile(ready);
  LRESULT reply = 0;
  EXPECT_FALSE(WindowAtPath(path)->Send(kAdd, 1, 2, &reply, 5000));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Post gives no reply, but a foreign receiver must still be reported as a failure.
  EXPECT_FALSE(WindowAtPath(path)->Post(kAdd, 1, 2));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(EventLoop, TimersRepeatUntilKilledAndQuitEndsTheLoop) {
  EventLoop loop;
  int fired7 = 0, fired8 = 0;
  loop.SetTimerHandler([&](UINT id) {
    // The count goes up only when id is 7, because && stops before it otherwise. The third call
    // kills the timer and sets 42 as the result of Run.
    if (id == 7 && ++fired7 == 3) {
      loop.KillTimer(7);
      loop.Quit(42);
    }
    if (id == 8) ++fired8;
  });
  loop.SetTimer(7, 5);
  loop.SetTimer(8, 5);
  // Killed before the loop runs, so timer 8 must never fire, although its 5 ms are the same as
  // timer 7's.
  loop.KillTimer(8);
  EXPECT_EQ(loop.Run(), 42);
  EXPECT_EQ(fired7, 3);
  EXPECT_EQ(fired8, 0);
}

TEST(EventLoop, WorkPostedFromAnotherThreadRunsOnTheLoop) {
  EventLoop loop;
  std::thread::id loopThread;
  // The work may be posted before or after Run starts to wait; it has to be picked up either way,
  // or Run would not return.
  std::thread other([&] {
    loop.Post([&] {
      loopThread = std::this_thread::get_id();
      loop.Quit(1);
    });
  });
  EXPECT_EQ(loop.Run(), 1);
  other.join();
  EXPECT_EQ(loopThread, std::this_thread::get_id());
}

TEST(EventLoop, WatchedDescriptorCallsBack) {
  EventLoop loop;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  loop.Watch(fds[0], [&] {
    char c;
    // Takes the byte out of the pipe, which would stay readable otherwise. Its value goes through
    // Quit and comes back as the result of Run.
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    loop.Unwatch(fds[0]);
    loop.Quit(c);
  });
  // The byte is in the pipe before Run starts, so the loop must also report a descriptor that is
  // already readable.
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_EQ(loop.Run(), 'x');
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
