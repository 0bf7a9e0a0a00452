// A plain job on an FTP server that dies while a file is being uploaded: the run ends with an
// error and the server keeps the part of the file it took in, under the broken run's date. The
// next good run repairs that date directory as a local one is repaired: every file it holds is
// a version a database lists, or the date's own files.
#include <signal.h>

#include <chrono>
#include <thread>

#include "backup_run_fixture.h"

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
  // `partial` (below the served root) is there; on day three the server is back for a good run.
  void ServerDiesDuringAnUpload(const std::string& partial, const std::string& big) {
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
    pid_t pid = -1;
    ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid));
    const std::string path = root + "/" + partial;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!(fs::exists(path) && fs::file_size(path) > 0) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(path)) << LogText();
    server->Kill();
    EXPECT_NE(WaitForChild(pid, 120000), 0) << LogText();
    ASSERT_TRUE(fs::exists(path));
    ASSERT_LT(fs::file_size(path), big.size());

    server = StartServer(root, port, 0);
    Today("2026-03-12");
    WaitForMaintenanceBatch(LocalDb());
    ASSERT_EQ(Run(), 0) << LogText();
    WaitForMaintenanceBatch(LocalDb());
  }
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

// The same for a job that packs into ZIP parts: the part in flight when the server died is
// named only by versions that failed; the next good run removes it, and every part left on the
// server is whole.
TEST_F(FtpBrokenRunTest, AZipPartTheDeadServerKeptOfAnUploadIsRemovedByTheNextRun) {
  if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  Job(kZipFlags);
  SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
  // Bytes that do not pack smaller, so that the part takes a while to come.
  std::string big(3 * 1024 * 1024, '\0');
  uint32_t x = 12345;
  for (char& c : big) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const std::string root = dir_ / "served";
  ServerDiesDuringAnUpload("backup/2026-03-11/ChronoarchiveData_002.Zip", big);
  if (HasFatalFailure()) return;
  for (const auto& e : fs::recursive_directory_iterator(root + "/backup")) {
    if (!e.is_regular_file() || e.path().extension() != ".Zip") continue;
    EXPECT_EQ(RunTool({"unzip", "-tq", "-P", kZipPassword, e.path().string()}), 0)
        << e.path() << " is no whole part\n" << LogText();
  }
  // The whole file is stored: on the broken run's date when it got there, else on day three.
  std::map<std::string, std::string> restored = RestoreZipParts(root + "/backup", "2026-03-12");
  if (!restored.count("big.bin")) restored = RestoreZipParts(root + "/backup", "2026-03-11");
  EXPECT_TRUE(restored.count("big.bin") && restored.at("big.bin") == big) << LogText();
}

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
