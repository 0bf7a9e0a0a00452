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
  Source("a.txt", "alpha 2", Noon(2026, 3, 3));
  Today("2026-03-03");
  ASSERT_EQ(Run(), 0) << LogText();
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
  const std::string logRepaired = LogText();
  Today("2026-03-05");
  ASSERT_EQ(Run(), 0) << LogText();
  EXPECT_EQ(LogText().substr(logRepaired.size()).find("Damaged entry"), std::string::npos);
  EXPECT_EQ(Versions(PartLine("a.txt")), Versions(before));
}

INSTANTIATE_TEST_SUITE_P(PlainAndZip, DamagedEntryRunTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Zip") : std::string("Plain"); });

}  // namespace
