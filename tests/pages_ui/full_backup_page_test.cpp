// The full backups page offscreen on a stored job: every N runs next after M reaches the job's
// first full-backup schedule as the copy program reads it, the counter follows a lowered
// interval, detailed scheduling opens the schedule editor (Cancel brings the simple mode back,
// OK makes the detailed schedules the active ones), a bad number stops the leave at its field
// and switching full backups off clears the full-backup keeping rule.
#include "job_window_fixture.h"
#include "pages_ui/full_backup_page.h"
#include "pages_ui/schedule_editor_dialog.h"
#include "schedule_editor_wait.h"
#include "toolkit/control_notify.h"

using namespace job_window_test;

namespace {

using pages::CFullBackupPage;
using pages::CScheduleEditorDialog;

class FullBackupPageTest : public JobWindowTest {
 protected:
  CFullBackupPage& OpenFull() {
    Store({{"D:\\Data", "E:\\Backup\\Data"}});
    Open(0, pages::kFullBackupPageType);
    auto* page = dynamic_cast<CFullBackupPage*>(Shown());
    EXPECT_NE(page, nullptr);
    if (page && !page->RegularBox().checked) Click(CFullBackupPage::kRegular);
    return *page;
  }
  void Click(int id) { ui_test::Click(*Shown(), id); }
  QWidget* PageField(int id) { return Shown()->GetDlgItem(id)->GetWidget(); }
  void SaveAndClose() {
    window_->OnPageOk();
    ui_test::ProcessEvents();
    ASSERT_TRUE(Closed()) << Boxes();
  }
  // The job's schedules as the copy program's loader reads them.
  std::vector<TargetRecord> StoredSchedules(SourcePathRecord* out = nullptr) {
    CopyProgramSettings settings;
    JobConfig().LoadCopyProgramParSets(settings);
    const SourcePathRecord job = *JobConfig().JobCopy(0);
    if (out) *out = job;
    PointerArray rules;
    JobConfig().LoadJobScheduleRecords(&job, rules);
    std::vector<TargetRecord> copies;
    for (int i = 0; i < rules.GetCount(); ++i) copies.push_back(*static_cast<TargetRecord*>(rules.GetAt(i)));
    JobConfig().ReleaseScheduleRecords(rules);
    return copies;
  }
};

TEST_F(FullBackupPageTest, EveryTenRunsNextAfterThreeReachesTheFirstSchedule) {
  CFullBackupPage& page = OpenFull();
  Click(CFullBackupPage::kByRuns);
  TypeInto(PageField(CFullBackupPage::kRunInterval), "10");
  TypeInto(PageField(CFullBackupPage::kRunCounter), "3");
  Click(CFullBackupPage::kEvenUnchanged);
  Shot(page.GetWidget(), "full_backup_page");
  SaveAndClose();
  SourcePathRecord job;
  const std::vector<TargetRecord> rules = StoredSchedules(&job);
  ASSERT_GE(rules.size(), 1u);
  EXPECT_EQ(rules[0].Target, TARGET_FULL_BACKUP);
  EXPECT_EQ(rules[0].DaySelection, 3);
  EXPECT_EQ(rules[0].Separation, 10);
  EXPECT_EQ(rules[0].FBCounter, 3);
  EXPECT_TRUE(rules[0].Active);
  EXPECT_TRUE(job.FullBackupEvenUnchanged);
  EXPECT_FALSE(job.DetailedFullBackupPlan);
  EXPECT_TRUE(job.KeepMinFullBackups) << "full backups on keep the backups up to the n-th";
}

TEST_F(FullBackupPageTest, ALowerRunIntervalLowersTheCounter) {
  OpenFull();
  Click(CFullBackupPage::kByRuns);
  TypeInto(PageField(CFullBackupPage::kRunInterval), "10");
  TypeInto(PageField(CFullBackupPage::kRunCounter), "7");
  SaveAndClose();
  Open(0, pages::kFullBackupPageType);
  TypeInto(PageField(CFullBackupPage::kRunInterval), "4");
  CString counter;
  Shown()->GetDlgItem(CFullBackupPage::kRunCounter)->GetWindowText(counter);
  EXPECT_EQ(atoi(counter.str().c_str()), 3);
}

TEST_F(FullBackupPageTest, DetailedSchedulingOpensTheEditorAndCancelBringsTheSimpleModeBack) {
  CFullBackupPage& page = OpenFull();
  Click(CFullBackupPage::kByDays);
  WhenEditorUp([](CScheduleEditorDialog& d) {
    QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton);
  });
  Click(CFullBackupPage::kDetailed);
  EXPECT_TRUE(page.ModeRadio(CFullBackupPage::kByDays).checked);
  // OK with a second schedule: the detailed schedules are the active ones.
  WhenEditorUp([](CScheduleEditorDialog& d) {
    QTest::mouseClick(d.GetDlgItem(CScheduleEditorDialog::kNew)->GetWidget(), Qt::LeftButton);
    ui_test::ProcessEvents();
    QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
  });
  Click(CFullBackupPage::kDetailed);
  EXPECT_TRUE(page.ModeRadio(CFullBackupPage::kDetailed).checked);
  SaveAndClose();
  SourcePathRecord job;
  const std::vector<TargetRecord> rules = StoredSchedules(&job);
  ASSERT_GE(rules.size(), 3u);
  EXPECT_FALSE(rules[0].Active) << "the first schedule carries only the simple modes";
  int active = 0;
  for (const TargetRecord& r : rules) active += r.Active;
  EXPECT_EQ(active, 2);
  EXPECT_TRUE(job.DetailedFullBackupPlan);
}

TEST_F(FullBackupPageTest, ABadNumberStopsTheLeaveAndFullBackupsOffClearTheKeepingRule) {
  OpenFull();
  Click(CFullBackupPage::kByRuns);
  const std::string before = DumpStore();
  TypeInto(PageField(CFullBackupPage::kRunInterval), "0");
  boxes_.shown.clear();
  boxes_.answers = {IDOK};
  window_->OnPageOk();
  ui_test::ProcessEvents();
  ASSERT_FALSE(Closed());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_NE(boxes_.shown[0].text.find(Text(2543).str()), std::string::npos);
  EXPECT_TRUE(KeepsFocus(PageField(CFullBackupPage::kRunInterval)));
  EXPECT_EQ(DumpStore(), before);
  TypeInto(PageField(CFullBackupPage::kRunInterval), "5");
  Click(CFullBackupPage::kRegular);  // off
  SaveAndClose();
  SourcePathRecord job;
  for (const TargetRecord& r : StoredSchedules(&job)) EXPECT_FALSE(r.Active);
  EXPECT_FALSE(job.KeepMinFullBackups);
}

// A start date before today is refused: the page stays open and nothing is stored; Cancel puts
// a date from today on back, OK leaves the typed date for the user to mend. A stored date that
// passed meanwhile (the due full backup waits for a changed file) is no input: the page is left
// with it as it was. The field's notices reach the page the program's way.
TEST_F(FullBackupPageTest, AStartDateInThePastIsRefusedAndNothingIsStored) {
  SetControlNotifyRoute([this](int id, int w, int l) { shell_.controlNotices.Deliver(id, w, l); });
  struct RouteEnd {
    ~RouteEnd() { SetControlNotifyRoute(nullptr); }
  } routeEnd;
  struct FixedClock {
    explicit FixedClock(time_t now) {
      SetTestDateSource([] { return MyCString(); });
      SetClockSource([now] { return now; });
    }
    ~FixedClock() {
      SetClockSource({});
      SetTestDateSource({});
    }
  } clock(TimeValue(2026, 4, 10, 12, 0, 0, -1).GetTime());
  const DateValue today(2026, 4, 10);
  const DateValue typed(2026, 4, 1);
  for (const int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer);
    JobConfig().DeleteJobs();
    OpenFull();
    Click(CFullBackupPage::kByDays);
    auto* date = dynamic_cast<CDateEdit*>(Shown()->GetDlgItem(CFullBackupPage::kDate));
    ASSERT_NE(date, nullptr);
    QTest::mouseClick(date->GetWidget(), Qt::LeftButton);  // the user enters the field
    ui_test::ProcessEvents();
    date->value = typed;
    date->UpdateText();
    const std::string before = DumpStore();
    boxes_.shown.clear();
    boxes_.answers = {answer};
    window_->OnPageOk();
    ui_test::ProcessEvents();
    ASSERT_FALSE(Closed());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, Text(CFullBackupPage::kDateInPast).str());
    EXPECT_EQ(DumpStore(), before);
    if (answer == IDOK)
      EXPECT_TRUE(DateValue(date->value) == typed);
    else
      EXPECT_FALSE(DateValue(date->value) < today) << DateValue(date->value).Format(0).str();
    window_->CloseWindow(FALSE);
    ui_test::ProcessEvents();
  }
  // Every 7 days from a stored day before today, the page not touched: saved as it was.
  JobConfig().DeleteJobs();
  OpenFull();
  Click(CFullBackupPage::kByDays);
  TypeInto(PageField(CFullBackupPage::kDayInterval), "7");
  SaveAndClose();
  {
    const SourcePathRecord job = *JobConfig().JobCopy(0);
    PointerArray stored;
    JobConfig().LoadJobScheduleRecords(&job, stored);
    ASSERT_GE(stored.GetCount(), 1);
    auto* first = static_cast<TargetRecord*>(stored.GetAt(0));
    ASSERT_EQ(first->DaySelection, 2);
    first->NextDate = typed;
    ASSERT_TRUE(JobConfig().SaveJobScheduleRecords(&job, stored));
    JobConfig().ReleaseScheduleRecords(stored);
  }
  ASSERT_TRUE(DateValue(StoredSchedules()[0].NextDate) == typed);
  Open(0, pages::kFullBackupPageType);
  boxes_.shown.clear();
  SaveAndClose();
  EXPECT_TRUE(boxes_.shown.empty()) << Boxes();
  const std::vector<TargetRecord> rules = StoredSchedules();
  ASSERT_GE(rules.size(), 1u);
  EXPECT_TRUE(DateValue(rules[0].NextDate) == typed) << DateValue(rules[0].NextDate).Format(0).str();
}

}  // namespace
