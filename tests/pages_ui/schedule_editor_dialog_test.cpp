// The schedule editor offscreen at a fixed clock in Berlin: detailed planning takes over the
// simple record, a weekday record made with New and clicks shows its next date and line, OK
// hands the records back for saving and Cancel leaves them; pictures of the four modes.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/message_box.h"
#include "base/text_width.h"
#include "pages/password_fixture.h"
#include "pages_ui/schedule_editor_dialog.h"
#include "schedule_editor_wait.h"
#include "platform/ui/controls.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

using pages::CScheduleEditorDialog;

class ScheduleEditorTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    zone_.emplace("Europe/Berlin");
    SetDateBounds();
    SetTestDateSource([] { return MyCString(); });
    const time_t now = TimeValue(2026, 4, 10, 12, 0, 0, -1).GetTime();  // a Friday
    SetClockSource([now] { return now; });
    App().parSet = 0;
    App().portable = false;
    SetMessageBoxService(&boxes_);
    Release();
  }
  void TearDown() override {
    Release();
    SetMessageBoxService(nullptr);
    SetClockSource({});
    SetTestDateSource({});
    zone_.reset();
    SetDateBounds();
    GuiTest::TearDown();
  }
  static void Release() { JobConfig().ReleaseScheduleRecords(JobConfig().Lock().Schedules()); }
  static TargetRecord* AddSchedule(int kind, int day, int moment) {
    TargetRecord* r = JobConfig().NewScheduleRecord(kind, 0);
    r->DaySelection = day;
    r->TimeSelection = moment;
    r->Time = TimeValue(2026, 4, 10, 7, 0, 0, -1);
    JobConfiguration::View view = JobConfig().Lock();
    view.Schedules().Add(r);
    if (kind == TARGET_COPY && !view.MainRule()) view.SetMainRule(r);
    if (kind == TARGET_ARCHIVE_MESSAGE && !view.ArchiveRule()) view.SetArchiveRule(r);
    return r;
  }
  static void ChooseDayKind(CScheduleEditorDialog& d, int entry) {
    dynamic_cast<CComboBox*>(d.GetDlgItem(CScheduleEditorDialog::kDayCombo))->SetCurSel(entry);
    d.OnDayKindChanged();
  }

  TempDir dir_;
  std::optional<ScopedTimeZone> zone_;
  pages_test::RecordingBoxes boxes_;
};

TEST_F(ScheduleEditorTest, AWeekdayRecordGetsItsNextDateAndOkHandsItBackForSaving) {
  TargetRecord* main = AddSchedule(TARGET_COPY, 1, TIME_CLOCK);
  std::vector<std::string> first, after;
  std::string title;
  WhenEditorUp([&](CScheduleEditorDialog& d) {
    first = d.Lines();
    title = d.GetWidget()->window()->windowTitle().toStdString();
    ui_test::Click(d, CScheduleEditorDialog::kNew);
    ChooseDayKind(d, 3);  // on specific week days
    // OK refuses a weekday record without a weekday.
    ui_test::Click(d, IDOK);
    ui_test::Click(d, CScheduleEditorDialog::kFirstWeekday);      // Monday
    ui_test::Click(d, CScheduleEditorDialog::kFirstWeekday + 2);  // Wednesday
    after = d.Lines();
    ui_test::SaveScreenshot(d.GetWidget(), "schedule_editor_mode1");
    ui_test::Click(d, IDOK);
  });
  ASSERT_TRUE(pages::OpenScheduleEditor(nullptr, TARGET_COPY));
  EXPECT_EQ(title, "Schedule Editor");
  EXPECT_EQ(first, std::vector<std::string>{"1: every day at 07:00"});
  EXPECT_EQ(after, (std::vector<std::string>{"1: every day at 07:00", "2: every Mo. and We. at 07:00"}));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, pages_test::Text(4629).str());
  ASSERT_TRUE(JobConfig().SaveScheduleRecords(FALSE, FALSE));
  JobConfig().AllowScheduleReload();
  JobConfig().LoadScheduleRecords();
  const std::vector<TargetRecord> stored = JobConfig().SchedulesSnapshot();
  int weekdayRecords = 0;
  for (const TargetRecord& r : stored) {
    if (r.Target != TARGET_COPY || !r.Active || r.DaySelection != 4) continue;
    ++weekdayRecords;
    EXPECT_EQ(r.WeekDays, 0x5);
    // Friday noon, 07:00 passed: the next Monday.
    EXPECT_EQ(r.NextDate.Format(0).str(), "2026-04-13");
  }
  EXPECT_EQ(weekdayRecords, 1);
  (void)main;
}

TEST_F(ScheduleEditorTest, CancelLeavesTheSimpleRecordAsItWas) {
  TargetRecord* main = AddSchedule(TARGET_COPY, 1, TIME_CLOCK);
  WhenEditorUp([](CScheduleEditorDialog& d) {
    ui_test::Click(d, CScheduleEditorDialog::kNew);
    ui_test::Click(d, IDCANCEL);
  });
  EXPECT_FALSE(pages::OpenScheduleEditor(nullptr, TARGET_COPY));
  EXPECT_TRUE(main->Active) << "the simple mode stays";
  EXPECT_EQ(JobConfig().Lock().Schedules().GetCount(), 1);
}

TEST_F(ScheduleEditorTest, PicturesOfTheFourModes) {
  AddSchedule(TARGET_COPY, 1, TIME_CLOCK);
  AddSchedule(TARGET_ARCHIVE, 6, TIME_AFTER_BACKUP)->ArchState = 500;
  AddSchedule(TARGET_ARCHIVE_MESSAGE, 2, TIME_FIRST_START)->Separation = 14;
  PointerArray job;
  TargetRecord* full = JobConfig().NewScheduleRecord(TARGET_FULL_BACKUP, 0);
  full->DaySelection = 3;
  full->Separation = 10;
  full->FBCounter = 3;
  job.Add(full);
  TargetRecord* first = full;
  for (int mode : {TARGET_COPY, TARGET_FULL_BACKUP, TARGET_ARCHIVE, TARGET_ARCHIVE_MESSAGE}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> lines;
    WhenEditorUp([&lines, mode](CScheduleEditorDialog& d) {
      ui_test::Click(d, CScheduleEditorDialog::kNew);
      lines = d.Lines();
      ui_test::SaveScreenshot(d.GetWidget(), "schedule_editor_mode" + std::to_string(mode) + "_lines");
      ui_test::Click(d, IDCANCEL);
    });
    if (mode == TARGET_FULL_BACKUP)
      pages::OpenJobScheduleEditor(nullptr, job, first, "D:\\Data");
    else
      pages::OpenScheduleEditor(nullptr, mode);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 3), "2: ");
    if (mode == TARGET_FULL_BACKUP) {
      EXPECT_EQ(lines[0], "1: every 10 backups, next one after 3 backups");
    }
    if (mode == TARGET_ARCHIVE) {
      EXPECT_EQ(lines[0], "1: when 500 MB are ready for archiving, after backup creation");
    }
  }
  JobConfig().ReleaseScheduleRecords(job);
}

// The editor stands one text line taller for each listed line after the first (up to ten), is
// 490 pixels wide, and when the user makes it taller the list takes the room while the fields
// and buttons below it keep their distance to the bottom; it grows no more than 300 pixels
// above its smallest height.
TEST_F(ScheduleEditorTest, TheEditorGrowsWithItsLinesAndKeepsItsButtonsAtTheBottom) {
  struct Seen {
    int lines = 0, width = 0, height = 0, minimum = 0, maximum = 0, tallest = 0;
    std::vector<int> gaps, taller;  // bottom minus the tops of OK, New and the day combo; list height
  };
  auto open = [](int records) {
    Release();
    for (int i = 0; i < records; ++i) AddSchedule(TARGET_ARCHIVE, 2, TIME_FIRST_START);
    Seen seen;
    WhenEditorUp([&seen](CScheduleEditorDialog& d) {
      QWidget* w = d.GetWidget();
      auto measure = [&d, w] {
        std::vector<int> m;
        for (int id : {+IDOK, +CScheduleEditorDialog::kNew, +CScheduleEditorDialog::kDayCombo})
          m.push_back(w->height() - d.GetDlgItem(id)->GetWidget()->y());
        m.push_back(d.GetDlgItem(CScheduleEditorDialog::kList)->GetWidget()->height());
        return m;
      };
      seen.lines = static_cast<int>(d.Lines().size());
      seen.width = w->width();
      seen.height = w->height();
      seen.minimum = w->minimumHeight();
      seen.maximum = w->maximumHeight();
      seen.gaps = measure();
      w->resize(w->width(), w->height() + 100);
      ui_test::ProcessEvents();
      seen.taller = measure();
      w->resize(w->width(), w->height() + 1000);
      ui_test::ProcessEvents();
      seen.tallest = w->height();
      ui_test::Click(d, IDCANCEL);
    });
    pages::OpenScheduleEditor(nullptr, TARGET_ARCHIVE);
    return seen;
  };
  const Seen one = open(1), four = open(4);
  ASSERT_EQ(one.lines, 1);
  ASSERT_EQ(four.lines, 4);
  EXPECT_EQ(one.width, CScheduleEditorDialog::kWidth);
  EXPECT_EQ(one.height, one.minimum);
  EXPECT_EQ(four.height - one.height, 3 * GetMultiLineTextHeight("A"));
  EXPECT_EQ(one.maximum - one.minimum, 300);
  ASSERT_EQ(four.gaps.size(), 4u);
  ASSERT_EQ(one.gaps.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(four.gaps[i], one.gaps[i]) << i;
  EXPECT_EQ(four.gaps[3] - one.gaps[3], 3 * GetMultiLineTextHeight("A"));
  for (const Seen& s : {one, four}) {
    ASSERT_EQ(s.gaps.size(), 4u);
    ASSERT_EQ(s.taller.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.taller[i], s.gaps[i]) << i;
    EXPECT_EQ(s.taller[3], s.gaps[3] + 100);
    EXPECT_EQ(s.tallest, s.maximum);
  }
}

// A row of fields below an unused row moves up by one row: the interval's number sits under the
// date, a monthly day or a data volume takes the date's row, and the clock time follows.
TEST_F(ScheduleEditorTest, RowsBelowAnUnusedRowMoveUp) {
  AddSchedule(TARGET_ARCHIVE, 2, TIME_CLOCK);
  std::map<int, int> number, clock;  // day kind: the field's top below the day combo's
  WhenEditorUp([&](CScheduleEditorDialog& d) {
    auto below = [&d](QWidget* w) { return w->y() - d.GetDlgItem(CScheduleEditorDialog::kDayCombo)->GetWidget()->y(); };
    // The day kinds of the archiving mode in the combo's order.
    const int kinds[] = {0, 1, 2, 4, 5, 6, 7};
    for (int entry = 0; entry < 7; ++entry) {
      ChooseDayKind(d, entry);
      ui_test::ProcessEvents();
      number[kinds[entry]] = below(d.GetDlgItem(CScheduleEditorDialog::kNumber)->GetWidget());
      clock[kinds[entry]] = below(d.GetDlgItem(CScheduleEditorDialog::kTime)->GetWidget());
      EXPECT_TRUE(d.GetDlgItem(CScheduleEditorDialog::kTime)->GetWidget()->isVisibleTo(d.GetWidget()));
    }
    ui_test::Click(d, IDCANCEL);
  });
  pages::OpenScheduleEditor(nullptr, TARGET_ARCHIVE);
  ASSERT_EQ(number.size(), 7u);
  for (int kind : {5, 6, 7}) EXPECT_EQ(number[kind], number[2] - 31) << kind;
  EXPECT_EQ(clock[2], clock[5] + 31);
  EXPECT_EQ(clock[4], clock[2]) << "the weekdays fill the date and number rows";
  EXPECT_EQ(clock[0], clock[2] - 31);
  EXPECT_EQ(clock[1], clock[2] - 62);
  for (int kind : {5, 6, 7}) EXPECT_EQ(clock[kind], clock[0]) << kind;
}

}  // namespace
