// A job of the home made before the standard exclusions knew the programs' own files (its list
// empty): the real copy program never reads what the programs write while it runs (its logs,
// the settings store, temporary files and endpoints), so it never waits on one, and a second run
// of an unchanged home stores nothing. The XDG folders lie in their default places in the home.
#include "backup_run_fixture.h"

using namespace backup_run;

namespace {

class OwnFilesRunTest : public BackupRunTest {
 protected:
  void SetUp() override {
    CopyProgramTest::SetUp();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
    ::setenv("TALVO_HKCU_DB", Home(".config/talvo/registry.db").c_str(), 1);
    SetInt("Settings\\RunRetryDelay", 0);
    SetInt("Settings\\RunRetryCount", 2);
    SetText("Settings\\DayChangeTime", "00:00:00");
    SetInt("Settings\\DateRule", 0);
    SetText("Path000\\SourcePath", "C:\\");
    SetText("Path000\\DestPath", DriveForm(dir_ / "dest").str() + "\\");
    SetInt("Path000\\Flags", 0);
    Today("2026-03-10");
    for (const char* f : {"a.txt", "Documents/b.txt", ".config/talvo/drives.conf.keep"})
      HomeFile(f, std::string("the user's ") + f);
  }
  std::string Home(const std::string& rest = std::string()) const { return dir_ / ("home/" + rest); }
  void HomeFile(const std::string& name, const std::string& content) {
    const std::string path = dir_.WriteFile("home/" + name, content);
    struct timeval times[2] = {{Noon(2026, 3, 1), 0}, {Noon(2026, 3, 1), 0}};
    ::utimes(path.c_str(), times);
  }
  // The names stored on a date.
  std::set<std::string> Stored(const std::string& date) const {
    std::set<std::string> names;
    for (const auto& [name, content] : Tree(dir_ / ("dest/" + date), {"Chronoarchive.txt", kPart})) names.insert(name);
    return names;
  }
  std::string HomeLog() const { return TempDir::ReadFile(Home(".local/state/talvo/Chronoarchive/ChronoarchiveCopy.Log")); }
};

TEST_F(OwnFilesRunTest, TheProgramsOwnFilesInTheHomeAreNeverReadAndAnUnchangedHomeStoresNothing) {
  // What the programs left from earlier days, and a temporary file of theirs.
  HomeFile(".local/state/talvo/Chronoarchive/CX_Scheduler.Log", "an earlier day");
  HomeFile(".cache/talvo/temp/CX/staged.zip", "staging");
  ASSERT_EQ(Run(), 0) << HomeLog();
  EXPECT_EQ(Stored("2026-03-10"), (std::set<std::string>{"a.txt", "Documents/b.txt", ".config/talvo/drives.conf.keep"}))
      << HomeLog();
  // The store and its log were written during the run, in the home.
  EXPECT_TRUE(fs::exists(Home(".config/talvo/registry.db")));
  EXPECT_NE(HomeLog().find("Source Path"), std::string::npos);

  Today("2026-03-11");
  WaitForMaintenanceBatch(dir_ / "dest");
  ASSERT_EQ(Run(), 0) << HomeLog();
  EXPECT_FALSE(fs::exists(dir_ / "dest/2026-03-11")) << ::testing::PrintToString(Stored("2026-03-11"));
  EXPECT_EQ(HomeLog().find("Retry"), std::string::npos) << HomeLog();
  EXPECT_EQ(HomeLog().find("Access Error"), std::string::npos) << HomeLog();
}

}  // namespace
