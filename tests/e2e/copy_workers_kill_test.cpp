// A first run of 5,000 files, whose copies the copy program's worker threads make, ended by
// SIGKILL at moments spread over it: what it leaves under the copies' names are whole copies,
// and the run after it completes the backup with the destination and the database agreeing.
#include <cstdlib>
#include <random>

#include "backup_run_fixture.h"
#include "platform/files/files.h"

using namespace backup_run;

namespace {

constexpr int kKilledRunFiles = 5000;
constexpr int kKills = 4;

class CopyWorkersKillTest : public BackupRunTest {
 protected:
  // Nothing of an earlier run: a first run again.
  void Fresh() {
    fs::remove_all(dir_ / "dest");
    Job(0);
  }
  std::string Name(int i) const { return "d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".dat"; }
};

TEST_F(CopyWorkersKillTest, AKilledFirstRunLeavesWholeCopiesAndTheNextCompletesIt) {
  std::mt19937 gen(11);
  std::map<std::string, std::string> source;
  for (int i = 0; i < kKilledRunFiles; ++i) {
    std::string content(1 + gen() % 6000, 'a');
    for (char& c : content) c = static_cast<char>('a' + gen() % 26);
    Source(Name(i), content);
    source[Name(i)] = content;
  }
  ASSERT_EQ(RunWith("TALVO_COUNT_FILE_OPERATIONS", dir_ / "operations"), 0) << LogText();
  const long long operations = std::atoll(TempDir::ReadFile(dir_ / "operations").c_str());
  ASSERT_EQ(Copies("2026-03-10"), source);

  for (int kill = 0; kill < kKills; ++kill) {
    // Spread over the run, at a moment of its own within each stretch.
    const long long at = std::max(1LL, static_cast<long long>((kill + static_cast<double>(gen() % 1000) / 1000) *
                                                                  static_cast<double>(operations) / kKills));
    SCOPED_TRACE("killed at file operation " + std::to_string(at) + " of " + std::to_string(operations));
    Fresh();
    ASSERT_EQ(RunWith("TALVO_KILL_AT_FILE_OPERATION", std::to_string(at)), 128 + SIGKILL);
    // Whatever stands under a copy's name is the whole copy.
    if (fs::exists(DateDir("2026-03-10"))) {
      for (const auto& e : fs::recursive_directory_iterator(DateDir("2026-03-10"))) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || platform::IsTemporaryName(name) || name == "Chronoarchive.txt" || name == kPart)
          continue;
        const std::string relative = fs::relative(e.path(), DateDir("2026-03-10")).string();
        ASSERT_TRUE(source.count(relative)) << relative;
        EXPECT_EQ(TempDir::ReadFile(e.path().string()), source[relative]) << relative << " is not whole";
      }
    }
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
    EXPECT_EQ(Copies("2026-03-10"), source);
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest"))
      EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << e.path();
    // The database lists every copy, once for the day.
    const auto versions = StoredVersions(Database());
    EXPECT_EQ(versions.size(), source.size());
    for (const auto& [name, dates] : versions) EXPECT_EQ(dates, std::set<std::string>{"260310"}) << name;
    if (HasFailure()) break;
  }
}

}  // namespace
