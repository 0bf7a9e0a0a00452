// Backups into password-protected ZIP parts and onto an FTP server, made by the real copy
// program: a job set up in the registry store, ChronoCopy run as a process, the parts opened with
// unzip and the server's folder looked at afterwards.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/password_text.h"
#include "backup_run_fixture.h"
#include "support/ftp_server.h"
#include "support/ftp_strip_proxy.h"
#include "support/tree_paths.h"

namespace {

using namespace backup_run;

class ZipFtpRunTest : public BackupRunTest {
 protected:
  void SetUp() override {
    if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    BackupRunTest::SetUp();
    Job(kZipFlags);
    SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
    SetInt("Settings\\FTP_Trace", 1);
  }
  // Every file the run wrote below the test folder but the registry, the source and the server.
  std::string Written() const {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
      const std::string p = e.path().string();
      if (!e.is_regular_file() || p.find(".db") != std::string::npos || p.find("/src/") != std::string::npos) continue;
      if (e.path().extension() == ".Zip") continue;
      all += TempDir::ReadFile(p);
    }
    return all;
  }
};

TEST_F(ZipFtpRunTest, AZipJobOnALocalDestination) {
  for (int i = 0; i < 25; ++i) Source("f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
  Source("sub/deep.bin", std::string(40000, 'd'));
  ASSERT_EQ(Run(), 0) << Written();
  const std::string dest = dir_ / "dest";
  // Part 000 holds 20 files, the database copy and the control file; 001 the rest.
  std::set<std::string> first;
  for (const std::string& e : ZipEntries(ZipPart(dest, "2026-03-10", 0))) first.insert(e);
  EXPECT_EQ(first.size(), 22u);
  EXPECT_TRUE(first.count(kPart) && first.count("Chronoarchive.txt"));
  EXPECT_EQ(ZipEntries(ZipPart(dest, "2026-03-10", 1)).size(), 6u);
  EXPECT_NE(RunTool({"unzip", "-tq", "-P", "wrong", ZipPart(dest, "2026-03-10", 1)}), 0);
  EXPECT_EQ(RestoreZipParts(dest, "2026-03-10"), Tree(dir_ / "src"));

  // A second run on the same date goes on with part 002 and renews the copies inside 000.
  WaitForMaintenanceBatch(dest);
  Source("f3.txt", "file 3, second version", Noon(2026, 3, 10));
  ASSERT_EQ(Run(), 0) << Written();
  EXPECT_EQ(ZipEntries(ZipPart(dest, "2026-03-10", 2)), std::vector<std::string>{"f3.txt"});
  // The maintenance program the run started replaces part 000 when it thins the day's older
  // version out: read it once that is done, not while the name changes its file.
  WaitForMaintenanceBatch(dest);
  std::string db;
  // The maintenance program stores its renewed copy with the job's password.
  ASSERT_EQ(RunTool({"unzip", "-p", "-P", kZipPassword, ZipPart(dest, "2026-03-10", 0), kPart}, "", &db), 0);
  // The copy is the database as the second run left it, or as the maintenance program thinned it.
  EXPECT_NE(db.find("  Z002\r\n"), std::string::npos) << db;
  EXPECT_NE(db.find("f3.txt||eb5f1598,22|"), std::string::npos) << db;
  EXPECT_NE(db.find(">260310Z2?"), std::string::npos) << db;
  EXPECT_EQ(Written().find(kZipPassword), std::string::npos);
}

TEST_F(ZipFtpRunTest, WithoutAStoredPasswordNothingIsStoredUnprotected) {
  SetText("Settings\\VP", "");
  Source("a.txt", "alpha");
  EXPECT_NE(Run(), 0);
  EXPECT_FALSE(fs::exists(dir_ / "dest/2026-03-10/ChronoarchiveData_000.Zip"));
  EXPECT_FALSE(fs::exists(dir_ / "dest/2026-03-10/a.txt"));
  EXPECT_NE(Written().find("AE"), std::string::npos);
  EXPECT_TRUE(Text("Path000\\LastCopyDoneDate").empty());
}

// The configuration program notes a new password as not yet used (BackupsWithPW 0); a protected
// run that stored files uses the note up, one that stored nothing leaves it.
TEST_F(ZipFtpRunTest, AProtectedRunThatStoredFilesUsesUpTheNewPasswordNote) {
  SetInt("DynData\\BackupsWithPW", 0);
  Source("a.txt", "alpha");
  ASSERT_EQ(Run(), 0) << Written();
  EXPECT_EQ(Int("DynData\\BackupsWithPW"), -1);
  SetInt("DynData\\BackupsWithPW", 0);
  WaitForMaintenanceBatch(dir_ / "dest");  // the first run's renewal of part 000 holds the job
  ASSERT_EQ(Run(), 0) << Written();
  EXPECT_EQ(Int("DynData\\BackupsWithPW"), 0);
}

TEST_F(ZipFtpRunTest, ARunQueuesTheThinningOfTheDaysPastTheKeptOnes) {
  // All versions of a day are kept for 7 days; the maintenance program thinned up to 2026-02-20.
  SetInt("Path000\\MultV_KeepDayCount", 7);
  SetText("Path000\\MultV_LastDeleted", "2026-02-20");
  // The maintenance program the run starts at its end works off the batch file meanwhile; the
  // numbered trace copies keep what was queued.
  SetInt("Path000\\BatchTraceNr", 1);
  Today("2026-04-10");
  Source("a.txt", "alpha");
  ASSERT_EQ(Run(), 0) << Written();
  // The end of the first quarter's part, then the last day past the kept ones.
  std::set<std::string> thinning;
  for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
    const std::string name = e.path().filename().string();
    if (name.size() != std::string("CXMaintenanceBatch000.dat").size() || name.rfind("CXMaintenanceBatch", 0) != 0) continue;
    for (const std::string& line : Lines(TempDir::ReadFile(e.path().string())))
      if (line.rfind("-DelMult", 0) == 0) thinning.insert(line);
  }
  EXPECT_EQ(thinning, (std::set<std::string>{"-DelMult 2026-03-31", "-DelMult 2026-04-03"}));
}

class FtpRunTest : public ZipFtpRunTest {
 protected:
  void SetUp() override {
    ZipFtpRunTest::SetUp();
    std::string why;
    if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_.Start()) << server_.error();
    OnServer(server_);
  }
  std::string Served() const { return server_.root() + "/backup"; }
  // The server started again on its port and folder, dropping the connection `count` times
  // (-1 always) on a path that holds `marker`.
  std::unique_ptr<FtpServer> Dropping(const std::string& marker, int count) {
    server_.Kill();
    FtpServer::Options options = server_.options();
    options.port = server_.port();
    options.root = server_.root();
    options.drop = marker;
    options.dropCount = count;
    auto server = std::make_unique<FtpServer>(options);
    EXPECT_TRUE(server->Start()) << server->error();
    return server;
  }
  FtpServer server_;
};

TEST_F(FtpRunTest, PlainAndZipJobsStoreTheirDatesOnTheServerAndLaterOnlyChanges) {
  for (int zip : {0, 1}) {
    SCOPED_TRACE(zip);
    fs::remove_all(Served());
    fs::remove_all(dir_ / "src");
    Job(zip ? kZipFlags : 0);
    OnServer(server_);
    fs::remove_all(LocalDb());
    Today("2026-03-10");
    Source("a.txt", "alpha");
    Source("sub/b.txt", std::string(3000000, 'b'));
    ASSERT_EQ(Run(), 0) << Written();
    EXPECT_TRUE(fs::exists(LocalDb() + kPart));
    EXPECT_FALSE(fs::exists(Served() + "/" + kPart));  // the database stays local
    if (zip) {
      // Data parts start at 001 on a server: 000 holds only the database copy and control file.
      EXPECT_EQ(ZipEntries(ZipPart(Served(), "2026-03-10", 0)).size(), 2u);
      EXPECT_EQ(RestoreZipParts(Served(), "2026-03-10"), Tree(dir_ / "src"));
    } else {
      EXPECT_EQ(TempDir::ReadFile(Served() + "/2026-03-10/sub/b.txt"), std::string(3000000, 'b'));
      EXPECT_TRUE(fs::exists(Served() + "/2026-03-10/Chronoarchive.txt"));
    }
    Today("2026-03-11");
    Source("c.txt", "gamma");
    WaitForMaintenanceBatch(LocalDb());
    ASSERT_EQ(Run(), 0) << Written();
    if (zip) {
      EXPECT_EQ(RestoreZipParts(Served(), "2026-03-11"), (std::map<std::string, std::string>{{"c.txt", "gamma"}}));
    } else {
      EXPECT_FALSE(fs::exists(Served() + "/2026-03-11/a.txt"));
      EXPECT_EQ(TempDir::ReadFile(Served() + "/2026-03-11/c.txt"), "gamma");
    }
  }
  const std::string written = Written();
  EXPECT_EQ(written.find(server_.password()), std::string::npos);
  EXPECT_EQ(written.find(kZipPassword), std::string::npos);
}

// A local job that follows an FTP job in one series is logged as the local job it is, in the
// first run and in the next one.
TEST_F(FtpRunTest, ALocalJobAfterAnFtpJobIsLoggedAsLocal) {
  SetText("Path001\\SourcePath", DriveForm(dir_ / "src2").str() + "\\");
  SetText("Path001\\DestPath", DriveForm(dir_ / "dest2").str() + "\\");
  SetInt("Path001\\Flags", 0);
  Source("a.txt", "alpha");
  dir_.WriteFile("src2/b.txt", "beta");
  for (const char* day : {"2026-03-10", "2026-03-11"}) {
    SCOPED_TRACE(day);
    Today(day);
    ASSERT_EQ(Run(), 0) << Written();
    EXPECT_TRUE(fs::exists(dir_ / "dest2/2026-03-10/b.txt"));
    std::vector<std::string> totals;
    for (const std::string& line : Lines(LogText()))
      if (line.find(" Files copied - ") != std::string::npos) totals.push_back(line);
    ASSERT_GE(totals.size(), 2u) << LogText();
    const std::string ftpJob = totals[totals.size() - 2], localJob = totals.back();
    EXPECT_NE(ftpJob.find("(ZF)"), std::string::npos) << ftpJob;
    EXPECT_EQ(localJob.find('F', localJob.find(" Files copied - ") + 15), std::string::npos) << localJob;
    WaitForMaintenanceBatch(LocalDb());
  }
}

TEST_F(FtpRunTest, AServerGoneDuringTheRunIsAnErrorAndATryAgainNeverASuccess) {
  SetInt("Settings\\RunRetryCount", 1);
  Source("a.txt", "alpha");
  Source("b.txt", "beta");
  ASSERT_EQ(Run(), 0) << Written();
  WaitForMaintenanceBatch(LocalDb());  // the first run's maintenance works on the server still whole
  // The server drops every transfer of the part that holds the changed file.
  const std::unique_ptr<FtpServer> dropping = Dropping("ChronoarchiveData_001.Zip", -1);
  Today("2026-03-11");
  Source("b.txt", "beta 2", Noon(2026, 3, 11));
  const int code = Run();
  EXPECT_EQ(code, 1) << Written();
  EXPECT_TRUE(Text("Path000\\LastCopyDoneDate").rfind("2026-03-10", 0) == 0) << Text("Path000\\LastCopyDoneDate");
  EXPECT_EQ(Written().find(dropping->password()), std::string::npos);
}

// A run never falls back to plain FTP by itself. A plain server that the user allowed plain FTP
// for is used, and the copy log says once that the run went without TLS; with TLS required (no
// value), a machine on the way that refuses TLS ends the run with an error and its own copy-log
// line, and neither user name nor password ever reaches it.
TEST_F(FtpRunTest, ARunNeverFallsBackToPlainFtpByItself) {
  Source("a.txt", "alpha");
  Source("sub/b.txt", "beta");
  ASSERT_EQ(Run(), 0) << Written();
  WaitForMaintenanceBatch(LocalDb());  // before the connection is changed under it
  auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(LogText(), "** FTP connection FTP01 (" + server_.address() + ") runs without TLS"), 1)
      << LogText();

  FtpServer::Options o;
  o.tls = true;
  std::string why;
  if (FtpServer::Available(FtpServerKind::Vsftpd, &why)) {
    o.kind = FtpServerKind::Vsftpd;
    o.user = "nobody";
  }
  FtpServer secure(o);
  ASSERT_TRUE(secure.Start()) << secure.error();
  FtpStripProxy proxy(secure.port());
  ASSERT_TRUE(proxy.Start());
  SetText("FTP000\\Address", proxy.address());
  SetText("FTP000\\UserName", secure.user());
  DeleteRegistryValue(HKEY_CURRENT_USER, App0("FTP000\\PlainFtpAllowed"), FALSE);
  Today("2026-03-11");
  Source("c.txt", "gamma", Noon(2026, 3, 11));
  EXPECT_NE(Run(), 0) << Written();
  EXPECT_EQ(count(LogText(), "** FTP connection FTP01 (" + proxy.address() + "): the server or a machine on the way "
                             "refused TLS; nothing was sent, no password"),
            1)
      << LogText();
  EXPECT_TRUE(proxy.Saw("AUTH"));
  EXPECT_FALSE(proxy.Saw("USER"));
  EXPECT_FALSE(proxy.Saw("PASS"));
  EXPECT_FALSE(fs::exists(secure.root() + "/backup"));
  EXPECT_FALSE(fs::exists(Served() + "/2026-03-11"));
}

// The user's road: the sample configuration turned into a protected ZIP job on the server, with
// the backup password and the connection in their stored form, loaded with Chronoarchive /L.
TEST_F(FtpRunTest, AZipJobOnTheServerLoadedFromAConfigurationFile) {
  Source("a.txt", "alpha");
  Source("sub/b.txt", "beta");
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, App0("Path000"));
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, App0("FTP000"));
  SetText("Settings\\VP", "");
  std::string config = TempDir::ReadFile(tree::Source("/resources/sample/backup-sample.CXC"));
  auto fill = [&config](const std::string& name, const std::string& value) {
    const size_t at = config.find("\r\n" + name + "=", config.find("[Path000]")) + 2;
    config.replace(at, config.find("\r\n", at) - at, name + "=" + value);
  };
  fill("SourcePath", DriveForm(dir_ / "src").str() + "\\");
  fill("DestPath", "FTP01:\\backup\\");
  fill("Flags", std::to_string(0x814002 | kZipFlags));
  fill("LocalDataStorage", "1");
  fill("LocalDBPath", DriveForm(dir_ / "db").str() + "\\");  // moved into the local data folder
  config.insert(config.find("\r\n", config.find("\r\nEPG=")) + 2,
                "VP=" + EncodeStoredPassword(kZipPassword, TRUE).str() + "\r\n");
  const std::string noConnection = "[FTP000]\r\nIndex=-1\r\n";
  ASSERT_NE(config.find(noConnection), std::string::npos);
  config.replace(config.find(noConnection), noConnection.size(),
                 "[FTP000]\r\nIndex=1\r\nAddress=" + server_.address() + "\r\nUserName=" + server_.user() +
                     "\r\nPassword=" + EncodeStoredPassword(server_.password().c_str(), FALSE).str() +
                     "\r\nPlainFtpAllowed=1\r\n");
  std::string out;
  ASSERT_EQ(RunTool({kConfigProgram, "/L", dir_.WriteFile("job.CXC", config)}, "", &out), 0) << out;
  ASSERT_EQ(Run(), 0) << Written();
  EXPECT_EQ(RestoreZipParts(Served(), "2026-03-10"), Tree(dir_ / "src"));
  EXPECT_EQ(Written().find(server_.password()), std::string::npos);
}

}  // namespace
