// The wizard's last twelve pages offscreen, by keys and clicks: what the deletion pages keep and
// ask, the start-time road to 18:00 with log-out after the run, the last page without Cancel and
// with its answer kept over Back. Pictures of every page go to the test artifacts.
#include "interop/config_semaphore.h"
#include "platform/resources/templates.h"
#include "platform/ui/pictures.h"
#include "platform/ui/timers.h"
#include "support/spawn_child.h"
#include "toolkit/date_time_edit.h"
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "wizard_pages_fixture.h"
#include "wizard_ui/closing_pages.h"
#include "wizard_ui/deletion_pages.h"
#include "wizard_ui/start_time_pages.h"

namespace wizard_ui_test {
namespace {

// Child: holds the copy semaphore of parameter set 0 as a copy run does; ready file args[0].
TALVO_CHILD_MAIN(HoldCopySemaphore) {
  // The exit code 3 comes before the ready file is written, so a parent that sees the file knows
  // the semaphore is held, and one that never sees it knows the child did not get it.
  ConfigSemaphore semaphore(0);
  if (semaphore.Take() != SemaphoreTake::Taken) return 3;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the child goes to sleep. The endless pause keeps the semaphore taken until the parent kills
  // the process.
  std::ofstream(args.at(0)) << "ready";
  while (true) ::pause();
}

class FinishingPagesTest : public WizardPagesTest {
 protected:
  void SetUp() override {
    WizardPagesTest::SetUp();
    JobConfig().SetGenFlagOptions(JobConfiguration::ReadStoredGenFlagOptions());
  }
  // Opens a run whose job can be made.
  void OpenWithJob() {
    // The wizard must be open first, because the job record belongs to its controller. Source and
    // destination are written straight into the record, so a test can jump to a late page without
    // filling in the earlier ones.
    Open();
    PageOf(1);
    WizardController& w = OpenWizardFrame()->Controller();
    w.Job().record.SourcePath = DriveForm(dir_ / "src");
    w.Job().record.DestPath = DriveForm(dir_ / "dest/src");
  }
  // Looks the controller up afresh on each call. Call it only while the wizard is open: once it
  // has closed, OpenWizardFrame() gives null.
  WizardController& Wizard() { return OpenWizardFrame()->Controller(); }
  // Types a time part by part, starting from part 0. A colon becomes the Right key, so "18:00:00"
  // is sent as 18, Right, 00, Right, 00. The parse timer is then fired by hand, so the test need
  // not wait for it to run out.
  void TypeTime(CTimeEdit& field, const std::string& time) {
    field.SetFocus();
    field.selectedPart = 0;
    for (char c : time) {
      if (c == ':')
        QTest::keyClick(field.GetWidget(), Qt::Key_Right);
      else
        QTest::keyClicks(field.GetWidget(), QString(QChar(c)));
    }
    ui_test::ProcessEvents();
    platform::ui::FireTimer(&field, kParseTimerId);
  }
  // The default of -99 stands for a missing entry, so an expected 0 or 1 cannot pass just because
  // nothing was stored.
  static int Stored(const char* section, const char* name) { return GetAppRegistryInt(section, name, -99); }
};

TEST_F(FinishingPagesTest, TheDeletionPagesKeepBadNumbersOnThePageAndAskBeforeGoingOn) {
  OpenWithJob();
  WizardPage* page = Jump(21);
  auto* deletion = static_cast<CAutoDeletionWizardPage*>(page);
  EXPECT_TRUE(deletion->UpperChecked());  // a new job deletes automatically
  QTest::keyClick(page->GetWidget(), Qt::Key_Down);
  EXPECT_FALSE(deletion->UpperChecked());
  // Back to the upper choice, so that Next goes on to the criteria on page 22 with automatic
  // deletion on.
  QTest::keyClick(page->GetWidget(), Qt::Key_Up);
  Shot(page, "wizard_261_automatic_deletion");
  Click(page, WizardPage::kNext);

  page = PageOf(22);
  auto* criteria = static_cast<CDeleteCriteriaWizardPage*>(page);
  // Each number field is open only while its box is on.
  const bool countOn = criteria->BoxChecked(0);
  EXPECT_EQ(Enabled(page, CDeleteCriteriaWizardPage::kCountField), countOn);
  Click(page, CDeleteCriteriaWizardPage::kCount);
  EXPECT_EQ(criteria->BoxChecked(0), !countOn);
  EXPECT_EQ(Enabled(page, CDeleteCriteriaWizardPage::kCountField), !countOn);
  // Leaves the count box on whatever the start was: from on, the click above turned it off and
  // this one turns it on again; from off, the first click was enough.
  if (countOn) Click(page, CDeleteCriteriaWizardPage::kCount);
  if (!criteria->BoxChecked(1)) Click(page, CDeleteCriteriaWizardPage::kAge);
  Type(page, CDeleteCriteriaWizardPage::kAgeField, "1000");
  // Emptying the list first makes the size check below count only the box raised by this Next. The
  // answers are set beforehand because the box is answered during the click.
  boxes_.shown.clear();
  boxes_.answers = {IDOK};
  Click(page, WizardPage::kNext);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_NE(boxes_.shown[0].text.find("maximum age"), std::string::npos) << boxes_.shown[0].text;
  EXPECT_EQ(Wizard().State(), 22);
  // The refused 1000 does not reach the job: the record holds 90 while the field still shows what
  // was typed.
  EXPECT_EQ(Wizard().Job().record.Del_AfterDays, 90);
  EXPECT_EQ(page->FieldText(CDeleteCriteriaWizardPage::kAgeField).str(), "1000");  // OK keeps the typed text
  Type(page, CDeleteCriteriaWizardPage::kAgeField, "30");
  Shot(page, "wizard_262_delete_criteria");
  Click(page, WizardPage::kNext);

  page = PageOf(23);
  auto* keep = static_cast<CKeepCriteriaWizardPage*>(page);
  EXPECT_EQ(Wizard().Job().record.Del_AfterDays, 30);
  EXPECT_TRUE(Enabled(page, WizardPage::kFinish));
  if (!keep->BoxChecked(2)) Click(page, CKeepCriteriaWizardPage::kFullBackups);
  // With full backups to be kept but their rule inactive, Next asks before going on. No stays on
  // page 23, Yes leads to page 24; both answers are tried in turn.
  Wizard().Job().FullBackupRule()->Active = 0;
  boxes_.shown.clear();
  boxes_.answers = {IDNO};
  Click(page, WizardPage::kNext);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_NE(boxes_.shown[0].text.find("did not configure automatic Full Backup"), std::string::npos);
  EXPECT_EQ(Wizard().State(), 23);
  Shot(page, "wizard_263_keep_criteria");
  boxes_.answers = {IDYES};
  Click(page, WizardPage::kNext);

  page = PageOf(24);
  auto* another = static_cast<CAdditionalInputWizardPage*>(page);
  EXPECT_FALSE(another->UpperChecked());
  // Finish only with "No" once the start times were set up.
  EXPECT_FALSE(Enabled(page, WizardPage::kFinish));
  Shot(page, "wizard_264_additional_input");
  Click(page, WizardPage::kNext);
  page = PageOf(25);
  // Passing page 24 with "No" only leads on to the start times; the job is not added yet.
  EXPECT_EQ(JobConfig().GetJobCount(), 0);
  Click(page, WizardPage::kBack);
  page = PageOf(24);
  JobConfig().SetGenFlagOption(wizard::kStartTimesConfiguredOption, TRUE);
  Click(page, CAdditionalInputWizardPage::kYes);
  EXPECT_FALSE(Enabled(page, WizardPage::kFinish));
  Click(page, CAdditionalInputWizardPage::kNo);
  EXPECT_TRUE(Enabled(page, WizardPage::kFinish));
  // With the start times set up before, Finish leads to the last page.
  Click(page, WizardPage::kFinish);
  page = PageOf(32);
  // The job is still not added when the last page appears. Only leaving that page forward saves it
  // and closes the wizard.
  EXPECT_EQ(JobConfig().GetJobCount(), 0);
  Click(page, WizardPage::kNext);
  // Wait until the frame is gone before counting jobs.
  Settle([] { return OpenWizardFrame() == nullptr; });
  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  EXPECT_EQ(JobConfig().JobCopy(0)->Del_AfterDays, 30);
  EXPECT_EQ(JobConfig().JobCopy(0)->KeepMinFullBackups, 1);
}

// The road runs 24, 25, 26, 29, 30, 31, 32, with side trips to 27 and 28. The start-times flag is
// not set beforehand, so "No" on page 24 leads into the start-time pages.
TEST_F(FinishingPagesTest, TheRoadToAnEveningClockTimeWithLogOutIsStoredAndTheLastPageKeepsItsAnswer) {
  OpenWithJob();
  WizardPage* page = Jump(24);
  Click(page, CAdditionalInputWizardPage::kNo);
  Click(page, WizardPage::kNext);

  page = PageOf(25);
  Click(page, CNightOffWizardPage::kYes);
  EXPECT_TRUE(Wizard().Times().notClockTime);
  EXPECT_FALSE(Enabled(page, WizardPage::kFinish));
  Shot(page, "wizard_265_night_off");
  Click(page, WizardPage::kNext);

  // Up and Down move among before, after and none; the photos of 267 and 268 on the way.
  page = PageOf(26);
  auto* morning = static_cast<CMorningWizardPage*>(page);
  Click(page, CMorningWizardPage::kDetailed);
  QTest::keyClick(page->GetWidget(), Qt::Key_Up);
  EXPECT_EQ(morning->Checked(), 0);
  QTest::keyClick(page->GetWidget(), Qt::Key_Down);
  EXPECT_EQ(morning->Checked(), 1);
  // The choice on page 26 decides the next page: before work leads to 27, after work to 28, clock
  // time to 29. Back returns to 26 each time, so one run visits all three.
  Click(page, CMorningWizardPage::kBeforeWork);
  Shot(page, "wizard_266_morning");
  Click(page, WizardPage::kNext);
  page = PageOf(27);
  Shot(page, "wizard_267_only_once");
  Click(page, WizardPage::kBack);
  page = PageOf(26);
  Click(page, CMorningWizardPage::kAfterWork);
  Click(page, WizardPage::kNext);
  page = PageOf(28);
  Shot(page, "wizard_268_at_shutdown");
  Click(page, WizardPage::kBack);
  page = PageOf(26);
  Click(page, CMorningWizardPage::kClockTime);
  Click(page, WizardPage::kNext);

  page = PageOf(29);
  auto* clock = static_cast<CClockTimeWizardPage*>(page);
  EXPECT_EQ(clock->DayHalf(), 2);
  TypeTime(clock->TimeField(), "18:00:00");
  Shot(page, "wizard_269_clock_time");
  Click(page, WizardPage::kNext);

  page = PageOf(30);
  Click(page, CLogOutWizardPage::kLogOut);
  Shot(page, "wizard_4942_log_out");
  Click(page, WizardPage::kNext);

  page = PageOf(31);
  Shot(page, "wizard_4944_repeat");
  // The page names where the settings can be changed and how to come back: each name between
  // ">" and "<" is the caption of a button or tab that exists.
  std::vector<std::string> captions;
  for (UINT id : {1012u, 1015u, 4323u, 4324u, 4325u, 2167u}) {
    const std::string caption = LoadStr(id).str();
    // Only the part before the first '|' is the caption. Without a '|', find gives npos and substr
    // keeps the whole text.
    captions.push_back(caption.substr(0, caption.find('|')));
  }
  // The start page's commands read as the texts beside their picture buttons.
  if (const platform::resources::DialogTemplate* startPage = platform::resources::FindDialogTemplate(668))
    for (const platform::resources::ControlTemplate& c : startPage->controls)
      if (c.kind == platform::resources::ControlKind::kText && c.id >= 1180 && c.id <= 1185) captions.push_back(c.text);
  int named = 0;
  for (int label : {1061, 1062}) {
    CString text;
    page->GetDlgItem(label)->GetWindowText(text);
    const std::string shown = static_cast<LPCTSTR>(text);
    // In a text such as "press >Start< or >Stop<" the first pass cuts out "Start", then the search
    // resumes behind that '>' and finds "Stop".
    for (size_t open = shown.find('>'); open != std::string::npos; open = shown.find('>', open + 1)) {
      const size_t close = shown.find('<', open);
      ASSERT_NE(close, std::string::npos) << shown;
      const std::string name = shown.substr(open + 1, close - open - 1);
      EXPECT_NE(std::find(captions.begin(), captions.end(), name), captions.end()) << name << " in " << shown;
      ++named;
    }
  }
  // Guards the loop against passing on nothing: labels without any ">name<" would otherwise check
  // no caption at all.
  EXPECT_GE(named, 6);
  Click(page, WizardPage::kNext);

  page = PageOf(32);
  // The start-time settings are already stored when the last page shows, although the job itself
  // is added only after it.
  EXPECT_EQ(Stored("Schedule000", "TimeSelection"), 4);
  EXPECT_EQ(Stored("Schedule000", "Active"), 1);
  EXPECT_EQ(GetAppRegistryString("Schedule000", "Time", "").str().substr(0, 5), "18:00");
  EXPECT_EQ(Stored("Settings", "ShutdownPar"), 2);
  EXPECT_EQ(Stored("Settings", "DateRule"), 0);
  // The option is a bit number, so it is shifted into a mask before testing the stored flags.
  EXPECT_TRUE(Stored("Settings", "GenFlags") & (1 << wizard::kStartTimesConfiguredOption));
  EXPECT_FALSE(Enabled(page, WizardPage::kCancel));
  // Escape must not get round the disabled Cancel: the same page has to be still there afterwards.
  QTest::keyClick(page->GetWidget(), Qt::Key_Escape);
  EXPECT_EQ(PageOf(32), page);
  QTest::keyClick(page->GetWidget(), Qt::Key_Up);
  Shot(page, "wizard_4946_immediate_start");
  Click(page, WizardPage::kBack);
  page = PageOf(31);
  Click(page, WizardPage::kNext);
  page = PageOf(32);
  // The upper choice made with the Up key must survive going Back to page 31 and forward again.
  EXPECT_TRUE(static_cast<CImmediateStartWizardPage*>(page)->UpperChecked());
  EXPECT_EQ(JobConfig().GetJobCount(), 0);
  Click(page, WizardPage::kFinish);
  Settle([] { return OpenWizardFrame() == nullptr; });
  EXPECT_EQ(JobConfig().GetJobCount(), 1);
}

TEST_F(FinishingPagesTest, WhileACopyRunHoldsTheSemaphoreTheJobIsSavedWithoutTheLastPage) {
  const std::string ready = dir_ / "holder-ready";
  const pid_t holder = StartChild("HoldCopySemaphore", {ready});
  ASSERT_GT(holder, 0);
  // Without this wait the wizard could reach the end before the child has taken the semaphore, and
  // the last page would then be expected.
  ASSERT_TRUE(WaitForFile(ready));
  // Set before the wizard opens, so that "No" on page 24 skips the start-time pages and Next can
  // end the run there.
  JobConfig().SetGenFlagOption(wizard::kStartTimesConfiguredOption, TRUE);
  OpenWithJob();
  WizardPage* page = Jump(24);
  Click(page, CAdditionalInputWizardPage::kNo);
  Click(page, WizardPage::kNext);
  Settle([] { return OpenWizardFrame() == nullptr; });
  // The child never ends by itself, so it has to be killed once the wizard has closed.
  KillChild(holder);
  EXPECT_EQ(JobConfig().GetJobCount(), 1);
  EXPECT_FALSE(frame_.wizardOpen);
}

TEST_F(FinishingPagesTest, AnAfterRunValueOutsideTheChoicesShowsNoAnswerAndIsKept) {
  // Stored before the wizard opens so that the run reads it. The 7 matches no button, hence -1,
  // and Next must pass it on instead of replacing it with a choice.
  WriteAppProfileInt("Settings", "ShutdownPar", 7, FALSE);
  OpenWithJob();
  WizardPage* page = Jump(30);
  EXPECT_EQ(static_cast<CLogOutWizardPage*>(page)->Checked(), -1);
  Click(page, WizardPage::kNext);
  PageOf(31);
  EXPECT_EQ(Wizard().Times().shutdownParameter, 7);
}

// Each part of a run wears its own heading picture: the job's pages, the start times' pages and
// the last page.
TEST_F(FinishingPagesTest, EachPartOfTheRunShowsItsHeadingPicture) {
  OpenWithJob();
  const struct {
    int state;
    UINT bitmap;
  } parts[] = {{1, 402}, {25, 403}, {32, 404}};
  QImage previous;
  for (const auto& part : parts) {
    WizardPage* page = Jump(part.state);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(WizardPage::HeadingBitmap(part.state), part.bitmap);
    CWnd* picture = page->GetDlgItem(WizardPage::kHeadingPicture);
    ASSERT_NE(picture, nullptr) << part.state;
    ASSERT_TRUE(picture->IsWindowVisible()) << part.state;
    const QImage drawn = platform::ui::LoadBitmapImage(part.bitmap).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(drawn.isNull()) << part.bitmap;
    // The picture's offset inside the page: pixel (12, 34) of the bitmap is compared with the
    // grabbed page at that offset plus (12, 34).
    const QPoint at = picture->GetWidget()->mapTo(page->GetWidget(), QPoint(0, 0));
    const QImage shown = page->GetWidget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The sign left of the texts, below the dialog's corner picture, as the picture has it.
    int differing = 0;
    // Covers 40 by 40 pixels, the same area that is copied below for comparing one part with the
    // next.
    for (int y = 34; y < 74; ++y)
      for (int x = 12; x < 52; ++x) {
        const QColor want = drawn.pixelColor(x, y), got = shown.pixelColor(at.x() + x, at.y() + y);
        // Small colour differences are allowed: 7 in each channel sums to 21 and passes, 8 in each
        // gives 24 and counts as differing.
        if (std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) + std::abs(got.blue() - want.blue()) >= 24)
          ++differing;
      }
    EXPECT_EQ(differing, 0) << "heading picture " << part.bitmap << " of step " << part.state;
    // Each sign must differ from that of the part before. In the first round previous is a null
    // image, so the check holds by itself.
    EXPECT_NE(drawn.copy(12, 34, 40, 40), previous) << part.bitmap;
    previous = drawn.copy(12, 34, 40, 40);
  }
}

}  // namespace
}  // namespace wizard_ui_test
