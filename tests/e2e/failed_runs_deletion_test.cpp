// Deletion rules beside runs that failed: a good backup, then the user deletes, renames or changes
// a file and edits another, and two runs fail before they store anything (the destination full,
// mounted read-only, its server lost during the first copy, the run killed). The failed runs are no backups: no rule
// counts them, none of them deletes what it would not have deleted had it stored its work, and
// every date the database still lists restores the source as it was that day. The next good run
// after the fault is mended stores the changes.
#include <sys/statvfs.h>

#include <deque>
#include <random>

#include "backup_run_fixture.h"
#include "restore_as_of.h"
#include "support/small_file_system.h"

namespace failed_runs {

using namespace backup_run;

enum class Fault { FullDisk, ReadOnly, ServerGone, Killed };
enum class Change { Deleted, Renamed, Changed };

struct FailedRunCase {
  const char* name;
  int deleteFlags;
  int afterBackups;  // Del_AfterBackups
  int afterDays;     // Del_AfterDays
  int keepDays;      // Keep_Days
  Fault fault;
  Change change;
};

// `kilobytes` that no copy makes smaller.
std::string Big(char c, int kilobytes = 600) {
  std::mt19937 random(static_cast<unsigned>(c));
  std::string bytes(static_cast<size_t>(kilobytes) * 1024, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

class FailedRunsDeletionTest : public BackupRunTest, public ::testing::WithParamInterface<FailedRunCase> {
 protected:
  bool OnServer() const { return GetParam().fault == Fault::ServerGone; }
  std::string Backups() const { return OnServer() ? dir_ / "full/backup" : dir_ / "full/dest"; }
  std::string Part() const { return TempDir::ReadFile(OnServer() ? LocalDb() + kPart : Backups() + "/" + kPart); }
  // The dates the database lists as backups.
  std::set<std::string> Listed() const {
    std::set<std::string> dates;
    const std::vector<std::string> lines = Lines(Part());
    auto at = std::find(lines.begin(), lines.end(), "# Primary Backups:");
    if (at == lines.end()) return dates;
    for (++at; at != lines.end() && at->rfind("#", 0) != 0; ++at) dates.insert(at->substr(0, 10));
    return dates;
  }
  // Leaves `kilobytes` free on the small disk.
  void LeaveFree(int kilobytes) {
    struct statvfs st {};
    ASSERT_EQ(::statvfs((dir_ / "full").c_str(), &st), 0);
    const long long room = static_cast<long long>(st.f_bavail) * st.f_frsize - kilobytes * 1024LL;
    ASSERT_GT(room, 0);
    dir_.WriteFile("full/filler", std::string(static_cast<size_t>(room), 'f'));
  }
  // The names a restore as of `date` does not give back as the source held them that day (and
  // those it gives that the source did not hold). On a server the date directories up to that
  // day are laid over each other instead, which says nothing of files deleted meanwhile.
  std::vector<std::string> NotRestoredAsOf(const std::string& date, const std::map<std::string, std::string>& source) {
    std::map<std::string, std::string> files;
    if (!OnServer()) {
      const Restored r = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(Backups()).str() + "\\", date,
                                     dir_ / ("restore-" + date));
      EXPECT_TRUE(r.outcome.Success()) << date;
      files = r.files;
    } else {
      const std::string out = dir_ / ("laid-" + date);
      fs::remove_all(out);
      std::set<std::string> days;  // oldest first
      for (const auto& e : fs::directory_iterator(Backups()))
        if (e.is_directory() && e.path().filename().string() <= date) days.insert(e.path().filename());
      for (const std::string& d : days)
        fs::copy(Backups() + "/" + d, out, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      files = Tree(out, {"Chronoarchive.txt"});
    }
    std::vector<std::string> wrong;
    for (const auto& [name, content] : source) {
      auto found = files.find(name);
      if (found == files.end() || found->second != content) wrong.push_back(name);
    }
    if (!OnServer())
      for (const auto& file : files)
        if (!source.count(file.first)) wrong.push_back("+" + file.first);
    return wrong;
  }
  // The first run that fails loses its server in the middle of its first copy (the copies
  // passed their first megabyte); the next finds none.
  int FailingRun(FtpServer& server) {
    switch (GetParam().fault) {
      case Fault::Killed:
        // Killed as its database phase begins: it stored nothing the disk could take.
        return RunWith("TALVO_KILL_AT_STEP", "database:1");
      case Fault::ServerGone:
        if (!server.running()) return Run();
        // Killed: its connections break off at once.
        return RunChangedAt("megabyte", [&] { server.Kill(); });
      default:
        return Run();
    }
  }
};

TEST_P(FailedRunsDeletionTest, EveryListedDateRestoresItsDayAfterRunsThatStoredNothing) {
  const FailedRunCase& c = GetParam();
  SmallFileSystem disk(dir_ / "full", 8192);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  SetText("Path000\\DestPath", DriveForm(dir_ / "full/dest").str() + "\\");
  FtpServer::Options options;
  options.root = dir_ / "full";
  FtpServer server(options);
  if (OnServer()) {
    std::string why;
    if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server.Start()) << server.error();
    BackupRunTest::OnServer(server);
  }
  SetInt("Path000\\DeleteFlags", c.deleteFlags);
  SetInt("Path000\\Del_AfterBackups", c.afterBackups);
  SetInt("Path000\\Del_AfterDays", c.afterDays);
  SetInt("Path000\\Keep_Days", c.keepDays);

  std::map<std::string, std::map<std::string, std::string>> sourceOf;
  Source("unchanged.txt", "never changed", Noon(2026, 3, 1));
  Source("gone.bin", Big('g'), Noon(2026, 3, 2));
  Source("edited.bin", Big('e', 1200), Noon(2026, 3, 3));
  Today("2026-03-10");
  ASSERT_EQ(Run(), 0) << LogText();
  sourceOf["2026-03-10"] = Tree(dir_ / "src");

  // The user's changes; each one needs room the faulty destination does not give.
  switch (c.change) {
    case Change::Deleted:
      fs::remove(dir_ / "src/gone.bin");
      break;
    case Change::Renamed:
      fs::rename(dir_ / "src/gone.bin", dir_ / "src/moved.bin");
      break;
    case Change::Changed:
      Source("gone.bin", Big('G'), Noon(2026, 3, 14));
      break;
  }
  Source("edited.bin", Big('E', 1200), Noon(2026, 3, 14));
  switch (c.fault) {
    case Fault::FullDisk:
    case Fault::Killed:
      LeaveFree(150);
      break;
    case Fault::ReadOnly:
      ASSERT_TRUE(disk.SetReadOnly(true));
      break;
    case Fault::ServerGone:
      break;
  }
  for (const char* day : {"2026-03-15", "2026-03-16"}) {
    SCOPED_TRACE(day);
    Today(day);
    const int code = FailingRun(server);
    EXPECT_NE(code, 0) << LogText();
    // (A server lost during an upload may keep the part it received: the next run repairs it.)
    if (!OnServer()) {
      EXPECT_FALSE(fs::exists(Backups() + "/" + day + "/edited.bin")) << "the fault let a copy through";
    }
  }
  switch (c.fault) {
    case Fault::ReadOnly:
      ASSERT_TRUE(disk.SetReadOnly(false));
      break;
    case Fault::ServerGone:
      ASSERT_TRUE(server.Start()) << server.error();
      BackupRunTest::OnServer(server);  // its new port
      break;
    default:
      disk.Unfill();
      break;
  }

  // Only the good run is a backup, and it still holds the user's file as it was that day.
  EXPECT_EQ(Listed(), std::set<std::string>{"2026-03-10"}) << Part();
  EXPECT_EQ(NotRestoredAsOf("2026-03-10", sourceOf["2026-03-10"]), std::vector<std::string>{}) << LogText();

  // The next good run stores the changes; both days restore.
  Today("2026-03-17");
  ASSERT_EQ(Run(), 0) << LogText();
  sourceOf["2026-03-17"] = Tree(dir_ / "src");
  const std::set<std::string> listed = Listed();
  EXPECT_TRUE(listed.count("2026-03-17")) << Part();
  EXPECT_EQ(NotRestoredAsOf("2026-03-17", sourceOf["2026-03-17"]), std::vector<std::string>{}) << LogText();
}

constexpr int kCount = 0x1 | 0x2;
constexpr int kAge = 0x1 | 0x4;
constexpr int kCountKeepDays = 0x1 | 0x2 | 0x20;

// {keep the newest two, older than three days, keep one but the last two days} x the faults x
// the changes.
std::vector<FailedRunCase> Cases() {
  struct Rule {
    const char* name;
    int flags, afterBackups, afterDays, keepDays;
  };
  static std::deque<std::string> names;  // the cases' names, kept while the tests run
  std::vector<FailedRunCase> cases;
  for (const Rule r : {Rule{"KeepTwo", kCount, 2, 0, 0}, Rule{"OlderThanThreeDays", kAge, 20, 3, 0},
                       Rule{"KeepOneButTwoDays", kCountKeepDays, 1, 0, 2}})
    for (const auto& [faultName, fault] : {std::pair{"FullDisk", Fault::FullDisk}, std::pair{"ReadOnly", Fault::ReadOnly},
                                           std::pair{"ServerGone", Fault::ServerGone}, std::pair{"Killed", Fault::Killed}})
      for (const auto& [changeName, change] : {std::pair{"Deleted", Change::Deleted}, std::pair{"Renamed", Change::Renamed},
                                               std::pair{"Changed", Change::Changed}}) {
        names.push_back(std::string(r.name) + faultName + changeName);
        cases.push_back({names.back().c_str(), r.flags, r.afterBackups, r.afterDays, r.keepDays, fault, change});
      }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedRunsDeletionTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace failed_runs

namespace failed_runs {

// A database an earlier program wrote lists the date of a run that stored nothing (a volume of
// 1 KB, no version under it). The next run leaves it out, says so, and does not count it: the
// rule that keeps the newest two keeps the one good backup whole.
TEST_F(BackupRunTest, ADateOfARunThatStoredNothingIsNoBackup) {
  SetInt("Path000\\DeleteFlags", 0x1 | 0x2);
  SetInt("Path000\\Del_AfterBackups", 2);
  Source("kept.txt", "kept");
  Source("gone.txt", "deleted after the first backup");
  Today("2026-03-01");
  ASSERT_EQ(Run(), 0) << LogText();
  const std::map<std::string, std::string> first = Tree(dir_ / "src");
  fs::remove(dir_ / "src/gone.txt");
  std::string db = Database();
  const size_t line = db.find("\r\n", db.find("\r\n2026-03-01 ", db.find("# Primary Backups:")) + 2);
  ASSERT_NE(line, std::string::npos) << db;
  db.insert(line, "\r\n2026-03-03 I 1 0 A");
  dir_.WriteFile("dest/" + std::string(kPart), db);
  fs::create_directories(DateDir("2026-03-03"));

  Today("2026-03-05");
  Source("kept.txt", "kept, edited", Noon(2026, 3, 5));
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_NE(LogText().find("1 backup dates that hold no copy (of runs that stored nothing) are no backups"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(Database().find("\r\n2026-03-03 "), std::string::npos) << Database();
  EXPECT_NE(Database().find("\r\n2026-03-01 "), std::string::npos) << Database();
  const Restored r = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", "2026-03-01",
                                 dir_ / "out");
  EXPECT_EQ(r.files, first);
}

}  // namespace failed_runs
