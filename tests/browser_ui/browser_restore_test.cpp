// A restore through the Backup-Browser: backups of three dates in a destination, the browser's
// first scan reads them, the user picks the source folder and the second date, presses Recover
// and chooses a new folder; the folder comes back as it was on that date.
#include <gtest/gtest.h>

#include "browser_window_fixture.h"
#include "catalog/database_names.h"
#include "recovery/backup_fixture.h"
#include "ui/layout_check.h"

namespace {

using browser_test::BrowserWindowTest;
namespace fs = std::filesystem;

class FolderAnswer : public BrowserDialogs {
 public:
  MyCString folder;
  bool ChooseRecoveryFolder(CWnd*, MyCString* chosen) override {
    *chosen = folder;
    return true;
  }
};

class BrowserRestoreTest : public BrowserWindowTest {
 protected:
  void SetUp() override {
    BrowserWindowTest::SetUp();
    UseWrittenBackups(job);
  }
  void TearDown() override {
    BrowserWindowTest::TearDown();
    SetClockSource(nullptr);
  }
  // Recover: the selection on the worker, then the settings question (timer 24).
  void Recover() {
    window->Commands().recover.RecoverCommand();
    ASSERT_EQ(window->Work().Operations().Type(), kOpPreparation);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().Operations().PreparationRunning; }, 120000));
    Fire(kTimerSupervision);
    Fire(kTimerRecoverySettings);
  }
  SourcePathRecord job;
};

TEST_F(BrowserRestoreTest, TheChosenFolderComesBackAsItWasOnTheSelectedDate) {
  DataListsView lists;
  Open(&lists, true);
  FolderAnswer dialogs;
  dialogs.folder = DriveForm(dir / "restored");
  window->SetDialogs(&dialogs);
  window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
  const DayNumber second = DayFromTime(rectest::Dates()[1]);
  ASSERT_EQ(lists.VersionCount(), 3);
  ASSERT_TRUE(lists.SelectVersionDate(second));

  window->InUse = true;
  Recover();
  ASSERT_EQ(window->Work().Operations().Type(), kOpRecovery);
  Fire(kTimerSupervision);  // the progress dialog, unless the run has ended already
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().Operations().RecoveryRunning; }, 120000));
  Fire(kTimerSupervision);
  EXPECT_EQ(window->Work().Operations().Type(), kOpNone);
  EXPECT_TRUE(window->Controls().Button(kIdRecover).IsEnabledByRecord());
  const RecoveryOutcome outcome = window->Commands().recover.LastOutcome();
  EXPECT_TRUE(outcome.Success()) << outcome.Failed << " failed, " << outcome.Skipped << " skipped";
  EXPECT_EQ(rectest::ReadTree(dir / "restored"), rectest::States()[1]);
  ui_test::ProcessEvents();
  ASSERT_FALSE(boxes.texts.empty());  // the run's closing message

  // Again into the same folder: it is not empty now, so nothing is written.
  const size_t shown = boxes.texts.size();
  Recover();
  EXPECT_EQ(boxes.texts.size(), shown + 1);
  EXPECT_EQ(window->Work().Operations().Type(), kOpNone);
}

// The backup dates beside the files: each date row lies whole inside the version list, at the
// first size and in a window so low that the list scrolls.
TEST_F(BrowserRestoreTest, TheBackupDatesFitTheirPaneAlsoWithAScrollBar) {
  Open(nullptr, true);
  window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
  ASSERT_NE(window->ListControls(), nullptr);
  BrowserVersionList& versions = window->ListControls()->Versions();
  ASSERT_EQ(versions.Count(), 3);
  std::vector<std::string> rows;
  for (int row = 0; row < versions.Count(); ++row) {
    versions.SetSelected(row);
    DayNumber date = 0;
    ASSERT_TRUE(versions.SelectedDate(&date));
    rows.push_back("painted text \"" + BrowserVersionList::DateText(date) + "\"");
  }
  // The faults of the version list: those of its rows' texts.
  const auto dateFaults = [&](const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& fault : ui_test::LayoutFaults(Widget(), name))
      for (const std::string& row : rows)
        if (fault.find(row) != std::string::npos) found.push_back(fault);
    return found;
  };
  ui_test::ProcessEvents();
  std::vector<std::string> faults = dateFaults("browser");
  SetClientSize(640, 200);  // room for about one row: the list scrolls
  ui_test::ProcessEvents();
  for (const std::string& fault : dateFaults("low browser")) faults.push_back(fault);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << ui_test::JoinFaults(faults);
}

// A second job whose database part is no database: the scan passes it over and says so in its
// messages, and the first job's backups are shown as before.
TEST_F(BrowserRestoreTest, ADamagedDatabaseOfAnotherDestinationIsReportedAndTheRestShown) {
  const int part = GetDataBasePartIndex(rectest::Dates().back());
  struct Damage {
    const char* name;
    std::string text;
  };
  const Damage damages[] = {
      {"garbage", std::string("\x01\x02\xff not a database\r\nzz|||\r\n", 31)},
      {"no source path", "#2 Chronoarchive Database\r\nSource Path:        Other\r\n# <EOF>\r\n"},
      {"empty", ""},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    fs::remove_all(dir / "broken");
    fs::create_directories(dir / "broken");
    dir.WriteFile("broken/" + MakeDataBaseFileName(part).str(), d.text);
    SourcePathRecord other;
    other.SourcePath = "C:\\Other";
    other.JobNumber = 1;
    other.DestPath = DriveForm(dir / "broken") + "\\";
    host.jobs = {&job, &other};
    host.copyLog.clear();
    DataListsView lists;
    Open(&lists, true);
    std::string log;
    for (const std::string& line : host.copyLog) log += line + "\n";
    window->Model().ShowTreeItem(std::string(rectest::kSource) + "\\");
    EXPECT_EQ(lists.VersionCount(), 3) << log;
    const std::string said = "broken\\" + MakeDataBaseFileName(part).str() + "< holds no data base";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    window.reset();
  }
}

}  // namespace
