// A damaged version entry in a job's database costs only that entry: real ChronoCopy runs, one
// damaged piece put into the part between them, plain and ZIP jobs.
#include "backup_run_fixture.h"

using namespace backup_run;

namespace {

class DamagedEntryRunTest : public BackupRunTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The fields and versions of a part line, without the presence history.
  static std::string Versions(const std::string& line) { return line.substr(0, line.find('?')); }
  // Puts `piece` in place of the first `what` after the start of `name`'s line.
  void Damage(const std::string& name, const std::string& what, const std::string& piece) {
    std::string db = Database();
    const size_t line = db.find("\n0" + name + "|");
    ASSERT_NE(line, std::string::npos) << db;
    const size_t at = db.find(what, line);
    ASSERT_LT(at, db.find("\r\n", line + 1)) << db;
    db.replace(at, what.size(), piece);
    dir_.WriteFile(std::string("dest/") + kPart, db);
  }
};

TEST_P(DamagedEntryRunTest, ADamagedVersionCostsOnlyItselfAndIsLogged) {
  const bool zip = GetParam();
  if (zip) {
    Job(kZipFlags);
    SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
  }
  // Two runs give a.txt two versions.
  Source("a.txt", "alpha", Noon(2026, 3, 1));
  Source("b.txt", "beta", Noon(2026, 3, 1));
  Today("2026-03-02");
  ASSERT_EQ(Run(), 0) << LogText();
  // A ZIP run's maintenance program holds the job until its batch is done.
  WaitForMaintenanceBatch(dir_ / "dest");
  Source("a.txt", "alpha 2", Noon(2026, 3, 3));
  Today("2026-03-03");
  ASSERT_EQ(Run(), 0) << LogText();
  WaitForMaintenanceBatch(dir_ / "dest");
  const std::string before = PartLine("a.txt");
  ASSERT_NE(before.find(">260302"), std::string::npos) << before;
  ASSERT_NE(before.find(">260303"), std::string::npos) << before;

  // A flipped byte leaves a version mark beyond its range; another one a size beyond 64 bits.
  Damage("a.txt", "?", "|4294967308,260303:0900>260303?");
  Damage("b.txt", ",4|", ",99999999999999999999|");
  const std::string logBefore = LogText();

  Today("2026-03-04");
  ASSERT_EQ(Run(), 0) << LogText();
  const std::string log = LogText().substr(logBefore.size());
  // Each dropped piece has its line: the file, the part, what was wrong.
  size_t mark = log.find("version mark out of range");
  ASSERT_NE(mark, std::string::npos) << log;
  std::string line = log.substr(log.rfind('\n', mark) + 1, log.find('\n', mark) - log.rfind('\n', mark));
  EXPECT_NE(line.find("a.txt"), std::string::npos) << line;
  EXPECT_NE(line.find(kPart), std::string::npos) << line;
  EXPECT_NE(line.find("4294967308"), std::string::npos) << line;
  size_t size = log.find("size out of range");
  ASSERT_NE(size, std::string::npos) << log;
  line = log.substr(log.rfind('\n', size) + 1, log.find('\n', size) - log.rfind('\n', size));
  EXPECT_NE(line.find("b.txt"), std::string::npos) << line;

  // a.txt is unchanged: not copied again, both good versions stay in the rewritten part.
  const std::string after = PartLine("a.txt");
  EXPECT_EQ(Versions(after), Versions(before)) << after;
  EXPECT_EQ(after.find("4294967308"), std::string::npos) << after;
  // b.txt keeps its version of the first run beside whatever this run stored.
  const std::string b = PartLine("b.txt");
  EXPECT_NE(b.find(">260302"), std::string::npos) << b;
  EXPECT_EQ(b.find("99999999999999999999"), std::string::npos) << b;
  if (!zip) {
    EXPECT_FALSE(fs::exists(DateDir("2026-03-04") + "/a.txt"));
    EXPECT_EQ(TempDir::ReadFile(DateDir("2026-03-02") + "/a.txt"), "alpha");
    EXPECT_EQ(TempDir::ReadFile(DateDir("2026-03-03") + "/a.txt"), "alpha 2");
  }

  // The next run reads the repaired part without a word about damage.
  WaitForMaintenanceBatch(dir_ / "dest");
  const std::string logRepaired = LogText();
  Today("2026-03-05");
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(LogText().substr(logRepaired.size()).find("Damaged entry"), std::string::npos);
  EXPECT_EQ(Versions(PartLine("a.txt")), Versions(before));
}

INSTANTIATE_TEST_SUITE_P(PlainAndZip, DamagedEntryRunTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Zip") : std::string("Plain"); });

}  // namespace

#include "restore_as_of.h"

namespace {

// Damage in the middle of the newest part, the next run a day later: what the damaged lines held
// comes back from the copy of the part in the newest date directory, so a restore as of every
// earlier date is still that day's source.
class DamagedPartRunTest : public BackupRunTest {
 protected:
  // Three runs on three days, each changing some files, in folders of two levels.
  void ThreeDays() {
    for (int day = 2; day <= 4; ++day) {
      const std::string date = "2026-03-0" + std::to_string(day);
      Source("docs/a.txt", "a " + date, Noon(2026, 3, day));
      if (day != 3) Source("docs/sub/b.txt", "b " + date, Noon(2026, 3, day));
      Source("docs/sub/c.txt", "c " + date, Noon(2026, 3, day));
      if (day == 2) Source("docs/sub/deeper/d.txt", "d", Noon(2026, 3, day));
      Source("e.txt", "e " + date, Noon(2026, 3, day));
      Today(date);
      ASSERT_EQ(Run(), 0) << LogText();
      sourceOf_[date] = Tree(dir_ / "src");
    }
  }
  // A restore as of `date` into a folder of its own, taken away again with its report.
  Restored RestoreAs(const std::string& date) {
    const std::string to = dir_ / ("restore-" + date);
    Restored restored = RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", date, to);
    fs::remove_all(to);
    fs::remove(to + ".Log");
    return restored;
  }
  std::map<std::string, std::map<std::string, std::string>> sourceOf_;
};

// The part as three runs left it (a folder's files by name, then its subfolders):
//   0e.txt|...
//   0docs\a.txt|...
//   1sub\b.txt|...
//   2c.txt|...
//   2deeper\d.txt|...
// Each damage leaves out b.txt's line (and with it the folder the lines after it build on).
TEST_F(DamagedPartRunTest, WhatDamagedLinesHeldComesBackFromTheNewestCopy) {
  const struct {
    const char* what;
    std::string from, to;  // in the part
    const char* file;      // the file of the damaged line
    bool copyKept;         // the copies in the date directories stay
    const char* report = "Format error in Data Base File";
  } cases[] = {
      {"NUL bytes", "1sub\\b.txt|", std::string("1s\0\0\\b.txt|", 10), "b.txt", true},
      {"garbage that ends the entries", "1sub\\b.txt|", "#\x7f\x01sub\\b.txt|", "b.txt", true},
      // The lines after it read their folder from the damaged line: the copy shows they did.
      {"a wrong level digit", "2c.txt|", "7c.txt|", "c.txt", true},
      // The second bar overwritten: the CRC field would take the first version for itself.
      {"the bars before the CRC overwritten", "1sub\\b.txt||", "1sub\\b.txt|\x7f#~", "b.txt", true},
      // A version of the line alone.
      {"a damaged version", "|*260302:1200>260302|*260304", "|*260302:1200 260302|*260304", "b.txt", true,
       "Damaged entry in Data Base File left out"},
      {"no copy left", "1sub\\b.txt|", std::string("1s\0\0\\b.txt|", 10), "b.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "src");
    ThreeDays();
    if (HasFatalFailure()) return;
    std::string db = Database();
    const size_t at = db.find(c.from);
    ASSERT_NE(at, std::string::npos) << db;
    db.replace(at, c.from.size(), c.to);
    dir_.WriteFile(std::string("dest/") + kPart, db);
    if (!c.copyKept)
      for (const char* date : {"2026-03-02", "2026-03-03", "2026-03-04"}) fs::remove(DateDir(date) + "/" + kPart);
    const std::string logBefore = LogText();

    Today("2026-03-05");
    ASSERT_EQ(Run(), 0) << LogText();
    const std::string log = LogText().substr(logBefore.size());
    EXPECT_NE(log.find(c.report), std::string::npos) << log;
    if (!c.copyKept) {
      // Only what no copy holds is lost, and the log says so.
      EXPECT_NE(log.find("No intact copy of Data Base File"), std::string::npos) << log;
      EXPECT_NE(log.find("are lost"), std::string::npos) << log;
      continue;
    }
    EXPECT_NE(log.find("taken back from its copy"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(c.file) + "<"), std::string::npos) << log;
    const std::string line = PartLine(c.file);
    EXPECT_NE(line.find(">260302"), std::string::npos) << Database();
    EXPECT_NE(line.find(">260304"), std::string::npos) << Database();
    // A restore as of each earlier date is that day's source.
    for (const char* date : {"2026-03-02", "2026-03-03", "2026-03-04"}) {
      const Restored restored = RestoreAs(date);
      EXPECT_TRUE(restored.outcome.Success()) << date;
      EXPECT_EQ(restored.files, sourceOf_[date]) << date;
    }
    // The next run reads the part as written, without a word about damage.
    const std::string logRepaired = LogText();
    Today("2026-03-06");
    ASSERT_EQ(Run(), 0) << LogText();
    const std::string next = LogText().substr(logRepaired.size());
    EXPECT_EQ(next.find("Format error"), std::string::npos) << next;
    EXPECT_EQ(next.find("taken back"), std::string::npos) << next;
  }
}

}  // namespace
