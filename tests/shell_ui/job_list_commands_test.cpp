// The job list's commands without windows: each asks, changes the stored jobs or refuses with its
// message and leaves the store as it was.
#include "shell_ui/job_list_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "interop/copy_semaphore.h"
#include "platform/afx/message_box_types.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/shell_state.h"
#include "support/temp_dir.h"

namespace {

// The list's side, recorded and scripted.
struct ScriptedJobListView : JobListCommandsView {
  // Texts from Box and from StoreRefused are kept apart, so a test can tell a question from a
  // failed store; flags[i] belongs to boxes[i].
  std::vector<std::string> boxes, refusals;
  std::vector<UINT> flags;
  std::deque<int> answers;             // the boxes' answers, IDOK when none is left
  std::deque<std::string> names;       // the name inputs; none left: the user leaves the input
  bool browserWorking = false;
  int changes = 0;
  // The text is recorded before the answer is chosen, so boxes answered by the IDOK fallback are
  // seen too. Each scripted answer serves one box, in order.
  int Box(const MyCString& text, UINT f) override {
    boxes.push_back(text.str());
    flags.push_back(f);
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void StoreRefused(const MyCString& text) override { refusals.push_back(text.str()); }
  bool AskName(MyCString* text) override {
    if (names.empty()) return false;
    *text = MyCString(names.front());
    names.pop_front();
    return true;
  }
  bool BrowserWorking() override { return browserWorking; }
  void JobsChanged() override { ++changes; }
};

std::string CommandText(int id) { return LoadStr(static_cast<UINT>(id)).str(); }

// Starts each test with jobs 0 to 2 both in memory and in the store. Tests compare what Stored()
// reads back, so a change made in memory alone does not pass.
class JobListCommandsTest : public ::testing::Test {
 protected:
  // JobConfig() outlives the fixture, so the jobs are cleared here as well as in TearDown;
  // otherwise a job left from another test would shift the numbers.
  void SetUp() override {
    IsolateEnvironment(dir);
    App().parSet = 0;
    JobConfig().DeleteJobs();
    for (int i = 0; i < 3; ++i) {
      auto* job = new SourcePathRecord;
      job->SourcePath = ("D:\\j" + std::to_string(i)).c_str();
      job->DestPath = "E:\\dest";
      job->Bezeichnung = ("Job " + std::to_string(i)).c_str();
      job->JobNumber = i;
      JobConfig().Lock().AddJob(job);
    }
    ASSERT_TRUE(JobConfig().SaveJobParameters());
  }
  void TearDown() override { JobConfig().DeleteJobs(); }
  // Reads value from job sections 0, 1, 2 and so on, and stops at the first empty one. With three
  // jobs, section 3 ends the loop. A gap in the numbering or an empty value hides every job behind
  // it.
  static std::vector<std::string> Stored(const char* value) {
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
      const MyCString text = GetAppRegistryString(MakePathName(i), value, "");
      if (text.IsEmpty()) return out;
      out.push_back(text.str());
    }
  }

  // The order matters: commands is built from shell and view, so both must be declared before it.
  TempDir dir;
  ShellState shell;
  ScriptedJobListView view;
  JobListCommands commands{shell, view};
};

TEST_F(JobListCommandsTest, RenameAsksAgainOnAClashAndStoresOnlyAFreeName) {
  // "Job 2" belongs to job 2, so it clashes. No answer is scripted, the box returns IDOK, and the
  // second input, "Daily", is taken.
  view.names = {"Job 2", "Daily"};
  EXPECT_TRUE(commands.Rename(1));
  EXPECT_EQ(view.boxes, std::vector<std::string>{CommandText(kJobListNameClashText)});
  EXPECT_EQ(view.flags[0], static_cast<UINT>(MB_OKCANCEL));
  EXPECT_EQ(Stored("Bezeichnung"), (std::vector<std::string>{"Job 0", "Daily", "Job 2"}));
  // Cancel on the clash, or leaving the input: nothing changes.
  view.names = {"Job 0"};
  view.answers = {IDCANCEL};
  EXPECT_FALSE(commands.Rename(1));
  // The name was used up by the call before, so AskName returns false here: this is the case of
  // leaving the input.
  EXPECT_FALSE(commands.Rename(1));
  EXPECT_EQ(Stored("Bezeichnung"), (std::vector<std::string>{"Job 0", "Daily", "Job 2"}));
  EXPECT_EQ(view.changes, 1);
  EXPECT_TRUE(JobListCommands::AnyIdentifier());
}

TEST_F(JobListCommandsTest, DeleteAsksFirstAndKeepsTheBackupsReachable) {
  view.answers = {IDNO};
  EXPECT_FALSE(commands.Delete(1));
  EXPECT_EQ(Stored("SourcePath").size(), 3u);
  view.answers = {IDYES};
  EXPECT_TRUE(commands.Delete(1));
  EXPECT_NE(view.boxes.back().find("D:\\j1"), std::string::npos);
  // The question says what becomes of the job's backups.
  EXPECT_NE(view.boxes.back().find("The backups made so far are not deleted"), std::string::npos) << view.boxes.back();
  // "D:\\j2" moved from section 2 to 1. Had section 1 been left empty, Stored() would have
  // returned "D:\\j0" alone.
  EXPECT_EQ(Stored("SourcePath"), (std::vector<std::string>{"D:\\j0", "D:\\j2"}));
  std::lock_guard<std::mutex> lock(shell.oldJobsMutex);
  EXPECT_EQ(shell.oldJobs.GetCount(), 1);
}

TEST_F(JobListCommandsTest, MovesAreRefusedWhileTheBrowserWorksOrACopyRuns) {
  view.browserWorking = true;
  EXPECT_FALSE(commands.SwapWithPrevious(2));
  EXPECT_EQ(view.boxes.back(), CommandText(kJobListBackgroundWorkText));
  EXPECT_EQ(view.flags.back(), 0x1000000u);
  view.browserWorking = false;
  EXPECT_FALSE(commands.SwapWithPrevious(0));  // the first has none before it
  EXPECT_TRUE(commands.SwapWithPrevious(2));
  EXPECT_EQ(Stored("SourcePath"), (std::vector<std::string>{"D:\\j0", "D:\\j2", "D:\\j1"}));
  // SemaParN 0 matches the parSet 0 of SetUp, so the semaphore counts as held by a copy run of
  // this parameter set.
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("Semaphore"), 7, FALSE));
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("SemaParN"), 0, FALSE));
  EXPECT_FALSE(commands.SwapWithPrevious(2));
  EXPECT_EQ(view.boxes.back(), CommandText(kJobListCopyRunningText));
  EXPECT_FALSE(commands.Delete(0));
  EXPECT_EQ(Stored("SourcePath"), (std::vector<std::string>{"D:\\j0", "D:\\j2", "D:\\j1"}));
}

TEST_F(JobListCommandsTest, SwitchingAJobOffSetsItsStoredFlag) {
  const MyCString section = MakePathName(1);
  const int before = GetAppRegistryInt(section, "Flags", -1);
  // Without this stop a missing value could pass: -1 | 0x40 is still -1.
  ASSERT_NE(before, -1);
  commands.SetActive(1, false);
  // Switching off sets bit 0x40 and must keep the other bits of Flags.
  EXPECT_EQ(GetAppRegistryInt(section, "Flags", -1), before | 0x40);
  EXPECT_EQ(JobConfig().JobCopy(1)->Active, 0);
  commands.SetActive(1, true);
  EXPECT_EQ(GetAppRegistryInt(section, "Flags", -1), before & ~0x40);
  commands.SetActive(7, false);  // no such job: nothing
}

}  // namespace
