// Where a job keeps its backup database, by the job value LocalDataStorage (1 locally, 2 in the
// destination, any other value locally exactly for an FTP destination), and the move of the
// database when that place changes: made by the real copy program against a local destination
// and the FTP test servers, the database read from where it lies afterwards.
#include <memory>
#include <string>

#include "backup_run_fixture.h"
#include "support/ftp_server.h"

namespace {

using namespace backup_run;

// The parameter: "local", or the name of an FTP server variant.
class LocalDatabaseTest : public BackupRunTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    if (GetParam() == "local") return;
    for (const FtpServerVariant& v : FtpServerVariants()) {
      if (FtpServerVariantName(v) != GetParam()) continue;
      std::string why;
      if (!FtpServer::Available(v.kind, &why)) GTEST_SKIP() << why;
      server_ = std::make_unique<FtpServer>(FtpServerOptions(v));
      ASSERT_TRUE(server_->Start()) << server_->error();
      OnServer(*server_);
      SetText("Path000\\LocalDBPath", "");
    }
  }
  bool Ftp() const { return server_ != nullptr; }
  // The destination's root folder as this machine sees it.
  std::string Root() const { return Ftp() ? server_->root() + "/backup/" : std::string(dir_ / "dest/"); }
  // A run of the day with one more file; the database as the run left it, read from where the
  // job keeps it now (empty when it is not there).
  std::string RunDay(const std::string& day, const std::string& file) {
    Today(day);
    Source(file, file + " content", Noon(2026, 3, 1));
    EXPECT_EQ(Run(), 0) << LogText();
    return TempDir::ReadFile((Text("Path000\\LocalDBPath").empty() ? Root() : LocalDb()) + kPart);
  }
  std::unique_ptr<FtpServer> server_;
};

// The database follows the setting there and back, and every run finds what the earlier ones
// stored.
TEST_P(LocalDatabaseTest, TheDatabaseMovesWithTheSettingAndKeepsItsHistory) {
  // The default keeps it locally exactly for a server; the other place first, by the setting.
  SetInt("Path000\\LocalDataStorage", Ftp() ? 2 : 1);
  std::string db = RunDay("2026-03-10", "a.txt");
  EXPECT_EQ(Text("Path000\\LocalDBPath"), Ftp() ? "" : LocalDbFolder().str());
  EXPECT_NE(db.find("a.txt|"), std::string::npos) << db;

  SetInt("Path000\\LocalDataStorage", 0);
  db = RunDay("2026-03-11", "b.txt");
  EXPECT_EQ(Text("Path000\\LocalDBPath"), Ftp() ? LocalDbFolder().str() : "");
  EXPECT_NE(db.find("a.txt|"), std::string::npos) << db;
  EXPECT_NE(db.find("b.txt|"), std::string::npos) << db;
  // The side given up keeps no database of its own.
  if (Ftp()) {
    EXPECT_FALSE(fs::exists(Root() + kPart));
    EXPECT_FALSE(fs::exists(Root() + "Chronoarchive.txt"));
  } else {
    EXPECT_FALSE(fs::exists(LocalDb()));
  }
  // The date directories keep their copies of the database either way.
  EXPECT_TRUE(fs::exists(Root() + "2026-03-11/" + kPart));

  SetInt("Path000\\LocalDataStorage", Ftp() ? 2 : 1);
  db = RunDay("2026-03-12", "c.txt");
  for (const char* name : {"a.txt|", "b.txt|", "c.txt|"}) EXPECT_NE(db.find(name), std::string::npos) << name;
  EXPECT_EQ(fs::exists(Root() + kPart), Ftp());
  EXPECT_EQ(fs::exists(LocalDb() + kPart), !Ftp());
}

// A move that cannot complete leaves the job on its old side with nothing lost; the next run
// moves it.
TEST_P(LocalDatabaseTest, AMoveThatBreaksOffLeavesTheOldSideInUse) {
  SetInt("Path000\\LocalDataStorage", 2);
  RunDay("2026-03-10", "a.txt");
  // Where the local folder belongs stands a file.
  const std::string folder = LocalDb().substr(0, LocalDb().size() - 1);
  fs::create_directories(fs::path(folder).parent_path());
  dir_.WriteFile(fs::relative(folder, dir_.path()).string(), "in the way");
  SetInt("Path000\\LocalDataStorage", 1);
  std::string db = RunDay("2026-03-11", "b.txt");
  EXPECT_EQ(Text("Path000\\LocalDBPath"), "");
  EXPECT_NE(db.find("a.txt|"), std::string::npos) << db;
  EXPECT_NE(db.find("b.txt|"), std::string::npos) << db;
  EXPECT_NE(LogText().find("Could not move the Data Base Files"), std::string::npos) << LogText();

  fs::remove(folder);
  db = RunDay("2026-03-12", "c.txt");
  EXPECT_EQ(Text("Path000\\LocalDBPath"), LocalDbFolder().str());
  for (const char* name : {"a.txt|", "b.txt|", "c.txt|"}) EXPECT_NE(db.find(name), std::string::npos) << name;
  EXPECT_FALSE(fs::exists(Root() + kPart));

  // Back into the destination, where a folder takes the part's name: the local side stays.
  fs::create_directories(Root() + kPart);
  SetInt("Path000\\LocalDataStorage", 2);
  db = RunDay("2026-03-13", "d.txt");
  EXPECT_EQ(Text("Path000\\LocalDBPath"), LocalDbFolder().str());
  for (const char* name : {"a.txt|", "b.txt|", "c.txt|", "d.txt|"})
    EXPECT_NE(db.find(name), std::string::npos) << name;
}

std::vector<std::string> Places() {
  std::vector<std::string> places{"local"};
  for (const FtpServerVariant& v : FtpServerVariants()) places.push_back(FtpServerVariantName(v));
  return places;
}
INSTANTIATE_TEST_SUITE_P(Places, LocalDatabaseTest, ::testing::ValuesIn(Places()),
                         [](const auto& info) { return info.param; });

}  // namespace
