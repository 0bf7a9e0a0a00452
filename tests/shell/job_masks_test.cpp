// Job masks follow their jobs: the bit operations on stored masks, the e-mail, client and
// run-state masks of a parameter set with more than 32 jobs, the schedule records in memory,
// and a command that the store refuses.
#include "shell/job_masks.h"

#include "settings/job_bit_names.h"
#include "shell_fixture.h"

namespace {

class JobMaskTest : public ShellTest {
 protected:
  static void AddJobs(int n) {
    for (int i = 0; i < n; ++i) AddJob(("D:\\j" + std::to_string(i)).c_str(), "E:\\");
  }
  static void Email(int n, int flags, std::initializer_list<DWORD> words) {
    const std::string key = "EMails\\Record00" + std::to_string(n);
    PutText(key, "Address", "a@b.c");
    PutInt(key, "Flags", flags);
    int g = 0;
    for (DWORD w : words) PutInt(key, GetPathBitsNotActiveName(g++).str().c_str(), static_cast<int>(w));
  }
  static DWORD Word(const std::string& key, int group, MaskNameFunction name = GetPathBitsNotActiveName) {
    return static_cast<DWORD>(GetInt(key, name(group).str().c_str(), 0));
  }
};

// One mask of two groups, changed by one operation inside a transaction of its own.
struct BitCase {
  const char* name;
  DWORD group0, group1;
  char op;  // 'i' insert, 'r' remove, 's' swap with the job before
  int position, newBit;
  DWORD expected0, expected1;
};

class BitOperationTest : public JobMaskTest, public ::testing::WithParamInterface<BitCase> {};

TEST_P(BitOperationTest, ChangesTheStoredGroups) {
  const BitCase& c = GetParam();
  PutInt("DynData", "PathBitsNotActive", static_cast<int>(c.group0));
  PutInt("DynData", "PathBitsNotActive1", static_cast<int>(c.group1));
  MyCString keyPath = "Software\\Talvo\\%%App%%\\DynData";
  ASSERT_TRUE(ExpandRegistryPath(HKEY_CURRENT_USER, keyPath));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(platform::RegUpdateValues(key,
                                      [&](platform::RegValueTransaction& values) {
                                        const MaskNameFunction name = GetPathBitsNotActiveName;
                                        if (c.op == 'i') return InsertJobBit(values, name, c.position, 1, c.newBit) == 0;
                                        if (c.op == 'r') return RemoveJobBit(values, name, c.position, 1) == 0;
                                        return SwapJobBits(values, name, c.position / 32, c.position % 32) == 0;
                                      }),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(Word("DynData", 0), c.expected0);
  EXPECT_EQ(Word("DynData", 1), c.expected1);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, BitOperationTest,
    ::testing::Values(BitCase{"InsertSelected", 0xF, 0, 'i', 3, 0, 0x17, 0},
                      BitCase{"InsertExcluded", 0xF, 0, 'i', 3, 1, 0x1F, 0},
                      BitCase{"InsertCarriesIntoNextGroup", 0x80000020, 0x1, 'i', 5, 0, 0x40, 0x3},
                      BitCase{"InsertInSecondGroup", 0x80000000, 0x3, 'i', 33, 1, 0x80000000, 0x7},
                      BitCase{"RemoveOnly", 0x1, 0, 'r', 0, 0, 0, 0},
                      BitCase{"RemoveMiddle", 0x5, 0, 'r', 1, 0, 0x3, 0},
                      BitCase{"RemoveBorrowsFromNextGroup", 0x4, 0x3, 'r', 0, 0, 0x80000002, 0x1},
                      BitCase{"SwapInGroup", 0x2, 0, 's', 1, 0, 0x1, 0},
                      BitCase{"SwapEqualBits", 0x3, 0, 's', 1, 0, 0x3, 0},
                      BitCase{"SwapAcrossGroups", 0x80000000, 0, 's', 32, 0, 0, 0x1}),
    [](const ::testing::TestParamInfo<BitCase>& info) { return std::string(info.param.name); });

TEST_F(JobMaskTest, FortyJobsKeepEverySelectionOnItsJob) {
  AddJobs(40);
  Email(0, 0x18, {0x80000001, 0x80});         // jobs 0, 31 and 39 excluded
  Email(1, 0x00, {0x2});                       // takes no part in the selection
  PutText("EMails\\Record002", "Address", "");  // ends the records
  Email(3, 0x18, {0xFFFFFFFF});                // behind the end: never touched
  PutInt("Clients\\ClientPar000", "ClientFlags", 1);
  PutInt("Clients\\ClientPar000", "ActivePaths", 0x80000000);
  PutInt("DynData", "PathBitsFB1", 0x1);

  // A new job at position 5: everything from 5 on moves up one.
  ASSERT_TRUE(InsertJobInMasks(state_, 5));
  EXPECT_EQ(Word("EMails\\Record000", 0), 0x00000001u);
  EXPECT_EQ(Word("EMails\\Record000", 1), 0x101u);  // 31 -> 32, 39 -> 40
  EXPECT_EQ(Word("EMails\\Record001", 0), 0x2u);  // job 1 stays where it is
  EXPECT_EQ(Word("EMails\\Record003", 0), 0xFFFFFFFFu);
  EXPECT_EQ(Word("Clients\\ClientPar000", 1, [](int g) { return MyCString(g ? "ActivePaths1" : "ActivePaths"); }), 1u);
  EXPECT_EQ(Word("DynData", 1, GetPathBitsFBName), 0x2u);

  // Job 32 (formerly 31) moves up to 31, then the new job is removed again.
  ASSERT_TRUE(SwapJobsInMasks(state_, 32, TRUE));
  EXPECT_EQ(Word("EMails\\Record000", 0), 0x80000001u);
  EXPECT_EQ(Word("EMails\\Record000", 1), 0x100u);
  JobConfig().Lock().RemoveJob(5);
  ASSERT_TRUE(RemoveJobFromMasks(state_, 5));
  EXPECT_EQ(Word("EMails\\Record000", 0), 0x40000001u);
  EXPECT_EQ(Word("EMails\\Record000", 1), 0x80u);
  EXPECT_EQ(Word("DynData", 1, GetPathBitsFBName), 0x1u);
}

TEST_F(JobMaskTest, NewJobFollowsTheMajorityOfTheEmailSelections) {
  struct Row {
    const char* name;
    int flags0;
    DWORD mask0;
    int flags1;
    DWORD mask1;
    DWORD expectedBit;
  } rows[] = {
      {"all selected vs all excluded", 0x08, 0, 0x18, 0x3FF, 0},  // 11 selected + 1 against 10
      {"both exclude most", 0x18, 0x3FF, 0x18, 0x1FF, 1},
      {"no record takes part", 0x10, 0x3FF, 0x00, 0x3FF, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    JobConfig().DeleteJobs();
    AddJobs(11);
    Email(0, r.flags0, {r.mask0});
    Email(1, r.flags1, {r.mask1});
    ASSERT_TRUE(InsertJobInMasks(state_, 10));
    EXPECT_EQ((Word("EMails\\Record000", 0) >> 10) & 1, r.expectedBit);
  }
}

TEST_F(JobMaskTest, ScheduleRecordsInMemoryMoveTheirBits) {
  AddJobs(3);
  JobConfiguration& c = JobConfig();
  TargetRecord* kept = c.NewScheduleRecord(1, 0);
  kept->TimeSelection = TIME_KEPT_APART;
  kept->SetJobMaskWords(1);
  kept->JobMask[0] = 0x4;
  TargetRecord* empty = c.NewScheduleRecord(1, 0);
  empty->TimeSelection = TIME_KEPT_APART;
  empty->SetJobMaskWords(1);
  c.Lock().Schedules().Add(kept);
  c.Lock().Schedules().Add(empty);
  state_.schedulesChanged = true;  // the records in memory are the ones to change

  ASSERT_TRUE(InsertJobInMasks(state_, 1));
  EXPECT_EQ(kept->JobMask[0], 0xAu);  // the new job is excluded from a rule kept apart
  EXPECT_EQ(empty->JobMask[0], 0u);   // a rule of every job stays one
  ASSERT_TRUE(SwapJobsInMasks(state_, 1, FALSE));
  EXPECT_EQ(kept->JobMask[0], 0xCu);
  c.Lock().RemoveJob(0);
  ASSERT_TRUE(RemoveJobFromMasks(state_, 0));
  EXPECT_EQ(kept->JobMask[0], 0x6u);
  ASSERT_TRUE(SwapJobsInMasks(state_, 0, TRUE));  // the first job cannot move up
  EXPECT_EQ(kept->JobMask[0], 0x6u);
}

TEST_F(JobMaskTest, RefusedCommandLeavesEveryMaskAsItWas) {
  AddJobs(4);
  Email(0, 0x18, {0xF});
  PutText("DynData", "PathBitsNoFB", "damaged");  // not a number: the store refuses the update
  int notices = 0;
  App().configurationChanged = [&notices] { ++notices; };
  TargetRecord* r = JobConfig().NewScheduleRecord(1, 0);
  r->SetJobMaskWords(1);
  r->JobMask[0] = 0x1;
  JobConfig().Lock().Schedules().Add(r);
  state_.schedulesChanged = true;

  SetLastError(0);
  EXPECT_FALSE(InsertJobInMasks(state_, 0));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(Word("EMails\\Record000", 0), 0xFu);
  EXPECT_EQ(r->JobMask[0], 0x1u);
  EXPECT_EQ(notices, 0);
}

}  // namespace
