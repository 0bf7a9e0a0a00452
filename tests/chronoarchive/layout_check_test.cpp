// The configuration program's windows as a person sees them: the program's own fonts and text
// measures (made as at its start), every page of the main window over a job with backups, each
// checked by the layout check (no control over another, none past its window, no text cut, no
// painted text under a control or cut).
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "archiving_ui/archiving_source_page.h"
#include "base/text_width.h"
#include "pages_ui/program_settings_pages.h"
#include "recovery/backup_fixture.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/page_base.h"
#include "shell_ui/page_numbers.h"
#include "shell_ui/start_page.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"
#include "ui/layout_check.h"
#include "ui/screenshot.h"
#include "one_job_with_backups.h"
#include "program_main_window.h"
#include "wiring.h"

namespace {

// Overlaps the pages mean.
const std::vector<ui_test::IntendedOverlap> kIntended = {
    {1255, 1256, "the Archive Size page's reminder mark is dragged along its volume bar"},
};

class QuietBoxes : public MessageBoxService {
 public:
  int Show(CWnd*, const MyCString&, UINT, UINT, int) override { return IDOK; }
};

class ProgramLayoutTest : public ui_test::GuiTest {
 public:
  void SetUp() override {
    GuiTest::SetUp();
    // The fonts and text measures the program makes at its start.
    ui_test::UseProgramFonts(true);
    ASSERT_TRUE(ui_test::TestApp().CalibrateTextWidths());
    ResetScaleSizeFactor();
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    ASSERT_TRUE(programtest::ConfigureOneJobWithBackups(dir_.path()));
    WireConfigProgram();  // the real pages of every group
    ASSERT_TRUE(programtest::OpenMainWindow(program_, window_));
  }
  void TearDown() override {
    programtest::CloseMainWindow(window_);
    ArchivingServices() = ArchivingPageServices();
    RegisterProgramSettingsPages({});
    JobConfig().DeleteJobs();
    SetMessageBoxService(nullptr);
    SetClockSource(nullptr);
    ui_test::UseProgramFonts(false);
    SetTextScaleFactor(1.0);
    ResetScaleSizeFactor();
    GuiTest::TearDown();
  }
  TempDir dir_;
  QuietBoxes boxes_;
  ConfigProgram program_;
  programtest::MainWindow window_;
};

TEST_F(ProgramLayoutTest, EveryPageOfTheMainWindowShowsItsControlsApartAndItsTextsWhole) {
  std::vector<std::string> faults;
  int pages = 0;
  for (int page = 0; page < kPageTableSize; ++page) {
    if (page / 10 == 1 && page != kJobListPage) continue;  // the job pages live in the job settings window
    if (GetPageIndex(page, FALSE, FALSE) < 0) continue;
    window_.main->SwitchToPage(page);
    ui_test::ProcessEvents();
    CPageBase* shown = window_.frame->currentPageWindow;
    ASSERT_NE(shown, nullptr) << page;
    const std::string name = "page " + std::to_string(page) + " (template " + std::to_string(GetPageDialogId(page)) + ")";
    for (const std::string& fault : ui_test::LayoutFaults(shown->GetWidget(), name, kIntended)) faults.push_back(fault);
    ui_test::SaveScreenshot(shown->GetWidget(), "layout_page_" + std::to_string(page));
    ++pages;
  }
  EXPECT_GT(pages, 10);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << ui_test::JoinFaults(faults);
}

}  // namespace
