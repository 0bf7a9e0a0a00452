// A copy run ended by SIGKILL anywhere (scan, copy, control file, database, database copy) and
// the run after it: the destination and the database agree again and nothing stored is lost.
#include <cstdlib>

#include "backup_run_fixture.h"
#include "platform/files/files.h"
#include "settings/registry_keys.h"
#include "support/run_tool.h"

using namespace backup_run;

namespace {

constexpr int kKillPoints = 20;

class CrashRepairTest : public BackupRunTest {
 protected:
  // The destination and the job values as the first run left them.
  void Restore() {
    fs::remove_all(dir_ / "dest");
    fs::copy(dir_ / "dest.first", dir_ / "dest", fs::copy_options::recursive);
    SetText("Path000\\LastCopyDate", lastCopyDate_);
    SetText("Path000\\LastCopyDoneDate", lastCopyDoneDate_);
    SetInt("Path000\\AppBusy", 0);
  }
  // Every copy in the date directories as (name, "yymmdd").
  std::set<std::pair<std::string, std::string>> CopiesOnDisk() const {
    std::set<std::pair<std::string, std::string>> out;
    for (const auto& date : fs::directory_iterator(dir_ / "dest")) {
      if (!date.is_directory()) continue;
      const std::string d = date.path().filename().string();
      const std::string shortDate = d.substr(2, 2) + d.substr(5, 2) + d.substr(8, 2);
      for (const auto& [relative, content] : Tree(date.path().string(), {"Chronoarchive.txt", kPart}))
        out.insert({fs::path(relative).filename().string(), shortDate});
    }
    return out;
  }
  // The place of a file's copy under a date ("yymmdd").
  std::string CopyPath(const std::string& relative, const std::string& date) const {
    return dir_ / ("dest/20" + date.substr(0, 2) + "-" + date.substr(2, 2) + "-" + date.substr(4, 2) + "/" + relative);
  }

  std::string lastCopyDate_, lastCopyDoneDate_;
};

TEST_F(CrashRepairTest, ARunKilledAnywhereIsCompletedByTheNext) {
  const std::map<std::string, std::string> names = {
      {"a.txt", "a.txt"}, {"b.txt", "sub/b.txt"}, {"c.txt", "sub/deep/c.txt"}, {"d.txt", "d.txt"},
      {"e.txt", "sub/e.txt"}, {"f.txt", "f.txt"}};
  for (const auto& [name, relative] : names) Source(relative, std::string(2000, name[0]));
  ASSERT_EQ(Run(), 0) << LogText();
  const auto firstVersions = StoredVersions(Database());
  ASSERT_EQ(firstVersions.size(), names.size()) << Database();
  lastCopyDate_ = Text("Path000\\LastCopyDate");
  lastCopyDoneDate_ = Text("Path000\\LastCopyDoneDate");
  fs::copy(dir_ / "dest", dir_ / "dest.first", fs::copy_options::recursive);

  // The next day three files changed and one is new.
  Today("2026-03-11");
  for (const char* relative : {"a.txt", "sub/deep/c.txt", "sub/e.txt"})
    Source(relative, std::string(5000, 'x') + relative, Noon(2026, 3, 11));
  Source("sub/g.txt", "new", Noon(2026, 3, 11));
  std::map<std::string, std::string> all = names;
  all["g.txt"] = "sub/g.txt";

  // The whole run, uninterrupted, for its result and its number of file operations.
  Restore();
  ASSERT_EQ(RunWith("TALVO_COUNT_FILE_OPERATIONS", dir_ / "operations"), 0) << LogText();
  const long long operations = std::atoll(TempDir::ReadFile(dir_ / "operations").c_str());
  const auto expectedCopies = Copies("2026-03-11");
  ASSERT_EQ(expectedCopies.size(), 4u);

  for (int point = 1; point <= kKillPoints; ++point) {
    const long long at = std::max(1LL, operations * point / (kKillPoints + 1));
    SCOPED_TRACE("killed at file operation " + std::to_string(at) + " of " + std::to_string(operations));
    Restore();
    ASSERT_EQ(RunWith("TALVO_KILL_AT_FILE_OPERATION", std::to_string(at)), 128 + SIGKILL);
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
    EXPECT_EQ(Copies("2026-03-11"), expectedCopies);
    const std::string part = Database();
    const auto versions = StoredVersions(part);
    for (const auto& [name, date] : CopiesOnDisk())
      EXPECT_TRUE(versions.count(name) && versions.at(name).count(date)) << name << " of " << date << " unlisted\n" << part;
    for (const auto& [name, dates] : versions)
      for (const std::string& date : dates)
        EXPECT_TRUE(fs::exists(CopyPath(all.at(name), date))) << name << " of " << date << " listed, not stored";
    for (const auto& [name, dates] : firstVersions)
      for (const std::string& date : dates) EXPECT_TRUE(versions.count(name) && versions.at(name).count(date)) << name;
    if (HasFailure()) break;
  }
}

// Every file below `root` whose name is one of the programs' temporary names.
std::vector<std::string> TemporaryFiles(const std::string& root) {
  std::vector<std::string> found;
  if (!fs::exists(root)) return found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (platform::IsTemporaryName(e.path().filename().string())) found.push_back(e.path().string());
  return found;
}

// A second run on the same day replaces the copies stored earlier that day through hidden
// siblings. Killed at file operations across that run, it leaves nothing but such hidden
// temporaries; the next run removes them, and the README's restore by hand never returns them.
TEST_F(CrashRepairTest, WhatAKilledRewriteLeavesIsHiddenRemovedAndNeverRestored) {
  if (!HasTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  const std::vector<std::string> names = {"a.bin", "sub/b.bin", "sub/deep/c.bin"};
  for (const std::string& name : names) Source(name, std::string(300000, name[0]), Noon(2026, 3, 10) - 7200);
  ASSERT_EQ(Run(), 0) << LogText();
  lastCopyDate_ = Text("Path000\\LastCopyDate");
  lastCopyDoneDate_ = Text("Path000\\LastCopyDoneDate");
  fs::copy(dir_ / "dest", dir_ / "dest.first", fs::copy_options::recursive);
  for (const std::string& name : names) Source(name, std::string(400000, 'x') + name, Noon(2026, 3, 10) - 3600);

  Restore();
  ASSERT_EQ(RunWith("TALVO_COUNT_FILE_OPERATIONS", dir_ / "operations"), 0) << LogText();
  const long long operations = std::atoll(TempDir::ReadFile(dir_ / "operations").c_str());
  const auto expectedCopies = Copies("2026-03-10");

  int leftAfterKill = 0;
  for (int point = 1; point <= kKillPoints * 2; ++point) {
    const long long at = std::max(1LL, operations * point / (kKillPoints * 2 + 1));
    SCOPED_TRACE("killed at file operation " + std::to_string(at) + " of " + std::to_string(operations));
    Restore();
    ASSERT_EQ(RunWith("TALVO_KILL_AT_FILE_OPERATION", std::to_string(at)), 128 + SIGKILL);
    // Whatever is not a copy or the job's own file is one of the hidden temporaries.
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest")) {
      if (!e.is_regular_file()) continue;
      const std::string name = e.path().filename().string();
      if (platform::IsTemporaryName(name)) {
        ++leftAfterKill;
        EXPECT_EQ(name[0], '.') << name;
        continue;
      }
      // (The new database part is written beside the job's own as "<part>2" first.)
      EXPECT_TRUE(name == "Chronoarchive.txt" || name == kPart || name == std::string(kPart) + "2" ||
                  name == "a.bin" || name == "b.bin" || name == "c.bin")
          << e.path();
    }
    // The restore recipe the sample script prints, before any cleanup.
    const std::string restored = dir_ / "restored";
    fs::remove_all(restored);
    fs::create_directories(restored);
    const std::string recipe = "find '" + std::string(dir_ / "dest") +
                               "' -mindepth 1 -maxdepth 1 -type d -name '[0-9]*-[0-9]*-[0-9]*' | sort | "
                               "while IFS= read -r d; do rsync -a --exclude='.*.cxtmp' \"$d\"/ '" +
                               restored + "'/; done";
    EXPECT_EQ(RunTool({"bash", "-c", recipe}), 0);
    EXPECT_TRUE(TemporaryFiles(restored).empty());
    ASSERT_EQ(Run(), 0) << LogText();
    EXPECT_TRUE(TemporaryFiles(dir_ / "dest").empty()) << TemporaryFiles(dir_ / "dest").front();
    EXPECT_EQ(Copies("2026-03-10"), expectedCopies);
    EXPECT_EQ(Int("Path000\\AppBusy", 0), 0);
    if (HasFailure()) break;
  }
  // Some kills did find a rewrite half-way.
  EXPECT_GT(leftAfterKill, 0);
}

}  // namespace
