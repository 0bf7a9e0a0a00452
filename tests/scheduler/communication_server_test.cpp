// The communication server on 127.0.0.1 with real client connections: authenticated and
// unauthenticated clients, both configuration commands, and clients that send too much, too
// little or nothing at all. After each misbehaving client the next one is served.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "csc_test_client.h"
#include "fileio/temp_directory.h"
#include "scheduler/client_records.h"
#include "scheduler/communication_server.h"
#include "scheduler_fixture.h"
#include "support/csc_frames.h"
#include "support/ftp_server.h"

namespace {

namespace fs = std::filesystem;

const char* const kServerSecret = "correct horse battery staple";

// The server's first frame: its challenge of 64 hex characters.
std::string Challenge(RawPeer& client) {
  const std::string frame = client.Read(5 + 64);
  return frame.size() == 5 + 64 ? frame.substr(5) : std::string();
}
std::string Reply(RawPeer& client) { return client.Read(7); }

class CommunicationServerTest : public SchedulerTest {
 protected:
  CommunicationServerTest() {
    SetNow(2026, 6, 10, 14, 30, 5);
    port_ = FtpServer::ClosedPort();
    WriteParSetRegistryInt(0, "Settings", "ServerPortNumber", port_, FALSE);
    WriteParSetRegistryString(0, "Settings", "ClientServiceSecret", kServerSecret, FALSE);
    server_.SetStartDelay(0);
    server_.SetAnswerTimeout(300);
    server_.SetRequestDeadline(2000);
  }
  ~CommunicationServerTest() override { server_.Stop(); }

  void StartServer() { ASSERT_TRUE(server_.Start()); }
  CscTestClient Client() { return CscTestClient(port_, dir_ / "client"); }
  bool HasEvent(DWORD id) {
    std::lock_guard<std::mutex> lock(eventsLock);
    return std::any_of(events.begin(), events.end(), [id](const auto& e) { return e.eventId == id; });
  }
  // The server's threads report while other clients are served: waits for the event (20 s at most).
  bool AwaitEvent(DWORD id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HasEvent(id) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return HasEvent(id);
  }
  void ClearEvents() {
    std::lock_guard<std::mutex> lock(eventsLock);
    events.clear();
  }
  // A job of parameter set 2 and a client record for "PC7" that gets jobs 1 and 3.
  static void KnownClient(int flags) {
    for (int j = 0; j < 4; ++j) {
      WriteParSetRegistryString(2, MakePathName(j), "SourcePath", ("C:\\Job" + std::to_string(j)).c_str(), FALSE);
      WriteParSetRegistryString(2, MakePathName(j), "Bezeichnung", ("job" + std::to_string(j)).c_str(), FALSE);
    }
    WriteParSetRegistryString(0, GetClientBaseKeyName(0), "Name_TCPIP", "PC7", FALSE);
    WriteParSetRegistryInt(2, GetClientParKeyName(0), "ClientFlags", flags, FALSE);
    WriteParSetRegistryInt(2, GetClientParKeyName(0), "BaseIdx", 0, FALSE);
    WriteParSetRegistryInt(2, GetClientParKeyName(0), GetActivePathsName(0), 0xA, FALSE);
  }
  // A correct fetch still works: the server is alive for the next client.
  void ExpectServed() {
    const auto result = Client().Fetch(kServerSecret, '0', "Probe");
    EXPECT_EQ(result.reply, "OK");
    EXPECT_NE(result.file.find("-- Chronoarchive Registry Configuration --"), std::string::npos);
  }
  // Nothing is left in the temporary folder by a transfer (the server clears it once the
  // connection is closed).
  static bool TempFolderEmpty() {
    std::string linux;
    if (!platform::ToLinuxPath(GetTempDirectory().str(), &linux)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::is_empty(linux) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const auto& entry : fs::recursive_directory_iterator(linux)) ADD_FAILURE() << entry.path();
    return fs::is_empty(linux);
  }

  int port_ = 0;
  CommunicationServer server_{host, *logs, scheduler->serverRunning};
};

TEST_F(CommunicationServerTest, StaysOffWithoutSecretOrWhenSwitchedOff) {
  DeleteParSetRegistryValue(0, "Settings", "ClientServiceSecret", FALSE);
  EXPECT_FALSE(server_.Start());
  WriteParSetRegistryString(0, "Settings", "ClientServiceSecret", kServerSecret, FALSE);
  WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\NoClientService", 1);
  EXPECT_FALSE(server_.Start());
  EXPECT_FALSE(scheduler->serverRunning);
}

TEST_F(CommunicationServerTest, KnownClientFetchesItsJobsRenumbered) {
  KnownClient(1);
  StartServer();
  const auto result = Client().Fetch(kServerSecret, '2', "pc7");  // the name compares without case
  ASSERT_EQ(result.reply, "OK");
  EXPECT_NE(result.file.find("[Path000]\r\nSourcePath=C:\\Job1\r\n"), std::string::npos);
  EXPECT_NE(result.file.find("[Path001]\r\nSourcePath=C:\\Job3\r\n"), std::string::npos);
  EXPECT_NE(result.file.find("[Path002]\r\nSourcePath=\r\n"), std::string::npos);
  EXPECT_EQ(GetParSetRegistryInt(2, MakePathName(3), MakeSentToClientKeyName(0), -1), 1);
  EXPECT_EQ(GetParSetRegistryInt(2, MakePathName(0), MakeSentToClientKeyName(0), -1), -1);
  EXPECT_EQ(GetParSetRegistryString(2, GetClientParKeyName(0), "LastAccess", "").str(), "2026-06-10   14:30:05");
  EXPECT_TRUE(AwaitEvent(121));
  EXPECT_TRUE(host.commands.empty());  // no new client
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(CommunicationServerTest, NewClientIsEnrolledOnlyAfterAuthentication) {
  StartServer();
  EXPECT_EQ(Client().Fetch("wrong", '3', "Intruder").reply, "NOK");
  EXPECT_TRUE(GetParSetRegistryString(0, GetClientBaseKeyName(0), "Name_TCPIP", "").IsEmpty());
  EXPECT_EQ(Client().Fetch(kServerSecret, '3', "Laptop").reply, "OK");
  EXPECT_EQ(GetParSetRegistryString(0, GetClientBaseKeyName(0), "Name_TCPIP", "").str(), "Laptop");
  EXPECT_EQ(GetParSetRegistryInt(3, GetClientParKeyName(0), "ClientFlags", 0), 1);
  EXPECT_EQ(GetParSetRegistryInt(3, GetClientParKeyName(0), "BaseIdx", -1), 0);
  EXPECT_EQ(host.commands, std::vector<int>{113});
}

// Wrong secret, a response for another challenge, a cut request, a parameter set that does
// not exist, a name that is not data: "NOK", event 118, nothing entered.
TEST_F(CommunicationServerTest, RequestsWithoutTheRightResponseGetNok) {
  StartServer();
  std::string earlier;
  {
    auto client = Client();
    CscTestClient::Result first;
    const int c = client.Open(first);
    ASSERT_GE(c, 0);
    earlier = CscTestClient::Request(kServerSecret, first.challenge, '2', '0', "PC7");
    client.csc().Close(c);
  }
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> request;
  };
  const Case cases[] = {
      {"wrong secret", [](const std::string& ch) { return CscTestClient::Request("guess", ch, '2', '0', "PC7"); }},
      {"replayed response", [&](const std::string&) { return earlier; }},
      {"too short", [](const std::string& ch) { return CscTestClient::Request(kServerSecret, ch, '2', '0', "").substr(0, 66); }},
      {"parameter set 1", [](const std::string& ch) { return CscTestClient::Request(kServerSecret, ch, '2', '1', "PC7"); }},
      {"control character", [](const std::string& ch) { return CscTestClient::Request(kServerSecret, ch, '2', '0', "PC\n7"); }},
      {"name too long", [](const std::string& ch) { return CscTestClient::Request(kServerSecret, ch, '2', '0', std::string(64, 'n')); }},
      {"response for another command", [](const std::string& ch) {
         std::string r = CscTestClient::Request(kServerSecret, ch, '3', '0', "PC7");
         r[64] = '2';
         return r;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEvents();
    auto client = Client();
    CscTestClient::Result result;
    const int connection = client.Open(result);
    ASSERT_GE(connection, 0);
    client.Ask(connection, c.request(result.challenge), result);
    EXPECT_EQ(result.reply, "NOK");
    client.csc().Close(connection);
    EXPECT_TRUE(HasEvent(118));
  }
  EXPECT_TRUE(GetParSetRegistryString(0, GetClientBaseKeyName(0), "Name_TCPIP", "").IsEmpty());
  EXPECT_TRUE(host.commands.empty());
}

TEST_F(CommunicationServerTest, SendingBackNeedsThePermissionBit) {
  KnownClient(1);
  StartServer();
  const std::string changed =
      "-- Chronoarchive Registry Configuration --\r\n[Settings]\r\nRunRetryCount=9\r\nViewerPath=/bin/sh\r\n"
      "[Path001]\r\nBezeichnung=changed\r\n";
  const auto refused = Client().Send(kServerSecret, '2', "PC7", changed);
  EXPECT_EQ(refused.reply, "NOA");
  EXPECT_EQ(GetParSetRegistryInt(2, "Settings", "RunRetryCount", -1), -1);

  WriteParSetRegistryInt(2, GetClientParKeyName(0), "ClientFlags", 3, FALSE);
  ASSERT_EQ(Client().Fetch(kServerSecret, '2', "PC7").reply, "OK");  // numbers the client's jobs
  const auto accepted = Client().Send(kServerSecret, '2', "PC7", changed);
  EXPECT_EQ(accepted.reply, "OK");
  EXPECT_EQ(accepted.error, 0);
  EXPECT_EQ(GetParSetRegistryInt(2, "Settings", "RunRetryCount", -1), 9);
  EXPECT_TRUE(GetParSetRegistryString(2, "Settings", "ViewerPath", "").IsEmpty());
  EXPECT_EQ(GetParSetRegistryString(2, MakePathName(3), "Bezeichnung", "").str(), "changed");
  EXPECT_TRUE(AwaitEvent(123));
  EXPECT_TRUE(TempFolderEmpty());
}

// A name that looks like a path is only a name: nothing is written outside the transfer folder.
TEST_F(CommunicationServerTest, ClientNameIsNeverAPath) {
  WriteParSetRegistryInt(0, GetClientParKeyName(0), "ClientFlags", 0, FALSE);
  StartServer();
  const std::string name = "../../../" + (dir_ / "escaped");
  ASSERT_EQ(Client().Fetch(kServerSecret, '0', name).reply, "OK");
  WriteParSetRegistryInt(0, GetClientParKeyName(0), "ClientFlags", 3, FALSE);
  EXPECT_EQ(Client().Send(kServerSecret, '0', name, "--\r\n[Settings]\r\nRunRetryCount=4\r\n").reply, "OK");
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "RunRetryCount", -1), 4);
  EXPECT_FALSE(fs::exists(dir_ / "escaped"));
  EXPECT_TRUE(TempFolderEmpty());
}

// A client that stalls, sends a cut-off or oversized frame or drops the connection costs one
// time-out at most; the next client is served.
TEST_F(CommunicationServerTest, MisbehavingClientsDoNotStopTheServer) {
  KnownClient(3);
  StartServer();
  const std::string big(600, 'x');
  const struct {
    const char* what;
    std::string bytes;  // sent after the challenge
    bool close;         // else the client stays silent until the next one was served
    DWORD event;
  } cases[] = {
      {"silent", "", false, 117},
      {"oversized request", Frame('D', big), false, 116},
      {"huge length", Frame('D', "", 0x7FFFFFFF), false, 116},
      {"cut-off request, then silence", Frame('D', "abc", 80), false, 116},
      {"cut-off request, then gone", Frame('D', "abc", 80), true, 116},
      {"gone at once", "", true, 116},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEvents();
    RawPeer raw(port_);
    ASSERT_EQ(Challenge(raw).size(), 64u);
    raw.Send(c.bytes);
    if (c.close) raw.Close();
    ExpectServed();
    EXPECT_TRUE(AwaitEvent(c.event));
  }
}

// A peer that trickles its request, a byte well within every read's time-out, is cut off at its
// request's deadline, and others are served meanwhile.
TEST_F(CommunicationServerTest, TricklingPeerIsCutOffAtItsRequestDeadline) {
  KnownClient(1);
  StartServer();
  RawPeer slow(port_);
  ASSERT_EQ(Challenge(slow).size(), 64u);
  ASSERT_TRUE(slow.Send(Frame('D', "", 400).substr(0, 5)));  // 400 bytes announced
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop && slow.Send("x")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  ExpectServed();
  EXPECT_TRUE(AwaitEvent(116));  // the deadline, long before the 40 s the whole request would take
  stop = true;
  trickle.join();
  EXPECT_FALSE(HasEvent(117));
}

// A secret shorter than 16 characters keeps the server off, and says so.
TEST_F(CommunicationServerTest, ShortSecretIsRefused) {
  WriteParSetRegistryString(0, "Settings", "ClientServiceSecret", "fifteen chars!!", FALSE);
  EXPECT_FALSE(server_.Start());
  ASSERT_TRUE(HasEvent(115));
  {
    std::lock_guard<std::mutex> lock(eventsLock);
    ASSERT_EQ(events.back().strings.size(), 2u);
    EXPECT_EQ(events.back().strings[0], "3");
    EXPECT_NE(events.back().strings[1].find("shorter than 16 characters"), std::string::npos);
  }
  WriteParSetRegistryString(0, "Settings", "ClientServiceSecret", "sixteen chars!!!", FALSE);
  StartServer();
  EXPECT_EQ(Client().Fetch("sixteen chars!!!", '0', "Probe").reply, "OK");
}

// An address the server cannot listen on is reported; the server listens once it is changed.
TEST_F(CommunicationServerTest, UnusableBindAddressIsTriedAgainWhenItChanges) {
  WriteParSetRegistryString(0, "Settings", "ServerBindAddress", "localhost", FALSE);  // a name, no address
  StartServer();
  ASSERT_TRUE(AwaitEvent(115));
  WriteParSetRegistryString(0, "Settings", "ServerBindAddress", "127.0.0.1", FALSE);
  server_.Recheck();
  ExpectServed();
}

// An upload cut off half-way loads nothing and is reported; the store stays as it was.
TEST_F(CommunicationServerTest, UploadCutOffLoadsNothing) {
  KnownClient(3);
  StartServer();
  const std::string file = "--\r\n[Settings]\r\nRunRetryCount=9\r\n";
  for (bool silent : {false, true}) {
    ClearEvents();
    RawPeer raw(port_);
    const std::string challenge = Challenge(raw);
    raw.Send(Frame('D', CscTestClient::Request(kServerSecret, challenge, '3', '2', "PC7")));
    EXPECT_EQ(Reply(raw), Frame('D', "OK"));
    raw.Send(FileHeader(file.size(), "f") + Frame('B', file.substr(0, 10)));
    if (!silent) raw.Close();
    ExpectServed();
    EXPECT_TRUE(AwaitEvent(122));
    EXPECT_TRUE(AwaitEvent(124));
    EXPECT_EQ(GetParSetRegistryInt(2, "Settings", "RunRetryCount", -1), -1);
  }
  EXPECT_TRUE(TempFolderEmpty());
}

}  // namespace
