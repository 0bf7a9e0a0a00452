// Deleting stored versions from the Backup-Browser: backups of three dates written by the copy
// pipeline, the browser's first scan reads them; the user chooses a folder in the file list and
// "Delete File", answers the questions and marks dates; the destination, the batch file and the
// browser's lists follow. A copy run refuses, a stop during a question deletes nothing, and the
// cancel button is off once the deletion has begun.
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "browser_maintenance_fixture.h"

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
  EXPECT_EQ(window->OperationType(), kOpNone);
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
    window->State().RequestUserStop();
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

}  // namespace
