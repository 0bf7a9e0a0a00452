// A copy run ended by SIGKILL (early, half-way, while the database is written; plain copies and
// ZIP parts; also on the last day of a year) and the next run a day later: every copy under the
// destination is listed in the database or gone, every listed copy is there, a restore as of
// each day gives back what the listed versions were, and the deletion rules can remove the
// broken run's date.
#include <cstdlib>
#include <string>
#include <utility>

#include "backup_run_fixture.h"
#include "platform/files/files.h"
#include "restore_as_of.h"

using namespace backup_run;

namespace {


struct KillCase {
  const char* name;
  bool yearEnd;         // the broken run on the last day of a year, else in March
  int afterCopies;      // the kill point: the broken run's copy of this many files whole (the workers
                        // copying beside it are killed wherever they are) ...
  int beforeEnd;        // ... or this many file operations before its last one (plain: 31 is the
                        // database part's first rename; ZIP: 41 finds three parts stored, 26 the
                        // database being written), once the copying is over
  int storedThatDay;    // of the changed files, these were stored by a whole run on the broken run's day
  bool zip = false;     // the job packs into ZIP parts
  // The source's files, and those the broken run stores anew (in ZIP parts of 300 files: some
  // parts are stored before the kill).
  int Files() const { return zip ? 800 : 240; }
  size_t Changed() const { return zip ? 700 : 160; }
};

class KilledRunNextDayTest : public BackupRunTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  static std::string Name(size_t i) { return "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt"; }
  static std::string ShortDate(const std::string& d) { return d.substr(2, 2) + d.substr(5, 2) + d.substr(8, 2); }
  static time_t NoonOf(const std::string& d) {
    return Noon(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2)));
  }
  // Every stored version of every database part in the job's database folder.
  std::map<std::string, std::set<std::string>> Listed() const {
    std::map<std::string, std::set<std::string>> all;
    for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name.rfind(kDataBaseFilePrefix, 0) != 0) continue;
      for (const auto& [file, dates] : StoredVersions(TempDir::ReadFile(e.path().string())))
        all[file].insert(dates.begin(), dates.end());
    }
    return all;
  }
  std::set<std::string> DateDirectories() const {
    std::set<std::string> dates;
    for (const auto& e : fs::directory_iterator(dir_ / "dest"))
      if (e.is_directory() && e.path().filename().string().size() == 10) dates.insert(e.path().filename().string());
    return dates;
  }
  // The copies in a date directory, unpacked from its ZIP parts (its own files left out).
  std::map<std::string, std::string> StoredIn(const std::string& date) {
    std::map<std::string, std::string> copies;
    for (const auto& [relative, content] : GetParam().zip ? RestoreZipParts(dir_ / "dest", date) : Copies(date)) {
      const std::string name = fs::path(relative).filename().string();
      if (name.rfind(kDataBaseFilePrefix, 0) != 0 && !platform::IsTemporaryName(name)) copies[relative] = content;
    }
    return copies;
  }
  void Write(const std::map<std::string, std::string>& files, const std::string& day) {
    for (const auto& [name, content] : files) Source(name, content, NoonOf(day));
  }
};

TEST_P(KilledRunNextDayTest, EveryCopyIsListedOrGoneAndTheRulesCanRemoveTheDate) {
  const KillCase& c = GetParam();
  if (c.zip) {
    if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    Job(kZipFlags);
    SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
  }
  // The first run, the broken one, the run after it, the run the rules delete in.
  const std::string first = c.yearEnd ? "2026-12-30" : "2026-03-10", killed = c.yearEnd ? "2026-12-31" : "2026-03-11",
                    next = c.yearEnd ? "2027-01-01" : "2026-03-12", last = c.yearEnd ? "2027-01-02" : "2026-03-13";
  std::map<std::string, std::string> before, changed;
  for (int i = 0; i < c.Files(); ++i) before[Name(i)] = "first " + std::string(4000 + i, 'a' + i % 26);
  for (size_t i = 0; i < c.Changed(); ++i) changed[Name(i)] = "second " + std::string(3000 + i, 'A' + i % 26);
  Today(first);
  Write(before, first);
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(dir_ / "dest");  // a ZIP job's run queues its thinning
  // A run on the broken run's day stored some changes before it.
  Today(killed);
  if (c.storedThatDay > 0) {
    std::map<std::string, std::string> some;
    for (int i = 0; i < c.storedThatDay; ++i) some[Name(i)] = changed[Name(i)];
    Write(some, killed);
    ASSERT_EQ(Run(), 0) << LogText();
    WaitForMaintenanceBatch(dir_ / "dest");
  }
  fs::copy(dir_ / "dest", dir_ / "dest.first", fs::copy_options::recursive);
  const std::string lastCopyDate = Text("Path000\\LastCopyDate"), doneDate = Text("Path000\\LastCopyDoneDate");

  Write(changed, killed);
  // The kill point: the nth whole copy, or a file operation counted on a whole run of it.
  std::pair<std::string, std::string> killAt{"TALVO_KILL_AT_STEP", "copied:" + std::to_string(c.afterCopies)};
  std::string of;
  if (c.beforeEnd > 0) {
    ASSERT_EQ(RunWith("TALVO_COUNT_FILE_OPERATIONS", dir_ / "operations"), 0) << LogText();
    const long long operations = std::atoll(TempDir::ReadFile(dir_ / "operations").c_str());
    WaitForMaintenanceBatch(dir_ / "dest");
    fs::remove_all(dir_ / "dest");
    fs::copy(dir_ / "dest.first", dir_ / "dest", fs::copy_options::recursive);
    SetText("Path000\\LastCopyDate", lastCopyDate);
    SetText("Path000\\LastCopyDoneDate", doneDate);
    SetInt("Path000\\AppBusy", 0);
    killAt = {"TALVO_KILL_AT_FILE_OPERATION", std::to_string(operations - c.beforeEnd)};
    of = " of " + std::to_string(operations);
  }
  SCOPED_TRACE("killed at " + killAt.first + "=" + killAt.second + of);
  ASSERT_EQ(RunWith(killAt.first.c_str(), killAt.second), 128 + SIGKILL);
  // The kill found the copying under way (a ZIP part stored; the copies up to the kill point
  // whole, a few more of the workers' perhaps, not all), or all copies made.
  if (c.zip) {
    EXPECT_TRUE(fs::exists(ZipPart(dir_ / "dest", killed, 1)));
  } else {
    const size_t made = StoredIn(killed).size(), storedBefore = static_cast<size_t>(c.storedThatDay);
    EXPECT_TRUE(c.beforeEnd > 0 ? made == c.Changed()
                                : made >= storedBefore + static_cast<size_t>(c.afterCopies) && made < c.Changed())
        << made;
  }

  Today(next);
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(dir_ / "dest");
  EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
  std::map<std::string, std::string> now = before;
  for (const auto& [name, content] : changed) now[name] = content;
  // Each copy on disk is a listed version and its source's copy; each listed version is on disk.
  const auto listed = Listed();
  std::map<std::string, std::map<std::string, std::string>> stored;
  for (const std::string& date : DateDirectories()) {
    stored[date] = StoredIn(date);
    for (const auto& [relative, content] : stored[date]) {
      const std::string file = fs::path(relative).filename().string();
      EXPECT_TRUE(listed.count(file) && listed.at(file).count(ShortDate(date)))
          << relative << " of " << date << " unlisted";
      EXPECT_EQ(content, date == first ? before.at(relative) : now.at(relative)) << relative << " of " << date;
    }
  }
  std::map<std::string, std::string> relativeOf;
  for (const auto& [relative, content] : before) relativeOf[fs::path(relative).filename().string()] = relative;
  for (const auto& [file, dates] : listed) {
    for (const std::string& date : {first, killed, next}) {
      EXPECT_TRUE(!dates.count(ShortDate(date)) || stored[date].count(relativeOf[file]))
          << file << " of " << date << " listed, not stored";
    }
    for (const std::string& date : dates)
      EXPECT_TRUE(date == ShortDate(first) || date == ShortDate(killed) || date == ShortDate(next))
          << file << " " << date;
  }
  // A restore as of each day with listed versions: the first run's files, the broken run's
  // where listed, the source.
  for (const std::string& date : {first, killed, next}) {
    if (!DateDirectories().count(date)) continue;
    SCOPED_TRACE("restored as of " + date);
    std::map<std::string, std::string> expected = date == first ? before : now;
    if (date == killed)
      for (auto& [relative, content] : expected)
        if (!listed.at(fs::path(relative).filename().string()).count(ShortDate(killed))) content = before.at(relative);
    const Restored restored = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date,
                                          dir_ / ("restored-" + date), {MyCString(kZipPassword)});
    EXPECT_TRUE(restored.outcome.Success()) << restored.outcome.Copied << "/" << restored.outcome.Selected;
    EXPECT_EQ(restored.files, expected);
  }
  if (HasFailure()) return;

  // Everything changes once more; keeping one backup, the older dates go.
  SetInt("Path000\\DeleteFlags", 0x3);
  SetInt("Path000\\Del_AfterBackups", 1);
  Today(last);
  for (auto& [name, content] : now) content += " third";
  Write(now, last);
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(dir_ / "dest");
  EXPECT_EQ(DateDirectories(), std::set<std::string>{last}) << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledRunNextDayTest,
    ::testing::Values(KillCase{"Early", false, 40, 0, 0}, KillCase{"HalfWay", false, 80, 0, 0},
                      KillCase{"HalfWayAfterARunThatDay", false, 50, 0, 60},
                      KillCase{"DatabaseWrite", false, 0, 31, 0}, KillCase{"DatabaseCopied", false, 0, 12, 0},
                      KillCase{"HalfWayAtYearEnd", true, 80, 0, 0},
                      KillCase{"DatabaseWriteAtYearEnd", true, 0, 31, 0},
                      KillCase{"ZipPartsStored", false, 0, 41, 0, true},
                      KillCase{"ZipDatabaseWrite", false, 0, 26, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
