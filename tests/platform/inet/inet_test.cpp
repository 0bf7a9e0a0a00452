/*
 * Drives the WinINet-style FTP client against real test servers and compares what it reports with
 * what lies on the server's disk. InetTest starts one server per test, opens the internet handle
 * and connects sessions from it; Put and Get then move whole files through file handles, while
 * Disk gives the path of the same file as the server stores it. A session carries one transfer at
 * a time, and an upload counts only once its file handle is closed, so the order of closing
 * matters throughout. Separate tests cover refused TLS, staged server faults and the parsing of
 * listing text without any server.
 */
#include "platform/inet/wininet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ftp_server.h"
#include "support/ftp_strip_proxy.h"
#include "support/temp_dir.h"

namespace {

// The codes of a connection that broke off.
bool Broken(DWORD e) {
  // The tests take any of the three, since which one comes up depends on where the break is
  // noticed.
  return e == ERROR_FTP_DROPPED || e == ERROR_INTERNET_CONNECTION_RESET || e == ERROR_INTERNET_CONNECTION_ABORTED;
}

// Fills n bytes with letters whose order shifts every 1000 bytes. With i * 7 alone the text would
// repeat every 26 bytes and a block lost or moved by a multiple of 26 could go unseen. At i = 1000
// the sum is 7001, which leaves 7 and gives 'H', where 7000 alone would give 'G'.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 1000) % 26);
  return s;
}

// Every test runs against each server this machine has, plain and over TLS.
class InetTest : public ::testing::TestWithParam<FtpServerVariant> {
 protected:
  // Only sets the options; the server is started in SetUp, after the check that this machine has
  // it.
  InetTest() : server_(FtpServerOptions(GetParam())) {}
  void SetUp() override {
    std::string why;
    // Skipping leaves SetUp before inet_ is opened, and TearDown still runs, hence its null check.
    if (!FtpServer::Available(GetParam().kind, &why)) GTEST_SKIP() << why;
    platform::inet::SetStallTimeout(15000);
    platform::inet::HonourTestAuthorityVariable();
    ASSERT_TRUE(server_.Start()) << server_.error();
    inet_ = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(inet_, nullptr);
  }
  void TearDown() override {
    if (inet_) InternetCloseHandle(inet_);
  }
  // Logs in with the server's own account, for tests that are not about the login.
  HINTERNET Connect() { return Connect(server_.user(), server_.password()); }
  // TLS required for a TLS server, the default; a plain server needs plain FTP allowed.
  HINTERNET Connect(const std::string& user, const std::string& pw, DWORD flags = 0) {
    // Without this flag a connect to a server that offers no TLS ends in ERROR_FTP_TLS_REFUSED, as
    // the TLS test at the end shows.
    if (!GetParam().tls) flags |= INET_FLAG_FTP_PLAIN_ALLOWED;
    return InternetConnectA(inet_, server_.address().c_str(), INTERNET_DEFAULT_FTP_PORT, user.c_str(), pw.c_str(),
                            INTERNET_SERVICE_FTP, flags, 0);
  }
  bool Vsftpd() const { return GetParam().kind == FtpServerKind::Vsftpd; }
  std::string Disk(const std::string& rel) { return server_.root() + "/" + rel; }
  // Uploads data as one file and reports true only if every byte was taken and the close
  // succeeded, because the server's final answer to an upload arrives at the close.
  bool Put(HINTERNET s, const std::string& name, const std::string& data) {
    HINTERNET f = FtpOpenFileA(s, name.c_str(), GENERIC_WRITE, 0, 0);
    if (!f) return false;
    DWORD w = 0;
    bool ok = InternetWriteFile(f, data.data(), static_cast<DWORD>(data.size()), &w) && w == data.size();
    // The close comes first in the condition so that the handle is released even when the write
    // failed; otherwise the session would stay busy with the transfer.
    return InternetCloseHandle(f) && ok;
  }
  // Reads a whole file in pieces of chunk bytes. A read that succeeds with 0 bytes is the end of
  // the file and gives true; a read that fails gives false, and data then holds what came before
  // the failure.
  bool Get(HINTERNET s, const std::string& name, std::string& data, DWORD chunk = 25000) {
    data.clear();
    HINTERNET f = FtpOpenFileA(s, name.c_str(), GENERIC_READ, 0, 0);
    if (!f) return false;
    std::vector<char> buf(chunk);
    DWORD n = 0;
    bool ok;
    while ((ok = InternetReadFile(f, buf.data(), chunk, &n)) && n > 0) data.append(buf.data(), n);
    InternetCloseHandle(f);
    return ok;
  }
  std::string Response() {
    char buf[2000];
    // len goes in as the size of the buffer and comes back as the length of the text.
    DWORD len = sizeof buf, err = 0;
    if (!InternetGetLastResponseInfoA(&err, buf, &len)) return "";
    return std::string(buf, len);
  }

  FtpServer server_;
  HINTERNET inet_ = nullptr;
};

// Goes from wrong password to nobody listening to untrusted certificate, and ends with a good
// login, so that the failures are also shown to leave the internet handle usable.
TEST_P(InetTest, LogInFailuresGiveTheirCodes) {
  if (!Vsftpd()) {  // the vsftpd test server takes any password
    EXPECT_EQ(Connect(server_.user(), "wrong"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_PASSWORD);
  }

  std::string closed = "127.0.0.1:" + std::to_string(FtpServer::ClosedPort());
  // Plain FTP need not be allowed here, as the connect fails before TLS comes up.
  EXPECT_EQ(InternetConnectA(inet_, closed.c_str(), 21, "talvo", "secret", INTERNET_SERVICE_FTP, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);

  if (GetParam().tls) {
    // The certificate check stays on: a server whose authority is not trusted is refused.
    FtpTrustTestAuthority(false);
    EXPECT_EQ(Connect(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
    // Has to be restored before the next Connect, which would otherwise be refused for the same
    // reason.
    FtpTrustTestAuthority(true);
  }
  HINTERNET s = Connect();
  ASSERT_NE(s, nullptr) << GetLastError() << " " << Response();
  // A successful connect clears the code that the failures above left behind.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(platform::inet::SessionUsesTls(s), GetParam().tls);  // TLS whenever the server offers it
  EXPECT_TRUE(InternetCloseHandle(s));
  // A handle already closed is recognised and refused with a code, not closed twice.
  EXPECT_FALSE(InternetCloseHandle(s));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_P(InetTest, WritesAndReadsFilesOfEverySize) {
  HINTERNET s = Connect();
  ASSERT_NE(s, nullptr);
  // The empty file checks that the first read may already report the end. The largest is 3145745
  // bytes, no multiple of the 100000 asked for per read, so the data ends with a part of 45745.
  for (size_t size : {size_t(0), size_t(1), size_t(25000), size_t(3 * 1024 * 1024 + 17)}) {
    SCOPED_TRACE(size);
    std::string data = Pattern(size);
    ASSERT_TRUE(Put(s, "/f.bin", data));
    EXPECT_EQ(TempDir::ReadFile(Disk("f.bin")), data);
    std::string back;
    ASSERT_TRUE(Get(s, "/f.bin", back, 100000));
    EXPECT_EQ(back, data);
  }
  InternetCloseHandle(s);
}

// Two refusals are made while the append is open, and the file is looked at only after the close,
// when "abc" and "def" must stand together.
TEST_P(InetTest, UploadCompletesAtCloseAndAppendAppends) {
  HINTERNET s = Connect();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(Put(s, "/a.txt", "abc"));
  HINTERNET f = FtpAppendFileA(s, "/a.txt", 0, 0);
  ASSERT_NE(f, nullptr);
  DWORD w = 0;
  ASSERT_TRUE(InternetWriteFile(f, "def", 3, &w));
  // While the file is open the session carries it and takes no other command.
  EXPECT_FALSE(FtpDeleteFileA(s, "/a.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FTP_TRANSFER_IN_PROGRESS);
  // Opening a second file is refused like the delete: the limit is per session, not per file name.
  EXPECT_EQ(FtpOpenFileA(s, "/b.txt", GENERIC_WRITE, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FTP_TRANSFER_IN_PROGRESS);
  ASSERT_TRUE(InternetCloseHandle(f));
  EXPECT_EQ(TempDir::ReadFile(Disk("a.txt")), "abcdef");
  InternetCloseHandle(s);
}

TEST_P(InetTest, AFolderListedAMomentAgoTellsItsFileSizesWithoutAskingTheServer) {
  HINTERNET s = Connect();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(FtpCreateDirectoryA(s, "/dir"));
  ASSERT_TRUE(FtpCreateDirectoryA(s, "/dir/sub"));
  ASSERT_TRUE(Put(s, "/dir/a.bin", Pattern(70000)));
  ULONGLONG size = 0;
  // Nothing has been listed yet, so there is no answer, although the file exists on the server.
  EXPECT_FALSE(platform::inet::ListedFileSize(s, "/dir/a.bin", &size));
  WIN32_FIND_DATAA fd;
  HINTERNET find = FtpFindFirstFileA(s, "/dir/*", &fd, INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(find, nullptr);
  // The find is closed after its first record, yet the sizes of the whole folder remain known to
  // the session.
  InternetCloseHandle(find);
  // The answer is the listing's: a change behind the session's back is not seen.
  std::ofstream(Disk("dir/a.bin"), std::ios::binary) << "x";
  EXPECT_TRUE(platform::inet::ListedFileSize(s, "/dir/a.bin", &size));
  // The file on disk has one byte by now; 70000 shows that the number comes from the remembered
  // listing.
  EXPECT_EQ(size, 70000u);
  // Three ways to get no answer: a folder, which has no file size, a name that the listing did not
  // contain, and a folder that was never listed.
  for (const char* other : {"/dir/sub", "/dir/none.bin", "/other/a.bin"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(platform::inet::ListedFileSize(s, other, &size));
  }
  // Whatever the session writes makes it forget the listing.
  ASSERT_TRUE(Put(s, "/dir/b.bin", "y"));
  EXPECT_FALSE(platform::inet::ListedFileSize(s, "/dir/a.bin", &size));
  InternetCloseHandle(s);
}

TEST_P(InetTest, DirectoryOperationsAndSearches) {
  HINTERNET s = Connect();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(FtpCreateDirectoryA(s, "/dir"));
  ASSERT_TRUE(FtpCreateDirectoryA(s, "/dir/sub dir"));
  ASSERT_TRUE(Put(s, "/dir/a1.txt", "12345"));
  ASSERT_TRUE(Put(s, "/dir/a2.log", "1"));
  ASSERT_TRUE(Put(s, "/dir/b.txt", ""));
  struct utimbuf t {1104541207, 1104541207};  // 2005-01-01 01:00:07 UTC: to the second, not the day
  ASSERT_EQ(::utime(Disk("dir/a1.txt").c_str(), &t), 0);

  // A path naming a folder lists what is in it, with or without a slash at the end, so "/dir/sub
  // dir" gives nothing because that folder is empty. To find the folder itself takes a pattern
  // such as "/dir/sub*".
  struct Case {
    const char* search;
    std::vector<std::string> names;
  } cases[] = {
      {"/dir/*", {"a1.txt", "a2.log", "b.txt", "sub dir"}},
      {"/dir/", {"a1.txt", "a2.log", "b.txt", "sub dir"}},
      {"/dir", {"a1.txt", "a2.log", "b.txt", "sub dir"}},
      {"/dir/a*", {"a1.txt", "a2.log"}},
      {"/dir/*.txt", {"a1.txt", "b.txt"}},
      {"/dir/a1.txt", {"a1.txt"}},
      {"/dir/sub*", {"sub dir"}},
      {"/dir/sub dir", {}},
      {"/dir/missing.txt", {}},
      {"/missing/*", {}},
      {"/dir/A1.TXT", {}},  // names are case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    WIN32_FIND_DATAA fd;
    HINTERNET find = FtpFindFirstFileA(s, c.search, &fd, INTERNET_FLAG_RELOAD, 0);
    std::vector<std::string> names;
    if (!find) {
      // No match, an empty folder and a missing folder all give this same code, so a caller cannot
      // tell them apart by it.
      EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    } else {
      do names.push_back(fd.cFileName);
      while (InternetFindNextFileA(find, &fd));
      EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
      InternetCloseHandle(find);
    }
    // Sorted because the order in which a server lists names is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }

  WIN32_FIND_DATAA fd;
  HINTERNET find = FtpFindFirstFileA(s, "/dir/a1.txt", &fd, 0, 0);
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.nFileSizeHigh, 0u);
  EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(platform::UnixFromFileTime(fd.ftLastWriteTime), 1104541207);
  InternetCloseHandle(find);
  find = FtpFindFirstFileA(s, "/dir/sub*", &fd, 0, 0);
  ASSERT_NE(find, nullptr) << GetLastError() << " " << Response();
  EXPECT_NE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  InternetCloseHandle(find);

  // The current directory serves relative names.
  ASSERT_TRUE(FtpSetCurrentDirectoryA(s, "/dir"));
  // Found only if the name is looked up in /dir, since the root has no b.txt.
  find = FtpFindFirstFileA(s, "b.txt", &fd, 0, 0);
  ASSERT_NE(find, nullptr);
  InternetCloseHandle(find);
  char cwd[100];
  DWORD len = sizeof cwd;
  ASSERT_TRUE(FtpGetCurrentDirectoryA(s, cwd, &len));
  EXPECT_STREQ(cwd, "/dir");
  EXPECT_FALSE(FtpSetCurrentDirectoryA(s, "/nowhere"));
  // Unlike a missing file, a missing folder has no code of its own; the reason is in the server's
  // reply.
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
  ASSERT_TRUE(FtpSetCurrentDirectoryA(s, "/"));

  // Moves between folders and into one with a space in its name. It also fills "sub dir", which
  // the refused removal below depends on.
  ASSERT_TRUE(FtpRenameFileA(s, "/dir/b.txt", "/dir/sub dir/c.txt"));
  EXPECT_TRUE(std::filesystem::exists(Disk("dir/sub dir/c.txt")));
  // A missing file is told as such, whatever the server's words; its reply stays readable.
  EXPECT_FALSE(FtpRenameFileA(s, "/dir/b.txt", "/dir/d.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Response().substr(0, 3), "550") << Response();
  // Other refusals carry the server's reply: here the target folder is missing.
  EXPECT_FALSE(FtpRenameFileA(s, "/dir/a2.log", "/nodir/d.txt"));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
  EXPECT_EQ(Response().substr(0, 3), "550") << Response();

  EXPECT_FALSE(FtpRemoveDirectoryA(s, "/dir/sub dir"));  // not empty
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
  // The folder can go only after its last file, so the delete has to come before the removal.
  ASSERT_TRUE(FtpDeleteFileA(s, "/dir/sub dir/c.txt"));
  ASSERT_TRUE(FtpRemoveDirectoryA(s, "/dir/sub dir"));
  EXPECT_FALSE(std::filesystem::exists(Disk("dir/sub dir")));
  EXPECT_FALSE(FtpDeleteFileA(s, "/dir/gone.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(Response().find("550"), std::string::npos);

  EXPECT_EQ(FtpOpenFileA(s, "/dir/gone.txt", GENERIC_READ, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Response().substr(0, 3), "550") << Response();
  EXPECT_EQ(FtpOpenFileA(s, "/nodir/x.txt", GENERIC_WRITE, 0, 0), nullptr);
  // Opening for writing in a missing folder is not reported as a missing file; that code is kept
  // for the file that the command is about.
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
  InternetCloseHandle(s);
}

// A cut connection must never look like the end of the file, or a caller would keep a truncated
// download as complete.
TEST_P(InetTest, KilledServerDuringDownloadFailsTheRead) {
  HINTERNET s = Connect();
  ASSERT_NE(s, nullptr);
  // 40 MiB, so that much of the file is still to be sent when the server is killed after the first
  // 100000 bytes.
  std::string data = Pattern(40 * 1024 * 1024);
  TempDir::ReadFile(server_.root());  // nothing
  {
    // Put straight on the server's disk, as only the download is under test.
    std::FILE* f = std::fopen(Disk("big.bin").c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  HINTERNET f = FtpOpenFileA(s, "/big.bin", GENERIC_READ, 0, 0);
  ASSERT_NE(f, nullptr);
  std::vector<char> buf(100000);
  DWORD n = 0;
  ASSERT_TRUE(InternetReadFile(f, buf.data(), 100000, &n));
  // The read fills the buffer as long as there is data, so a short count is not expected this
  // early.
  EXPECT_EQ(n, 100000u);
  server_.Kill();
  std::uint64_t total = n;
  BOOL ok;
  while ((ok = InternetReadFile(f, buf.data(), 100000, &n)) && n > 0) total += n;
  // The loop also ends on a successful read of 0 bytes; a false result is what tells the break
  // from a normal end.
  EXPECT_FALSE(ok) << "read " << total << " bytes";
  EXPECT_LT(total, data.size());
  DWORD e = GetLastError();
  EXPECT_TRUE(Broken(e)) << e;
  InternetCloseHandle(f);
  // The session is gone with its server.
  EXPECT_FALSE(FtpDeleteFileA(s, "/big.bin"));
  EXPECT_TRUE(Broken(GetLastError())) << GetLastError();
  InternetCloseHandle(s);
}

// The failure may show late: data written after the kill can still be taken into local buffers, so
// either a write or the close has to report it.
TEST_P(InetTest, KilledServerDuringUploadFailsTheWriteOrTheClose) {
  HINTERNET s = Connect();
  ASSERT_NE(s, nullptr);
  HINTERNET f = FtpOpenFileA(s, "/up.bin", GENERIC_WRITE, 0, 0);
  ASSERT_NE(f, nullptr);
  std::string block = Pattern(100000);
  DWORD w = 0;
  ASSERT_TRUE(InternetWriteFile(f, block.data(), 100000, &w));
  server_.Kill();
  bool failed = false;
  // Up to 50 more blocks, 5000000 bytes in all, stopping at the first write that fails.
  for (int i = 0; i < 50 && !failed; ++i) failed = !InternetWriteFile(f, block.data(), 100000, &w);
  // If every write went through, the close is the last chance to report the loss. Each branch
  // closes the handle once.
  if (!failed) failed = !InternetCloseHandle(f);
  else InternetCloseHandle(f);
  EXPECT_TRUE(failed);
  InternetCloseHandle(s);
}

// Sends 20 files of 400000 bytes over one session, each with a data connection of its own. The
// disk is read right after each close, so a close that returned before the server had stored
// everything would show here.
TEST_P(InetTest, ManyTlsUploadsInARowAllArrive) {
  HINTERNET s = Connect();
  ASSERT_NE(s, nullptr);
  const std::string data = Pattern(400000);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    std::string name = "/u" + std::to_string(i) + ".bin";
    ASSERT_TRUE(Put(s, name, data)) << GetLastError() << " " << Response();
    EXPECT_EQ(TempDir::ReadFile(Disk(name.substr(1))), data);
  }
  InternetCloseHandle(s);
}

// In a search only * and ? are wildcards. Brackets, colons and backslashes are ordinary characters
// of a name, not a character set, a drive or a separator.
TEST_P(InetTest, NamesAreLiteralNotPatterns) {
  HINTERNET s = Connect();
  ASSERT_NE(s, nullptr);
  // The names are made directly on the disk, so the client's handling of them is tested by the
  // searches alone.
  std::filesystem::create_directories(Disk("d/br[x]"));
  for (const char* name : {"d/br[x]a.txt", "d/c:lon.txt", "d/back\\slash", "d/brxa.txt"}) {
    std::FILE* f = std::fopen(Disk(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Read as a character set, "br[x]*" would find brxa.txt, which is why that file exists.
  // "br?a.txt" finds it, but not "br[x]a.txt", where three characters stand in the place of the
  // one that ? covers.
  struct Case {
    const char* search;
    std::vector<std::string> names;
  } cases[] = {
      {"/d/br[x]*", {"br[x]", "br[x]a.txt"}},
      {"/d/br[x]a.txt", {"br[x]a.txt"}},
      {"/d/c:lon.txt", {"c:lon.txt"}},
      {"/d/c:*", {"c:lon.txt"}},
      {"/d/back\\*", {"back\\slash"}},
      {"/d/br?a.txt", {"brxa.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    WIN32_FIND_DATAA fd;
    HINTERNET find = FtpFindFirstFileA(s, c.search, &fd, INTERNET_FLAG_RELOAD, 0);
    std::vector<std::string> names;
    if (find) {
      do names.push_back(fd.cFileName);
      while (InternetFindNextFileA(find, &fd));
      InternetCloseHandle(find);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }
  InternetCloseHandle(s);
}

TALVO_FTP_SERVER_VARIANTS(InetTest);

// TLS required, the default, is never given up: a server without TLS, or a machine on the way
// that answers AUTH TLS with a refusal, ends the connect with its own error before the user name
// and the password are sent. With plain FTP allowed the same way gives a session without TLS.
TEST(InetTlsTest, RequiredTlsIsNeverDroppedAndNoPasswordLeavesWithoutIt) {
  platform::inet::SetStallTimeout(15000);
  platform::inet::HonourTestAuthorityVariable();
  FtpServer::Options o;
  o.tls = true;
  std::string why;
  // Uses vsftpd where it is installed and otherwise stays with the default kind of server; either
  // way TLS is on.
  if (FtpServer::Available(FtpServerKind::Vsftpd, &why)) {
    o.kind = FtpServerKind::Vsftpd;
    o.user = "nobody";
  }
  FtpServer secure(o);
  ASSERT_TRUE(secure.Start()) << secure.error();
  FtpServer plain;
  ASSERT_TRUE(plain.Start()) << plain.error();
  // Stands between the client and the TLS server and records the commands that pass.
  FtpStripProxy proxy(secure.port());
  ASSERT_TRUE(proxy.Start());
  HINTERNET inet = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(inet, nullptr);
  auto connect = [&](const std::string& address, const std::string& user, const std::string& pw, DWORD flags) {
    return InternetConnectA(inet, address.c_str(), 0, user.c_str(), pw.c_str(), INTERNET_SERVICE_FTP, flags, 0);
  };

  EXPECT_EQ(connect(plain.address(), plain.user(), plain.password(), 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FTP_TLS_REFUSED);
  // The password is a marker found nowhere else, so the loop below can look for it in every
  // recorded command, not just in PASS.
  EXPECT_EQ(connect(proxy.address(), secure.user(), "Pw-Never-Sent", 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FTP_TLS_REFUSED);
  // Shows that the client did reach the proxy and ask for TLS; without this the absence of USER
  // and PASS would prove nothing.
  EXPECT_TRUE(proxy.Saw("AUTH"));
  EXPECT_FALSE(proxy.Saw("USER"));
  EXPECT_FALSE(proxy.Saw("PASS"));
  for (const std::string& line : proxy.Commands()) EXPECT_EQ(line.find("Pw-Never-Sent"), std::string::npos) << line;

  // The same server without the proxy gives a TLS session, so the refusal above came from the way
  // there and not from the server.
  HINTERNET direct = connect(secure.address(), secure.user(), secure.password(), 0);
  ASSERT_NE(direct, nullptr) << GetLastError();
  EXPECT_TRUE(platform::inet::SessionUsesTls(direct));
  InternetCloseHandle(direct);

  // Plain FTP is allowed now, so the password does cross the proxy. This connect must stay after
  // the checks that PASS was not seen.
  HINTERNET stripped = connect(proxy.address(), secure.user(), secure.password(), INET_FLAG_FTP_PLAIN_ALLOWED);
  ASSERT_NE(stripped, nullptr) << GetLastError();
  EXPECT_FALSE(platform::inet::SessionUsesTls(stripped));
  EXPECT_TRUE(proxy.Saw("PASS"));
  InternetCloseHandle(stripped);
  InternetCloseHandle(inet);
}

// Faults that only the pyftpdlib test server can stage: read-only accounts, dropped connections.
class InetFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::inet::SetStallTimeout(15000);
    inet_ = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(inet_, nullptr);
  }
  void TearDown() override { InternetCloseHandle(inet_); }
  std::string Response() {
    char buf[2000];
    DWORD len = sizeof buf, err = 0;
    if (!InternetGetLastResponseInfoA(&err, buf, &len)) return "";
    return std::string(buf, len);
  }
  HINTERNET inet_ = nullptr;
};

TEST_F(InetFaultTest, ReadOnlyAccountIsRefusedWithTheServerReply) {
  FtpServer::Options o;
  // Name and password in one string, matching the login below.
  o.readOnlyUser = "reader:pw";
  FtpServer ro(o);
  ASSERT_TRUE(ro.Start()) << ro.error();
  HINTERNET s = InternetConnectA(inet_, ro.address().c_str(), 0, "reader", "pw", INTERNET_SERVICE_FTP,
                                 INET_FLAG_FTP_PLAIN_ALLOWED, 0);
  ASSERT_NE(s, nullptr);
  // The login itself succeeds; the account is turned away only when a file is opened for writing.
  EXPECT_EQ(FtpOpenFileA(s, "/x.txt", GENERIC_WRITE, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
  EXPECT_EQ(Response().substr(0, 3), "550");
  InternetCloseHandle(s);
}

TEST_F(InetFaultTest, DroppedListingGivesAnError) {
  FtpServer::Options o;
  // The folder made below carries this name, so that listing it sets off the drop.
  o.drop = "dropme";
  FtpServer dropping(o);
  ASSERT_TRUE(dropping.Start()) << dropping.error();
  std::filesystem::create_directories(dropping.root() + "/dropme");
  HINTERNET s =
      InternetConnectA(inet_, dropping.address().c_str(), 0, "talvo", "secret", INTERNET_SERVICE_FTP,
                       INET_FLAG_FTP_PLAIN_ALLOWED, 0);
  ASSERT_NE(s, nullptr);
  WIN32_FIND_DATAA fd;
  EXPECT_EQ(FtpFindFirstFileA(s, "/dropme/*", &fd, 0, 0), nullptr);
  DWORD e = GetLastError();
  // ERROR_NO_MORE_FILES would be wrong here, as the caller would take a broken listing for an
  // empty folder.
  EXPECT_TRUE(Broken(e)) << e;
  InternetCloseHandle(s);
}

TEST(FtpListingText, NamesThatAFindRecordCannotCarryWholeAreLeftOut) {
  // The length is given because the constructor would otherwise stop at the zero byte and make the
  // name just "a".
  const std::string nul("a\0b", 3);
  // cFileName has room for 260 characters including the closing zero, so 300 cannot fit.
  const std::string longName(300, 'n');
  // The same three entries are given in both listing forms, as MLSD facts and as lines in the
  // style of ls.
  struct Case {
    bool mlsd;
    std::string text;
  };
  const Case cases[] = {
      {true, "type=file;size=1; " + nul + "\r\ntype=file;size=2; " + longName + "\r\ntype=file;size=3; ok\r\n"},
      {false, "-rw-r--r-- 1 0 0 1 May 17 09:30 " + nul + "\r\n-rw-r--r-- 1 0 0 2 May 17 09:30 " + longName +
                  "\r\n-rw-r--r-- 1 0 0 3 May 17 09:30 ok\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mlsd);
    const auto entries = platform::inet::ParseListingText(c.text, c.mlsd);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].cFileName, "ok");
    // The sizes 1, 2 and 3 mark the lines, so 3 proves that the third was kept. A name cut at its
    // zero byte or at the end of the field would have appeared as another entry, one that refers
    // to no file on the server.
    EXPECT_EQ(entries[0].nFileSizeLow, 3u);
  }
}

}  // namespace
