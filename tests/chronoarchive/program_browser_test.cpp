// The Backup-Browser of the configuration program, reached from its main window: the start page's
// button and hot key, the frame's browser button, the tray menu's entry and the system menu's
// entry all bring up the one browser, which reads the program's own jobs; a second request
// brings the same window back. Closing the main window while the browser is shown keeps the
// program; closing the browser then ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "config_io/config_file.h"
#include "interop/companion.h"
#include "platform/ui/window_messages.h"
#include "browser_ui/backup_browser_window.h"
#include "pages_ui/general_settings_page.h"
#include "toolkit/check_buttons.h"
#include "pages_ui/program_settings_pages.h"
#include "platform/ui/timers.h"
#include "recovery/backup_fixture.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_numbers.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/start_page.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "one_job_with_backups.h"
#include "program_main_window.h"
#include "wiring.h"

namespace {

class CountedBoxes : public MessageBoxService {
 public:
  std::vector<std::string> texts;
  std::deque<int> answers;  // then Yes
  std::vector<std::pair<std::string, int>> answerByStart;  // before the answers
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    for (const auto& [start, answer] : answerByStart)
      if (text.str().rfind(start, 0) == 0) return answer;
    if (answers.empty()) return IDYES;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool Saw(const std::string& start) const {
    for (const std::string& t : texts)
      if (t.rfind(start, 0) == 0) return true;
    return false;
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
    ASSERT_TRUE(programtest::ConfigureOneJobWithBackups(dir_.path()));

    ASSERT_TRUE(programtest::OpenMainWindow(program_, window_));
    ASSERT_NE(Start(), nullptr);
  }
  void TearDown() override {
    programtest::CloseMainWindow(window_);
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    SetClockSource(nullptr);
    GuiTest::TearDown();
  }
  CStartPage* Start() const { return dynamic_cast<CStartPage*>(frame_->pages[kStartPage]); }
  // Waits for the browser's scan to end.
  static bool ScanEnded(BackupBrowserWindow* browser) {
    return platform::ui::PumpUntil([browser] { return !browser->Commands().scans.Scanning(); }, 120000);
  }

  TempDir dir_;
  CountedBoxes boxes_;
  ConfigProgram program_;
  programtest::MainWindow window_;
  std::unique_ptr<PageFrame>& frame_ = window_.frame;
  CMainDialog*& main_ = window_.main;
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
        EXPECT_NE(browser->Work().Index().Read().FindRoot(rectest::kSource), kNoNode);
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
  // Closing the browser now asks the program's quit question: No keeps both.
  boxes_.texts.clear();
  boxes_.answers = {IDNO};
  browser->OnCloseBrowser();
  ui_test::ProcessEvents();
  EXPECT_TRUE(boxes_.Saw("Quit Chronoarchive?")) << ::testing::PrintToString(boxes_.texts);
  EXPECT_TRUE(browser->IsWindowVisible());
  EXPECT_FALSE(frame_->ended);
  // Yes ends the program.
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
  ASSERT_TRUE(platform::ui::PumpUntil([browser] { return browser->Work().Operations().Type() == kOpNone; }, 30000));
  struct Case {
    const char* name;
    int type;
    bool refused;
  };
  for (const Case& c : {Case{"scan", kOpInternalScan, false}, Case{"restore", kOpRecovery, true}}) {
    SCOPED_TRACE(c.name);
    browser->Work().Operations().Start(c.type);
    if (c.type == kOpRecovery) browser->Work().Operations().RecoveryRunning = true;
    EXPECT_EQ(Start()->ConfirmQuit() == FALSE, c.refused);
    browser->Work().Operations().RecoveryRunning = false;
    ASSERT_TRUE(platform::ui::PumpUntil([browser] { return browser->Work().Operations().Type() == kOpNone; }, 30000));
  }
}


// A configuration loaded while the main window, a settings page and the browser are open is
// taken over by each of them: the job list shows the loaded job, the General page the loaded date
// format, and the browser drops the index of the job that went and closes; then a load by
// another program (/L) reaches the same windows through the main window's request.
TEST_F(ProgramBrowserTest, ALoadedConfigurationReachesTheJobListTheOpenPagesAndTheBrowser) {
  // The file to load: another job, dates shown day first.
  const MyCString moved = "C:\\Moved\\";
  WriteParSetRegistryString(0, "Path000", "SourcePath", moved, FALSE);
  WriteParSetRegistryString(0, "Path000", "DestPath", DriveForm(dir_ / "dest2") + "\\", FALSE);
  WriteParSetRegistryInt(0, "Settings", "GenFlags", static_cast<int>(JobConfiguration::GenFlagsFromOptions(1u << GENFLAG_DAY_FIRST_DATES)), FALSE);
  const MyCString file = DriveForm(dir_ / "loaded.CXC");
  ASSERT_TRUE(SaveRegistryConfiguration(file, FALSE));
  ASSERT_TRUE(JobConfig().SaveJobParameters());
  WriteParSetRegistryInt(0, "Settings", "GenFlags", static_cast<int>(JobConfiguration::GenFlagsFromOptions(0)), FALSE);

  ProgramSettingsServices services;
  services.trayAvailable = [] { return true; };
  services.chooseFile = [file](CWnd*, BOOL, const MyCString&) { return file; };
  RegisterProgramSettingsPages(services);
  struct Unregister {
    ~Unregister() { RegisterProgramSettingsPages({}); }
  } unregister;

  QTest::keyClick(Start()->GetWidget(), Qt::Key_B);
  ui_test::ProcessEvents();
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(ScanEnded(browser));
  ASSERT_NE(browser->Work().Index().Read().FindRoot(rectest::kSource), kNoNode);
  ASSERT_TRUE(platform::ui::PumpUntil([browser] { return browser->Work().Operations().Type() == kOpNone; }, 30000));
  const int rescans = browser->Commands().scans.Rescans();

  auto dayFirstShown = [this] {
    return dynamic_cast<CRadioButton*>(frame_->pages[kGeneralSettingsPage]->GetDlgItem(CGeneralSettingsPage::kDayMonthYearRadio))
        ->checked;
  };
  main_->SwitchToPage(kGeneralSettingsPage);
  ui_test::ProcessEvents();
  ASSERT_EQ(frame_->currentPage, kGeneralSettingsPage);
  EXPECT_FALSE(dayFirstShown());
  // The source folder each row of the job list shows.
  auto rows = [this] {
    std::vector<std::string> sources;
    for (int i = 0; i < main_->JobList().GetCount(); ++i) {
      CString text;
      main_->JobList().GetText(i, text);
      const std::string row(text);
      const size_t from = row.find('\t'), to = row.find('\t', from + 1);
      sources.push_back(from == std::string::npos ? row : row.substr(from + 1, to - from - 1));
    }
    return sources;
  };
  ASSERT_EQ(main_->JobList().GetCount(), 2);  // the job and the row that adds one

  // Load: Yes to overwriting, OK while the browser still reads, No to keeping the dropped job
  // for the browser.
  boxes_.texts.clear();
  boxes_.answerByStart = {{"In the just loaded configuration", IDNO}, {"Currently, Chronoarchive is loading", IDOK}};
  QTest::mouseClick(frame_->currentPageWindow->GetDlgItem(CGeneralSettingsPage::kLoadButton)->GetWidget(), Qt::LeftButton,
                    Qt::NoModifier, QPoint(5, 5));
  ui_test::ProcessEvents();
  ASSERT_TRUE(platform::ui::PumpUntil([this] { return boxes_.Saw("The configuration has been successfully loaded."); }, 60000))
      << ::testing::PrintToString(boxes_.texts);
  EXPECT_EQ(LastConfigLoadOutcome(), ConfigLoadOutcome::Loaded);
  EXPECT_TRUE(boxes_.Saw("In the just loaded configuration, at least one of the formerly configured Backup Jobs is missing."));

  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  EXPECT_EQ(JobConfig().JobsSnapshot()[0].SourcePath, moved);
  EXPECT_EQ(rows().front(), dir_ / "home/Moved") << "the list shows the Linux path";
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_TRUE(dayFirstShown()) << "the page shown reads the loaded options";
  // The browser was brought up from the main window: it starts its index over and closes.
  EXPECT_GT(browser->Commands().scans.Rescans(), rescans);
  EXPECT_FALSE(browser->IsWindowVisible());
  ASSERT_TRUE(ScanEnded(browser));
  EXPECT_EQ(browser->Work().Index().Read().FindRoot(rectest::kSource), kNoNode) << "the job that went is no longer in the index";

  // /L by another program: the store changes, then the running window is asked to reload.
  WriteParSetRegistryInt(0, "Settings", "GenFlags", static_cast<int>(JobConfiguration::GenFlagsFromOptions(0)), FALSE);
  WriteParSetRegistryString(0, "Path001", "SourcePath", rectest::kSource, FALSE);
  WriteParSetRegistryString(0, "Path001", "DestPath", DriveForm(dir_ / "dest") + "\\", FALSE);
  frame_->hooks.showBackupBrowser();
  ui_test::ProcessEvents();
  ASSERT_EQ(ProgramBrowserWindow(), browser);
  ASSERT_TRUE(platform::ui::PumpUntil([browser] { return !browser->Commands().scans.Scanning() && browser->Work().Operations().Type() == kOpNone; }, 120000));
  boxes_.texts.clear();
  main_->OnRequest(kConfigReloadRequest, 0, kConfigReloadRequestValue);
  ASSERT_TRUE(platform::ui::PumpUntil([this] { return boxes_.Saw("The configuration has been successfully loaded."); }, 60000));
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_EQ(rows()[1], dir_ / "home/Data");
  EXPECT_FALSE(dayFirstShown());
  ASSERT_TRUE(platform::ui::PumpUntil([browser] { return !browser->Commands().scans.Scanning() && browser->Work().Operations().Type() == kOpNone; }, 120000));
  EXPECT_NE(browser->Work().Index().Read().FindRoot(rectest::kSource), kNoNode) << "the job that came back is read again";
}

// Another program's request to reload the browser's data (+14) makes the shown browser read its
// index again; the date order chosen on the General page reaches the browser's date fields.
TEST_F(ProgramBrowserTest, RequestsAndTheDateOrderReachTheShownBrowser) {
  QTest::keyClick(Start()->GetWidget(), Qt::Key_B);
  ui_test::ProcessEvents();
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(ScanEnded(browser));
  ASSERT_TRUE(platform::ui::PumpUntil([browser] { return browser->Work().Operations().Type() == kOpNone; }, 30000));
  const int rescans = browser->Commands().scans.Rescans();
  EXPECT_EQ(main_->OnRequest(kConfigBrowserReloadRequest, 0, kConfigRequestValue), kConfigCommonReply);
  EXPECT_TRUE(platform::ui::PumpUntil([&] { return browser->Commands().scans.Rescans() > rescans; }, 30000));
  ASSERT_TRUE(ScanEnded(browser));

  ASSERT_GE(browser->Controls().from.DisplayText().size(), 10u);
  EXPECT_EQ(browser->Controls().from.DisplayText()[4], '-');
  ProgramSettingsServices services;
  services.trayAvailable = [] { return true; };
  WireDateFormat(services);
  RegisterProgramSettingsPages(services);
  struct Unregister {
    ~Unregister() {
      RegisterProgramSettingsPages({});
      SetGermanDateDisplay(FALSE);
    }
  } unregister;
  main_->SwitchToPage(kGeneralSettingsPage);
  ui_test::ProcessEvents();
  ASSERT_EQ(frame_->currentPage, kGeneralSettingsPage);
  QTest::mouseClick(frame_->currentPageWindow->GetDlgItem(CGeneralSettingsPage::kDayMonthYearRadio)->GetWidget(), Qt::LeftButton,
                    Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(platform::ui::PumpUntil([browser] { return browser->Controls().from.DisplayText()[2] == '.'; }, 10000))
      << browser->Controls().from.DisplayText();
  EXPECT_EQ(browser->Controls().until.DisplayText()[2], '.') << browser->Controls().until.DisplayText();
}

}  // namespace
