// The wizard's middle pages, offscreen, driven by keys and clicks: the exclusion list with its
// proposed standard entries, the first copy, ZIP and the backup password, the retention mode,
// the time horizon with the archiving note, and the full backup pages with their refused
// numbers and dates. Pictures of every page go to the test artifacts.
#include <memory>

#include "base/number_input.h"
#include "pages/backup_password_manager.h"
#include "pages_ui/job_window_fixture.h"
#include "pages_ui/list_edit_dialog.h"
#include "pages_ui/program_settings_pages.h"
#include "settings/schedule_records.h"
#include "wizard/option_steps.h"
#include "wizard_pages_fixture.h"
#include "wizard_ui/option_pages.h"
#include "wizard_ui/source_pages.h"

namespace wizard_ui_test {
namespace {

using job_window_test::WhenModal;

// Drives the option pages through the real controller and reads results from the job record the
// wizard is filling, or from the stored job once it has ended. The base fixture supplies isolated
// settings, recorded message boxes and the waits for a step's page; this class adds a password
// manager with scripted dialogs. Each test first walks to the exclusion page, then goes on step by
// step. Page pointers are fetched anew with PageOf after a step, because that call also waits
// until the new page is visible.
class OptionPagesTest : public WizardPagesTest {
 protected:
  // The base SetUp comes first because it isolates the settings and installs the message boxes.
  // The hook captures this fixture, so TearDown has to clear it again.
  void SetUp() override {
    WizardPagesTest::SetUp();
    display_.present = false;
    passwords_ = std::make_unique<pages::BackupPasswordManager>(questions_, display_);
    ProgramPageServices().passwords = [this] { return passwords_.get(); };
  }
  // The reverse of the usual order: the base TearDown cancels a wizard left open by a failed test
  // and waits for its end. Only then are the hook and the manager removed, so a page still open
  // does not lose them.
  void TearDown() override {
    WizardPagesTest::TearDown();
    ProgramPageServices().passwords = nullptr;
    passwords_.reset();
  }
  // Needs an open wizard: the frame pointer is used without a null check, so don't call this after
  // NextUntilEnded.
  WizardController& Wizard() { return OpenWizardFrame()->Controller(); }
  // The source, subdirectories and destination pages with their proposals: the exclusion page.
  WizardPage* ToExclusions() {
    // Only the source is typed. The destination page can be passed with Next because the fixture
    // stored a last destination for it to propose from.
    Open();
    WizardPage* page = PageOf(1);
    Type(page, CSourcePathWizardPage::kSource, DriveForm(dir_ / "src").str());
    Click(page, WizardPage::kNext);
    Click(PageOf(2), WizardPage::kNext);
    Click(PageOf(3), WizardPage::kNext);
    return PageOf(kExclusionStep);
  }
  // The key goes to the page widget and not to a button: Down picks the lower answer, Up the upper
  // one.
  void Key(WizardPage* page, Qt::Key key) {
    QTest::keyClick(page->GetWidget(), key);
    ui_test::ProcessEvents();
  }
  // The cast is unchecked, so pass only pages with two answers.
  bool Upper(WizardPage* page) { return static_cast<CTwoAnswerWizardPage*>(page)->UpperChecked(); }
  // The record's value and the message the page's Next showed, after typing `text`.
  void TypeNumber(WizardPage* page, const std::string& text) { Type(page, CNumberWizardPage::kNumber, text); }

  pages_test::ScriptedQuestions questions_;
  pages_test::FakeDisplay display_;
  std::unique_ptr<pages::BackupPasswordManager> passwords_;
};

// Plain strings let EXPECT_EQ compare order and content and print both lists. GetNext returns the
// current entry and moves p on; an empty list gives an empty vector.
std::vector<std::string> Rows(const CStringList& list) {
  std::vector<std::string> rows;
  for (POSITION p = list.GetHeadPosition(); p;) rows.push_back(list.GetNext(p).str());
  return rows;
}

TEST_F(OptionPagesTest, TheFirstListShowsTheStandardEntriesWhichStayOnlyWithOk) {
  WizardPage* page = ToExclusions();
  Shot(page, "wizard_246_exclusion");
  struct Round {
    const char* name;
    bool deleteFirst;
    bool ok;
    bool standardShown;  // the editor opens with the proposal
    bool listAfterEmpty;
  };
  // The rounds build on each other. Cancel leaves the record's list empty, so the second round
  // sees the proposal again; OK then stores it without its first entry, and the third round must
  // show exactly that shorter list.
  const Round rounds[] = {
      {"the proposal, cancelled", false, false, true, true},
      {"the proposal again, one removed, OK", true, true, true, false},
      {"the job's own list, without the proposal", false, true, false, false},
  };
  CStringList standard;
  Wizard().Job().ExclusionsToEdit(standard);
  // Must stop the test here: an empty proposal would make the rounds meaningless and the erase of
  // the first entry below undefined.
  ASSERT_FALSE(standard.IsEmpty());
  std::vector<std::string> kept;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> shown;
    // Set up before the click, because the click opens the modal editor and this callback is what
    // closes it. The ASSERT inside leaves only the callback, not the test.
    WhenModal([&, r](QWidget* editor) {
      pages::ListEditDialog* d = pages::ListEditDialog::Shown();
      ASSERT_NE(d, nullptr);
      shown = Rows(d->Entries());
      EXPECT_FALSE(d->GetDlgItem(pages::ListEditDialog::kStandard)->IsWindowEnabled());
      if (r.deleteFirst) {
        ui_test::SaveScreenshot(editor, "wizard_246_exclusion_list");
        SelectOnlyListBoxItem(*d->List(), 0);
        // The answer is queued before the key, since deleting an entry asks first.
        boxes_.answers = {IDYES};
        QTest::keyClick(d->List()->GetWidget(), Qt::Key_Delete);
      }
      QTest::keyClick(editor, r.ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    Click(page, CListWizardPage::kList);
    Settle([] { return QApplication::activeModalWidget() == nullptr; });
    if (r.standardShown) {
      EXPECT_EQ(shown, Rows(standard));
    } else {
      EXPECT_EQ(shown, kept);
    }
    // Looks at the record and not the editor: in the cancelled round the editor showed entries,
    // yet nothing may have been stored.
    EXPECT_EQ(Wizard().Job().record.ExcludeList.IsEmpty(), r.listAfterEmpty);
    kept = Rows(Wizard().Job().record.ExcludeList);
  }
  std::vector<std::string> expected = Rows(standard);
  expected.erase(expected.begin());
  EXPECT_EQ(kept, expected);
  // With entries, Next leads to the force page.
  Click(page, WizardPage::kNext);
  page = PageOf(kForceStep);
  Shot(page, "wizard_248_force");
  Click(page, WizardPage::kNext);
  Shot(PageOf(kInitialCopyStep), "wizard_250_initial_copy");
}

// The pages store at different moments: the first copy and the horizon only on Next, ZIP also on
// Back, the retention mode at the click. One job runs through all of them, so the checks at the
// end see the sum of these choices.
TEST_F(OptionPagesTest, ChoicesAreStoredWhenTheirPagesSayAndBadNumbersKeepThePage) {
  WizardPage* page = ToExclusions();
  Click(page, WizardPage::kNext);  // an empty list: no force page

  page = PageOf(kInitialCopyStep);
  EXPECT_TRUE(Upper(page));
  Key(page, Qt::Key_Down);
  Click(page, WizardPage::kBack);  // Back stores nothing
  EXPECT_EQ(Wizard().Job().record.InitialBackup, 1);
  // Back skipped the force page as well, because the exclusion list is empty.
  Click(PageOf(kExclusionStep), WizardPage::kNext);
  page = PageOf(kInitialCopyStep);
  EXPECT_TRUE(Upper(page));
  Key(page, Qt::Key_Down);
  Click(page, WizardPage::kNext);
  EXPECT_EQ(Wizard().Job().record.InitialBackup, 0);

  page = PageOf(kCompressStep);
  Shot(page, "wizard_251_compress");
  Key(page, Qt::Key_Down);
  Click(page, WizardPage::kBack);  // ZIP No and Back stores No
  EXPECT_EQ(Wizard().Job().record.ZipPacking, 0);
  Click(PageOf(kInitialCopyStep), WizardPage::kNext);
  page = PageOf(kCompressStep);
  EXPECT_FALSE(Upper(page));
  // ZIP is switched on again because the password page follows only then; the second test shows
  // the road without it.
  Key(page, Qt::Key_Up);
  // A double click on Next takes one step.
  QTest::mouseClick(Control(page, WizardPage::kNext), Qt::LeftButton);
  QTest::mouseClick(Control(page, WizardPage::kNext), Qt::LeftButton);
  // Had the second click counted too, the state would already be past the password step.
  EXPECT_EQ(Wizard().State(), kPasswordStep);

  // No backup password: No preselected, the Password button off; Yes with the input cancelled
  // falls back to No with the reason.
  page = PageOf(kPasswordStep);
  Shot(page, "wizard_252_password_none_set");
  EXPECT_FALSE(Upper(page));
  EXPECT_FALSE(Enabled(page, CPasswordWizardPage::kPassword));
  // Queued before the click, because choosing Yes asks for the password at once.
  questions_.dialogs = {pages_test::CancelDialog()};
  Click(page, CTwoAnswerWizardPage::kUpper);
  EXPECT_TRUE(boxes_.Said("a password is required"));
  EXPECT_FALSE(Upper(page));
  Click(page, WizardPage::kNext);
  EXPECT_EQ(Wizard().Job().record.ZipPassword, 0);

  // The retention choice is in the record at the click.
  page = PageOf(kConfigurationModeStep);
  Shot(page, "wizard_253_configuration_mode");
  Click(page, CTwoAnswerWizardPage::kLower);
  Click(page, WizardPage::kBack);
  EXPECT_EQ(Wizard().Job().record.SimpleMode, 1);
  Click(PageOf(kPasswordStep), WizardPage::kNext);
  page = PageOf(kConfigurationModeStep);
  EXPECT_FALSE(Upper(page));
  Click(page, WizardPage::kNext);

  page = PageOf(kTimeHorizonStep);
  // Read from the record instead of written as a number, so the test does not depend on the
  // default.
  const int horizon = Wizard().Job().record.Keep_Zeithorizont;
  EXPECT_EQ(page->FieldText(CNumberWizardPage::kNumber).str(), std::to_string(horizon));
  struct Bad {
    const char* text;
    const char* message;
  };
  // 0 and 1000 are the nearest values outside 1 to 999. The empty text is no number at all and
  // gets its own message. Clearing the boxes in each round makes the count of exactly one
  // meaningful.
  for (const Bad& b : {Bad{"0", "between 1 and 999"}, Bad{"1000", "between 1 and 999"}, Bad{"", "Error in number."}}) {
    SCOPED_TRACE(b.text);
    boxes_.shown.clear();
    TypeNumber(page, b.text);
    Click(page, WizardPage::kNext);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find(b.message), std::string::npos);
    EXPECT_EQ(Wizard().State(), kTimeHorizonStep);
    EXPECT_EQ(Wizard().Job().record.Keep_Zeithorizont, horizon);
  }
  // 77 is within the range, so an unchanged record can only come from Back and not from a refusal.
  TypeNumber(page, "77");
  Click(page, WizardPage::kBack);  // Back keeps the old horizon
  EXPECT_EQ(Wizard().Job().record.Keep_Zeithorizont, horizon);
  Click(PageOf(kConfigurationModeStep), WizardPage::kNext);
  page = PageOf(kTimeHorizonStep);
  EXPECT_EQ(page->FieldText(CNumberWizardPage::kNumber).str(), std::to_string(horizon));
  TypeNumber(page, "45");
  Shot(page, "wizard_254_time_horizon");
  Click(page, WizardPage::kNext);
  EXPECT_EQ(Wizard().Job().record.Keep_Zeithorizont, 45);

  // The archiving note: Cancel keeps the page, OK lets it go.
  page = PageOf(kArchiveStep);
  Shot(page, "wizard_255_archive");
  Key(page, Qt::Key_Up);
  boxes_.shown.clear();
  boxes_.answers = {IDCANCEL};
  Click(page, WizardPage::kNext);
  EXPECT_EQ(Wizard().State(), kArchiveStep);
  boxes_.answers = {IDOK};
  Click(page, WizardPage::kNext);
  // The boxes were cleared once before both clicks, so two means the note came again after Cancel.
  ASSERT_EQ(boxes_.shown.size(), 2u);
  for (const auto& box : boxes_.shown) EXPECT_NE(box.text.find("external archiving has been done"), std::string::npos);
  EXPECT_FALSE(Wizard().Job().archivingNotePending);
  // Without this wait NextUntilEnded could find the answered page still shown and press its Next a
  // second time.
  Settle([page] { return OpenWizardFrame() == nullptr || OpenWizardFrame()->Page() != page; });
  NextUntilEnded();

  ASSERT_EQ(JobConfig().GetJobCount(), 1) << (boxes_.shown.empty() ? "" : boxes_.shown.back().text);
  // A copy of the stored job, read after the wizard has ended: it proves that the choices reached
  // the job list and not just the wizard's own record.
  const SourcePathRecord job = *JobConfig().JobCopy(0);
  EXPECT_EQ(job.InitialBackup, 0);
  EXPECT_EQ(job.ZipPacking, 1);
  EXPECT_EQ(job.ZipPassword, 0);
  EXPECT_EQ(job.SimpleMode, 1);
  EXPECT_EQ(job.KeepUnarchived, 1);
  EXPECT_EQ(job.Keep_Zeithorizont, 45);
}

TEST_F(OptionPagesTest, FullBackupPagesRefuseBadIntervalsAndPastDates) {
  WizardPage* page = ToExclusions();
  Click(page, WizardPage::kNext);
  Click(PageOf(kInitialCopyStep), WizardPage::kNext);
  page = PageOf(kCompressStep);
  Key(page, Qt::Key_Down);
  Click(page, WizardPage::kNext);  // no ZIP: straight to the retention mode
  page = PageOf(kConfigurationModeStep);
  Key(page, Qt::Key_Up);  // by hand
  Click(page, WizardPage::kNext);

  page = PageOf(kFullBackupsStep);
  Shot(page, "wizard_256_full_backups");
  Key(page, Qt::Key_Up);
  Click(page, WizardPage::kNext);
  page = PageOf(kFullBackupCriteriaStep);
  Shot(page, "wizard_257_criteria");
  Key(page, Qt::Key_Up);
  Click(page, WizardPage::kNext);

  page = PageOf(kChangeIntervalStep);
  // Points into the wizard's job, so later reads see what the pages stored. It is last used before
  // the wizard ends.
  TargetRecord* rule = Wizard().Job().FullBackupRule();
  const int before = rule->Separation;
  struct Typed {
    const char* text;
    bool accepted;
  };
  // 201 and 0 lie just outside 1 to 200, and 200 is the highest number allowed. The accepted round
  // leaves the loop early because the checks below it describe a refusal.
  for (const Typed& t : {Typed{"201", false}, Typed{"0", false}, Typed{"200", true}}) {
    SCOPED_TRACE(t.text);
    boxes_.shown.clear();
    TypeNumber(page, t.text);
    Click(page, WizardPage::kNext);
    if (t.accepted) break;
    EXPECT_TRUE(boxes_.Said("between 1 and 200"));
    EXPECT_EQ(Wizard().State(), kChangeIntervalStep);
    EXPECT_EQ(rule->Separation, before);
  }
  page = PageOf(kPostponeStep);
  EXPECT_EQ(rule->Separation, 200);
  EXPECT_EQ(rule->FBCounter, 200);
  Click(page, WizardPage::kBack);
  // 300 typed and Back: the record keeps the interval it had.
  page = PageOf(kChangeIntervalStep);
  Shot(page, "wizard_258_change_interval");
  // 300 is out of range, so a page that checked its number on Back too would stay, and the wait
  // for the criteria page would fail.
  TypeNumber(page, "300");
  Click(page, WizardPage::kBack);
  EXPECT_EQ(rule->Separation, 200);

  page = PageOf(kFullBackupCriteriaStep);
  Key(page, Qt::Key_Down);
  Click(page, WizardPage::kNext);
  page = PageOf(kCalendarIntervalStep);
  auto* calendar = static_cast<CCalendarIntervalWizardPage*>(page);
  const TimeValue today = GetCurrentDateTime().GetDate();
  // Today at midnight less 86400 seconds is yesterday, the latest date to be refused. The value is
  // set directly, and UpdateText brings the shown text in line with it.
  calendar->Date().value = TimeValue(today.GetTime() - 86400);
  calendar->Date().UpdateText();
  TypeNumber(page, "30");
  boxes_.shown.clear();
  Click(page, WizardPage::kNext);
  EXPECT_TRUE(boxes_.Said("You entered a date in the past."));
  EXPECT_EQ(Wizard().State(), kCalendarIntervalStep);
  // Today is the earliest date accepted. The 30 is not typed again, so the stored 30 also shows
  // that the refusal kept the number.
  calendar->Date().value = today;
  calendar->Date().UpdateText();
  Shot(page, "wizard_259_calendar_interval");
  Click(page, WizardPage::kNext);

  page = PageOf(kPostponeStep);
  Shot(page, "wizard_260_postpone");
  EXPECT_TRUE(Upper(page));
  Key(page, Qt::Key_Down);
  Click(page, WizardPage::kNext);
  Settle([page] { return OpenWizardFrame() == nullptr || OpenWizardFrame()->Page() != page; });
  NextUntilEnded();

  ASSERT_EQ(JobConfig().GetJobCount(), 1);
  const SourcePathRecord job = *JobConfig().JobCopy(0);
  EXPECT_EQ(job.FullBackupEvenUnchanged, 1);
  EXPECT_EQ(job.SimpleMode, 0);
  PointerArray rules;
  JobConfig().LoadJobScheduleRecords(&job, rules);
  // Guards GetAt(0); with no rules there is nothing to release either.
  ASSERT_GE(rules.GetCount(), 1);
  const TargetRecord& stored = *static_cast<TargetRecord*>(rules.GetAt(0));
  EXPECT_EQ(stored.Active, 1);
  // These come from the calendar page: the 200 stored earlier by the interval page has given way
  // to 30.
  EXPECT_EQ(stored.DaySelection, 2);
  EXPECT_EQ(stored.Separation, 30);
  // The lower answer on the postpone page left the date at the one entered.
  EXPECT_TRUE(stored.NextDate == DateValue(today));
  // The array holds plain pointers and `stored` refers to one of the records, so the release has
  // to follow the last check.
  JobConfig().ReleaseScheduleRecords(rules);
}

}  // namespace
}  // namespace wizard_ui_test
