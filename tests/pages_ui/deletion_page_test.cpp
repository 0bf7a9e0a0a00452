// The detailed deletion page offscreen on a stored job: numbers outside the page's ranges stop
// the leave at their field with its message, the first delete reason offers the delete
// protection (Yes raises the horizon to 30 days), the rules reach DeleteFlags, and Switch goes
// to the simple page.
#include "job_window_fixture.h"
#include "pages_ui/deletion_page.h"

using namespace job_window_test;

namespace {

using pages::CDeletionPage;

// Each test stores a job first and then opens the window on its deletion page, so the page shows
// values that have been through the store and not ones set on its controls.
class DeletionPageTest : public JobWindowTest {
 protected:
  // A stored job with the deletion on and every reason and keeping rule off.
  CDeletionPage& OpenDeletion(const std::function<void(SourcePathRecord&)>& adjust = {}) {
    Store({{"D:\\Data", "E:\\Backup\\Data"}});
    {
      // The inner block ends the locked view before the job is saved and the sets are loaded
      // again.
      JobConfiguration::View view = JobConfig().Lock();
      SourcePathRecord& job = *view.Job(0);
      job.DeleteEnabled = 1;
      job.DeleteOverCount = job.DeleteOverAge = job.DeleteOverSpace = job.DeleteUnderFreeSpace = 0;
      job.KeepMinCount = job.KeepMinAge = job.KeepMinFullBackups = job.KeepUnarchived = 0;
      job.KeepRecoveryPeriod = job.KeepFileVersions = 0;
      // Runs after the rules have been cleared, so a test's own values win over these defaults.
      if (adjust) adjust(job);
    }
    EXPECT_TRUE(JobConfig().SaveJobParameters());
    JobConfig().LoadParSets();
    Open(0, pages::kDeletionPageType);
    auto* page = dynamic_cast<CDeletionPage*>(Shown());
    EXPECT_NE(page, nullptr);
    return *page;
  }
  void Click(int id) { ui_test::Click(*Shown(), id); }
};

TEST_F(DeletionPageTest, ANumberOutsideItsRangeStopsTheLeaveAtItsField) {
  struct Row {
    std::function<void(SourcePathRecord&)> stored;
    int edit;
    UINT label;
  };
  // All rules are off, yet the numbers behind them are still checked: each row stores one value
  // outside its field's range and names the field and the label its message must contain.
  const Row rows[] = {
      {[](SourcePathRecord& j) { j.Del_AfterDays = 1500; }, 1037, 2546},
      {[](SourcePathRecord& j) { j.Keep_FullBackups = 0; }, 1045, 2550},
      {[](SourcePathRecord& j) { j.Keep_FilesMaxDays = 10000; }, 4996, 5034},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.edit);
    // Each row starts with no jobs and no recorded messages, so that the count of one below
    // belongs to this row.
    JobConfig().DeleteJobs();
    boxes_.shown.clear();
    OpenDeletion(r.stored);
    // Taken after the window has opened, so the comparison below covers just the refused OK.
    const std::string before = DumpStore();
    boxes_.answers = {IDOK};
    window_->OnPageOk();
    ui_test::ProcessEvents();
    ASSERT_FALSE(Closed()) << "the window stays although the rule is off";
    EXPECT_EQ(Shown()->pageType, pages::kDeletionPageType);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find(Text(r.label).str()), std::string::npos) << boxes_.shown[0].text;
    QWidget* field = Shown()->GetDlgItem(r.edit)->GetWidget();
    EXPECT_TRUE(KeepsFocus(field));
    EXPECT_EQ(DumpStore(), before);
    window_->CloseWindow(FALSE);
    ui_test::ProcessEvents();
  }
}

TEST_F(DeletionPageTest, TheFirstReasonOffersTheDeleteProtection) {
  struct Row {
    int horizon, answer;
    bool protectedAfter;
    int horizonAfter;
  };
  // Yes lifts a horizon of 10 to 30 but leaves 45 alone, as it is already above the minimum; No
  // leaves both the 10 and the protection box as they were.
  for (const Row& r : {Row{10, IDYES, true, 30}, Row{45, IDYES, true, 45}, Row{10, IDNO, false, 10}}) {
    // The trace number differs for each row: 106 for 10 with IDYES (6), 456 for 45, and 107 for 10
    // with IDNO (7).
    SCOPED_TRACE(r.horizon * 10 + r.answer);
    JobConfig().DeleteJobs();
    boxes_.shown.clear();
    CDeletionPage& page = OpenDeletion([&r](SourcePathRecord& j) { j.Keep_Zeithorizont = r.horizon; });
    boxes_.answers = {r.answer};
    Click(CDeletionPage::kOverAge);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find(Text(5106).str()), std::string::npos);
    // The page is checked before OK and the stored values after it, which tells a fault in the
    // page from one in saving.
    EXPECT_EQ(page.Box(CDeletionPage::kProtection).checked != FALSE, r.protectedAfter);
    EXPECT_EQ(page.Number(4993), r.horizonAfter);
    if (r.horizon == 45) Shot(page.GetWidget(), "deletion_page");
    window_->OnPageOk();
    ui_test::ProcessEvents();
    ASSERT_TRUE(Closed()) << Boxes();
    const DWORD flags = static_cast<DWORD>(StoredInt(0, "DeleteFlags"));
    // The mask looks at three bits: 0x005 is expected with either answer, and 0x400 only when the
    // protection was accepted.
    EXPECT_EQ(flags & 0x405u, r.protectedAfter ? 0x405u : 0x005u) << std::hex << flags;
    EXPECT_EQ(StoredInt(0, "Keep_Zeithorizont"), r.horizonAfter);
  }
}

TEST_F(DeletionPageTest, SwitchGoesToTheSimplePage) {
  CDeletionPage& page = OpenDeletion();
  QTest::mouseClick(page.GetDlgItem(CDeletionPage::kSwitch)->GetWidget(), Qt::LeftButton);
  ui_test::ProcessEvents();
  // Shown() is asked anew, since the reference obtained above belongs to the page that was left.
  EXPECT_EQ(Shown()->pageType, pages::kSimpleDeletionPageType);
  EXPECT_TRUE(window_->copy.working.SimpleMode);
}

}  // namespace
