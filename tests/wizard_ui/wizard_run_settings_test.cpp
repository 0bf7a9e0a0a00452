// The wizard beside the main window's run settings pages, as the program makes them: "Yes" on
// the last page hands a run of the new job to the real copy program, which backs it up; the
// detailed road of the start-time part opens the run settings page's planning.
#include <sys/time.h>

#include <QTimer>

#include <fstream>
#include <set>

#include "pages/run_masks.h"
#include "pages_ui/run_settings_pages.h"
#include "pages_ui/shutdown_page.h"
#include "platform/process/process.h"
#include "shell/shell_state.h"
#include "support/spawn_child.h"
#include "toolkit/control_notify.h"
#include "wizard/deletion_steps.h"
#include "zipfile/zip_archive_interface.h"
#include "wizard_pages_fixture.h"
#include "wizard_ui/closing_pages.h"
#include "wizard_ui/deletion_pages.h"
#include "wizard_ui/source_pages.h"
#include "wizard_ui/start_time_pages.h"
#include "support/tree_paths.h"

namespace wizard_ui_test {
namespace {


class WizardRunSettingsTest : public WizardPagesTest {
 protected:
  void SetUp() override {
    WizardPagesTest::SetUp();
    App().windowsStart = true;  // page 20 wakes no scheduler of its own
    SetControlNotifyRoute([this](int id, int w, int l) { shell_.controlNotices.Deliver(id, w, l); });
    pages::ResetSchedulerWakeState();
    services_.scheduler.sendWakeUp = [this] {
      ++wakeUps_;
      return TRUE;
    };
    // The user ticks every job in the job selection.
    services_.chooseRunJobs = [](CWnd*, BOOL* logOut, BOOL* shutDown) {
      std::vector<pages::RunMaskJob> jobs(static_cast<size_t>(JobConfig().GetJobCount()));
      for (pages::RunMaskJob& job : jobs) job.run = true;
      *logOut = *shutDown = FALSE;
      return pages::WriteRunMasks(jobs) == pages::RunMasksResult::kWritten ? TRUE : FALSE;
    };
    // The hand-over starts the copy program of the build (this test program's folder has none);
    // "/V": no display program runs here.
    services_.startCopy = [this](const MyCString& arguments) {
      std::vector<std::string> args;
      if (!arguments.IsEmpty()) args.push_back(arguments.str());
      args.push_back("/V");
      return platform::SpawnProgram(tree::kChronoCopy, args, &copyPid_);
    };
    RegisterRunSettingsPages(services_);
    JobConfig().SetGenFlagOptions(JobConfiguration::ReadStoredGenFlagOptions());
    JobConfig().AllowScheduleReload();
    JobConfig().LoadScheduleRecords();
    frame_.shell = &shell_;
    CPageBase* main = nullptr;
    ASSERT_TRUE(CreatePage(&main, kJobListPage, &frame_));
    frame_.mainWindow = main;
    frame_.pages[kJobListPage] = main;
    for (int kept : {kShutdownPage, kDateRulePage}) {
      CPageBase* made = nullptr;
      ASSERT_TRUE(CreatePage(&made, kept, &frame_));
      frame_.pages[static_cast<size_t>(kept)] = made;
    }
    main->SwitchToPage(kJobListPage);
    ui_test::ProcessEvents();
  }
  void TearDown() override {
    WizardPagesTest::TearDown();
    frame_.DestroyPages();
    ui_test::ProcessEvents();
    RegisterRunSettingsPages({});
    SetControlNotifyRoute(nullptr);
    App().windowsStart = false;
    pages::ResetSchedulerWakeState();
  }
  CShutdownPage* CopyStart() { return dynamic_cast<CShutdownPage*>(frame_.pages[kShutdownPage]); }

  ShellState shell_;
  RunSettingsServices services_;
  int wakeUps_ = 0;
  pid_t copyPid_ = -1;
};

TEST_F(WizardRunSettingsTest, YesOnTheLastPageHandsARunOfTheNewJobToTheCopyProgram) {
  WriteAppProfileInt("Settings", "RunRetryDelay", 0, FALSE);
  WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
  WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
  WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
  WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
  for (const char* f : {"src/a.txt", "src/sub/b.txt"}) {
    const std::string path = dir_ / f;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << f;
    struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
    ::utimes(path.c_str(), times);
  }
  // The start times were set up in an earlier program run: the last job page leads to the end.
  JobConfig().SetGenFlagOption(wizard::kStartTimesConfiguredOption, TRUE);
  JobConfig().WriteGenFlags(FALSE);

  Open();
  WizardPage* page = PageOf(1);
  Type(page, CSourcePathWizardPage::kSource, DriveForm(dir_ / "src").str());
  Click(page, WizardPage::kNext);
  // The job pages keep their proposals up to the question of another job.
  for (int i = 0; i < 30 && OpenWizardFrame() && OpenWizardFrame()->Controller().State() != 24; ++i) {
    WizardFrame* f = OpenWizardFrame();
    Settle([f] { return f->Page() != nullptr; });
    WizardPage* shown = f->Page();
    if (f->Controller().State() == 24) break;
    Click(shown, WizardPage::kNext);
    Settle([f, shown] { return f->Page() != shown || f->Controller().State() == 24; });
  }
  page = PageOf(24);
  Click(page, CAdditionalInputWizardPage::kNo);
  Click(page, WizardPage::kNext);

  page = PageOf(32);
  Click(page, CImmediateStartWizardPage::kYes);
  Click(page, WizardPage::kNext);
  Settle([] { return OpenWizardFrame() == nullptr; });
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  Settle([this] { return copyPid_ > 0; });
  ASSERT_GT(copyPid_, 0) << "the run settings page handed no run over";
  ASSERT_EQ(WaitForChild(copyPid_, 120000), 0);

  // The job pages' proposals pack the backups into ZIP archives: the day's archive holds both files.
  const MyCString destination = JobConfig().JobCopy(0)->DestPath;
  EXPECT_EQ(JobConfig().JobCopy(0)->ZipPacking, 1);
  CZipArchiveInterface zip;
  StringArray names;
  ASSERT_TRUE(zip.ListZipFileNames(names, destination + "\\2026-03-10\\ChronoarchiveData_000.Zip"));
  std::set<std::string> entries;
  for (int i = 0; i < names.GetCount(); ++i) entries.insert(names.GetAt(i).str());
  EXPECT_TRUE(entries.count("a.txt") && entries.count("sub\\b.txt")) << ::testing::PrintToString(entries);
}

TEST_F(WizardRunSettingsTest, DetailedPlanningInTheStartTimePartOpensThePlanOfTheRunSettingsPage) {
  // The schedule editor opens over page 20: its picture and the page's, then Esc closes it.
  int plans = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [this, &plans, &watch] {
    QWidget* editor = QApplication::activeModalWidget();
    if (!editor) return;
    watch.stop();
    ++plans;
    for (auto [widget, name] : {std::pair{editor, "wizard_detailed_schedule_editor"},
                                std::pair{CopyStart()->GetWidget(), "wizard_detailed_run_settings"}}) {
      const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(widget, name);
      EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
    }
    QTest::keyClick(editor, Qt::Key_Escape);
  });
  watch.start(20);
  OpenWizard(frame_, list_, nullptr, TRUE);
  WizardPage* page = PageOf(25);
  EXPECT_FALSE(Enabled(page, WizardPage::kBack));  // the first page of this part
  Click(page, WizardPage::kNext);
  page = PageOf(26);
  // The note under the question says what the choice does to the date of the backups.
  const auto note = [&page] { return page->FieldText(1061).str(); };
  Click(page, CMorningWizardPage::kAfterWork);
  EXPECT_EQ(note(), LoadStr(CMorningWizardPage::kShutdownNote).str());
  for (int dated : {CMorningWizardPage::kBeforeWork, CMorningWizardPage::kDetailed}) {
    Click(page, dated);
    EXPECT_NE(note().find("the day before"), std::string::npos) << dated << ": " << note();
  }
  Click(page, WizardPage::kNext);
  Settle([] { return OpenWizardFrame() == nullptr; });
  EXPECT_EQ(JobConfig().GetJobCount(), 0);  // the start-time part makes no job
  EXPECT_EQ(GetAppRegistryInt("Settings", "DateRule", -1), 2);
  EXPECT_TRUE(JobConfig().GetGenFlagOption(wizard::kStartTimesConfiguredOption));
  Settle([&plans] { return plans > 0; });
  EXPECT_EQ(plans, 1);
  EXPECT_TRUE(CopyStart()->suppressDateRuleHint);
  EXPECT_EQ(frame_.currentPage, kShutdownPage);
}

}  // namespace
}  // namespace wizard_ui_test
