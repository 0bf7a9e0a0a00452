// The deletion rules over real runs: ChronoCopy backs up a changing source every second day,
// the job keeps three backups or five days, and afterwards a restore as of every backup the
// rules keep gives back the source as it was on that day, byte for byte, plain and packed, on a
// local destination and on an FTP server.
#include <chrono>
#include <functional>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "backup_run_fixture.h"
#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "restore_as_of.h"
#include "support/ftp_server.h"
#include "support/run_tool.h"

namespace {

using namespace backup_run;

// The run hands its batch to the maintenance program; the next run waits until that is done
// (the program holds the job meanwhile). A program that found the job still marked as being
// copied leaves the batch for the program the next run starts; then it is enough that it ended.
void WaitForMaintenanceOf(const std::string& databaseFolder) {
  const std::string batch = databaseFolder + "CXMaintenanceBatch.dat";
  auto waitWhile = [](const std::function<bool()>& busy, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (busy() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !busy();
  };
  if (waitWhile([&] { return fs::exists(batch) || (Int("Path000\\AppBusy", 0) & 0x4); }, 10)) return;
  const std::string title = GetMaintenanceWindowTitle(0).str();
  EXPECT_TRUE(waitWhile(
      [&] { return platform::ipc::FindWindow(title) != nullptr || (Int("Path000\\AppBusy", 0) & 0x4); }, 120))
      << TempDir::ReadFile(batch);
}

struct RuleCase {
  const char* name;
  int deleteFlags;
  const char* value;  // the rule's registry value
  int amount;
  bool zip;
  bool ftp;
};

// A job on a local folder or an FTP server, its backups plain or in ZIP parts.
class RulesRunBase : public BackupRunTest {
 protected:
  void SetUpDestination(bool zip, bool ftp) {
    zip_ = zip;
    ftp_ = ftp;
    if (zip && !HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    if (zip) {
      Job(kZipFlags);
      SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
    }
    if (ftp) {
      std::string why;
      if (!FtpServer::Available(FtpServerKind::Pyftpdlib, &why)) GTEST_SKIP() << why;
      ASSERT_TRUE(server_.Start()) << server_.error();
      OnServer(server_);
    }
  }
  // The folder that holds the date directories, and the one that holds the database.
  std::string Backups() const { return ftp_ ? server_.root() + "/backup" : std::string(dir_ / "dest"); }
  std::string DatabaseFolder() const { return ftp_ ? LocalDb() : std::string(dir_ / "dest") + "/"; }
  std::set<std::string> DateDirectories() const {
    std::set<std::string> dates;
    for (const auto& e : fs::directory_iterator(Backups()))
      if (e.is_directory() && e.path().filename().string().rfind("2026-", 0) == 0) dates.insert(e.path().filename());
    return dates;
  }
  void WaitForMaintenance() { WaitForMaintenanceOf(DatabaseFolder()); }
  // The date directories up to `date` laid over each other, oldest first (ZIP parts unpacked).
  std::map<std::string, std::string> LaidOver(const std::string& date) {
    const std::string out = dir_ / ("laid-" + date);
    fs::remove_all(out);
    for (const std::string& d : DateDirectories()) {
      if (d > date) break;
      if (zip_) {
        for (int n = 0; n < 100; ++n) {
          if (!fs::exists(ZipPart(Backups(), d, n))) continue;
          EXPECT_EQ(RunTool({"unzip", "-oq", "-P", kZipPassword, ZipPart(Backups(), d, n), "-d", out}), 0) << d;
        }
      } else {
        fs::copy(Backups() + "/" + d, out, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      }
    }
    return Tree(out, {"Chronoarchive.txt", kPart});
  }

  bool zip_ = false;
  bool ftp_ = false;
  FtpServer server_;
};

class DeletionRulesRunTest : public RulesRunBase, public ::testing::WithParamInterface<RuleCase> {
 protected:
  void SetUp() override {
    RulesRunBase::SetUp();
    const RuleCase& c = GetParam();
    SetUpDestination(c.zip, c.ftp);
    if (IsSkipped() || HasFatalFailure()) return;
    SetInt("Path000\\DeleteFlags", c.deleteFlags);
    SetInt(std::string("Path000\\") + c.value, c.amount);
  }
};

// Every second day from 1 to 15 March: a file never changed, one changed on the 5th and the
// 11th, one new on the 7th, one deleted after the 5th, one changed every time.
TEST_P(DeletionRulesRunTest, ARestoreAsOfEveryKeptBackupIsTheSourceOfThatDay) {
  std::map<std::string, std::map<std::string, std::string>> sourceOf;
  Source("unchanged.txt", "written before the first backup", Noon(2026, 2, 20));
  for (int day = 1; day <= 15; day += 2) {
    char date[11];
    std::snprintf(date, sizeof date, "2026-03-%02d", day);
    Today(date);
    if (day == 1) Source("changed.txt", "first", Noon(2026, 2, 25));
    if (day == 5) Source("changed.txt", "second, longer", Noon(2026, 3, 5));
    if (day == 11) Source("changed.txt", "third", Noon(2026, 3, 11));
    if (day == 1) Source("gone.txt", "gone after the 5th", Noon(2026, 2, 26));
    if (day == 7) fs::remove(dir_ / "src/gone.txt");
    if (day == 7) Source("late.txt", "new on the 7th", Noon(2026, 3, 7));
    Source("sub/every.txt", std::string("every run: ") + date, Noon(2026, 3, day));
    sourceOf[date] = Tree(dir_ / "src");
    ASSERT_EQ(Run(), 0) << LogText();
    WaitForMaintenance();
  }

  // The rules keep the last three backups; the only copies of the unchanged file (1st) and of
  // the new one (7th) stay where they lie, and nothing else of those days.
  const std::set<std::string> kept = {"2026-03-11", "2026-03-13", "2026-03-15"};
  EXPECT_EQ(DateDirectories(), (std::set<std::string>{"2026-03-01", "2026-03-07", "2026-03-11", "2026-03-13", "2026-03-15"}));
  if (!zip_) {
    EXPECT_EQ(Tree(Backups() + "/2026-03-01", {"Chronoarchive.txt", kPart}),
              (std::map<std::string, std::string>{{"unchanged.txt", "written before the first backup"}}));
    EXPECT_EQ(Tree(Backups() + "/2026-03-07", {"Chronoarchive.txt", kPart}),
              (std::map<std::string, std::string>{{"late.txt", "new on the 7th"}}));
  }
  EXPECT_NE(LogText().find("versions kept back from deletion"), std::string::npos) << LogText();

  for (const std::string& date : kept) {
    SCOPED_TRACE(date);
    if (ftp_) {
      // Every file of the day comes back from the directories on the server.
      const std::map<std::string, std::string> laid = LaidOver(date);
      for (const auto& [name, content] : sourceOf[date]) {
        auto found = laid.find(name);
        EXPECT_TRUE(found != laid.end() && found->second == content) << name;
      }
      continue;
    }
    const Restored restored = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\",
                                          date, dir_ / ("restore-" + date), {MyCString(kZipPassword)});
    EXPECT_TRUE(restored.outcome.Success()) << restored.outcome.Copied << "/" << restored.outcome.Selected;
    EXPECT_EQ(restored.files, sourceOf[date]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DeletionRulesRunTest,
    ::testing::Values(RuleCase{"KeepThreeBackups", 0x3, "Del_AfterBackups", 3, false, false},
                      RuleCase{"KeepFiveDays", 0x5, "Del_AfterDays", 5, false, false},
                      RuleCase{"KeepThreeBackupsZip", 0x3, "Del_AfterBackups", 3, true, false},
                      RuleCase{"KeepFiveDaysZip", 0x5, "Del_AfterDays", 5, true, false},
                      RuleCase{"KeepThreeBackupsOnAServer", 0x3, "Del_AfterBackups", 3, false, true},
                      RuleCase{"KeepThreeBackupsZipOnAServer", 0x3, "Del_AfterBackups", 3, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A database written before deletions kept such copies: the date that held the file's only
// copy was deleted and its version left as a reference entry. The next run copies it again.
TEST_F(BackupRunTest, AFileWhoseNewestVersionIsOnlyAReferenceIsCopiedAgain) {
  Source("a.txt", "alpha");
  Source("b.txt", "beta");
  Today("2026-03-01");
  ASSERT_EQ(Run(), 0) << LogText();
  Today("2026-03-03");
  Source("b.txt", "beta 2", Noon(2026, 3, 3));
  ASSERT_EQ(Run(), 0) << LogText();
  // What the old deletion left: the directory of the 1st gone, a.txt's version a reference.
  fs::remove_all(DateDir("2026-03-01"));
  std::string db = Database();
  const size_t primary = db.find("\r\n2026-03-01 ", db.find("# Primary Backups:"));
  ASSERT_NE(primary, std::string::npos) << db;
  db.erase(primary, db.find("\r\n", primary + 2) - primary);
  const size_t entry = db.find("|*", db.find("a.txt|"));
  ASSERT_NE(entry, std::string::npos) << db;
  db[entry + 1] = ' ';
  dir_.WriteFile("dest/" + std::string(kPart), db);

  Today("2026-03-05");
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(Copies("2026-03-05"), (std::map<std::string, std::string>{{"a.txt", "alpha"}}));
  EXPECT_NE(PartLine("a.txt").find("|*"), std::string::npos) << PartLine("a.txt");
  EXPECT_NE(LogText().find("1 files are copied again"), std::string::npos) << LogText();
}

struct QuarterCase {
  const char* name;
  int deleteFlags;
  int afterBackups;  // Del_AfterBackups
  int days;          // Del_AfterDays and Keep_Zeithorizont; 0: none
  std::set<std::string> keptAtLast;
  bool zip = false;
  bool ftp = false;
};

// A date directory on a server also holds the copy of the database part written that day.
std::map<std::string, std::string> WithoutDatabaseCopies(std::map<std::string, std::string> files) {
  std::erase_if(files, [](const auto& file) { return file.first.rfind("ChronarkData-", 0) == 0; });
  return files;
}

class QuarterRunTest : public RulesRunBase, public ::testing::WithParamInterface<QuarterCase> {
 protected:
  void SetUp() override {
    RulesRunBase::SetUp();
    SetUpDestination(GetParam().zip, GetParam().ftp);
  }
};

// Runs every tenth day from 2 March to 31 May, each changing one file, two files never changed:
// the database is kept in quarter parts, so from April on what the rules keep lies partly in the
// part of January to March. After every run a restore as of every day the rules keep (every day
// of the time horizon, or the backups kept) gives back the source of that day, and every copy a
// date directory keeps is listed by a database part. On a server the days are laid over each
// other instead of restored, and a day's ZIP parts stand for its copies.
TEST_P(QuarterRunTest, EveryVersionARecoveryTheRulesKeepNeedsStaysAcrossAQuarter) {
  const QuarterCase& c = GetParam();
  SetInt("Path000\\DeleteFlags", c.deleteFlags);
  SetInt("Path000\\Del_AfterBackups", c.afterBackups);
  if (c.days > 0) {
    SetInt("Path000\\Del_AfterDays", c.days);
    SetInt("Path000\\Keep_Zeithorizont", c.days);
  }
  Source("unchanged.txt", "written long before", Noon(2025, 12, 1));
  Source("other.txt", "also written long before", Noon(2025, 12, 1));
  auto dateText = [](time_t t) {
    char text[11];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&t));
    return std::string(text);
  };
  std::map<std::string, std::map<std::string, std::string>> sourceOf;
  for (int k = 0; k < 10; ++k) {
    const time_t noon = Noon(2026, 3, 2 + 10 * k);
    const std::string date = dateText(noon);
    SCOPED_TRACE(date);
    Today(date);
    Source("changing.txt", "run " + date, noon);
    sourceOf[date] = Tree(dir_ / "src");
    ASSERT_EQ(Run(), 0) << LogText();
    WaitForMaintenance();

    // The days to recover: those of the horizon (the first day of it, then every later backup),
    // or the backups the count keeps.
    std::set<std::string> days;
    if (c.days > 0) {
      const std::string horizon = dateText(Noon(2026, 3, 2 + 10 * k - (c.days - 1)));
      days.insert(horizon);
      for (const auto& [run, files] : sourceOf)
        if (run > horizon) days.insert(run);
    } else {
      for (auto run = sourceOf.rbegin(); run != sourceOf.rend() && static_cast<int>(days.size()) < c.afterBackups; ++run)
        days.insert(run->first);
    }
    for (const std::string& day : days) {
      auto before = sourceOf.upper_bound(day);
      if (before == sourceOf.begin()) continue;
      --before;
      if (ftp_) {
        EXPECT_EQ(WithoutDatabaseCopies(LaidOver(day)), before->second) << "as of " << day;
        continue;
      }
      const Restored restored = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", day,
                                            dir_ / ("restore-" + date + "-" + day), {MyCString(kZipPassword)});
      EXPECT_TRUE(restored.outcome.Success()) << "as of " << day << ": " << restored.outcome.Copied << "/"
                                              << restored.outcome.Selected << LogText();
      EXPECT_EQ(restored.files, before->second) << "as of " << day;
    }

    // Every copy in a date directory is a version some database part lists.
    if (zip_ || ftp_) continue;
    std::string parts;
    for (const auto& e : fs::directory_iterator(dir_ / "dest"))
      if (e.is_regular_file() && e.path().filename().string().rfind("ChronarkData-", 0) == 0)
        parts += TempDir::ReadFile(e.path().string());
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
      if (!e.is_directory()) continue;
      const std::string day = e.path().filename().string();
      const std::string stamp = day.substr(2, 2) + day.substr(5, 2) + day.substr(8, 2);
      for (const auto& [name, content] : Tree(e.path().string(), {"Chronoarchive.txt"})) {
        if (name.rfind("ChronarkData-", 0) == 0) continue;
        const std::regex listed("(^|\\n)[^|\\r\\n]*" + std::regex_replace(name, std::regex("\\."), "\\.") +
                                "\\|[^\\r\\n]*\\|\\*[0-9]{6}:[0-9]{4}>" + stamp);
        EXPECT_TRUE(std::regex_search(parts, listed)) << day << "/" << name << " is listed by no database part";
      }
    }
  }
  // The first backup stays for the only copies of the files never changed (a ZIP part is kept
  // whole).
  EXPECT_EQ(DateDirectories(), c.keptAtLast);
  if (!zip_) {
    EXPECT_EQ(WithoutDatabaseCopies(LaidOver("2026-03-02")),
              (std::map<std::string, std::string>{{"other.txt", "also written long before"},
                                                  {"unchanged.txt", "written long before"}}));
  }
}

// The simple rules with a horizon of 45 days: on 31 May the days from 17 April on need the copy
// of 11 April and every later one.
INSTANTIATE_TEST_SUITE_P(
    Rules, QuarterRunTest,
    ::testing::Values(QuarterCase{"HorizonOf45Days", 0x1 | 0x2 | 0x4 | 0x400, 4, 45,
                                  {"2026-03-02", "2026-04-11", "2026-04-21", "2026-05-01", "2026-05-11", "2026-05-21",
                                   "2026-05-31"}},
                      QuarterCase{"KeepThreeBackups", 0x3, 3, 0, {"2026-03-02", "2026-05-11", "2026-05-21", "2026-05-31"}},
                      QuarterCase{"HorizonOf45DaysZip", 0x1 | 0x2 | 0x4 | 0x400, 4, 45,
                                  {"2026-03-02", "2026-04-11", "2026-04-21", "2026-05-01", "2026-05-11", "2026-05-21",
                                   "2026-05-31"},
                                  true, false},
                      QuarterCase{"KeepThreeBackupsOnAServer", 0x3, 3, 0,
                                  {"2026-03-02", "2026-05-11", "2026-05-21", "2026-05-31"}, false, true},
                      QuarterCase{"HorizonOf45DaysZipOnAServer", 0x1 | 0x2 | 0x4 | 0x400, 4, 45,
                                  {"2026-03-02", "2026-04-11", "2026-04-21", "2026-05-01", "2026-05-11", "2026-05-21",
                                   "2026-05-31"},
                                  true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
