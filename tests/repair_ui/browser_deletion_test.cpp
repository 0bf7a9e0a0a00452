// Deleting stored versions from the Backup-Browser: backups of three dates written by the copy
// pipeline, the browser's first scan reads them; the user chooses a folder in the file list and
// "Delete File", answers the questions and marks dates; the destination, the batch file and the
// browser's lists follow. A copy run refuses, a stop during a question deletes nothing, and the
// cancel button is off once the deletion has begun.
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "browser_maintenance_fixture.h"
#include "fileio/screen_paths.h"
#include "settings/job_configuration.h"
#include "shell/job_keys.h"
#include "shell/shell_state.h"
#include "support/registry_dump.h"

namespace {

using maintenance_test::BrowserMaintenanceTest;
namespace fs = std::filesystem;
using BrowserDeletionTest = BrowserMaintenanceTest;

TEST_F(BrowserDeletionTest, MarkedDatesOfAFolderGoFromDestinationBatchFileAndBrowser) {
  lists.SelectRows({"docs"});
  window->Model().OnFileSelectionChanged();
  answered.answers = {{">docs<", IDNO}};  // only some
  const DayNumber first = DayFromTime(rectest::Dates()[0]), newest = DayFromTime(rectest::Dates()[2]);
  AnswerDateChoice([&](DayNumber day) { return day == newest; });
  Command(3878);

  ASSERT_FALSE(answered.shown.empty());
  EXPECT_NE(answered.shown.front().text.find("of the directory >docs<\nfrom the primary disk?"), std::string::npos);
  EXPECT_EQ(answered.shown.front().help, 3116u);
  // Newest first, the three dates of docs: 10 and 24 May (b, c, d); 17 May has nothing there.
  EXPECT_EQ(offered, (std::vector<DayNumber>{newest, first}));
  EXPECT_FALSE(Stored(2, "docs/b.txt") || Stored(2, "docs/d.txt") || Stored(2, "docs/sub/c.txt"));
  EXPECT_TRUE(Stored(0, "docs/b.txt") && Stored(0, "docs/sub/c.txt"));
  EXPECT_EQ(VersionsOf("docs\\b.txt"), std::vector<DayNumber>{first});
  EXPECT_TRUE(VersionsOf("docs\\d.txt").empty());
  std::ifstream batch(fs::path(dir / "dest") / "CXMaintenanceBatch.dat");
  const std::string lines((std::istreambuf_iterator<char>(batch)), std::istreambuf_iterator<char>());
  EXPECT_NE(lines.find(" RemInDB docs\\b.txt"), std::string::npos) << lines;
  EXPECT_EQ(maintenanceStarts, 1);
  EXPECT_TRUE(answered.Showed("have been deleted on the primary disk"));
  EXPECT_EQ(maintenance->Context().Semaphore.Value(), 0);
  // The browser shows what is left.
  window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\docs\\");
  lists.SelectRows({"b.txt"});
  window->Model().OnFileSelectionChanged();
  EXPECT_EQ(lists.Dates(), std::vector<DayNumber>{first});
}

TEST_F(BrowserDeletionTest, OneDateAsksYesNoAndNoKeepsEverything) {
  lists.SelectRows({"old.txt"});
  window->Model().OnFileSelectionChanged();
  answered.answers = {{">old.txt<", IDNO}};
  Command(3878);
  ASSERT_EQ(answered.shown.size(), 1u);
  EXPECT_EQ(answered.shown[0].type & 0xF, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(answered.shown[0].help, 3117u);
  EXPECT_TRUE(Stored(0, "old.txt"));
  EXPECT_EQ(window->Work().Operations().Type(), kOpNone);
}

TEST_F(BrowserDeletionTest, ACopyRunRefusesAndNothingChanges) {
  host.copyRunning = true;
  lists.SelectRows({"old.txt"});
  window->Model().OnFileSelectionChanged();
  answered.answers = {{">old.txt<", IDYES}};
  Command(3878);
  ASSERT_EQ(answered.shown.size(), 1u);
  EXPECT_NE(answered.shown[0].text.find("a backup creation process is running"), std::string::npos);
  EXPECT_TRUE(Stored(0, "old.txt"));
}

TEST_F(BrowserDeletionTest, AStopWhileTheQuestionIsOpenDeletesNothing) {
  lists.SelectRows({"old.txt"});
  window->Model().OnFileSelectionChanged();
  answered.answers = {{">old.txt<", IDYES}};
  // The browser goes away while the question is open: its stop flag rises, the worker stops.
  answered.onQuestion = [&] {
    window->Work().State().RequestUserStop();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !maintenance->Busy(); }, 60000));
  };
  Command(3878);
  EXPECT_TRUE(Stored(0, "old.txt"));
  EXPECT_EQ(VersionsOf("old.txt").size(), 1u);
  EXPECT_EQ(maintenance->Context().Semaphore.Value(), 0);
}

TEST_F(BrowserDeletionTest, TheCancelButtonIsOffOnceTheDeletionHasBegun) {
  lists.SelectRows({"old.txt"});
  window->Model().OnFileSelectionChanged();
  answered.answers = {{">old.txt<", IDYES}};
  std::mutex m;
  std::condition_variable cv;
  bool reached = false, go = false;
  maintenance->Context().StepHook = [&](const char* step) {
    if (std::string(step) != "delete-version") return;
    std::unique_lock<std::mutex> lock(m);
    reached = true;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
  };
  window->SendMessage(WM_COMMAND, 3878, 0);
  ASSERT_TRUE(platform::ui::PumpUntil([&] {
    std::lock_guard<std::mutex> lock(m);
    return reached;
  }, 60000));
  Fire(kTimerSupervision);  // the progress dialog opens
  Fire(kTimerSupervision);  // and takes the button's state
  ASSERT_NE(window->Progress(), nullptr);
  EXPECT_FALSE(window->Progress()->CancelButton().IsWindowEnabled());
  {
    std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_all();
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return !maintenance->Busy(); }, 60000));
  Fire(kTimerSupervision);
  EXPECT_FALSE(Stored(0, "old.txt"));
}

// The tree's Delete on the source path, all of its backups: the first configured job of that
// path is asked about, unless it is the job chosen in the main window. No takes it out of the
// configuration (store, job list, main window's list) before any backup goes; Yes keeps it;
// Cancel ends the command with nothing changed.
struct SourcePathJobCase {
  const char* name;
  int answer;     // to "get new backups created ... in future?"
  bool chosen;    // the job is the one chosen in the main window's job list
  bool asked, removed, deleted;
};

class SourcePathJobTest : public BrowserMaintenanceTest, public ::testing::WithParamInterface<SourcePathJobCase> {};

TEST_P(SourcePathJobTest, TheJobOfTheDeletedSourcePathStaysOrLeavesTheConfiguration) {
  const SourcePathJobCase& c = GetParam();
  class MainWindow : public ShellWindowService {
   public:
    int chosen = -1, fills = 0;
    int ChosenJob() override { return chosen; }
    void FillJobList() override { ++fills; }
  } main;
  ShellState shell;
  shell.SetWindows(&main);
  auto* configured = new SourcePathRecord(job);
  ASSERT_TRUE(InsertJobAt(shell, configured, 0));
  ASSERT_TRUE(JobConfig().SaveJobParameters());
  host.jobs = {configured};
  main.chosen = c.chosen ? 0 : -1;
  maintenance->UseConfiguration(&shell);
  answered.answers = {{"all day backups or only some day backups of the Source Path", IDYES},
                      {"get new backups created for the Source Path", c.answer}};
  // Where the job stands when the first backup goes.
  int jobsAtFirstDeletion = -1;
  maintenance->Context().StepHook = [&](const char* step) {
    if (std::string(step) == "delete-source-path" && jobsAtFirstDeletion < 0) jobsAtFirstDeletion = JobConfig().GetJobCount();
  };
  Command(2337);

  bool asked = false;
  for (const auto& box : answered.shown)
    if (box.text.find("get new backups created for the Source Path") != std::string::npos) {
      asked = true;
      EXPECT_EQ(box.type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
      // The path as the screen shows paths.
      EXPECT_NE(box.text.find(ScreenPathOf(MyCString(rectest::kSource)).str()), std::string::npos) << box.text;
    }
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(JobConfig().GetJobCount(), c.removed ? 0 : 1);
  EXPECT_EQ(DumpStore().find("Path000") == std::string::npos, c.removed) << DumpStore();
  EXPECT_EQ(main.fills, c.removed ? 1 : 0);
  if (c.removed) {
    EXPECT_EQ(jobsAtFirstDeletion, 0) << "out of the configuration before any backup went";
  }
  EXPECT_EQ(Stored(0, "old.txt"), !c.deleted);
  EXPECT_EQ(VersionsOf("old.txt").empty(), c.deleted);
  EXPECT_EQ(maintenance->Context().Semaphore.Value(), 0);

  maintenance->UseConfiguration(nullptr);
  while (JobConfig().GetJobCount() > 0) ASSERT_TRUE(RemoveJobAt(shell, 0, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SourcePathJobTest,
    ::testing::Values(SourcePathJobCase{"NoTakesTheJobOut", IDNO, false, true, true, true},
                      SourcePathJobCase{"YesKeepsIt", IDYES, false, true, false, true},
                      SourcePathJobCase{"CancelEndsTheCommand", IDCANCEL, false, true, false, false},
                      SourcePathJobCase{"TheJobChosenInTheMainWindowIsNotOffered", IDNO, true, false, false, true}),
    [](const ::testing::TestParamInfo<SourcePathJobCase>& info) { return std::string(info.param.name); });

}  // namespace
