// The run masks of a hand-started run: computed per group and written whole in one transaction
// (the copy program's reading of them is shown by a real run in the end-to-end tests).
#include <gtest/gtest.h>

#include "pages/run_masks.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "support/temp_dir.h"

namespace {

using pages::RunMaskJob;

class RunMasksTest : public ::testing::Test {
 protected:
  RunMasksTest() {
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    App().profileName = "Chronoarchive";
  }
  // Job keys the copy program counts.
  static void StoreJobs(int count) {
    for (int n = 0; n < count; ++n)
      ASSERT_TRUE(App().WriteProfileString(MakePathName(n), "SourcePath", ("C:\\src" + std::to_string(n)).c_str()));
  }
  static int Word(const char* name) { return GetAppRegistryInt("DynData", name, -1); }
  static std::vector<RunMaskJob> AllActive(int count, bool run) {
    std::vector<RunMaskJob> jobs(static_cast<size_t>(count));
    for (RunMaskJob& j : jobs) j.run = run;
    return jobs;
  }
  TempDir dir_;
};

TEST_F(RunMasksTest, WordsPerGroupTable) {
  struct Case {
    const char* what;
    std::vector<RunMaskJob> jobs;
    std::vector<DWORD> notActive, forceActive, fullBackup, noFullBackup;
    bool any;
  };
  std::vector<RunMaskJob> thirtyThree = AllActive(33, true);
  thirtyThree[32].run = false;  // job 32: bit 0x1 of group 1
  thirtyThree[31].fullBackup = true;
  std::vector<RunMaskJob> mixed = AllActive(3, true);
  mixed[0] = {false, false, true, false};  // switched off, ticked: forced on
  mixed[1] = {true, false, false, false};  // switched on, unticked: left out
  mixed[2] = {true, true, true, false};    // plans a full backup, unticked: none this time
  const Case cases[] = {
      {"every active job ticked, no full-backup change: all words 0", AllActive(32, true), {0}, {0}, {0}, {0}, true},
      {"32 jobs fill group 0", AllActive(32, false), {0xFFFFFFFFu}, {0}, {0}, {0}, false},
      {"job 32 is bit 1 of group 1", thirtyThree, {0, 0x1}, {0, 0}, {0x80000000u, 0}, {0, 0}, true},
      {"force-active and not-active in one group", mixed, {0x2}, {0x1}, {0}, {0x4}, true},
      {"no job: one group", {}, {0}, {0}, {0}, {0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pages::RunMaskWords w = pages::ComputeRunMasks(c.jobs);
    EXPECT_EQ(w.notActive, c.notActive);
    EXPECT_EQ(w.forceActive, c.forceActive);
    EXPECT_EQ(w.fullBackup, c.fullBackup);
    EXPECT_EQ(w.noFullBackup, c.noFullBackup);
    EXPECT_EQ(w.anySelected, c.any);
  }
}

TEST_F(RunMasksTest, EveryWordOfEveryGroupIsWrittenOverStaleOnes) {
  StoreJobs(40);
  // A run that never started left words that would steer the next one.
  WriteAppProfileInt("DynData", "PathBitsForceActive1", 0xFF, FALSE);
  WriteAppProfileInt("DynData", "PathBitsNotActive", 0x10, FALSE);
  WriteAppProfileInt("DynData", "PathBitsFB1", 0x40, FALSE);
  std::vector<RunMaskJob> jobs = AllActive(40, false);
  jobs[3].run = true;
  jobs[33].run = true;
  jobs[33].active = false;
  jobs[33].fullBackup = true;
  jobs[4] = {true, true, true, true};  // switched on, plans a full backup, ticked with it
  ASSERT_EQ(pages::WriteRunMasks(jobs), pages::RunMasksResult::kWritten);
  // Zeros are written too, in every group.
  EXPECT_EQ(Word("PathBitsForceActive"), 0);
  EXPECT_EQ(Word("PathBitsFB"), 0);
  EXPECT_EQ(Word("PathBitsNoFB"), 0);
  EXPECT_EQ(Word("PathBitsNoFB1"), 0);
  EXPECT_EQ(static_cast<DWORD>(Word("PathBitsForceActive1")), 0x2u);
  EXPECT_EQ(static_cast<DWORD>(Word("PathBitsFB1")), 0x2u);

  const DWORD notActive0 = ~((1u << 3) | (1u << 4));
  EXPECT_EQ(static_cast<DWORD>(Word("PathBitsNotActive")), notActive0);
  EXPECT_EQ(static_cast<DWORD>(Word("PathBitsNotActive1")), 0xFFu & ~0x2u);
}

TEST_F(RunMasksTest, NothingTickedClearsTheMasksAndWritesNoSelection) {
  StoreJobs(33);
  WriteAppProfileInt("DynData", "PathBitsForceActive", 0x5, FALSE);
  WriteAppProfileInt("DynData", "PathBitsNotActive1", 0x1, FALSE);
  WriteAppProfileInt("DynData", "PathBitsFB1", 0x1, FALSE);
  EXPECT_EQ(pages::WriteRunMasks(AllActive(33, false)), pages::RunMasksResult::kNothingSelected);
  EXPECT_EQ(Word("PathBitsNotActive"), 0);
  EXPECT_EQ(Word("PathBitsNotActive1"), 0);
  EXPECT_EQ(Word("PathBitsForceActive"), -1);
  EXPECT_EQ(Word("PathBitsFB1"), -1);
}

}  // namespace
