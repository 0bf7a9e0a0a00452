// The csc layer between a real listener on 127.0.0.1 and real client connections, and raw
// sockets that send what no well-behaved peer sends: oversized, cut-off and stalled frames.
#include "platform/csc/csc.h"
#include "support/csc_frames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/csc/csc_auth.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A listening server in the test's thread and, where a test needs one, a real client in a second
// thread. Both sides set the same limits and each has its own transfer folder, "in" for the server
// and "out" for the client.
class CscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(server_.Attach(), 0);
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the chosen one
    // is read back for the clients.
    ASSERT_EQ(server_.Server("127.0.0.1", 0, 4), 0);
    port_ = server_.ListeningPort();
    ASSERT_GT(port_, 0);
    server_.SetLimits(1024, 4096, 300);
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
    server_.SetString(-1, Csc::kTransferFolder, dir_ / "in");
  }
  int Accept() {
    // ASSERT cannot be used in a function that returns a value, so a wait that fails is only
    // recorded and the caller checks the connection it gets.
    EXPECT_EQ(server_.AwaitConnect(5000), 1);
    return server_.AcceptConnect();
  }
  // The client side in its own thread.
  void Client(std::function<void(Csc&, int)> body) {
    // The body is copied into the thread because it outlives this call. An ASSERT failing in here
    // ends only the thread's function, not the test.
    client_ = std::thread([this, body] {
      Csc csc;
      csc.Attach();
      csc.SetLimits(1024, 4096, 300);
      const int c = csc.Connect("127.0.0.1", port_, 5000);
      ASSERT_GE(c, 0);
      csc.SetString(-1, Csc::kTransferFolder, dir_ / "out");
      body(csc, c);
    });
  }
  void TearDown() override {
    // Destroying a joinable std::thread ends the whole program, so the join has to happen even
    // when the test body stopped early.
    if (client_.joinable()) client_.join();
  }
  // Receives one file on `c`: the result of the last GetFile.
  int Receive(int c) {
    // The first call names the file, the following ones pass null to go on. A positive result
    // means more is to come, 0 is the finished file, and the CSC_ codes end the loop as they are.
    int r = server_.GetFile(c, "*");
    while (r > 0) r = server_.GetFile(c, nullptr);
    return r;
  }
  bool NothingReceived() const { return fs::is_empty(dir_ / "in"); }

  TempDir dir_;
  Csc server_;
  int port_ = 0;
  std::thread client_;
};

// The two sides take turns: the client waits for "hello", answers "go" and then sends the file.
// Its 3000 bytes do not fit one frame of 1024, so the transfer has to run over several blocks and
// calls.
TEST_F(CscTest, DataAndAFileCrossInBothDirections) {
  const std::string content(3000, 'x');
  dir_.WriteFile("out/config.CXC", content);
  Client([&](Csc& csc, int c) {
    char buffer[16];
    ASSERT_EQ(csc.AwaitData(c, 5000), 1);
    ASSERT_EQ(csc.GetData(c, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(csc.PutData(c, "go", 2), 0);
    int r = csc.PutFile(c, "config.CXC");
    while (r > 0) r = csc.PutFile(c, nullptr);
    EXPECT_EQ(r, 0);
  });
  const int c = Accept();
  ASSERT_GE(c, 0);
  EXPECT_EQ(server_.PutData(c, "hello", 5), 0);
  char buffer[16];
  ASSERT_EQ(server_.AwaitData(c, 5000), 1);
  EXPECT_EQ(server_.GetData(c, buffer, sizeof buffer), 2);
  EXPECT_EQ(Receive(c), 0);
  std::string name;
  ASSERT_EQ(server_.GetString(c, Csc::kReceivedName, &name), 0);
  EXPECT_EQ(name, Csc::kReceivedFileName);
  EXPECT_EQ(TempDir::ReadFile(dir_ / ("in/" + name)), content);
  // Exactly 0600: the received file is open to its owner alone, whatever the umask.
  EXPECT_EQ(fs::status(dir_ / ("in/" + name)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Whatever name the sender gives, the file lands under the fixed name in the transfer folder.
TEST_F(CscTest, TheSendersFileNameIsNeverUsed) {
  for (const std::string name : {"../escaped.CXC", "/tmp/abs.CXC", "sub/dir.CXC", ""}) {
    SCOPED_TRACE(name);
    // The folder is emptied for each name, since a file left from the round before would make the
    // next receive fail.
    fs::remove_all(dir_ / "in");
    fs::create_directories(dir_ / "in");
    RawPeer peer(port_);
    ASSERT_TRUE(peer.connected());
    const int c = Accept();
    ASSERT_TRUE(peer.Send(FileHeader(3, name) + Frame('B', "abc") + Frame('Z', "")));
    EXPECT_EQ(Receive(c), 0);
    EXPECT_EQ(TempDir::ReadFile(dir_ / "in/csc-received.dat"), "abc");
    // Seen from the transfer folder "in", the name "../escaped.CXC" would land here.
    EXPECT_FALSE(fs::exists(dir_ / "escaped.CXC"));
    server_.Close(c);
  }
  EXPECT_FALSE(fs::exists("/tmp/abs.CXC"));
}

// A file already standing under the fixed name (or a link there) is never written through.
TEST_F(CscTest, AnExistingFileOrLinkUnderTheFixedNameIsNotOverwritten) {
  dir_.WriteFile("target", "keep");
  // Writing through this link would replace "keep" in the target; the receive has to fail with
  // CSC_IO instead.
  fs::create_symlink(dir_ / "target", dir_ / "in/csc-received.dat");
  RawPeer peer(port_);
  const int c = Accept();
  ASSERT_TRUE(peer.Send(FileHeader(3, "x") + Frame('B', "abc") + Frame('Z', "")));
  EXPECT_EQ(Receive(c), CSC_IO);
  EXPECT_EQ(TempDir::ReadFile(dir_ / "target"), "keep");
}

// What a raw peer sends, what it does afterwards and the result the server must come to.
struct BadInput {
  const char* what;
  std::string bytes;
  bool thenClose;  // else the peer stalls
  int expected;
};

// Limits: frames of 1024 bytes, files of 4096 bytes, 300 ms without progress.
TEST_F(CscTest, BadFileTransfersFailAndLeaveNoFile) {
  const std::string block(1000, 'b');
  // The third argument of Frame announces a length other than that of the bytes sent: 10 with
  // "12345" is a block cut off after 5. The 1000-byte block is within the frame limit but beyond
  // the 10 bytes announced for the file. A file that ends short, 5 of 10 bytes, gives the same
  // CSC_FILE_TOO_LARGE.
  const BadInput cases[] = {
      {"file above the limit", FileHeader(5000, "f"), false, CSC_FILE_TOO_LARGE},
      {"frame above the limit", FileHeader(10, "f") + Frame('B', "", 2000), false, CSC_FRAME_TOO_LARGE},
      {"more blocks than announced", FileHeader(10, "f") + Frame('B', block), false, CSC_FILE_TOO_LARGE},
      {"end before the size", FileHeader(10, "f") + Frame('B', "12345") + Frame('Z', ""), false, CSC_FILE_TOO_LARGE},
      {"cut-off block, then silence", FileHeader(10, "f") + Frame('B', "12345", 10), false, CSC_TIMEOUT},
      {"cut-off block, then closed", FileHeader(10, "f") + Frame('B', "12345", 10), true, CSC_CLOSED},
      {"cut-off header, then silence", std::string("F\0\0", 3), false, CSC_TIMEOUT},
      {"data where a file was due", Frame('D', "hello"), false, CSC_PROTOCOL},
      {"unknown frame kind", FileHeader(10, "f") + Frame('Q', "x"), false, CSC_PROTOCOL},
  };
  for (const BadInput& input : cases) {
    SCOPED_TRACE(input.what);
    // One server takes all cases in turn, so a failed transfer must not disturb the next
    // connection.
    RawPeer peer(port_);
    const int c = Accept();
    ASSERT_TRUE(peer.Send(input.bytes));
    if (input.thenClose) peer.Close();
    EXPECT_EQ(Receive(c), input.expected);
    EXPECT_TRUE(NothingReceived());
    server_.Close(c);
  }
}

TEST_F(CscTest, BadDataFramesAreRefused) {
  // The first frame, 100 bytes, is within the limit of 1024 but does not fit the 64-byte buffer
  // below, which has to be refused as well.
  const BadInput cases[] = {
      {"larger than the buffer", Frame('D', std::string(100, 'x')), false, CSC_FRAME_TOO_LARGE},
      {"larger than the limit", Frame('D', "", 1u << 30), false, CSC_FRAME_TOO_LARGE},
      {"cut off, then silence", Frame('D', "abc", 10), false, CSC_TIMEOUT},
      {"cut off, then closed", Frame('D', "abc", 10), true, CSC_CLOSED},
      {"closed at once", "", true, CSC_CLOSED},
  };
  for (const BadInput& input : cases) {
    SCOPED_TRACE(input.what);
    RawPeer peer(port_);
    const int c = Accept();
    if (!input.bytes.empty()) {
      ASSERT_TRUE(peer.Send(input.bytes));
    }
    if (input.thenClose) peer.Close();
    char buffer[64];
    // A closed connection counts as readable too, so the wait answers 1 in every case and the
    // failure shows only in GetData.
    ASSERT_EQ(server_.AwaitData(c, 5000), 1);
    EXPECT_EQ(server_.GetData(c, buffer, sizeof buffer), input.expected);
    server_.Close(c);
  }
}

TEST_F(CscTest, InterruptEndsTheWaitForAConnection) {
  // The interrupt may come before the wait has begun or during it; either way it has to end the
  // wait.
  std::thread other([this] { server_.Interrupt(); });
  EXPECT_EQ(server_.AwaitConnect(60000), CSC_INTERRUPTED);
  other.join();
  // The interrupt is used up by the wait it ended: this one simply finds no connection and returns
  // 0.
  EXPECT_EQ(server_.AwaitConnect(0), 0);
}

TEST(CscAuth, TheResponseDependsOnEveryPartAndTheSecret) {
  const std::string challenge = CscMakeChallenge();
  ASSERT_EQ(challenge.size(), kCscChallengeLength);
  EXPECT_NE(CscMakeChallenge(), challenge);
  const std::string response = CscResponse("secret", challenge, '2', '0', "PC7");
  ASSERT_EQ(response.size(), kCscResponseLength);
  EXPECT_TRUE(CscResponsesEqual(response, CscResponse("secret", challenge, '2', '0', "PC7")));
  // Each of these responses differs from the first in one input only: the case of the secret, the
  // challenge, either of the two characters, or the name. An input left out of the calculation
  // would make its pair equal.
  for (const std::string& other :
       {CscResponse("Secret", challenge, '2', '0', "PC7"), CscResponse("secret", CscMakeChallenge(), '2', '0', "PC7"),
        CscResponse("secret", challenge, '3', '0', "PC7"), CscResponse("secret", challenge, '2', '2', "PC7"),
        CscResponse("secret", challenge, '2', '0', "PC8")}) {
    EXPECT_FALSE(CscResponsesEqual(response, other));
  }
  EXPECT_EQ(CscResponse("", challenge, '2', '0', "PC7"), "");
  // A response one character short must not pass as a matching beginning.
  EXPECT_FALSE(CscResponsesEqual(response, response.substr(0, 63)));
}

}  // namespace
