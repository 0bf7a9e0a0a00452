// The communication server of a real ChronoRun started with /E, on its own registry files,
// runtime and log folders, reached by test clients on 127.0.0.1.
#include <signal.h>
#include <spawn.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "csc_test_client.h"
#include "interop/companion.h"
#include "platform/volumes/volumes.h"
#include "scheduler/client_records.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "support/csc_frames.h"
#include "support/ftp_server.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kSecret = "s3cret for the clients";

using support::WaitUntil;

// Gives each test its own folder, registry and port. SetUp stores the common settings in set 0,
// the test adds the secret and any jobs, and Start() comes last so that the server finds them when
// it reads its configuration.
class ChronoRunServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before any registry write, so that the settings below land in the test's folder.
    IsolateEnvironment(dir_);
    platform::RefreshVolumes();
    ::setenv("TALVO_EVENT_LOG", (dir_ / "events.log").c_str(), 1);
    fs::create_directories(dir_ / "home/bin");
    program_ = dir_ / "home/bin/ChronoRun";
    fs::copy_file(tree::Binary() + "/bin/ChronoRun", program_);
    WriteParSetRegistryInt(0, "Settings", "DoRunDebugLogging", 1, FALSE);
    // Pins the program's date, which the exported file carries in its comment line; the time of
    // day still runs on.
    WriteParSetRegistryString(0, "Settings", "Testdatum", "2026-06-10", FALSE);
    WriteParSetRegistryInt(0, "Settings", "NoAutomaticRun", 1, FALSE);
    port_ = FtpServer::ClosedPort();
    WriteParSetRegistryInt(0, "Settings", "ServerPortNumber", port_, FALSE);
  }
  void TearDown() override {
    // pid_ stays -1 when a test never got as far as spawning, and -1 is no process to be killed.
    if (pid_ > 0) KillChild(pid_);
    ::unsetenv("TALVO_EVENT_LOG");
  }
  void Start() {
    std::vector<std::string> args = {program_, "/E"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change until posix_spawn has
    // returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid_, program_.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  }
  std::string DebugLog() const {
    const std::string path = dir_ / "xdg/state/talvo/Chronoarchive/CX_SchedulerDebug.log";
    // The server creates the log in its own time; an empty string for a missing file lets callers
    // poll from the moment of the start.
    return fs::exists(path) ? TempDir::ReadFile(path) : std::string();
  }
  bool DebugLogHas(const std::string& text) {
    return WaitUntil([&] { return DebugLog().find(text) != std::string::npos; });
  }
  bool HasEvent(int id) const {
    const std::string path = dir_ / "events.log";
    // The space after the number keeps a short id from matching a longer one: "event 11 " is not
    // found in "event 118 ".
    return fs::exists(path) && TempDir::ReadFile(path).find("event " + std::to_string(id) + " ") != std::string::npos;
  }
  CscTestClient Client(int port) { return CscTestClient(port, dir_ / "client"); }

  TempDir dir_;
  std::string program_;
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST_F(ChronoRunServerTest, WithoutSecretNothingListens) {
  Start();
  // Waiting for this line comes first, because a connection refused before the program is up would
  // say nothing about the missing secret.
  ASSERT_TRUE(DebugLogHas("Communication Server not started: no client service secret set"));
  Csc csc;
  csc.Attach();
  EXPECT_EQ(csc.Connect("127.0.0.1", port_, 2000), CSC_IO);
  EXPECT_TRUE(DebugLog().find("listening") == std::string::npos);
}

// Parameter set 2 with four jobs; client PC7 gets jobs 1 and 3, renumbered 0 and 1.
TEST_F(ChronoRunServerTest, ServesAuthenticatedClientsAndFollowsAPortChange) {
  WriteParSetRegistryString(0, "Settings", "ClientServiceSecret", kSecret, FALSE);
  for (int j = 0; j < 4; ++j) {
    WriteParSetRegistryString(2, MakePathName(j), "SourcePath", ("\\\\NAS\\share" + std::to_string(j)).c_str(), FALSE);
    WriteParSetRegistryString(2, MakePathName(j), "Bezeichnung", ("job" + std::to_string(j)).c_str(), FALSE);
  }
  WriteParSetRegistryString(2, "Settings", "VP", "41 42", FALSE);
  WriteParSetRegistryString(0, GetClientBaseKeyName(0), "Name_TCPIP", "PC7", FALSE);
  WriteParSetRegistryInt(2, GetClientParKeyName(0), "ClientFlags", 1, FALSE);
  WriteParSetRegistryInt(2, GetClientParKeyName(0), "BaseIdx", 0, FALSE);
  // 0xA is binary 1010: bits 1 and 3 are set, which gives the client jobs 1 and 3 of the four.
  WriteParSetRegistryInt(2, GetClientParKeyName(0), GetActivePathsName(0), 0xA, FALSE);
  Start();

  auto fetched = Client(port_).Fetch(kSecret, '2', "PC7");
  ASSERT_EQ(fetched.reply, "OK") << DebugLog();
  // The comment line carries the time of day of the export.
  const std::regex stamp("\r\n; 2026-06-10 [0-9]{2}:[0-9]{2}:[0-9]{2}  \r\n");
  // Asserted before the replacement, since regex_replace returns the text unchanged when nothing
  // matches. With the time set to midnight the export can be compared with the stored file byte
  // for byte.
  ASSERT_TRUE(std::regex_search(fetched.file, stamp));
  const std::string file = std::regex_replace(fetched.file, stamp, "\r\n; 2026-06-10 00:00:00  \r\n");
  EXPECT_EQ(file, TempDir::ReadFile(tree::Source() + "/tests/scheduler/data/chronorun_client_set2.CXC"));

  EXPECT_EQ(Client(port_).Fetch("not the secret", '2', "PC7").reply, "NOK");
  EXPECT_TRUE(WaitUntil([&] { return HasEvent(118); })) << DebugLog();
  // The secret is right here, yet the upload is answered with NOA. The default of -1 coming back
  // below shows that RunRetryCount was not stored.
  EXPECT_EQ(Client(port_).Send(kSecret, '2', "PC7", "--\r\n[Settings]\r\nRunRetryCount=9\r\n").reply, "NOA");
  EXPECT_EQ(GetParSetRegistryInt(2, "Settings", "RunRetryCount", -1), -1);

  const int newPort = FtpServer::ClosedPort();
  // The new number must be in the registry before the wakeup, which makes the running server look
  // at its configuration again; no restart is involved.
  WriteParSetRegistryInt(0, "Settings", "ServerPortNumber", newPort, FALSE);
  ASSERT_TRUE(SendSchedulerEvent(SC_WAKEUP, SCHEDULER_ROUTE_BOTH));
  ASSERT_TRUE(DebugLogHas("PortNumber configuration changed from " + std::to_string(port_) + " to " +
                          std::to_string(newPort)))
      << DebugLog();
  EXPECT_TRUE(WaitUntil([&] { return HasEvent(128); }));  // reported just after the debug line
  EXPECT_EQ(Client(newPort).Fetch(kSecret, '2', "PC7").reply, "OK") << DebugLog();
}

// One slow peer or many idle ones never keep an authenticated client unserved: a peer that
// trickles its request a byte every 3 s (each byte within a read's time-out) and 200 connections
// that never send anything.
TEST_F(ChronoRunServerTest, SlowAndIdlePeersDoNotHoldUpAnAuthenticatedClient) {
  WriteParSetRegistryString(0, "Settings", "ClientServiceSecret", kSecret, FALSE);
  Start();
  ASSERT_EQ(Client(port_).Fetch(kSecret, '0', "First").reply, "OK");  // the server listens

  RawPeer slow(port_);
  ASSERT_EQ(slow.Read(5 + 64).size(), 5u + 64u);  // the challenge
  // Sends the first five bytes of the frame and leaves the rest to the trickle thread, so the
  // request stays unfinished while the others connect.
  ASSERT_TRUE(slow.Send(Frame('D', "", 400).substr(0, 5)));
  // Shared with the trickle thread. Its pause is 60 steps of 50 ms, 3 s in all, and the flag is
  // checked at each step, so the join takes a fraction of a second instead of a full pause.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop && slow.Send("x"))
      for (int i = 0; i < 60 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  // Keeps the peers alive to the end of the test, so all 200 are still there when the second
  // client asks and when the deadlines pass.
  std::vector<std::unique_ptr<RawPeer>> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<RawPeer>(port_));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  const auto fetched = Client(port_).Fetch(kSecret, '0', "Second");
  // Set before the join, which would otherwise last for as long as the slow peer can still send.
  // The fetch above is finished by then, so it ran against the trickling peer.
  stop = true;
  trickle.join();
  EXPECT_EQ(fetched.reply, "OK");
  EXPECT_NE(fetched.file.find("-- Chronoarchive Registry Configuration --"), std::string::npos);
  // The slow peer is cut off at its request's deadline, the idle ones at theirs.
  EXPECT_TRUE(WaitUntil([&] { return HasEvent(116) && HasEvent(117); }, 60000));
}

}  // namespace
