// The job keys follow the job list: a new job pushes the selected one down, a deleted job's
// followers move up, a job moved up swaps keys with the one before it. Each command is checked
// against a whole dump of the store before and after; a store refusal and a program killed in
// the middle of the renumbering leave every key as it was.
#include "shell/job_keys.h"

#include <csignal>
#include <fstream>
#include <map>

#include "settings/job_bit_names.h"
#include "settings/registry_keys.h"
#include "shell/job_masks.h"
#include "shell_fixture.h"
#include "support/registry_dump.h"
#include "support/spawn_child.h"

namespace {

constexpr const char* kAppKey = "Software\\Talvo\\Chronoarchive";

// Every value of the user's store as "key\name=type:data", one line each, in name order: moved
// keys keep their values' write order, which a comparison must not depend on.
std::map<std::string, std::string> Store() {
  std::map<std::string, std::string> lines;
  WalkRegistry(HKEY_CURRENT_USER, "Software", [](const std::string&) {},
               [&](const std::string& path, const std::string& name, DWORD type, const std::string& data) {
                 lines[path + "\\" + name] = std::to_string(type) + ":" + data;
               });
  return lines;
}

// The store as it would be when the jobs' keys were renamed by `order` (new number -> old number,
// -1 for a key that is not there): the other keys stay.
std::map<std::string, std::string> Renamed(const std::map<std::string, std::string>& before,
                                           const std::vector<int>& order) {
  std::map<std::string, std::string> out;
  const std::string prefix = std::string(kAppKey) + "\\Path";
  for (const auto& [path, value] : before)
    if (path.rfind(prefix, 0) != 0) out[path] = value;
  for (size_t n = 0; n < order.size(); ++n) {
    if (order[n] < 0) continue;
    const std::string from = prefix + MakePathName(order[n]).Mid(4).str() + "\\";
    const std::string to = prefix + MakePathName(static_cast<int>(n)).Mid(4).str() + "\\";
    for (const auto& [path, value] : before)
      if (path.rfind(from, 0) == 0) out[to + path.substr(from.size())] = value;
  }
  return out;
}

class JobKeysTest : public ShellTest {
 protected:
  // Jobs j0 .. j<n-1>, saved, each with a full-backup rule of its own below its key; the
  // odd jobs are switched off in DynData.
  void MakeJobs(int n) {
    DWORD off = 0;
    for (int i = 0; i < n; ++i) {
      SourcePathRecord* job = AddJob(("D:\\j" + std::to_string(i)).c_str(), "E:\\dest");
      job->JobNumber = i;
      if (i % 2) off |= 1u << i;
    }
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    for (int i = 0; i < n; ++i) PutInt(MakePathName(i).str() + "\\Schedule000", "Separation", 10 + i);
    PutInt("DynData", "PathBitsNotActive", static_cast<int>(off));
  }
  static std::vector<std::string> Sources() {
    std::vector<std::string> out;
    for (const SourcePathRecord& job : JobConfig().JobsSnapshot()) out.push_back(job.SourcePath.str());
    return out;
  }
  static DWORD OffMask() { return static_cast<DWORD>(GetInt("DynData", "PathBitsNotActive", 0)); }
};

TEST_F(JobKeysTest, CommandsRenameWholeKeysAndMasks) {
  struct Case {
    const char* name;
    char command;  // 'n' new job at `a`, 'd' delete job `a`, 'm' move job `a` to `b`
    int jobs, a, b;
    std::vector<int> order;  // new number -> old number (-1: the new job)
  };
  const Case cases[] = {
      {"NewWithTheThirdOfFiveSelected", 'n', 5, 2, 0, {0, 1, -1, 2, 3, 4}},
      {"NewAppendedWhenSortedOrDotsSelected", 'n', 4, 4, 0, {0, 1, 2, 3, -1}},
      {"DeleteJobOneOfFour", 'd', 4, 1, 0, {0, 2, 3}},
      {"MoveJobThreeUp", 'm', 5, 3, 2, {0, 1, 3, 2, 4}},
      {"MoveTheLastToTheTop", 'm', 5, 4, 0, {4, 0, 1, 2, 3}},
      {"MoveTheFirstDown", 'm', 4, 0, 3, {1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobConfig().DeleteJobs();
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, kAppKey);
    MakeJobs(c.jobs);
    const auto before = Store();
    SourcePathRecord* fresh = nullptr;
    if (c.command == 'n') {
      fresh = new SourcePathRecord;
      fresh->SourcePath = "D:\\new";
      fresh->DestPath = "E:\\dest";
      ASSERT_TRUE(InsertJobAt(state_, fresh, c.a));
    } else if (c.command == 'd') {
      SourcePathRecord* removed = nullptr;
      ASSERT_TRUE(RemoveJobAt(state_, c.a, &removed));
      EXPECT_EQ(removed->SourcePath, ("D:\\j" + std::to_string(c.a)).c_str());
      EXPECT_EQ(removed->JobNumber, -1);
      delete removed;
    } else {
      ASSERT_TRUE(MoveJob(state_, c.a, c.b));
    }
    auto after = Store();
    // The new job's key holds what a job's values are, and nothing is left staged.
    if (fresh) {
      const std::string key = std::string(kAppKey) + "\\" + MakePathName(c.a).str() + "\\";
      EXPECT_EQ(after[key + "SourcePath"], "1:D:\\new" + std::string(1, '\0'));
      for (auto it = after.begin(); it != after.end();)
        it = it->first.rfind(key, 0) == 0 ? after.erase(it) : std::next(it);
      EXPECT_FALSE(ExistsRegistryKey(HKEY_CURRENT_USER, MyCString(kAppKey) + "\\" + kStagedJobKey));
    }
    auto expected = Renamed(before, c.order);
    const std::string maskPath = std::string(kAppKey) + "\\DynData\\PathBitsNotActive";
    after.erase(maskPath);
    expected.erase(maskPath);
    EXPECT_EQ(after, expected);
    // The list, its numbers and the masks follow the keys.
    std::vector<std::string> sources;
    for (int old : c.order) sources.push_back(old < 0 ? "D:\\new" : "D:\\j" + std::to_string(old));
    EXPECT_EQ(Sources(), sources);
    for (int i = 0; i < JobConfig().GetJobCount(); ++i) EXPECT_EQ(JobConfig().JobCopy(i)->JobNumber, i);
    DWORD mask = 0;
    for (size_t n = 0; n < c.order.size(); ++n)
      if (c.order[n] >= 0 && c.order[n] % 2) mask |= 1u << n;
    EXPECT_EQ(OffMask(), mask);
  }
}

TEST_F(JobKeysTest, FortyJobsCarryTheirMasksAcrossGroups) {
  MakeJobs(40);
  PutInt("DynData", "PathBitsNotActive1", 0x80);  // job 39
  SourcePathRecord* fresh = new SourcePathRecord;
  fresh->SourcePath = "D:\\new";
  ASSERT_TRUE(InsertJobAt(state_, fresh, 0));
  EXPECT_EQ(GetInt("DynData", "PathBitsNotActive1", 0), 0x100 | 0x1);  // 31 -> 32, 39 -> 40
  ASSERT_TRUE(MoveJob(state_, 40, 0));  // job 39 back to the top
  EXPECT_EQ(OffMask() & 1u, 1u);
  EXPECT_EQ(GetText(MakePathName(0).str(), "SourcePath"), "D:\\j39");
  EXPECT_EQ(GetInt(MakePathName(0).str() + "\\Schedule000", "Separation"), 49);
  EXPECT_EQ(GetText(MakePathName(1).str(), "SourcePath"), "D:\\new");
}

TEST_F(JobKeysTest, RefusedStoreKeepsKeysAndList) {
  MakeJobs(4);
  PutText("DynData", "PathBitsNoFB", "damaged");  // not a number: the masks cannot move
  const auto before = Store();
  SourcePathRecord* fresh = new SourcePathRecord;
  fresh->SourcePath = "D:\\new";
  SourcePathRecord* removed = nullptr;
  EXPECT_FALSE(InsertJobAt(state_, fresh, 1));
  delete fresh;
  EXPECT_FALSE(RemoveJobAt(state_, 1, &removed));
  EXPECT_FALSE(MoveJob(state_, 3, 2));
  EXPECT_EQ(Store(), before);
  EXPECT_EQ(Sources(), (std::vector<std::string>{"D:\\j0", "D:\\j1", "D:\\j2", "D:\\j3"}));
}

// Inside one renumbering transaction: job 3 moves up, then a line to the test, then the next
// move never comes (the test kills this process).
TALVO_CHILD_MAIN(MoveTwiceAndWait) {
  ChangeStoredMasks("MoveTwiceAndWait", [&](platform::RegValueTransaction& values) {
    LONG r = MoveJobKey(values, 3, 2);
    std::ofstream(args.at(0)) << "moved\n";
    for (;;) pause();
    return r;
  });
  return 1;
}

TEST_F(JobKeysTest, KilledBetweenTwoMovesLeavesEveryJobWhole) {
  MakeJobs(5);
  const auto before = Store();
  const std::string ready = dir_.path() + "/moved";
  const pid_t child = StartChild("MoveTwiceAndWait", {ready});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitForFile(ready));
  ::kill(child, SIGKILL);
  EXPECT_EQ(WaitForChild(child), 128 + SIGKILL);
  EXPECT_EQ(Store(), before);
  JobConfig().LoadParSets();
  EXPECT_EQ(Sources(), (std::vector<std::string>{"D:\\j0", "D:\\j1", "D:\\j2", "D:\\j3", "D:\\j4"}));
}

}  // namespace
