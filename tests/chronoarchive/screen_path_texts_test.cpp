// No window of the configuration program shows a path in its stored form: over jobs, an archive
// destination and backups whose paths are the stored forms of the screen path cases, every page
// of the main window and every message box they raise is read whole (titles, controls, list rows,
// combo items, bubble help, painted texts), and no drive or share form may appear.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "archiving_ui/archiving_source_page.h"
#include "browser_ui/backup_browser_window.h"
#include "base/message_box.h"
#include "fileio/screen_paths.h"
#include "platform/ui/window_messages.h"
#include "pages_ui/job_paths_page.h"
#include "pages_ui/job_settings_window.h"
#include "pages_ui/program_settings_pages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "recovery/backup_fixture.h"
#include "settings/registry_access.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_base.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/page_numbers.h"
#include "shell_ui/start_page.h"
#include "support/recording_boxes.h"
#include "support/screen_path_cases.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"
#include "ui/gui_test.h"
#include "ui/window_texts.h"
#include "one_job_with_backups.h"
#include "program_main_window.h"
#include "wiring.h"

namespace {

class ScreenPathTextsTest : public ui_test::GuiTest {
 public:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    drives_ = InstallScreenPathDrives(dir_);
    ASSERT_TRUE(programtest::ConfigureOneJobWithBackups(dir_.path()));
    cases_ = ScreenPathCases(dir_);
    {
      JobConfiguration::View view = JobConfig().Lock();
      int number = 1;
      for (const ScreenPathCase& c : cases_) {
        auto* job = new SourcePathRecord;
        job->SourcePath = c.stored.c_str();
        job->DestPath = c.stored.c_str();
        job->JobNumber = number++;
        view.AddJob(job);
      }
    }
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    // The archive destination: a folder on the stick.
    WriteParSetRegistryString(0, "Settings", "ArchPath", cases_[4].stored.c_str(), FALSE);
    WireConfigProgram();
    ASSERT_TRUE(programtest::OpenMainWindow(program_, window_));
  }
  void TearDown() override {
    programtest::CloseMainWindow(window_);
    ArchivingServices() = ArchivingPageServices();
    RegisterProgramSettingsPages({});
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    SetClockSource(nullptr);
    platform::SetVolumeSource(nullptr);
    GuiTest::TearDown();
  }
  TempDir dir_;
  RecordingBoxes boxes_{IDNO};
  std::shared_ptr<StickSource> drives_;
  std::vector<ScreenPathCase> cases_;
  ConfigProgram program_;
  programtest::MainWindow window_;
};

// The texts of every window a person sees now.
std::vector<std::string> ShownTexts() {
  std::vector<std::string> texts;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (std::string& text : ui_test::WindowTexts(top)) texts.push_back(std::move(text));
  }
  return texts;
}

// Whether one of `texts` shows `shown` whole (after where it was found), or shortened by "..."
// in a narrow column.
bool Shows(const std::vector<std::string>& texts, const std::string& shown) {
  auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  for (const std::string& text : texts) {
    const size_t colon = text.find(": ");
    if (colon == std::string::npos) continue;
    const std::string value = text.substr(colon + 2);
    const size_t dots = value.find("...");
    if (dots == std::string::npos ? value == shown
                                  : shown.compare(0, dots, value, 0, dots) == 0 && endsWith(shown, value.substr(dots + 3)))
      return true;
  }
  return false;
}

TEST_F(ScreenPathTextsTest, NoPageOfTheMainWindowShowsAStoredPath) {
  std::vector<std::string> found, all;
  int pages = 0;
  for (int page = 0; page < kPageTableSize; ++page) {
    if (page / 10 == 1 && page != kJobListPage) continue;  // the job pages live in the job settings window
    if (GetPageIndex(page, FALSE, FALSE) < 0) continue;
    window_.main->SwitchToPage(page);
    ui_test::ProcessEvents();
    CPageBase* shown = window_.frame->currentPageWindow;
    ASSERT_NE(shown, nullptr) << page;
    const std::vector<std::string> texts = ShownTexts();
    for (const std::string& text : ui_test::StoredPathForms(texts))
      found.push_back("page " + std::to_string(page) + ": " + text);
    all.insert(all.end(), texts.begin(), texts.end());
    ++pages;
  }
  // The paths are there, in their screen form: the jobs' paths and the archive's drive.
  // (The job list shows the rows it has room for.)
  int shownCases = 0;
  for (const ScreenPathCase& c : cases_) shownCases += Shows(all, c.shown) ? 1 : 0;
  EXPECT_GE(shownCases, 6);
  EXPECT_TRUE(Shows(all, (dir_ / "media/ann/USB-STICK"))) << "the archive destination's drive";
  for (const std::string& text : ui_test::StoredPathForms(boxes_.texts)) found.push_back("message box: " + text);
  EXPECT_GT(pages, 10);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// Each job's settings window, on every page, for the jobs of the cases.
TEST_F(ScreenPathTextsTest, NoPageOfTheJobSettingsWindowShowsAStoredPath) {
  std::vector<std::string> found;
  window_.main->SwitchToPage(kJobListPage);
  ui_test::ProcessEvents();
  for (int job = 1; job <= static_cast<int>(cases_.size()); ++job) {
    int row = -1;
    for (int r = 0; r < window_.main->Jobs().RowCount(); ++r)
      if (window_.main->Jobs().JobAtRow(r) == job) row = r;
    ASSERT_GE(row, 0) << job;
    window_.main->Jobs().SelectRow(row);
    window_.main->Jobs().OpenOnPage(11);
    ui_test::ProcessEvents();
    pages::CJobPathsPage* open = pages::OpenJobWindow();
    ASSERT_NE(open, nullptr) << job;
    for (int type = 11; type <= 16; ++type) {
      if (type > 11) open->SwitchPage(type, FALSE);
      ui_test::ProcessEvents();
      for (const std::string& text : ui_test::StoredPathForms(ShownTexts()))
        found.push_back(std::string(cases_[job - 1].what) + ", page " + std::to_string(type) + ": " + text);
    }
    open->OnPageCancel();
    ui_test::ProcessEvents();
    ASSERT_EQ(pages::OpenJobWindow(), nullptr) << job;
  }
  for (const std::string& text : ui_test::StoredPathForms(boxes_.texts)) found.push_back("message box: " + text);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The Backup-Browser over the job with backups: its tree, lists and texts.
TEST_F(ScreenPathTextsTest, TheBackupBrowserShowsNoStoredPath) {
  auto* start = dynamic_cast<CStartPage*>(window_.frame->pages[kStartPage]);
  ASSERT_NE(start, nullptr);
  QTest::keyClick(start->GetWidget(), Qt::Key_B);
  ui_test::ProcessEvents();
  BackupBrowserWindow* browser = ProgramBrowserWindow();
  ASSERT_NE(browser, nullptr);
  // The scan starts after the window opens: the source path shown is the sign it has ended.
  std::vector<std::string> texts;
  const bool shown = platform::ui::PumpUntil(
      [&] {
        if (browser->Commands().scans.Scanning()) return false;
        texts = ShownTexts();
        return Shows(texts, ScreenPathOf(rectest::kSource).str());
      },
      120000);
  EXPECT_TRUE(shown) << ::testing::PrintToString(texts);
  const std::vector<std::string> found = ui_test::StoredPathForms(texts);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
  browser->OnCloseBrowser();
  ui_test::ProcessEvents();
}

// The texts a window takes from the string table as a person sees them: every message and every
// bubble help and status-bar hint ("label|hint"). None names a path or a path rule in its Windows
// form: no drive (C:\, ':\TMP\'), no share, no folder between backslashes ('\temp\').
TEST(ScreenPathStrings, NoMessageOrHintNamesAWindowsPath) {
  static const std::regex windowsPath(R"(:\\|\\[A-Za-z][A-Za-z0-9 _.-]*\\)");
  std::vector<std::string> found;
  int strings = 0;
  for (const auto& file : std::filesystem::directory_iterator(tree::Source("/resources/strings"))) {
    std::ifstream in(file.path());
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
      const UINT id = static_cast<UINT>(std::stoul(line.substr(0, tab)));
      MyCString text;
      if (!text.LoadString(id)) continue;
      ++strings;
      std::vector<std::string> forms = ui_test::StoredPathForms({text.str()});
      if (forms.empty() && std::regex_search(text.str(), windowsPath)) forms.push_back(text.str());
      for (const std::string& form : forms) found.push_back(std::to_string(id) + ": " + form);
    }
  }
  EXPECT_GT(strings, 1000);
  EXPECT_TRUE(found.empty()) << found.size() << " texts:\n" << ::testing::PrintToString(found);
}

}  // namespace
