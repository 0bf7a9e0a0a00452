// A plain job on an FTP server that dies while a file is being uploaded: the run ends with an
// error and the server keeps the part of the file it took in, under the broken run's date. The
// next good run repairs that date directory as a local one is repaired: every file it holds is
// a version a database lists, or the date's own files.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "backup_run_fixture.h"
#include "support/wait_until.h"

using namespace backup_run;

namespace {

class FtpBrokenRunTest : public BackupRunTest {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    std::string why;
    if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
  }
  std::unique_ptr<FtpServer> StartServer(const std::string& root, int port, int uploadLimit) {
    FtpServer::Options options;
    options.root = root;
    options.port = port;
    options.uploadLimit = uploadLimit;
    auto server = std::make_unique<FtpServer>(options);
    EXPECT_TRUE(server->Start()) << server->error();
    return server;
  }
  // Every version date the local database lists, by file name.
  std::map<std::string, std::set<std::string>> Listed() const {
    std::map<std::string, std::set<std::string>> all;
    for (const auto& e : fs::directory_iterator(LocalDb())) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name.rfind(kDataBaseFilePrefix, 0) != 0) continue;
      for (const auto& [file, dates] : StoredVersions(TempDir::ReadFile(e.path().string())))
        all[file].insert(dates.begin(), dates.end());
    }
    return all;
  }
  // A good run on day one; on day two `big` comes, taken in slowly, and the server dies once
  // `partial` (below the served root) is there; on day three (or `nextDay`) the server is back
  // for a good run. With `backInRun` the server is back already while the broken run is held at
  // its database phase, before its retry passes.
  void ServerDiesDuringAnUpload(const std::string& partial, const std::string& big,
                                const char* nextDay = "2026-03-12", bool backInRun = false) {
    const std::string root = dir_ / "served";
    fs::create_directories(root);
    auto server = StartServer(root, 0, 0);
    const int port = server->port();
    OnServer(*server);
    Source("a.txt", "alpha");
    ASSERT_EQ(Run(), 0) << LogText();
    WaitForMaintenanceBatch(LocalDb());

    server.reset();
    server = StartServer(root, port, 64 * 1024);
    Today("2026-03-11");
    Source("a.txt", "alpha 2", Noon(2026, 3, 11));
    Source("big.bin", big, Noon(2026, 3, 11));
    const std::string held = dir_ / "held";
    if (backInRun) {
      ::setenv("TALVO_HOLD_AT", "database:1", 1);
      ::setenv("TALVO_STOPPED_FILE", held.c_str(), 1);
    }
    pid_t pid = -1;
    const bool started = platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid);
    ::unsetenv("TALVO_HOLD_AT");
    ::unsetenv("TALVO_STOPPED_FILE");
    ASSERT_TRUE(started);
    const std::string path = root + "/" + partial;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!(fs::exists(path) && fs::file_size(path) > 0) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(path)) << LogText();
    server->Kill();
    if (backInRun) {
      int status = -1;
      bool back = false;
      for (;;) {
        ASSERT_TRUE(support::WaitUntil([&] { return fs::exists(held) || ::waitpid(pid, &status, WNOHANG) == pid; }));
        if (!fs::exists(held)) break;
        if (!back) server = StartServer(root, port, 0);
        back = true;
        fs::remove(held);
      }
      ASSERT_TRUE(back) << LogText();
    } else {
      EXPECT_NE(WaitForChild(pid, 120000), 0) << LogText();
      ASSERT_TRUE(fs::exists(path));
      ASSERT_LT(fs::file_size(path), big.size());
      server = StartServer(root, port, 0);
    }
    // A part of the upload is noted for removal (a plain file is named by its failed version).
    if (partial.size() > 4 && partial.compare(partial.size() - 4, 4, ".Zip") == 0) {
      EXPECT_NE(Text("Path000\\FailedZipParts").find(partial.substr(partial.rfind('/') + 1)), std::string::npos);
    }
    Today(nextDay);
    WaitForMaintenanceBatch(LocalDb());
    nextRunLog_ = LogText().size();
    ASSERT_EQ(Run(), 0) << LogText();
    WaitForMaintenanceBatch(LocalDb());
  }
  size_t nextRunLog_ = 0;  // where the log of the good run after the broken one begins
};

TEST_F(FtpBrokenRunTest, AFileTheDeadServerKeptOfAnUploadIsRemovedByTheNextRun) {
  const std::string root = dir_ / "served";
  ServerDiesDuringAnUpload("backup/2026-03-11/big.bin", std::string(4 * 1024 * 1024, 'b'));
  if (HasFatalFailure()) return;
  const auto listed = Listed();
  for (const auto& e : fs::recursive_directory_iterator(root + "/backup")) {
    if (!e.is_regular_file()) continue;
    const std::string date = fs::relative(e.path(), root + "/backup").begin()->string();
    const std::string name = e.path().filename().string();
    if (name == "Chronoarchive.txt" || name.rfind(kDataBaseFilePrefix, 0) == 0 || date.size() != 10) continue;
    const std::string shortDate = date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2);
    EXPECT_TRUE(listed.count(name) && listed.at(name).count(shortDate))
        << e.path() << " is listed in no database\n" << LogText();
  }
  // The whole file is stored: on the broken run's date when it got there, else on day three.
  EXPECT_EQ(TempDir::ReadFile(root + "/backup/2026-03-12/big.bin"), std::string(4 * 1024 * 1024, 'b')) << LogText();
}

// The same for a job that packs into ZIP parts, with and without the backup password, the next
// good run on the same day or on a later one: the part in flight when the server died is named
// only by versions that failed; it is removed, and every part left on the server is whole.
struct ZipPartCase {
  const char* name;
  bool password;
  const char* nextDay;
  int retryPasses = 0;     // Settings\\RunRetryCount: the broken run tries its failed files again
  bool backInRun = false;  // the server answers again before the broken run's retry pass
};

class FtpBrokenZipRunTest : public FtpBrokenRunTest, public ::testing::WithParamInterface<ZipPartCase> {};

TEST_P(FtpBrokenZipRunTest, AZipPartTheDeadServerKeptOfAnUploadIsRemovedByTheNextRun) {
  if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const ZipPartCase& c = GetParam();
  Job(c.password ? kZipFlags : 0x800);
  SetInt("Settings\\RunRetryCount", c.retryPasses);
  if (c.password) SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
  // Bytes that do not pack smaller, so that the part takes a while to come.
  std::string big(3 * 1024 * 1024, '\0');
  uint32_t x = 12345;
  for (char& b : big) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const std::string root = dir_ / "served";
  ServerDiesDuringAnUpload("backup/2026-03-11/ChronoarchiveData_002.Zip", big, c.nextDay, c.backInRun);
  if (HasFatalFailure()) return;
  // The next run that reached the server removed it before it wrote anything there.
  EXPECT_NE(LogText().find("Part of a failed upload removed", nextRunLog_), std::string::npos) << LogText();
  EXPECT_EQ(Text("Path000\\FailedZipParts"), "");
  const std::string password = c.password ? kZipPassword : "";
  for (const auto& e : fs::recursive_directory_iterator(root + "/backup")) {
    if (!e.is_regular_file() || e.path().extension() != ".Zip") continue;
    EXPECT_EQ(RunTool({"unzip", "-tq", "-P", password, e.path().string()}), 0)
        << e.path() << " is no whole part\n" << LogText();
  }
  // The whole file is stored: on the broken run's date when it got there, else on the next
  // run's.
  std::map<std::string, std::string> restored;
  for (const char* date : {c.nextDay, "2026-03-11"}) {
    const std::string out = dir_ / ("restore-" + std::string(date));
    for (int n = 0; n < 100 && !restored.count("big.bin"); ++n) {
      if (!fs::exists(ZipPart(root + "/backup", date, n))) continue;
      EXPECT_EQ(RunTool({"unzip", "-oq", "-P", password, ZipPart(root + "/backup", date, n), "-d", out}), 0) << n;
      if (fs::exists(out + "/big.bin")) restored["big.bin"] = TempDir::ReadFile(out + "/big.bin");
    }
  }
  EXPECT_TRUE(restored.count("big.bin") && restored.at("big.bin") == big) << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, FtpBrokenZipRunTest,
    ::testing::Values(ZipPartCase{"WithThePasswordNextDay", true, "2026-03-12"},
                      ZipPartCase{"WithThePasswordSameDay", true, "2026-03-11"},
                      ZipPartCase{"WithoutAPasswordNextDay", false, "2026-03-12"},
                      ZipPartCase{"WithoutAPasswordSameDay", false, "2026-03-11"},
                      ZipPartCase{"WithThePasswordAndARetryPassSameDay", true, "2026-03-11", 1},
                      ZipPartCase{"WithoutAPasswordAndARetryPassNextDay", false, "2026-03-12", 1},
                      ZipPartCase{"WithThePasswordBackForTheRetryPassNextDay", true, "2026-03-12", 1, true},
                      ZipPartCase{"WithoutAPasswordBackForTheRetryPassSameDay", false, "2026-03-11", 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The server lost as the run enters its date directory, before any file is tried: the files the
// run was to copy are listed failed on that date, and the next run stores them even when their
// change keeps the minute of the stored copy (the database's line holds the size found, not the
// stored one's).
TEST_F(FtpBrokenRunTest, FilesNeverTriedBeforeTheServerWasLostAreStoredByTheNextRun) {
  const std::string root = dir_ / "served";
  fs::create_directories(root);
  auto server = StartServer(root, 0, 0);
  const int port = server->port();
  OnServer(*server);
  Source("a.txt", "alpha", Noon(2026, 3, 10));
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(LocalDb());
  Source("a.txt", "alpha, longer", Noon(2026, 3, 10) + 5);

  server.reset();
  FtpServer::Options options;
  options.root = root;
  options.port = port;
  options.hold = "2026-03-11";
  options.release = dir_ / "released";
  server = std::make_unique<FtpServer>(options);
  ASSERT_TRUE(server->Start()) << server->error();
  Today("2026-03-11");
  pid_t pid = -1;
  ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!server->HoldReached() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(server->HoldReached()) << LogText();
  server->Kill();
  EXPECT_NE(WaitForChild(pid, 120000), 0) << LogText();

  server = StartServer(root, port, 0);
  WaitForMaintenanceBatch(LocalDb());
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(LocalDb());
  EXPECT_EQ(TempDir::ReadFile(root + "/backup/2026-03-11/a.txt"), "alpha, longer") << LogText();
}

}  // namespace
