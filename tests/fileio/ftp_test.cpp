// The FTP layer against a real FTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/app_context.h"
#include "base/error_texts.h"
#include "base/message_box.h"
#include "settings/registry_access.h"
#include "fileio/trace.h"
#include "fileio/file_queries.h"
#include "fileio/ftp/ftp_connections.h"

#include <string>
#include <vector>

#include "base/missing_hook.h"
#include "fileio/ftp/ftp_file_layer.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_paths.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "support/recording_boxes.h"

namespace fs = std::filesystem;

namespace {

// Test stand-in for the stored-password form: reversible, and never the clear text.
MyCString Encode(const MyCString& pw) {
  // The prefix marks the stored form, so Decode can refuse any other text. XOR with 0x20 flips one
  // bit per character: "pw" becomes "enc:PW".
  std::string s = "enc:";
  for (char c : std::string(static_cast<LPCTSTR>(pw))) s += static_cast<char>(c ^ 0x20);
  return MyCString(s);
}
// Undoes Encode by applying the same XOR again. The prefix is checked before pw is written, so on
// FALSE the caller's password is untouched.
BOOL Decode(MyCString& pw, const MyCString& text) {
  std::string t(static_cast<LPCTSTR>(text));
  if (t.rfind("enc:", 0) != 0) return FALSE;
  std::string s;
  for (char c : t.substr(4)) s += static_cast<char>(c ^ 0x20);
  pw = MyCString(s);
  return TRUE;
}

// Frees the records but keeps the slots, set to null, so positions stay valid and a lookup finds
// no connection there. Deleting a slot that is already null does nothing, so gaps need no check.
void ClearTable() {
  FtpTableLock lock;
  PointerArray& t = FtpConnectionTable();
  for (int i = 0; i < t.GetCount(); ++i) {
    delete static_cast<FtpConnectionRecord*>(t.GetAt(i));
    t.SetAt(i, nullptr);
  }
}

// Puts a new record at the given position and frees the one it replaces. The table owns the
// record: the returned pointer is good for adjusting fields until that position is replaced,
// cleared or reloaded. The defaults match a user and password that the plain test servers accept.
FtpConnectionRecord* AddRecord(int index, const std::string& address, const std::string& user = "talvo",
                               const std::string& pw = "secret", const std::string& name = "") {
  auto* r = new FtpConnectionRecord();
  r->Index = index;
  r->Address = address.c_str();
  r->UserName = user.c_str();
  r->Password = pw.c_str();
  r->ConnectionName = name.c_str();
  r->PlainFtpAllowed = TRUE;  // the servers of these tests are plain unless a test says otherwise
  // The lock covers both the delete and the store, so no other holder of the lock can see the slot
  // while it points to a freed record.
  FtpTableLock lock;
  delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(index));
  FtpConnectionTable().SetAtGrow(index, r);
  return r;
}

// n counts the registry keys, not the connections' positions. The "Index" value inside a key gives
// the position, so key 1 can hold connection 5.
MyCString Key(int n) { return FtpKeyName(n); }

// Gives each test a running server, with connection 1 ("Office") pointing to it, test password
// hooks and recorded message boxes. The connection table, the flags for failed connections, the
// hooks and the box service are shared by the whole process, so SetUp puts them into a known state
// and TearDown clears what a later test could trip over.
class FtpTest : public ::testing::Test {
 protected:
  explicit FtpTest(FtpServer::Options options = {}) : server_(std::move(options)) {}
  void SetUp() override {
    std::string why;
    // The skip returns from SetUp before anything is installed, and the test body does not run.
    if (!FtpServer::Available(server_.options().kind, &why)) GTEST_SKIP() << why;
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().windowsStart = false;
    platform::inet::SetStallTimeout(15000);
    platform::inet::HonourTestAuthorityVariable();
    // These hooks hold the password functions and no log. SetFtpAppHooks replaces the whole set,
    // so a test that wants a log and passwords must fill in both.
    FtpAppHooks hooks;
    hooks.encodePassword = Encode;
    hooks.decodePassword = Decode;
    SetFtpAppHooks(hooks);
    InstallFtpFileAccess();
    // The service keeps a pointer to a member of this fixture, which is why TearDown must take it
    // out again before the fixture is destroyed.
    SetMessageBoxService(&boxes_);
    ASSERT_TRUE(server_.Start()) << server_.error();
    ClearTable();
    ClearNoFtpConnections();
    // A TLS server is reached with TLS required, the default of every connection.
    AddRecord(1, server_.address(), server_.user(), server_.password(), "Office")->PlainFtpAllowed =
        !server_.options().tls;
  }
  // googletest calls this after a skipped or failed SetUp too, so each step must cope with nothing
  // having been opened. Sessions are closed first, while the connection records they belong to
  // still exist.
  void TearDown() override {
    CloseThreadFTP();
    CloseFTP();
    ClearTable();
    ClearNoFtpConnections();
    SetMessageBoxService(nullptr);
  }
  // Maps a path with forward slashes to the server's folder on disk: "FTP01:\\a\\b\\x.txt" is
  // Disk("a/b/x.txt").
  std::string Disk(const std::string& rel) const { return server_.root() + "/" + rel; }
  // Writes straight to the server's disk, past the FTP layer, so that a test's starting state does
  // not depend on the code it tests. The temporary stream closes at the end of its statement, so
  // the file is complete before the server is asked for it.
  void Put(const std::string& rel, const std::string& content) const {
    fs::create_directories(fs::path(Disk(rel)).parent_path());
    std::ofstream(Disk(rel), std::ios::binary) << content;
  }

  TempDir dir_;
  FtpServer server_;
  // A box that a test did not prepare for is answered with No and still recorded, so a check on
  // the number of texts finds it.
  RecordingBoxes boxes_{IDNO};
};

// The tests of what the server does, against each server this machine has, plain and over TLS.
class FtpServersTest : public ::testing::WithParamInterface<FtpServerVariant>, public FtpTest {
 protected:
  // googletest sets the parameter before it constructs the fixture, so GetParam can already be
  // used here to choose the server that the base class creates.
  FtpServersTest() : FtpTest(FtpServerOptions(GetParam())) {}
};

// ---- path forms ---------------------------------------------------------------------------

TEST_F(FtpTest, PathFormsAreRecognisedAndConverted) {
  // The accepted form is a capital "FTP", exactly two digits and a colon. "FTP7:\\x" has one
  // digit, "FTP07" has no colon and "ftp07:\\x" has the wrong case, so none of them is an FTP
  // path.
  struct {
    const char* path;
    BOOL ftp;
  } cases[] = {{"FTP07:", TRUE},  {"FTP07:\\a", TRUE}, {"FTP07", FALSE}, {"FTP7:\\x", FALSE},
               {"ftp07:\\x", FALSE}, {"FTPa7:\\x", FALSE}, {"C:\\x", FALSE}, {"\\\\s\\h\\x", FALSE}};
  for (const auto& c : cases) EXPECT_EQ(IsFTPPath(c.path), c.ftp) << c.path;

  // The number is padded to two digits, the form that IsFTPPath accepts. A negative number gives
  // an empty prefix rather than a malformed one.
  EXPECT_EQ(MakeFTPPathPrefix(3), MyCString("FTP03:"));
  EXPECT_EQ(MakeFTPPathPrefix(-1), MyCString(""));
  // Leading blanks are tolerated here but the colon after the bracket is required.
  // NamePathToFTPPath below is stricter about the blanks.
  EXPECT_TRUE(IsFTPNamePath("  [Office]:\\x"));
  EXPECT_FALSE(IsFTPNamePath("[Office]\\x"));

  // This record has no name, so its label falls back to the address, scheme included. Position 5
  // holds no record and gives an empty label. The second argument of GetFTPConnectionLabel decides
  // whether the colon is added.
  AddRecord(2, "ftp://backup.example");
  EXPECT_EQ(GetFTPConnectionLabel(1, TRUE), MyCString("[Office]:"));
  EXPECT_EQ(GetFTPConnectionLabel(2, FALSE), MyCString("[ftp://backup.example]"));
  EXPECT_EQ(GetFTPConnectionLabel(5, TRUE), MyCString(""));
  EXPECT_EQ(GetDisplayPath("FTP01:\\Backup\\Job1\\"), MyCString("[Office]:\\Backup\\Job1\\"));
  // With no connection 5 there is no label to show, so the prefix is dropped and the bare path
  // remains. A local path passes through unchanged.
  EXPECT_EQ(GetDisplayPath("FTP05:\\Backup"), MyCString("\\Backup"));
  EXPECT_EQ(GetDisplayPath("D:\\Backup"), MyCString("D:\\Backup"));

  // The name is matched without regard to case: "[office]" finds the connection stored as
  // "Office".
  MyCString p = "[office]:\\x";
  NamePathToFTPPath(p);
  EXPECT_EQ(p, MyCString("FTP01:\\x"));
  p = " [Office]:\\x";  // leading blanks are not skipped
  NamePathToFTPPath(p);
  EXPECT_EQ(p, MyCString(" [Office]:\\x"));
  // Blanks before the label and the run of colons and blanks after it are skipped. Without a colon
  // the text does not count as a label and comes back whole.
  EXPECT_EQ(GetPathAfterServerLabel("  [Office]:: \\Backup"), MyCString("\\Backup"));
  EXPECT_EQ(GetPathAfterServerLabel("[Office]\\Backup"), MyCString("[Office]\\Backup"));
  EXPECT_EQ(StripFtpScheme("FTP://host"), MyCString("host"));
  EXPECT_EQ(StripFtpScheme("Ftp://host"), MyCString("Ftp://host"));
}

// CheckFTPServerIdentifier may change both the path and the connection number. It returns FALSE
// when the label was resolved and TRUE when it is unknown and the user was asked, whichever answer
// was given.
TEST_F(FtpTest, TypedServerLabelsAreMatchedOrAsked) {
  AddRecord(2, "server2", "u", "p", "Home");
  // The missing colon is put in without a question, since the name matches the connection already
  // chosen.
  MyCString path = "[Office]\\Backup";
  int number = 1;
  EXPECT_FALSE(CheckFTPServerIdentifier(path, number, "destination", nullptr));
  EXPECT_EQ(path, MyCString("[Office]:\\Backup"));

  // The label names a connection other than the chosen one: the number follows the label, from 2
  // to 1, and the label takes the stored spelling.
  path = "[office]:\\x";
  number = 2;
  EXPECT_FALSE(CheckFTPServerIdentifier(path, number, "destination", nullptr));
  EXPECT_EQ(number, 1);
  EXPECT_EQ(path, MyCString("[Office]:\\x"));
  EXPECT_TRUE(boxes_.texts.empty());

  path = "[Nowhere]:\\x";
  // Number 2 is the connection to return to: after No, the unknown label is replaced by "[Home]"
  // and the rest of the path is kept.
  number = 2;
  boxes_.answer = 7;  // No: back to the configured label
  EXPECT_TRUE(CheckFTPServerIdentifier(path, number, "destination", nullptr));
  EXPECT_EQ(path, MyCString("[Home]:\\x"));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_NE(boxes_.texts[0].find("In the destination, the server identifier [Nowhere] has been entered."),
            std::string::npos);
  EXPECT_EQ(boxes_.types[0], 4u);
  path = "[Nowhere]:\\x";
  boxes_.answer = 6;  // Yes: the user corrects it
  EXPECT_TRUE(CheckFTPServerIdentifier(path, number, "destination", nullptr));
  EXPECT_EQ(path, MyCString("[Nowhere]:\\x"));
}

// Needs no server, as the classification works on the reply text alone. Case is ignored, and the
// last reply line decides: 226 followed by 451 is an error. Code 552 means a full disk whatever
// its text, while 451 does so here through the words after it. An empty reply counts as an error,
// not as success.
TEST(FtpReplyTest, ExtendedErrorsAreClassifiedByTheReply) {
  struct {
    const char* reply;
    DWORD code;
  } cases[] = {
      {"550 No such file or directory.\r\n", ERROR_FILE_NOT_FOUND},
      {"550 no such FILE\r\n", ERROR_FILE_NOT_FOUND},
      {"226 Transfer complete.\r\n", ERROR_SUCCESS},
      // A completion left over from an earlier transfer must not hide the refusal after it.
      {"226 Transfer complete.\r\n451 Error writing file\r\n", ERROR_INTERNET_EXTENDED_ERROR},
      {"552 Disk quota exceeded\r\n", ERROR_DISK_FULL},
      {"226 Transfer complete.\r\n452 Insufficient storage space\r\n", ERROR_DISK_FULL},
      {"552 Requested file action aborted\r\n", ERROR_DISK_FULL},
      {"451 [Errno 28] No space left on device\r\n", ERROR_DISK_FULL},
      {"425 Cannot open passive mode data connection\r\n", CXERR_FTP_DATA_CONNECTION},
      {"553 Not allowed\r\n", ERROR_INTERNET_EXTENDED_ERROR},
      {"", ERROR_INTERNET_EXTENDED_ERROR},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyFtpReply(c.reply), c.code) << c.reply;
  // The retryable codes are single values, not a range: 12030 is retried but its neighbour 12029
  // is not, and 12111 is but 12110 is not.
  for (DWORD code : {6u, 92u, 12030u, 12031u, 12111u}) EXPECT_TRUE(IsRetryableFtpError(code)) << code;
  for (DWORD code : {0u, 2u, 18u, 12002u, 12003u, 12029u, 12110u}) EXPECT_FALSE(IsRetryableFtpError(code)) << code;
}

// ---- connections in the registry ----------------------------------------------------------

TEST_F(FtpTest, ConnectionsAreLoadedFromTheirKeys) {
  // n picks the registry key and index the position in the table. The two differ on purpose in the
  // calls below.
  auto put = [](int n, int index, const char* name) {
    WriteParSetRegistryInt(0, Key(n), "Index", index, FALSE);
    WriteParSetRegistryString(0, Key(n), "ConnectionName", name, FALSE);
    WriteParSetRegistryString(0, Key(n), "Address", "host", FALSE);
  };
  put(0, 0, "zero");
  put(1, 5, "five");
  put(2, 5, "five again");  // the later key takes the position
  // Key 1 loses position 5 to key 2, so its password and its limit of 3 must not show up in the
  // record that wins.
  WriteParSetRegistryString(0, Key(1), "Password", Encode("pw"), FALSE);
  WriteParSetRegistryInt(0, Key(1), "MaxActiveFTPConnections", 3, FALSE);
  // A key without an "Index" value ends the reading. Key 4 behind it is therefore never loaded,
  // and position 7 stays empty.
  WriteParSetRegistryString(0, Key(3), "Address", "no index", FALSE);
  put(4, 7, "beyond the gap");
  LoadFtpConnections();
  EXPECT_EQ(GetFTPConnectionLabel(0, FALSE), MyCString("[zero]"));
  EXPECT_EQ(GetFTPConnectionLabel(5, FALSE), MyCString("[five again]"));
  // SetUp had put "Office" at position 1. The empty label shows that loading replaces the table
  // instead of adding to it.
  EXPECT_EQ(GetFTPConnectionLabel(1, FALSE), MyCString(""));
  EXPECT_EQ(GetFTPConnectionLabel(7, FALSE), MyCString(""));
  FtpTableLock lock;
  auto* r = static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(5));
  ASSERT_NE(r, nullptr);
  // RegistrySlot is the number of the key the record came from, 2, not its position, 5. Key 2
  // stores no limit, so the default of 10 applies.
  EXPECT_EQ(r->RegistrySlot, 2);
  EXPECT_EQ(r->MaxActiveFTPConnections, 10);
  auto* z = static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(0));
  EXPECT_EQ(z->Password, MyCString(""));
}

// Saving writes the records to consecutive keys in the order of their positions: 0, 5 and 7 go to
// keys 0, 1 and 2. Keys left over from a longer list must go, or the next load would read them as
// connections.
TEST_F(FtpTest, SavingRenumbersKeysAndKeepsCountersAndNoClearPasswords) {
  ClearTable();
  AddRecord(0, "a", "u", "pw0");
  AddRecord(5, "b", "u", "");
  AddRecord(7, "c", "u", "pw7");
  // Five old keys with the indexes 40 to 44, so a key that was not rewritten or removed is easy to
  // tell from a new one.
  for (int n = 0; n < 5; ++n) WriteParSetRegistryInt(0, Key(n), "Index", 40 + n, FALSE);
  SaveFtpConnections();
  EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "Index", -1), 0);
  EXPECT_EQ(GetParSetRegistryInt(0, Key(1), "Index", -1), 5);
  EXPECT_EQ(GetParSetRegistryInt(0, Key(2), "Index", -1), 7);
  EXPECT_EQ(GetParSetRegistryInt(0, Key(3), "Index", -1), -1);
  EXPECT_EQ(GetParSetRegistryInt(0, Key(4), "Index", -1), -1);
  // An empty password is stored as no value at all, not as an encoded empty text.
  EXPECT_EQ(GetParSetRegistryString(0, Key(1), "Password", "none"), MyCString("none"));
  MyCString stored = GetParSetRegistryString(0, Key(2), "Password", "");
  EXPECT_EQ(stored, Encode("pw7"));
  EXPECT_EQ(stored.Find("pw7"), -1);

  // The counter of a server survives the renumbering.
  WriteParSetRegistryInt(0, Key(2), "ActiveConnections", 2, FALSE);
  {
    // With position 5 gone, the record at 7 moves from key 2 to key 1. Its count of 2 open
    // sessions must move along, or the limit would be checked against another server's count.
    FtpTableLock lock;
    delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(5));
    FtpConnectionTable().SetAt(5, nullptr);
  }
  SaveFtpConnections();
  EXPECT_EQ(GetParSetRegistryInt(0, Key(1), "Index", -1), 7);
  EXPECT_EQ(GetParSetRegistryInt(0, Key(1), "ActiveConnections", -1), 2);

  // Without the stored-password form nothing is written at all.
  SetFtpAppHooks(FtpAppHooks{});
  SaveFtpConnections();
  // This password was set by AddRecord and not loaded, so there is no stored form to write back.
  // Even the encoded value saved earlier under this key is gone.
  EXPECT_EQ(GetParSetRegistryString(0, Key(1), "Password", "none"), MyCString("none"));
}

// Unlike a password set in memory, one that was loaded but could not be decoded must survive a
// save in its stored form. Otherwise starting once without the hooks would wipe the user's
// passwords.
TEST_F(FtpTest, WithoutPasswordHooksStoredPasswordsAreKeptThroughLoadAndSave) {
  ClearTable();
  WriteParSetRegistryInt(0, Key(0), "Index", 0, FALSE);
  WriteParSetRegistryInt(0, Key(1), "Index", 4, FALSE);
  WriteParSetRegistryString(0, Key(1), "Password", Encode("pw"), FALSE);
  WriteParSetRegistryInt(0, Key(2), "Index", 6, FALSE);
  WriteParSetRegistryString(0, Key(2), "Password", Encode("other"), FALSE);
  std::vector<std::string> reports;
  // The handler refers to a local vector, so it is taken out again below before the test ends.
  SetMissingHookHandler([&](const std::string& line) { reports.push_back(line); });
  // A missing hook is reported once until this reset. Without it, a report made by an earlier test
  // could leave the list empty here.
  ResetMissingHookReports();
  SetFtpAppHooks(FtpAppHooks{});
  LoadFtpConnections();
  {
    // The first slot goes away, so the others move down: their passwords move with them.
    FtpTableLock lock;
    delete static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(0));
    FtpConnectionTable().SetAt(0, nullptr);
  }
  SaveFtpConnections();
  SetMissingHookHandler(nullptr);
  EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "Index", -1), 4);
  EXPECT_EQ(GetParSetRegistryString(0, Key(0), "Password", ""), Encode("pw"));
  EXPECT_EQ(GetParSetRegistryString(0, Key(1), "Password", ""), Encode("other"));
  // Two passwords could not be decoded, yet one report is made.
  ASSERT_EQ(reports.size(), 1u);  // said once, loudly
  EXPECT_NE(reports[0].find("FTP password decoder"), std::string::npos);
}

// Counters left in the registry by sessions that a restart ended would use up the limit for good.
// The current parameter set is 0, and set 3 must be reset as well. The value is removed rather
// than set to 0, so reading it gives the default of -1, while "Index" stays.
TEST_F(FtpTest, AWindowsStartResetsTheCountersOfEveryParameterSet) {
  WriteParSetRegistryInt(0, Key(0), "Index", 0, FALSE);
  WriteParSetRegistryInt(0, Key(0), "ActiveConnections", 4, FALSE);
  WriteParSetRegistryInt(3, Key(0), "Index", 2, FALSE);
  WriteParSetRegistryInt(3, Key(0), "ActiveConnections", 2, FALSE);
  App().windowsStart = true;
  LoadFtpConnections();
  App().windowsStart = false;
  EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "ActiveConnections", -1), -1);
  EXPECT_EQ(GetParSetRegistryInt(3, Key(0), "ActiveConnections", -1), -1);
  EXPECT_EQ(GetParSetRegistryInt(3, Key(0), "Index", -1), 2);
}

// ---- sessions -----------------------------------------------------------------------------

TEST_P(FtpServersTest, SessionsPerThreadAreCountedInTheRegistry) {
  {
    FtpTableLock lock;
    // The record was added by hand and belongs to no key yet. The slot tells the session code
    // which key holds the counter.
    static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(1))->RegistrySlot = 0;
  }
  HINTERNET a = FTPHandle("FTP01:\\x", 0, FALSE);
  ASSERT_NE(a, nullptr) << GetLastError();
  EXPECT_EQ(FTPHandle("FTP01:\\y", 0, FALSE), a);       // the thread keeps its session
  HINTERNET second = FTPHandle("FTP01:\\y", 1, FALSE);  // the second slot has its own
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, a);
  EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "ActiveConnections", -1), 2);

  HINTERNET other = nullptr;
  // Sessions belong to a thread: the worker gets its own for the same connection and slot, so the
  // shared counter goes from 2 to 3. CloseThreadFTP gives back this thread's share before the
  // thread is unregistered, and the counter is 2 again after the join.
  std::thread t([&] {
    CThreadRecord* rec = RegisterThread("worker");
    other = FTPHandle("FTP01:\\x", 0, FALSE);
    EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "ActiveConnections", -1), 3);
    CloseThreadFTP();
    UnregisterThread(rec);
    EXPECT_EQ(rec, nullptr);
  });
  t.join();
  // The worker's handle is already closed here. Its value is compared, not used.
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, a);
  EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "ActiveConnections", -1), 2);
  // Closing clears the caller's variable and leaves the first slot's session open, which the
  // lookup after it still finds.
  EXPECT_TRUE(CloseFTPSessionHandle(second));
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(FTPHandle("FTP01:\\y", 0, TRUE), a);
  CloseFTP();
  EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "ActiveConnections", -1), 0);
  EXPECT_EQ(FTPHandle("FTP01:\\y", 0, TRUE), nullptr);  // lookup only opens nothing

  // A counter already at 0 stays 0.
  HINTERNET b = FTPHandle("FTP01:\\x", 0, FALSE);
  ASSERT_NE(b, nullptr);
  // Simulates a counter that was reset while a session was open. Closing that session must not
  // take it to -1.
  WriteParSetRegistryInt(0, Key(0), "ActiveConnections", 0, FALSE);
  EXPECT_TRUE(CloseFTPSessionHandle(b));
  EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "ActiveConnections", -1), 0);
}

// The first failure gives the real cause, and the connection is then flagged. Later attempts fail
// with CXERR_NO_FTP_ACCESS and do not wait for the server again. A connection number without a
// record has its own error.
TEST_F(FtpTest, FailuresOfTheConnectionAreClassifiedAndFlagged) {
  AddRecord(2, server_.address(), "talvo", "wrong");
  AddRecord(3, "127.0.0.1:" + std::to_string(FtpServer::ClosedPort()));
  AddRecord(4, server_.address(), "", "");
  EXPECT_EQ(FTPHandle("FTP02:\\x", 0, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_PASSWORD);
  EXPECT_EQ(FTPHandle("FTP03:\\x", 0, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
  // A flagged connection is not tried again until the work starts anew.
  EXPECT_TRUE(Get_No_FTP_Connection("FTP03:\\x"));
  EXPECT_EQ(FTPHandle("FTP03:\\x", 0, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(CXERR_NO_FTP_ACCESS));
  EXPECT_FALSE(Get_No_FTP_Connection("FTP01:\\x"));
  EXPECT_TRUE(Get_No_FTP_Connection("C:\\x"));
  EXPECT_EQ(FTPHandle("FTP09:\\x", 0, FALSE), nullptr);  // no such connection
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(CXERR_NO_INTERNET));
  ClearNoFtpConnections();
  EXPECT_FALSE(Get_No_FTP_Connection("FTP03:\\x"));
}

// The counter lives in the registry, so sessions of other programs count too. With 2 held and a
// limit of 2, a third is refused and logged, and the refusal leaves the counter at 2.
TEST_F(FtpTest, TheSessionLimitIsSharedThroughTheRegistry) {
  {
    FtpTableLock lock;
    auto* r = static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(1));
    r->RegistrySlot = 0;
    r->MaxActiveFTPConnections = 2;
  }
  std::vector<std::string> logged;
  FtpAppHooks hooks;
  // This set has no password functions, which does no harm here because the test neither loads nor
  // saves connections.
  hooks.limitLog = [&](const MyCString& t) { logged.push_back(std::string(static_cast<LPCTSTR>(t))); };
  SetFtpAppHooks(hooks);
  WriteParSetRegistryInt(0, Key(0), "ActiveConnections", 2, FALSE);  // held by another program
  EXPECT_EQ(FTPHandle("FTP01:\\x", 0, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(CXERR_TOO_MANY_FTP));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "No new FTP-Connection allowed. Maximum Number (2) exceeded");
  EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "ActiveConnections", -1), 2);
  // With the counter at 0 there is no wait, even with a limit of 0.
  ClearNoFtpConnections();
  {
    FtpTableLock lock;
    static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(1))->MaxActiveFTPConnections = 0;
  }
  WriteParSetRegistryInt(0, Key(0), "ActiveConnections", 0, FALSE);
  EXPECT_NE(FTPHandle("FTP01:\\x", 0, FALSE), nullptr);
  EXPECT_EQ(GetParSetRegistryInt(0, Key(0), "ActiveConnections", -1), 1);
}

TEST_F(FtpTest, ServersOfferingTlsAreUsedOverTls) {
  FtpServer::Options o;
  o.tls = true;
  FtpServer secure(o);
  ASSERT_TRUE(secure.Start()) << secure.error();
  AddRecord(2, secure.address())->PlainFtpAllowed = FALSE;  // TLS required
  // Certificates are checked: a server whose authority is not trusted is refused ...
  FtpTrustTestAuthority(false);
  EXPECT_EQ(FTPHandle("FTP02:\\x", 0, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
  // The refused certificate flagged connection 2. Without this the next call would fail because of
  // the flag, and the new trust would never be tried.
  ClearNoFtpConnections();
  // ... and taken once it is.
  FtpTrustTestAuthority(true);
  HINTERNET s = FTPHandle("FTP02:\\x", 0, FALSE);
  ASSERT_NE(s, nullptr) << GetLastError();
  EXPECT_TRUE(platform::inet::SessionUsesTls(s));
  // The last part of the path is taken as a file name, so "dir" is created and "f.txt" is not.
  EXPECT_EQ(FTP_mkdir_R("FTP02:\\dir\\f.txt", 0), 1);
  EXPECT_TRUE(fs::is_directory(secure.root() + "/dir"));
  // A plain server is used plainly.
  HINTERNET plain = FTPHandle("FTP01:\\x", 0, FALSE);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(platform::inet::SessionUsesTls(plain));
}

// Every connection requires TLS unless the user allowed plain FTP for it: a server without TLS
// is refused before the log-on, with its own error and a line in the run's log; a session that
// runs without TLS says so in that log once per connection and run.
TEST_F(FtpTest, ConnectionsRequireTlsUnlessPlainFtpIsAllowedForThem) {
  std::vector<std::string> logged;
  FtpAppHooks hooks;
  hooks.encodePassword = Encode;
  hooks.decodePassword = Decode;
  hooks.sessionLog = [&logged](const MyCString& line) { logged.push_back(line.str()); };
  SetFtpAppHooks(hooks);
  AddRecord(2, server_.address())->PlainFtpAllowed = FALSE;
  EXPECT_EQ(FTPHandle("FTP02:\\x", 0, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FTP_TLS_REFUSED);
  ASSERT_EQ(logged.size(), 1u);
  // rfind with position 0 tests whether the line begins with this text.
  EXPECT_EQ(logged[0].rfind("** FTP connection FTP02 (" + server_.address() + "): ", 0), 0u) << logged[0];
  EXPECT_NE(logged[0].find("refused TLS"), std::string::npos);
  // "secret" is the password AddRecord gives by default. The log line names the address but must
  // not hold the password.
  EXPECT_EQ(logged[0].find("secret"), std::string::npos);

  // The session is closed in each round. Otherwise the thread would get its open session back, and
  // the second round would not show that the notice is given once.
  for (int session = 0; session < 2; ++session) {
    HINTERNET s = FTPHandle("FTP01:\\x", 0, FALSE);
    ASSERT_NE(s, nullptr) << GetLastError();
    EXPECT_FALSE(platform::inet::SessionUsesTls(s));
    EXPECT_TRUE(CloseFTPSessionHandle(s));
  }
  ASSERT_EQ(logged.size(), 2u);  // the second session of the run is not told again
  EXPECT_EQ(logged[1].rfind("** FTP connection FTP01 (" + server_.address() + ") runs without TLS", 0), 0u)
      << logged[1];

  // The mode is kept with the connection: 1 allows plain FTP, anything else or nothing not.
  ClearTable();
  const struct {
    int stored;  // -1: no value
    BOOL allowed;
  } cases[] = {{-1, FALSE}, {0, FALSE}, {1, TRUE}, {2, FALSE}};
  for (int n = 0; n < 4; ++n) {
    WriteParSetRegistryInt(0, Key(n), "Index", n + 1, FALSE);
    if (cases[n].stored >= 0) WriteParSetRegistryInt(0, Key(n), "PlainFtpAllowed", cases[n].stored, FALSE);
  }
  LoadFtpConnections();
  // The keys hold the indexes 1 to 4, hence n + 1 for the position in the table.
  for (int n = 0; n < 4; ++n) {
    FtpTableLock lock;
    auto* r = static_cast<FtpConnectionRecord*>(FtpConnectionTable().GetAt(n + 1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->PlainFtpAllowed, cases[n].allowed) << cases[n].stored;
  }
  // The mode is written when plain FTP is allowed and left out otherwise, so the stored 0 and 2
  // are gone after a save and read as -1.
  SaveFtpConnections();
  for (int n = 0; n < 4; ++n)
    EXPECT_EQ(GetParSetRegistryInt(0, Key(n), "PlainFtpAllowed", -1), cases[n].allowed ? 1 : -1) << n;
}

TEST_F(FtpTest, TraceLinesNeverHoldPasswords) {
  WriteParSetRegistryInt(0, "Settings", "FTP_Trace", 1, FALSE);
  StartTraceLog(kTraceFtp);
  // One password stands in the address and another in the record, so both ways into a trace line
  // are covered. Connection 3 adds a log-on that the server rejects.
  AddRecord(2, "ftp://talvo:Pw-In-Address@" + server_.address(), "talvo", "Pw-Of-Record");
  AddRecord(3, server_.address(), "talvo", "Wrong-Pw-Of-Record");
  EXPECT_EQ(FTPHandle("FTP02:\\x", 0, FALSE), nullptr);
  EXPECT_EQ(FTPHandle("FTP03:\\x", 0, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_PASSWORD);
  EXPECT_TRUE(ExistsAnythingInDir_FTP("FTP01:\\") == FALSE);
  // The trace is stopped before its files are read back.
  StopTraceLog(kTraceFtp);
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
    if (e.path().filename().string().rfind("CXConfig_FTP_", 0) == 0) all += TempDir::ReadFile(e.path().string());
  // First make sure the calls were traced at all: an empty trace would pass the password checks
  // below without proving anything.
  EXPECT_NE(all.find("FTPHandle(FTP03:\\x, 0)"), std::string::npos) << all;
  EXPECT_NE(all.find("CreateNewSessionHandle("), std::string::npos);
  EXPECT_NE(all.find("** "), std::string::npos);
  EXPECT_EQ(all.find("Pw-In-Address"), std::string::npos) << all;
  EXPECT_EQ(all.find("Pw-Of-Record"), std::string::npos) << all;
}

// ---- the connection test ------------------------------------------------------------------

TEST_F(FtpTest, ConnectionTestPassesAndFailsAsItShould) {
  // The record is a local one that is never put into the table: the test works on settings that
  // have not been saved.
  FtpConnectionRecord r;
  r.Address = server_.address().c_str();
  r.UserName = "talvo";
  r.Password = "secret";
  // TLS required, the default, against a server without TLS: no log-on, its own message.
  EXPECT_EQ(TestFtpConnection(r), 1);
  EXPECT_EQ(GetLastError(), ERROR_FTP_TLS_REFUSED);
  CheckFTPConnection(&r, nullptr);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Communication to " + server_.address() + " is not possible.\n\n(12300)  " +
                                 GetErrorText(ERROR_FTP_TLS_REFUSED).str());
  EXPECT_NE(boxes_.texts[0].find("refused TLS"), std::string::npos);
  // Both lists are emptied together, so that index 0 of each belongs to the next box.
  boxes_.texts.clear();
  boxes_.types.clear();

  r.PlainFtpAllowed = TRUE;
  EXPECT_EQ(TestFtpConnection(r), 31);  // also with an empty home directory
  // The test writes a file to the server, and it must not stay behind.
  EXPECT_FALSE(fs::exists(Disk("chronoarchive_testfile.dat")));
  CheckFTPConnection(&r, nullptr);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  // Plain FTP sent the log-in in the clear: the message says so and warns.
  EXPECT_EQ(boxes_.texts[0], "Communication to " + server_.address() + " is possible." + LoadStr(2897).str());
  EXPECT_NE(boxes_.texts[0].find("not encrypted"), std::string::npos);
  EXPECT_EQ(boxes_.types[0], 48u);

  // From here on the boxes add up, so the checks look at the last one.
  r.Password = "wrong";
  EXPECT_EQ(TestFtpConnection(r), 1);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_PASSWORD);
  CheckFTPConnection(&r, nullptr);
  EXPECT_EQ(boxes_.texts.back().find("Communication to " + server_.address() + " is not possible.\n\n(12014)  "),
            0u);
  EXPECT_EQ(boxes_.types.back(), 16u);

  FtpConnectionRecord closed;
  closed.Address = ("127.0.0.1:" + std::to_string(FtpServer::ClosedPort())).c_str();
  closed.UserName = "talvo";
  EXPECT_EQ(TestFtpConnection(closed), 1);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);

  FtpServer::Options o;
  // This account can log on but not write. The result is 7, between the 1 of a failed log-on and
  // the 31 of a complete pass, and the message speaks of writing instead of the connection.
  o.readOnlyUser = "reader:pw";
  FtpServer ro(o);
  ASSERT_TRUE(ro.Start()) << ro.error();
  FtpConnectionRecord reader;
  reader.Address = ro.address().c_str();
  reader.UserName = "reader";
  reader.Password = "pw";
  reader.PlainFtpAllowed = TRUE;
  EXPECT_EQ(TestFtpConnection(reader), 7);
  CheckFTPConnection(&reader, nullptr);
  EXPECT_EQ(boxes_.texts.back().find("Writing files to " + ro.address() + " is not possible."), 0u);
}

// ---- file operations ----------------------------------------------------------------------

TEST_P(FtpServersTest, DirectoriesAreCreatedFoundAndRemoved) {
  // Creates the missing folders along the path, four levels here, and treats the last part as a
  // file name. A path with nothing to create also returns 1.
  EXPECT_EQ(FTP_mkdir_R("FTP01:\\a\\b\\c\\d\\file.txt", 0), 1);
  EXPECT_TRUE(fs::is_directory(Disk("a/b/c/d")));
  EXPECT_FALSE(fs::exists(Disk("a/b/c/d/file.txt")));
  EXPECT_EQ(FTP_mkdir_R("FTP01:\\a\\b\\c\\d\\file.txt", 0), 1);  // present
  EXPECT_EQ(FTP_mkdir_R("FTP01:\\top.txt", 0), 1);
  EXPECT_EQ(FTP_mkdir_R("FTP01:", 0), 1);  // no slash at all

  Put("a/b/x.txt", "12345");
  Put("a/b/c/y.bin", std::string(70000, 'y'));
  EXPECT_TRUE(ExistsOnDisk_FTP("FTP01:\\a\\b\\x.txt", FALSE));
  EXPECT_FALSE(ExistsOnDisk_FTP("FTP01:\\a\\b\\none.txt", FALSE));
  // A missing file is an answer, not a failure, so the error is cleared. GetFileSize_FTP below
  // differs: its 0 could also be the size of an empty file, so there the error tells the two
  // apart.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(ExistsOnDisk_FTP("FTP01:\\a\\b\\c\\d", TRUE));  // an empty directory
  EXPECT_TRUE(ExistsOnDisk_FTP("FTP01:\\a\\b\\c\\", TRUE));
  EXPECT_FALSE(ExistsOnDisk_FTP("FTP01:\\a\\b\\C", TRUE));  // names are exact
  // An empty path counts as existing here and as deleted further down, but it is not a file.
  EXPECT_TRUE(ExistsOnDisk_FTP("", FALSE));
  EXPECT_TRUE(IsFile_FTP("FTP01:\\a\\b\\x.txt"));
  EXPECT_FALSE(IsFile_FTP("FTP01:\\a\\b\\c"));
  EXPECT_FALSE(IsFile_FTP(""));
  // Listing folder "c" now returns an entry that is itself called "c". It must not be taken for
  // the folder and make the folder look like a file.
  Put("a/b/c/c", "a file named as its directory");
  EXPECT_FALSE(IsFile_FTP("FTP01:\\a\\b\\c"));

  EXPECT_EQ(GetFileSize_FTP("FTP01:\\a\\b\\x.txt"), 5u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(GetFileSize_FTP("FTP01:\\a\\b\\none.txt"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The sum covers the subfolders: 5 bytes in x.txt, 70000 in y.bin and 29 in the file "c", 70034
  // in all.
  EXPECT_EQ(GetSizeKomplett_FTP("FTP01:\\a"), 5u + 70000u + 29u);
  EXPECT_TRUE(ExistsAnythingInDir_FTP("FTP01:\\a\\b"));
  EXPECT_FALSE(ExistsAnythingInDir_FTP("FTP01:\\a\\b\\c\\d\\"));

  EXPECT_FALSE(RemoveDir("FTP01:\\a\\b"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(RemoveDir("FTP01:\\a\\b\\c\\d"));
  EXPECT_FALSE(fs::exists(Disk("a/b/c/d")));

  // A rename may move a file to another folder on the same server. The second attempt fails
  // because the source is gone by then.
  EXPECT_TRUE(RenameFile_("FTP01:\\a\\b\\x.txt", "FTP01:\\a\\z.txt"));
  EXPECT_TRUE(fs::exists(Disk("a/z.txt")));
  EXPECT_FALSE(RenameFile_("FTP01:\\a\\b\\x.txt", "FTP01:\\a\\w.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A rename cannot cross from one connection to another or to a local drive, and this is refused
  // with an error of its own.
  EXPECT_FALSE(RenameFile_("FTP01:\\a\\z.txt", "FTP02:\\a\\z.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(CXERR_RENAME_REFUSED));
  EXPECT_FALSE(RenameFile_("FTP01:\\a\\z.txt", "C:\\z.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(CXERR_RENAME_REFUSED));

  EXPECT_TRUE(DeleteFile_FTP("FTP01:\\a\\z.txt"));
  EXPECT_FALSE(fs::exists(Disk("a/z.txt")));
  EXPECT_TRUE(DeleteFile_FTP("FTP01:\\a\\z.txt"));  // missing counts as deleted
  EXPECT_TRUE(DeleteFile_FTP(""));

  StringArray errors;
  // The tree still holds y.bin and the file "c" two levels down, so the call has to delete
  // contents before folders. Failures would be collected in errors.
  EXPECT_TRUE(LoescheDirKomplettForce_FTP("FTP01:\\a", &errors, TRUE, nullptr));
  EXPECT_FALSE(fs::exists(Disk("a")));
  EXPECT_EQ(errors.GetCount(), 0);
}

// A colon in a name must not be read as a drive, nor brackets as a search pattern.
TEST_P(FtpServersTest, NamesOnTheServerAreLiteral) {
  Put("n/c:lon.txt", "x");
  fs::create_directories(Disk("n/br[x]"));  // empty: found only through its folder's listing
  fs::create_directories(Disk("n/brx"));    // what "[x]" read as a pattern would match
  EXPECT_TRUE(IsFile_FTP("FTP01:\\n\\c:lon.txt"));
  EXPECT_TRUE(ExistsOnDisk_FTP("FTP01:\\n\\c:lon.txt", FALSE));
  EXPECT_EQ(GetFileSize_FTP("FTP01:\\n\\c:lon.txt"), 1u);
  EXPECT_TRUE(ExistsOnDisk_FTP("FTP01:\\n\\br[x]", TRUE));
  EXPECT_FALSE(IsFile_FTP("FTP01:\\n\\br[x]"));
  fs::remove(Disk("n/br[x]"));
  // "brx" is still there. A lookup that treated the name as a pattern would match it and wrongly
  // report the folder as present.
  EXPECT_FALSE(ExistsOnDisk_FTP("FTP01:\\n\\br[x]", TRUE));
}

// Asks for 52 nested folders. That "d0" is missing too shows the refusal comes before the first
// folder is created, so no partial chain is left on the server.
TEST_P(FtpServersTest, DeepDirectoryPathsStopAtTheRecursionLimit) {
  std::string deep = "FTP01:";
  for (int i = 0; i < 52; ++i) deep += "\\d" + std::to_string(i);
  EXPECT_EQ(FTP_mkdir_R((deep + "\\f.txt").c_str(), 0), -1);
  EXPECT_FALSE(fs::exists(Disk("d0")));
}

TEST_P(FtpServersTest, TheServerReplyIsKeptForMessages) {
  // A missing file is told as such on every server.
  EXPECT_FALSE(RenameFile_("FTP01:\\none.txt", "FTP01:\\other.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A refusal keeps the server's reply: here the target folder is missing.
  Put("here.txt", "x");
  EXPECT_FALSE(RenameFile_("FTP01:\\here.txt", "FTP01:\\nodir\\other.txt"));
  EXPECT_NE(GetLastError(), 0u);
  // Taking the error also removes the stored reply, so a later message cannot quote a refusal that
  // belongs to an earlier one.
  const FileError refused = TakeFileError();
  EXPECT_EQ(refused.code, GetLastError());
  EXPECT_EQ(refused.serverReply.str().substr(0, 3), "550") << refused.serverReply.str();
  // The reply goes with one report only.
  EXPECT_TRUE(TakeFileError().serverReply.IsEmpty());
}

// RenameFile_ and RemoveDir choose by the form of the path, so local paths take the same calls. In
// this environment "C:\\" is the "home" folder of the test's directory.
TEST_F(FtpTest, LocalPathsAreRenamedAndRemovedToo) {
  std::string home = dir_.path() + "/home";
  fs::create_directories(home + "/x/y");
  std::ofstream(home + "/a.txt") << "a";
  EXPECT_TRUE(RenameFile_("C:\\a.txt", "C:\\b.txt"));
  EXPECT_TRUE(fs::exists(home + "/b.txt"));
  EXPECT_FALSE(RemoveDir("C:\\x"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(RemoveDir("C:\\x\\y"));
  EXPECT_FALSE(fs::exists(home + "/x/y"));
  EXPECT_TRUE(RemoveDir("C:\\x\\gone"));  // a missing directory counts as removed
  EXPECT_EQ(GetLastError(), 0u);
}

// Retries draw on one budget shared by the connections. Two drops fit into it, endless drops
// exhaust it, and a success on any of the connections used here fills it again.
TEST_F(FtpTest, DroppedConnectionsFollowTheRetryRule) {
  FtpServer::Options o;
  o.drop = "flaky";
  o.dropCount = 2;
  FtpServer flaky(o);
  ASSERT_TRUE(flaky.Start()) << flaky.error();
  fs::create_directories(flaky.root() + "/flaky");
  std::ofstream(flaky.root() + "/flaky/f.txt") << "x";
  AddRecord(2, flaky.address());
  // Two drops, then the listing goes through on a fresh session.
  EXPECT_TRUE(ExistsOnDisk_FTP("FTP02:\\flaky\\f.txt", FALSE));

  FtpServer::Options always;
  always.drop = "broken";
  always.dropCount = -1;
  FtpServer broken(always);
  ASSERT_TRUE(broken.Start()) << broken.error();
  fs::create_directories(broken.root() + "/broken");
  AddRecord(3, broken.address());
  WIN32_FIND_DATAA fd;
  EXPECT_EQ(FtpFindFirst("FTP03:\\broken\\*", fd, INTERNET_FLAG_RELOAD), nullptr);
  DWORD e = GetLastError();
  EXPECT_TRUE(IsRetryableFtpError(e)) << e;
  // The budget is used up: the next retryable failure fails at once ...
  EXPECT_EQ(FtpFindFirst("FTP03:\\broken\\*", fd, 0), nullptr);
  // The error is still the retryable one, so the caller learns the real cause even when no retry
  // was made.
  EXPECT_TRUE(IsRetryableFtpError(GetLastError()));
  // ... and a success refills it.
  EXPECT_TRUE(DeleteFile_FTP("FTP01:\\nothing.txt"));
  EXPECT_TRUE(ExistsOnDisk_FTP("FTP02:\\flaky\\f.txt", FALSE));
}

TEST_P(FtpServersTest, AKilledServerGivesAnErrorNeverAHang) {
  Put("dir/f.txt", "x");
  // Opens the session first, so that the kill hits a connection in use and not a first attempt to
  // connect.
  EXPECT_TRUE(ExistsOnDisk_FTP("FTP01:\\dir\\f.txt", FALSE));
  server_.Kill();
  WIN32_FIND_DATAA fd;
  EXPECT_EQ(FtpFindFirst("FTP01:\\dir\\*", fd, INTERNET_FLAG_RELOAD), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(DeleteFile_FTP("FTP01:\\dir\\f.txt"));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(FTP_mkdir_R("FTP01:\\new\\f.txt", 0), -1);
}

TALVO_FTP_SERVER_VARIANTS(FtpServersTest);

}  // namespace

// PlainFtpAllowed keeps its default here, so a pass means the log-on ran over TLS.
TEST_F(FtpTest, ConnectionTestSaysWhenTheSessionRanOverTls) {
  FtpServer::Options o;
  o.tls = true;
  FtpServer tls(o);
  ASSERT_TRUE(tls.Start()) << tls.error();
  FtpConnectionRecord r;
  r.Address = tls.address().c_str();
  r.UserName = tls.user().c_str();
  r.Password = tls.password().c_str();
  // The encryption flag is added to the full result of 31, so callers must compare the two parts
  // separately.
  EXPECT_EQ(TestFtpConnection(r), 31 | kFtpTestEncrypted);
  CheckFTPConnection(&r, nullptr);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  // Same opening sentence as for plain FTP, but with text 2896 in place of the warning in 2897,
  // and with box type 64 instead of 48.
  EXPECT_EQ(boxes_.texts[0], "Communication to " + tls.address() + " is possible." + LoadStr(2896).str());
  EXPECT_EQ(boxes_.types[0], 64u);
}
