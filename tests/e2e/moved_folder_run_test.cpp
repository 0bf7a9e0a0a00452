// A folder of the run's date directory that goes away while the run copies into it (renamed away
// by a user or a sync tool, or removed by a clean-up), the destination's disk staying where it
// is: the run ends "not ready" (error 21), its database lists no copy that is not there, and the
// next run stores what was lost, so that a restore of its date gives every file back. The run is
// held among its copies while the folder goes (TALVO_HOLD_AT).
#include <sys/wait.h>

#include <cstdio>

#include "backup_run_fixture.h"
#include "restore_as_of.h"
#include "support/wait_until.h"

namespace moved_folder {

using namespace backup_run;

std::string FileName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "d%02d/f%04d.dat", i / 100, i);
  return name;
}

std::string Content(int i, int round) {
  return std::string(static_cast<size_t>(1000 + (i * 37) % 2000), static_cast<char>('a' + (i + round) % 26)) +
         std::to_string(round);
}

struct MovedCase {
  const char* name;
  const char* folder;  // below the date directory; "" the date directory itself
  bool removed;        // removed, else renamed away
  int flags = 0;       // Path000\\Flags: 0x800 packs into ZIP parts
  int files = 300;     // 100 a folder: d00, d01, ...
  const char* holdAt = "copied:150";  // where the run is held while the folder goes
};

class MovedFolderTest : public BackupRunTest, public ::testing::WithParamInterface<MovedCase> {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    Job(GetParam().flags);
  }
  void Sources(int round) {
    for (int i = 0; i < GetParam().files; ++i) Source(FileName(i), Content(i, round), Noon(2026, 3, 9 + round));
  }
  // Runs ChronoCopy held among its copies, where the folder goes; its exit status.
  int RunMovingTheFolder(const std::string& date) {
    const std::string held = dir_ / "held";
    ::setenv("TALVO_HOLD_AT", GetParam().holdAt, 1);
    ::setenv("TALVO_STOPPED_FILE", held.c_str(), 1);
    pid_t copy = -1;
    const bool started = platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &copy);
    ::unsetenv("TALVO_HOLD_AT");
    ::unsetenv("TALVO_STOPPED_FILE");
    EXPECT_TRUE(started);
    if (!started) return -1;
    int status = -1;
    bool moved = false;
    for (;;) {
      EXPECT_TRUE(support::WaitUntil([&] { return fs::exists(held) || ::waitpid(copy, &status, WNOHANG) == copy; }));
      if (!fs::exists(held)) break;
      if (!moved) {
        const std::string folder = DateDir(date) + (*GetParam().folder ? "/" : "") + GetParam().folder;
        fs::rename(folder, dir_ / "away");
        // Removed: what the copy workers still put into it meanwhile goes with it.
        std::error_code error;
        while (GetParam().removed && (fs::remove_all(dir_ / "away", error), fs::exists(dir_ / "away"))) {
        }
        moved = true;
      }
      fs::remove(held);
    }
    EXPECT_TRUE(moved);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The files the database part lists under `date` ("%Y-%m-%d") whose copy is not in its date
  // directory (a ZIP job's copies are what its parts give back: the restore tells).
  std::vector<std::string> ListedButMissing(const std::string& date) const {
    if (GetParam().flags) return {};
    const auto listed = StoredVersions(Database());
    const std::string yymmdd = date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2);
    std::vector<std::string> out;
    for (int i = 0; i < GetParam().files; ++i) {
      const std::string name = FileName(i);
      const auto it = listed.find(name.substr(4));
      if (it != listed.end() && it->second.count(yymmdd) && !fs::exists(DateDir(date) + "/" + name))
        out.push_back(name);
    }
    return out;
  }
};

TEST_P(MovedFolderTest, TheRunFailsListsNoCopyThatIsNotThereAndTheNextRunStoresWhatWasLost) {
  Sources(1);
  ASSERT_EQ(Run(), 0) << LogText();

  Sources(2);
  Today("2026-03-11");
  const size_t before = LogText().size();
  EXPECT_EQ(RunMovingTheFolder("2026-03-11"), 1) << LogText().substr(before);
  const std::string log = LogText().substr(before);
  EXPECT_NE(log.find("Error 21"), std::string::npos) << log;
  EXPECT_NE(log.find("is no longer there (moved away or removed during the run)"), std::string::npos) << log;
  EXPECT_EQ(ListedButMissing("2026-03-11"), std::vector<std::string>{}) << log;

  // The source unchanged: the next run stores the files whose copies went, and its date restores
  // every file as it is.
  Today("2026-03-12");
  EXPECT_EQ(Run(), 0) << LogText().substr(before);
  EXPECT_EQ(ListedButMissing("2026-03-11"), std::vector<std::string>{});
  EXPECT_EQ(ListedButMissing("2026-03-12"), std::vector<std::string>{});
  const Restored restored =
      RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", "2026-03-12", dir_ / "restore");
  EXPECT_TRUE(restored.outcome.Success()) << restored.outcome.Failed << " failed, " << restored.outcome.Older
                                          << " older";
  std::vector<std::string> wrong;
  for (int i = 0; i < GetParam().files; ++i) {
    const auto it = restored.files.find(FileName(i));
    if (it == restored.files.end() || it->second != Content(i, 2)) wrong.push_back(FileName(i));
  }
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

// A listed copy that is missing all the same (removed by hand after the run): the restore gives
// the copy of the same time from an earlier date, whose bytes are older, and says so.
class MissingCopyRestoreTest : public BackupRunTest {};

TEST_F(MissingCopyRestoreTest, ARestoreThatGivesAnOlderCopyForAMissingOneSaysSoAndCountsIt) {
  // The same write time on both days, other bytes (the size tells the change).
  Source("a.txt", "first", Noon(2026, 3, 1));
  Source("b.txt", "kept", Noon(2026, 3, 1));
  ASSERT_EQ(Run(), 0) << LogText();
  Source("a.txt", "second, longer", Noon(2026, 3, 1));
  Today("2026-03-11");
  ASSERT_EQ(Run(), 0) << LogText();
  ASSERT_TRUE(fs::remove(DateDir("2026-03-11") + "/a.txt"));

  const std::string to = dir_ / "restore";
  const Restored restored =
      RestoreAsOf(DriveForm(dir_ / "src").str(), DriveForm(dir_ / "dest").str() + "\\", "2026-03-11", to);
  EXPECT_EQ(restored.files, (std::map<std::string, std::string>{{"a.txt", "first"}, {"b.txt", "kept"}}));
  EXPECT_EQ(restored.outcome.Copied, 2);
  EXPECT_EQ(restored.outcome.Older, 1);
  EXPECT_EQ(restored.outcome.OlderFiles.size(), 1u);
  EXPECT_FALSE(restored.outcome.Success());
  const std::string report = TempDir::ReadFile(to + ".Log");
  EXPECT_NE(report.find("Restored from an older backup (2026-03-10): the copy of 2026-03-11 is missing"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("1 files restored from an older backup"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Folders, MovedFolderTest,
                         ::testing::Values(MovedCase{"TheDateDirectoryRenamedAway", "", false},
                                           MovedCase{"TheDateDirectoryRemoved", "", true},
                                           MovedCase{"ASubfolderRenamedAway", "d01", false},
                                           MovedCase{"ASubfolderRemoved", "d01", true},
                                           // Parts 000 and 001 stored whole, 002 under way.
                                           MovedCase{"AZipJobsDateDirectoryRenamedAway", "", false, 0x800, 1000,
                                                     "megabyte:1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace moved_folder
