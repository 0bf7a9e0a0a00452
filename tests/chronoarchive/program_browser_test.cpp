// The Backup-Browser of the configuration program, reached from its main window: the start page's
// button and hot key, the frame's browser button, the tray menu's entry and the system menu's
// entry all bring up the one browser, which reads the program's own jobs; a second request
// brings the same window back. Closing the main window while the browser is shown keeps the
// program; closing the browser then ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "platform/ui/window_messages.h"
#include "browser_ui/backup_browser_window.h"
#include "recovery/backup_fixture.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/start_page.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "wiring.h"

namespace {

class CountedBoxes : public MessageBoxService {
 public:
  std::vector<std::string> texts;
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return IDYES;
  }
};

// The browser windows on the screen.
int ShownBrowsers() {
  int shown = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Backup-Browser ") ++shown;
  return shown;
}

class ProgramBrowserTest : public ui_test::GuiTest {
 public:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    JobConfig().DeleteJobs();
    JobConfig().SetGenFlagOptions(0);
    App().parSet = 0;
    App().portable = false;
    // One job of the program's configuration, with backups of three dates.
    SetClockSource([] { return TimeValue(2024, 5, 30, 12, 0, 0, -1).GetTime(); });
    std::filesystem::create_directories(dir_ / "tmp");
    WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(dir_ / "tmp") + "\\", FALSE);
    rectest::WriteBackups(dir_ / "dest", false);
    auto* job = new SourcePathRecord;
    job->SourcePath = rectest::kSource;
    job->DestPath = DriveForm(dir_ / "dest") + "\\";
    job->JobNumber = 0;
    JobConfig().Lock().AddJob(job);
    ASSERT_TRUE(JobConfig().SaveJobParameters());

    RegisterStartPage();
    frame_ = std::make_unique<PageFrame>();
    frame_->shell = &program_.shell;
    link_ = ProgramBrowserHooks()(*frame_);
    main_ = new CMainDialog(program_, nullptr);
    main_->frame = frame_.get();
    ASSERT_TRUE(main_->Create(main_->GetTemplateId(), nullptr));
    frame_->pageWindowPlaced = TRUE;
    ui_test::TestApp().m_pMainWnd = main_;
    frame_->pageIsAppWindow = TRUE;
    main_->SwitchToPage(kStartPage);
    ui_test::ProcessEvents();
    ASSERT_NE(Start(), nullptr);
  }
  void TearDown() override {
    link_.reset();  // the main window's end: the browser goes with it
    if (frame_) frame_->DestroyPages();
    frame_.reset();
    ui_test::TestApp().m_pMainWnd = nullptr;
    ui_test::ProcessEvents();
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    SetClockSource(nullptr);
    GuiTest::TearDown();
  }
  CStartPage* Start() const { return dynamic_cast<CStartPage*>(frame_->pages[kStartPage]); }
  // Waits for the browser's scan to end.
  static bool ScanEnded(BackupBrowserWindow* browser) {
    return platform::ui::PumpUntil([browser] { return !browser->Scanning(); }, 120000);
  }

  TempDir dir_;
  CountedBoxes boxes_;
  ConfigProgram program_;
  std::unique_ptr<PageFrame> frame_;
  std::shared_ptr<void> link_;
  CMainDialog* main_ = nullptr;
};

TEST_F(ProgramBrowserTest, EveryRoadOfTheMainWindowBringsUpTheOneBrowserOfTheProgram) {
  EXPECT_TRUE(Start()->Button(4).IsWindowEnabled());
  EXPECT_EQ(ProgramBrowserWindow(), nullptr);  // made at the first request, not before
  struct Road {
    const char* name;
    std::function<void(ProgramBrowserTest&)> ask;
  };
  const std::vector<Road> roads = {
      {"start page button", [](ProgramBrowserTest& t) { QTest::mouseClick(t.Start()->Button(4).GetWidget(), Qt::LeftButton); }},
      {"start page hot key", [](ProgramBrowserTest& t) { QTest::keyClick(t.Start()->GetWidget(), Qt::Key_B); }},
      {"frame's browser button",
       [](ProgramBrowserTest& t) { QTest::mouseClick(t.Start()->BrowserButton().GetWidget(), Qt::LeftButton); }},
      {"tray menu entry", [](ProgramBrowserTest& t) { t.main_->SendMessage(WM_COMMAND, CMainDialog::kTrayBrowserCommand, 0); }},
      {"system menu entry",
       [](ProgramBrowserTest& t) { t.Start()->SendMessage(WM_SYSCOMMAND, CMainWindowBase::kBrowserCommand, 0); }},
  };
  BackupBrowserWindow* first = nullptr;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    for (int request = 0; request < 2; ++request) {
      road.ask(*this);
      ui_test::ProcessEvents();
      BackupBrowserWindow* browser = ProgramBrowserWindow();
      ASSERT_NE(browser, nullptr);
      if (!first) {
        first = browser;
        // The browser reads the jobs of the program's configuration.
        ASSERT_TRUE(ScanEnded(browser));
        EXPECT_NE(browser->Index().Read().FindRoot(rectest::kSource), kNoNode);
        ui_test::SaveScreenshot(browser->GetWidget(), "program_browser_from_start_page");
      }
      EXPECT_EQ(browser, first);
      EXPECT_TRUE(browser->IsWindowVisible());
      EXPECT_EQ(ShownBrowsers(), 1);
      EXPECT_TRUE(frame_->browserShown);
    }
    // Closed with the configuration shown: hidden, kept for the next request.
    first->OnCloseBrowser();
    ui_test::ProcessEvents();
    EXPECT_FALSE(first->IsWindowVisible());
    EXPECT_FALSE(frame_->browserShown);
    EXPECT_FALSE(frame_->ended);
  }
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(ProgramBrowserTest, ClosingTheMainWindowKeepsTheShownBrowserAndClosingTheBrowserThenEndsTheProgram) {
  QTest::keyClick(Start()->GetWidget(), Qt::Key_B);
  ui_test::ProcessEvents();
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(ScanEnded(browser));
  // The main window's close hides it only: the browser is still shown.
  EXPECT_TRUE(Start()->QuitProgram(FALSE, FALSE));
  ui_test::ProcessEvents();
  EXPECT_FALSE(frame_->ended);
  EXPECT_FALSE(Start()->IsWindowVisible());
  EXPECT_TRUE(browser->IsWindowVisible());
  // Closing the browser now ends the program.
  browser->OnCloseBrowser();
  ASSERT_TRUE(platform::ui::PumpUntil([this] { return frame_->ended == TRUE; }, 30000));
  EXPECT_FALSE(frame_->browserShown);
  EXPECT_FALSE(browser->IsWindowVisible());
}

// The main window's quit is refused while the browser restores (its files would be left half
// written) but not while it only scans: the scan is stopped at the end.
TEST_F(ProgramBrowserTest, QuittingIsRefusedDuringARestoreButNotDuringAScan) {
  QTest::keyClick(Start()->GetWidget(), Qt::Key_B);
  ui_test::ProcessEvents();
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(ScanEnded(browser));
  ASSERT_TRUE(platform::ui::PumpUntil([browser] { return browser->OperationType() == kOpNone; }, 30000));
  struct Case {
    const char* name;
    int type;
    bool refused;
  };
  for (const Case& c : {Case{"scan", kOpInternalScan, false}, Case{"restore", kOpRecovery, true}}) {
    SCOPED_TRACE(c.name);
    browser->StartOperation(c.type);
    if (c.type == kOpRecovery) browser->RecoveryRunning = true;
    EXPECT_EQ(Start()->ConfirmQuit() == FALSE, c.refused);
    browser->RecoveryRunning = false;
    ASSERT_TRUE(platform::ui::PumpUntil([browser] { return browser->OperationType() == kOpNone; }, 30000));
  }
}

}  // namespace
