// Where a job keeps its backup database, by the job value LocalDataStorage (1 locally, 2 in the
// destination, any other value locally exactly for an FTP destination; a server always keeps it
// locally), and the move of the database when that place changes: made by the real copy program
// against a local destination and the FTP test servers, the database read from where it lies.
#include <fstream>
#include <memory>
#include <string>

#include "backup_run_fixture.h"
#include "support/ftp_server.h"

namespace {

using namespace backup_run;

class LocalDatabaseTest : public BackupRunTest {
 protected:
  // The destination's root folder as this machine sees it.
  virtual std::string Root() const { return dir_ / "dest/"; }
  // A run of the day with one more file; the database as the run left it, read from where the
  // job keeps it now.
  std::string RunDay(const std::string& day, const std::string& file) {
    Today(day);
    Source(file, file + " content", Noon(2026, 3, 1));
    EXPECT_EQ(Run(), 0) << LogText();
    return TempDir::ReadFile((Text("Path000\\LocalDBPath").empty() ? Root() : LocalDb()) + kPart);
  }
  static void ExpectFiles(const std::string& db, std::initializer_list<const char*> names) {
    for (const char* name : names) EXPECT_NE(db.find(std::string(name) + "|"), std::string::npos) << name << "\n" << db;
  }
};

// A local destination: the database follows the setting there and back, and every run finds
// what the earlier ones stored.
TEST_F(LocalDatabaseTest, OnALocalDestinationTheDatabaseMovesWithTheSetting) {
  ExpectFiles(RunDay("2026-03-10", "a.txt"), {"a.txt"});
  EXPECT_EQ(Text("Path000\\LocalDBPath"), "");

  SetInt("Path000\\LocalDataStorage", 1);
  ExpectFiles(RunDay("2026-03-11", "b.txt"), {"a.txt", "b.txt"});
  EXPECT_EQ(Text("Path000\\LocalDBPath"), LocalDbFolder().str());
  // The destination gave its database up; its date directories keep their copies.
  EXPECT_FALSE(fs::exists(Root() + kPart));
  EXPECT_FALSE(fs::exists(Root() + "Chronoarchive.txt"));
  EXPECT_TRUE(fs::exists(Root() + "2026-03-11/" + kPart));

  SetInt("Path000\\LocalDataStorage", 0);
  ExpectFiles(RunDay("2026-03-12", "c.txt"), {"a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(Text("Path000\\LocalDBPath"), "");
  EXPECT_TRUE(fs::exists(Root() + kPart));
  EXPECT_FALSE(fs::exists(LocalDb()));
}

// A move that cannot complete leaves the job on its old side with nothing lost; the next run
// moves it. Both ways.
TEST_F(LocalDatabaseTest, AMoveThatBreaksOffLeavesTheOldSideInUse) {
  RunDay("2026-03-10", "a.txt");
  // Where the local folder belongs stands a file.
  const std::string folder = LocalDb().substr(0, LocalDb().size() - 1);
  fs::create_directories(fs::path(folder).parent_path());
  { std::ofstream(folder) << "in the way"; }
  SetInt("Path000\\LocalDataStorage", 1);
  ExpectFiles(RunDay("2026-03-11", "b.txt"), {"a.txt", "b.txt"});
  EXPECT_EQ(Text("Path000\\LocalDBPath"), "");
  EXPECT_NE(LogText().find("Could not move the Data Base Files"), std::string::npos) << LogText();

  fs::remove(folder);
  ExpectFiles(RunDay("2026-03-12", "c.txt"), {"a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(Text("Path000\\LocalDBPath"), LocalDbFolder().str());
  EXPECT_FALSE(fs::exists(Root() + kPart));

  // Back into the destination, where a folder takes the part's name: the local side stays.
  fs::create_directories(Root() + kPart);
  SetInt("Path000\\LocalDataStorage", 2);
  ExpectFiles(RunDay("2026-03-13", "d.txt"), {"a.txt", "b.txt", "c.txt", "d.txt"});
  EXPECT_EQ(Text("Path000\\LocalDBPath"), LocalDbFolder().str());
}

// On the FTP test servers (plain and TLS).
class FtpLocalDatabaseTest : public LocalDatabaseTest, public ::testing::WithParamInterface<FtpServerVariant> {
 protected:
  void SetUp() override {
    LocalDatabaseTest::SetUp();
    std::string why;
    if (!FtpServer::Available(GetParam().kind, &why)) GTEST_SKIP() << why;
    server_ = std::make_unique<FtpServer>(FtpServerOptions(GetParam()));
    ASSERT_TRUE(server_->Start()) << server_->error();
    OnServer(*server_);
    // The copy program trusts the system's authorities only, not the test one: its TLS session
    // goes without the certificate check here.
    if (GetParam().tls) SetInt("FTP000\\CheckCertificate", 0);
    SetInt("Path000\\LocalDataStorage", 0);
    SetText("Path000\\LocalDBPath", "");
  }
  std::string Root() const override { return server_->root() + "/backup/"; }
  std::unique_ptr<FtpServer> server_;
};

// A database found on the server moves into the job's local folder; a local folder that lost
// its files is filled again from the copies in the server's date directories.
TEST_P(FtpLocalDatabaseTest, TheDatabaseOnTheServerMovesIntoTheLocalFolder) {
  ExpectFiles(RunDay("2026-03-10", "a.txt"), {"a.txt"});
  EXPECT_EQ(Text("Path000\\LocalDBPath"), LocalDbFolder().str());
  EXPECT_FALSE(fs::exists(Root() + kPart));

  // A database left on the server by an older setup, the job pointing nowhere.
  fs::rename(LocalDb() + kPart, Root() + kPart);
  fs::remove_all(LocalDb());
  SetText("Path000\\LocalDBPath", "");
  SetInt("Path000\\LocalDataStorage", 2);  // a server keeps it locally all the same
  ExpectFiles(RunDay("2026-03-11", "b.txt"), {"a.txt", "b.txt"});
  EXPECT_EQ(Text("Path000\\LocalDBPath"), LocalDbFolder().str());
  EXPECT_FALSE(fs::exists(Root() + kPart));

  fs::remove_all(LocalDb());
  ExpectFiles(RunDay("2026-03-12", "c.txt"), {"a.txt", "b.txt", "c.txt"});
}
TALVO_FTP_SERVER_VARIANTS(FtpLocalDatabaseTest);

}  // namespace
