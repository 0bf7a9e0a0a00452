// The job list's hand-over to the job settings window without windows: where a new job goes,
// what an unchanged or refused commit leaves, the end of a session, and Enter before and after a
// job's settings were opened.
#include "shell_ui/job_window_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interop/copy_semaphore.h"
#include "platform/afx/message_box_types.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/shell_state.h"
#include "shell/startup_options.h"
#include "shell_ui/job_list_commands.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/page_numbers.h"
#include "support/temp_dir.h"
#include "stored_sources.h"

namespace {

// The job settings window without a window.
struct WindowlessJobWindow : JobSettingsWindow {
  int page = 0;
  bool mayLeave = true;
  BOOL Open(CWnd*, int jobPage) override {
    page = jobPage;
    return TRUE;
  }
  int ShownJobPage() const override { return page; }
  BOOL CommitCheck() override { return mayLeave ? TRUE : FALSE; }
  CWnd* Window() override { return nullptr; }
};

// The commands' side: their boxes only.
struct BoxesOnly : JobListCommandsView {
  std::vector<std::string> boxes;
  int Box(const MyCString& text, UINT) override {
    boxes.push_back(text.str());
    return IDOK;
  }
  void StoreRefused(const MyCString& text) override { boxes.push_back(text.str()); }
  bool AskName(MyCString*) override { return false; }
  bool BrowserWorking() override { return false; }
  void JobsChanged() override {}
};

// The list as the stored jobs in copy order (or sorted) and ".", with what the controller did.
struct RecordedListView : JobWindowView {
  PageFrame* frame = nullptr;
  int selection = 0;
  bool copyOrder = true;
  std::vector<int> boxes;
  std::vector<std::string> done;
  PageFrame* Frame() const override { return frame; }
  int ListRows() const override { return JobConfig().GetJobCount() + 1; }
  int ListSelection() const override { return selection; }
  int SelectedNumber() const override { return selection; }
  int NumberAtRow(int row) const override { return row; }
  bool ListInCopyOrder() const override { return copyOrder; }
  void SelectListRow(int row) override { selection = row; }
  void SelectListNumber(int number) override { selection = number; }
  void FillList() override { done.push_back("fill"); }
  void UpdateButtons() override {}
  void UpdateTabs() override {}
  int Box(int textId, UINT, int) override {
    boxes.push_back(textId);
    return IDOK;
  }
  CWnd* Owner() override { return nullptr; }
  void HideList() override { done.push_back("hide"); }
  void ListIsCurrentPage() override {}
  void ShowList() override { done.push_back("show"); }
  void SwitchToPage(int page) override { done.push_back("page " + std::to_string(page)); }
  void QuitProgram() override { done.push_back("quit"); }
  void StartRunPrograms() override { done.push_back("programs"); }
};

class JobWindowControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir);
    App().parSet = 0;
    options.portableMode = true;  // no display program or scheduler is started
    JobConfig().DeleteJobs();
    for (int i = 0; i < 2; ++i) {
      auto* job = new SourcePathRecord;
      job->SourcePath = ("D:\\j" + std::to_string(i)).c_str();
      job->DestPath = "E:\\dest";
      job->JobNumber = i;
      JobConfig().Lock().AddJob(job);
    }
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    frame.currentPage = kJobListPage;
    list.frame = &frame;
    jobs.ReloadTemplate();
  }
  void TearDown() override { JobConfig().DeleteJobs(); }
  WindowlessJobWindow& Window() { return *static_cast<WindowlessJobWindow*>(jobs.OpenWindow()); }

  TempDir dir;
  ShellState shell;
  StartupOptions options;
  PageFrame frame;
  BoxesOnly boxes;
  JobListCommands commands{shell, boxes};
  RecordedListView list;
  JobWindowController jobs{shell, options, commands, list, [] { return std::make_unique<WindowlessJobWindow>(); }};
};

TEST_F(JobWindowControllerTest, ANewJobGoesToTheSelectedPlaceInCopyOrderAndToTheEndWhenSorted) {
  for (bool copyOrder : {true, false}) {
    list.copyOrder = copyOrder;
    list.selection = 1;
    jobs.OpenNew();
    ASSERT_NE(jobs.OpenWindow(), nullptr);
    EXPECT_EQ(Window().page, 11);
    Window().workingCopy.SourcePath = copyOrder ? "D:\\ordered" : "D:\\sorted";
    Window().workingCopy.DestPath = "E:\\dest";
    jobs.Closed(true);
    EXPECT_FALSE(jobs.WindowOpen());
    EXPECT_TRUE(jobs.jobAdded);
  }
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\j0", "D:\\ordered", "D:\\j1", "D:\\sorted"}));
  EXPECT_EQ(list.done, (std::vector<std::string>{"hide", "fill", "show", "hide", "fill", "show"}));
}

TEST_F(JobWindowControllerTest, AnUnchangedJobIsNotWrittenAndARefusedOneKeepsTheWindow) {
  // Opened on job 1 and closed with OK, unchanged: nothing is stored, the list shows again.
  list.selection = 1;
  jobs.Open(true);
  ASSERT_TRUE(jobs.WindowOpen());
  EXPECT_FALSE(jobs.EnterRenames());
  jobs.Closed(true);
  EXPECT_EQ(list.done, (std::vector<std::string>{"hide", "show"}));
  // A new job while a copy run of the set reads the keys: refused, the window and its input stay.
  options.portableMode = false;
  jobs.OpenNew();
  ASSERT_TRUE(jobs.WindowOpen());
  Window().workingCopy.SourcePath = "D:\\late";
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("Semaphore"), 7, FALSE));
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, CopySemaphore::ValuePath("SemaParN"), 0, FALSE));
  jobs.Closed(true);
  EXPECT_TRUE(jobs.WindowOpen());
  EXPECT_EQ(Window().workingCopy.SourcePath, "D:\\late");
  EXPECT_EQ(boxes.boxes, (std::vector<std::string>{LoadStr(kJobListCopyRunningText).str()}));
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\j0", "D:\\j1"}));
  EXPECT_FALSE(jobs.MayInsertJob());
}

TEST_F(JobWindowControllerTest, TheSessionEndCommitsANewJobOnceAndTheWindowStays) {
  list.selection = 0;
  jobs.OpenNew();
  Window().workingCopy.SourcePath = "D:\\new";
  Window().workingCopy.DestPath = "E:\\dest";
  Window().mayLeave = false;
  EXPECT_FALSE(jobs.CommitForSessionEnd());
  EXPECT_EQ(StoredSources().size(), 2u);
  Window().mayLeave = true;
  EXPECT_TRUE(jobs.CommitForSessionEnd());
  EXPECT_TRUE(jobs.WindowOpen());
  EXPECT_FALSE(jobs.jobAdded);  // set on OK only
  // The window now edits the inserted job: another commit changes it instead of inserting again.
  Window().workingCopy.SourcePath = "D:\\new2";
  jobs.Closed(true);
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\new2", "D:\\j0", "D:\\j1"}));
}

TEST_F(JobWindowControllerTest, OpeningWithoutAJobSaysWhyAndEnterRenamesUntilAJobWasOpened) {
  EXPECT_TRUE(jobs.EnterRenames());
  list.selection = 2;  // ".."
  frame.lastJobPage = 13;
  jobs.Open(true);
  EXPECT_FALSE(jobs.WindowOpen());
  EXPECT_EQ(frame.lastJobPage, 0);
  EXPECT_FALSE(jobs.EnterRenames());
  jobs.Renaming();
  EXPECT_TRUE(jobs.EnterRenames());
  JobConfig().DeleteJobs();
  jobs.Open(true);
  jobs.Open(false);
  EXPECT_EQ(list.boxes, (std::vector<int>{JobWindowController::kNoSelectionText, JobWindowController::kNoJobsText}));
  // The window's Close ended the program; another main page shows after it.
  jobs.JobWindowClosed(false, 40, false);
  jobs.JobWindowClosed(false, kJobListPage, true);
  EXPECT_EQ(list.done, (std::vector<std::string>{"page 40", "quit"}));
}

// The list's arrows and tabs: the job arrows step the selection within the rows, Up and Down swap
// the stored jobs and the selection follows, each tab opens the settings on its page.
TEST_F(JobWindowControllerTest, ArrowsMoveTheSelectionOrTheJobAndTabsOpenTheirPage) {
  list.selection = 0;
  jobs.StepSelection(JobWindowController::kPrevJobId);
  EXPECT_EQ(list.selection, 0);
  for (int i = 0; i < 3; ++i) jobs.StepSelection(JobWindowController::kNextJobId);
  EXPECT_EQ(list.selection, 2);  // "..", the last row

  list.selection = 1;
  jobs.MoveSelected(JobWindowController::kUpId);
  EXPECT_EQ(list.selection, 0);
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\j1", "D:\\j0"}));
  jobs.MoveSelected(JobWindowController::kDownId);
  jobs.MoveSelected(JobWindowController::kDownId);  // the last job stays last
  EXPECT_EQ(list.selection, 1);
  EXPECT_EQ(StoredSources(), (std::vector<std::string>{"D:\\j0", "D:\\j1"}));

  const struct {
    UINT id;
    int page;
  } tabs[] = {{JobWindowController::kFirstJobTabId, 11}, {JobWindowController::kLastJobTabId, 15},
              {JobWindowController::kSimpleDeletionTabId, 16}, {JobWindowController::kPageLeftId, 15},
              {JobWindowController::kPageRightId, 11}};
  for (const auto& tab : tabs) {
    jobs.OpenTab(tab.id);
    ASSERT_TRUE(jobs.WindowOpen()) << tab.id;
    EXPECT_EQ(Window().page, tab.page) << tab.id;
    EXPECT_EQ(frame.lastJobPage, tab.page) << tab.id;
    jobs.Closed(false);
  }
}

}  // namespace
