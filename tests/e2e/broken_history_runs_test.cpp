// What the real copy program does when the destination's history is at stake: a database part
// that is there and cannot be opened ends the job before anything is written (never a new
// history over the old one), and two runs killed in a row (the first after its copies, the
// second during its copies) lose neither run's copies once a third run completes.
#include <signal.h>

#include <cstdlib>

#include "backup_run_fixture.h"
#include "platform/files/files.h"
#include "restore_as_of.h"
#include "support/stored_versions.h"

using namespace backup_run;

namespace {

class BrokenHistoryRunsTest : public BackupRunTest {
 protected:
  static time_t NoonOf(const std::string& d) {
    return Noon(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2)));
  }
  static std::string ShortDate(const std::string& d) { return d.substr(2, 2) + d.substr(5, 2) + d.substr(8, 2); }
  void Write(const std::map<std::string, std::string>& files, const std::string& day) {
    for (const auto& [name, content] : files) Source(name, content, NoonOf(day));
  }
  Restored RestoreAs(const std::string& date) {
    const std::string to = dir_ / ("restore-" + date);
    Restored restored = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date, to);
    fs::remove_all(to);
    fs::remove(to + ".Log");
    return restored;
  }
  // The job's registry values a run changes that a repeated run must find as they were.
  std::map<std::string, std::string> RunValues() const {
    return {{"LastCopyDate", Text("Path000\\LastCopyDate")},
            {"LastCopyDoneDate", Text("Path000\\LastCopyDoneDate")},
            {"AppBusy", std::to_string(Int("Path000\\AppBusy", 0))}};
  }
  void SetRunValues(const std::map<std::string, std::string>& values) {
    SetText("Path000\\LastCopyDate", values.at("LastCopyDate"));
    SetText("Path000\\LastCopyDoneDate", values.at("LastCopyDoneDate"));
    SetInt("Path000\\AppBusy", std::atoi(values.at("AppBusy").c_str()));
  }
  // The destination and the job's values as they are now, and back to them.
  void Keep(const std::string& name) {
    fs::remove_all(dir_ / name);
    fs::copy(dir_ / "dest", dir_ / name, fs::copy_options::recursive);
    kept_[name] = RunValues();
  }
  void Restore(const std::string& name) {
    fs::remove_all(dir_ / "dest");
    fs::copy(dir_ / name, dir_ / "dest", fs::copy_options::recursive);
    SetRunValues(kept_.at(name));
  }
  // A run of the day killed at its file operation `beforeEnd` before a whole run's last, or, with
  // `madeIn` (0), at the first of the shares of a whole run's operations that leaves between one
  // copy and all but one of `changed` in the date directory `madeIn`; the whole run is made first
  // to count them, from the same start.
  void KilledRun(int beforeEnd, const std::string& madeIn = "", size_t changed = 0) {
    Keep("dest.before-kill");
    ASSERT_EQ(RunWith("TALVO_COUNT_FILE_OPERATIONS", dir_ / "operations"), 0) << LogText();
    const long long operations = std::atoll(TempDir::ReadFile(dir_ / "operations").c_str());
    WaitForMaintenanceBatch(dir_ / "dest");
    for (double share : {0.6, 0.7, 0.8, 0.85, 0.9, 0.95}) {
      Restore("dest.before-kill");
      const long long at = beforeEnd > 0 ? operations - beforeEnd : static_cast<long long>(operations * share);
      SCOPED_TRACE("killed at file operation " + std::to_string(at) + " of " + std::to_string(operations));
      ASSERT_EQ(RunWith("TALVO_KILL_AT_FILE_OPERATION", std::to_string(at)), 128 + SIGKILL);
      if (beforeEnd > 0) return;
      const size_t made = fs::exists(DateDir(madeIn)) ? Copies(madeIn).size() : 0;
      if (made > 0 && made < changed) return;
    }
    FAIL() << "no kill point fell into the copies of " << madeIn;
  }
  std::map<std::string, std::set<std::string>> Listed() const { return StoredVersions(Database()); }
  std::map<std::string, std::map<std::string, std::string>> kept_;
};

// The newest part turned into a folder (it stands for any part that cannot be opened): the job
// ends with the error and writes nothing; with the part back the next run goes on with the
// whole history.
TEST_F(BrokenHistoryRunsTest, APartThatCannotBeOpenedEndsTheJobBeforeAnythingIsWritten) {
  Source("a.txt", "alpha 1", NoonOf("2026-03-10"));
  Source("b.txt", "beta 1", NoonOf("2026-03-10"));
  ASSERT_EQ(Run(), 0) << LogText();
  Today("2026-03-11");
  Source("a.txt", "alpha 2", NoonOf("2026-03-11"));
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string part = dir_ / (std::string("dest/") + kPart);
  fs::rename(part, part + ".away");
  fs::create_directory(part);

  Today("2026-03-12");
  Source("a.txt", "alpha 3", NoonOf("2026-03-12"));
  const std::string logBefore = LogText();
  EXPECT_NE(Run(), 0) << LogText();
  const std::string log = LogText().substr(logBefore.size());
  EXPECT_NE(log.find("Could not open Data Base File"), std::string::npos) << log;
  EXPECT_NE(log.find("the job ends before anything is written"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(DateDir("2026-03-12"))) << LogText();
  EXPECT_TRUE(fs::is_directory(part));
  EXPECT_EQ(Int("Path000\\AppBusy", 0) & 0x2, 0);

  fs::remove(part);
  fs::rename(part + ".away", part);
  ASSERT_EQ(Run(), 0) << LogText();
  const auto listed = Listed();
  EXPECT_EQ(listed.at("a.txt"), (std::set<std::string>{"260310", "260311", "260312"})) << Database();
  EXPECT_EQ(RestoreAs("2026-03-10").files,
            (std::map<std::string, std::string>{{"a.txt", "alpha 1"}, {"b.txt", "beta 1"}}));
  EXPECT_EQ(RestoreAs("2026-03-11").files,
            (std::map<std::string, std::string>{{"a.txt", "alpha 2"}, {"b.txt", "beta 1"}}));
}

// D2 killed after its copies (its control file complete, the part being renamed), D3 killed
// half-way through its copies, D4 completes: every copy of D2 and D3 in the destination is
// listed, and a restore as of each day gives that day's files.
TEST_F(BrokenHistoryRunsTest, TwoKilledRunsInARowLoseNeitherRunsCopies) {
  auto name = [](int i) { return "d" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".txt"; };
  const std::vector<std::string> days = {"2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13"};
  std::map<std::string, std::map<std::string, std::string>> sourceOf;
  std::map<std::string, std::string> files;
  for (int i = 0; i < 200; ++i) files[name(i)] = "first " + std::string(3000 + i, 'a' + i % 26);
  Today(days[0]);
  Write(files, days[0]);
  ASSERT_EQ(Run(), 0) << LogText();
  sourceOf[days[0]] = files;

  // D2: half of the files change; killed once every copy and the control file are made.
  Today(days[1]);
  std::map<std::string, std::string> changed;
  for (int i = 0; i < 100; ++i) changed[name(i)] = files[name(i)] = "second " + std::string(2000 + i, 'A' + i % 26);
  Write(changed, days[1]);
  sourceOf[days[1]] = files;
  // 28 operations before the end of a whole run: the database part is being put in place; a
  // run whose messages file is already empty leaves it alone at its end.
  KilledRun(28);
  if (HasFatalFailure()) return;
  ASSERT_EQ(Int("Path000\\AppBusy", 0) & 0x2, 0x2);

  // D3: other files change; killed half-way through its copies.
  Today(days[2]);
  changed.clear();
  for (int i = 100; i < 200; ++i) changed[name(i)] = files[name(i)] = "third " + std::string(2500 + i, 'k' + i % 10);
  Write(changed, days[2]);
  sourceOf[days[2]] = files;
  KilledRun(0, days[2], changed.size());
  if (HasFatalFailure()) return;

  Today(days[3]);
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(dir_ / "dest");
  EXPECT_EQ(Int("Path000\\AppBusy", 0) & 0x2, 0);
  sourceOf[days[3]] = files;
  // Every copy on disk is listed under its date; D2's copies are all there.
  const auto listed = Listed();
  for (const std::string& day : days) {
    if (!fs::exists(DateDir(day))) continue;
    for (const auto& [relative, content] : Copies(day)) {
      const std::string file = fs::path(relative).filename().string();
      EXPECT_TRUE(listed.count(file) && listed.at(file).count(ShortDate(day))) << relative << " of " << day << " unlisted";
      EXPECT_EQ(content, sourceOf[day].at(relative)) << relative << " of " << day;
    }
  }
  EXPECT_EQ(Copies(days[1]).size(), 100u);
  // A restore as of each day gives that day's files; as of D3 a file D3 did not get to copy
  // gives its copy of D2.
  for (const std::string& day : days) {
    SCOPED_TRACE("restored as of " + day);
    std::map<std::string, std::string> expected = sourceOf[day];
    if (day == days[2])
      for (auto& [relative, content] : expected)
        if (!listed.at(fs::path(relative).filename().string()).count(ShortDate(day))) content = sourceOf[days[1]].at(relative);
    const Restored restored = RestoreAs(day);
    EXPECT_TRUE(restored.outcome.Success());
    EXPECT_EQ(restored.files, expected);
  }
  // The control files kept of the broken runs went with the part that lists them.
  for (const auto& e : fs::directory_iterator(dir_ / "dest"))
    EXPECT_EQ(e.path().filename().string().find("Chronoarchive.broken"), std::string::npos) << e.path();
}

}  // namespace
