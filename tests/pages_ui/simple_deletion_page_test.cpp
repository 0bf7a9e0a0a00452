// The simple deletion page offscreen on a stored job in the simple mode: the time horizon gives
// the deletion values and the full-backup schedule the copy program reads, a horizon outside
// 1..999 is refused without storing anything, and Switch shows the detailed values.
#include "job_window_fixture.h"
#include "pages_ui/simple_deletion_page.h"

using namespace job_window_test;

namespace {

using pages::CSimpleDeletionPage;

// Each test stores one job with its full-backup record through OpenSimple, types a horizon into
// the page and presses OK or Switch. OK is judged by what is then read back from the settings,
// Switch by the window's working copy, since nothing has been confirmed there. OpenSimple expects
// an empty job list, because it works on job 0 throughout; the looping tests therefore delete all
// jobs before each pass.
class SimpleDeletionTest : public JobWindowTest {
 protected:
  // A stored job in the simple mode whose full backups come every 300 runs.
  CSimpleDeletionPage& OpenSimple() {
    Store({{"D:\\Data", "E:\\Backup\\Data"}});
    {
      // The inner block ends this view before SaveJobParameters is called.
      JobConfiguration::View view = JobConfig().Lock();
      view.Job(0)->SimpleMode = 1;
    }
    EXPECT_TRUE(JobConfig().SaveJobParameters());
    PointerArray rules;
    TargetRecord* rule = JobConfig().NewScheduleRecord(TARGET_FULL_BACKUP, 0);
    rule->DaySelection = 3;
    // 300 and the counter 2 below match no row of the horizon test, so the values found there
    // after OK must come from the page.
    rule->Separation = 300;
    rule->FBCounter = 2;
    rules.Add(rule);
    const std::optional<SourcePathRecord> job = JobConfig().JobCopy(0);
    EXPECT_TRUE(JobConfig().SaveJobScheduleRecords(&*job, rules));
    JobConfig().ReleaseScheduleRecords(rules);
    Open(0, pages::kSimpleDeletionPageType);
    auto* page = dynamic_cast<CSimpleDeletionPage*>(Shown());
    EXPECT_NE(page, nullptr);
    return *page;
  }
};

TEST_F(SimpleDeletionTest, TheHorizonGivesTheDeletionValuesAndTheFullBackupSchedule) {
  struct Row {
    const char* horizon;
    int afterBackups, afterDays, separation, counter;
  };
  // The rows fit a tenth of the horizon in backups, at least 1 (2 gives 1, 45 gives 4), and twice
  // the horizon between full backups, held at 182 (45 gives 90, 120 would give 240).
  for (const Row& r : {Row{"2", 1, 2, 4, 3}, Row{"45", 4, 45, 90, 3}, Row{"120", 12, 120, 182, 3}}) {
    SCOPED_TRACE(r.horizon);
    JobConfig().DeleteJobs();
    CSimpleDeletionPage& page = OpenSimple();
    if (r.afterDays == 45) Shot(page.GetWidget(), "simple_deletion_page");
    TypeInto(Shown()->GetDlgItem(CSimpleDeletionPage::kHorizon)->GetWidget(), r.horizon);
    window_->OnPageOk();
    ui_test::ProcessEvents();
    ASSERT_TRUE(Closed()) << Boxes();
    // Reloads the parameter sets first, so that JobCopy below shows what was stored; the settings
    // object itself is not examined.
    CopyProgramSettings settings;
    JobConfig().LoadCopyProgramParSets(settings);
    const SourcePathRecord job = *JobConfig().JobCopy(0);
    EXPECT_EQ(job.Keep_Zeithorizont, atoi(r.horizon));
    EXPECT_EQ(job.Del_AfterBackups, r.afterBackups);
    EXPECT_EQ(job.Del_AfterDays, r.afterDays);
    EXPECT_TRUE(job.DeleteOverCount && job.DeleteOverAge && job.KeepRecoveryPeriod && job.SimpleMode);
    PointerArray rules;
    JobConfig().LoadJobScheduleRecords(&job, rules);
    ASSERT_GE(rules.GetCount(), 1);
    const auto* rule = static_cast<TargetRecord*>(rules.GetAt(0));
    EXPECT_EQ(rule->DaySelection, 3);
    EXPECT_EQ(rule->Separation, r.separation);
    EXPECT_EQ(rule->FBCounter, r.counter);
    EXPECT_TRUE(rule->Active);
    JobConfig().ReleaseScheduleRecords(rules);
  }
}

TEST_F(SimpleDeletionTest, AHorizonOutsideItsRangeIsRefusedAndNothingIsStored) {
  // The nearest integers on either side of the accepted range.
  for (const char* bad : {"0", "1000"}) {
    SCOPED_TRACE(bad);
    JobConfig().DeleteJobs();
    // The recorder lasts for both passes; without this the second would count two boxes.
    boxes_.shown.clear();
    OpenSimple();
    // Taken after OpenSimple, whose own saves would otherwise show up as a difference.
    const std::string before = DumpStore();
    TypeInto(Shown()->GetDlgItem(CSimpleDeletionPage::kHorizon)->GetWidget(), bad);
    window_->OnPageOk();
    ui_test::ProcessEvents();
    EXPECT_FALSE(Closed());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Please enter an integer number between 1 and 999.");
    auto* field = qobject_cast<QLineEdit*>(Shown()->GetDlgItem(CSimpleDeletionPage::kHorizon)->GetWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(KeepsFocus(field));
    // The refused text stays selected, so typing replaces it.
    EXPECT_EQ(field->selectedText().trimmed().toStdString(), bad);
    EXPECT_EQ(DumpStore(), before);
    // A refused OK leaves the window open, so it is closed before the next pass opens another.
    window_->CloseWindow(FALSE);
    ui_test::ProcessEvents();
  }
}

TEST_F(SimpleDeletionTest, SwitchShowsTheValuesTheSimpleModeImplies) {
  CSimpleDeletionPage& page = OpenSimple();
  TypeInto(Shown()->GetDlgItem(CSimpleDeletionPage::kHorizon)->GetWidget(), "45");
  QTest::mouseClick(page.GetDlgItem(CSimpleDeletionPage::kSwitch)->GetWidget(), Qt::LeftButton);
  ui_test::ProcessEvents();
  // Shown() is asked again because the click puts another page in place of this one.
  ASSERT_NE(Shown()->pageType, pages::kSimpleDeletionPageType);
  const SourcePathRecord& job = window_->copy.working;
  EXPECT_FALSE(job.SimpleMode);
  EXPECT_TRUE(job.DeleteOverCount && job.DeleteOverAge && job.KeepRecoveryPeriod);
  // The same 4 backups and 45 days that OK stores for this horizon.
  EXPECT_EQ(job.Del_AfterBackups, 4);
  EXPECT_EQ(job.Del_AfterDays, 45);
}

}  // namespace
