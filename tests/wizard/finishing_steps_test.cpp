// The wizard's last pages without windows: what the deletion pages store on Next and Back, the
// checks and questions that keep a page, the new-job loop, the detailed road, the clock time's
// half of the day and the last page's job and run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "wizard/deletion_steps.h"
#include "wizard/start_time_steps.h"
#include "wizard_fixture.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;
using namespace wizard;

// Gives the page functions a wizard placed directly on a late page, so a test need not walk
// through the earlier ones. Where a test goes back, it pushes the earlier page on the stack
// itself.
class FinishingStepsTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    host_.pagesUpTo = 32;
    host_.runSettingsPage = true;
    fs::create_directories(Linux("src"));
    JobConfig().SetGenFlagOptions(JobConfiguration::ReadStoredGenFlagOptions());
  }
  // A run at `state` with a job that can be created.
  WizardController& StartAt(int state) {
    WizardController& w = Start();
    w.Job().record.SourcePath = DriveForm(Linux("src"));
    // The destination ends in a folder of its own below "dest"; the new-job test relies on that
    // when it expects the parent as the next job's prefix.
    w.Job().record.DestPath = DriveForm(Linux("dest/src"));
    w.GoTo(state);
    return w;
  }
  // A run of the start-time part alone (the configuration choice's) at `state`.
  WizardController& StartTimesAt(int state) {
    // Replaces the fixture's wizard and fills in no job paths, unlike StartAt. The planning test
    // expects that no job comes out of such a run.
    wizard_ = std::make_unique<wizard::WizardController>(host_, 0, templateRecord_, templateSchedules_);
    wizard_->StartStartTimeSettings();
    wizard_->GoTo(state);
    return *wizard_;
  }
  // The step the armed timer shows next.
  void Advance() {
    // A failed ASSERT leaves just this helper, not the test that called it, so the test's own
    // checks still run afterwards.
    ASSERT_NE(host_.timerArmed, 0);
    Tick();
  }
  // The fallback of -99 tells a value that was never stored from a stored 0.
  static int Stored(const char* section, const char* name) { return GetAppRegistryInt(section, name, -99); }
};

// Covers three rules of Next on page 22: the boxes are stored even when a number is refused, the
// numbers are checked from first to last until one fails, and an unchecked number that is not
// valid falls back to the stored one without a message.
TEST_F(FinishingStepsTest, TheDeletionPagesStoreTheirBoxesAndCheckOnlyTheCheckedNumbers) {
  struct Case {
    const char* name;
    bool boxes[3];
    const char* texts[3];
    std::vector<int> answers;  // to the refusal: OK keeps the text, Cancel restores it
    bool left;
    int state;                 // after Next
    int values[3];             // Del_AfterBackups, Del_AfterDays, Del_AfterMemory afterwards
    const char* textsAfter[3];
    const char* message;       // part of the one message, "" none
  };
  // 20, 90 and 500 are the values a job starts with, so they show which numbers were not taken. In
  // the Cancel row 3 is stored, 1000 is refused and its text returns to 90, and the valid 5 is
  // never reached, so 500 stays. State 24 in the second row skips page 23, which has nothing to
  // ask when no box is checked.
  const Case cases[] = {
      {"all valid", {true, true, true}, {"5", "30", "999999"}, {}, true, 23, {5, 30, 999999}, {"5", "30", "999999"}, ""},
      {"none checked skips the keep page; a valid number is kept quietly",
       {false, false, false}, {"7", "x", "0"}, {}, true, 24, {7, 90, 500}, {"7", "90", "500"}, ""},
      {"a checked non-number keeps the page and stops the check", {true, false, false}, {"abc", "30", "5"}, {IDOK},
       false, 22, {20, 90, 500}, {"abc", "30", "5"}, "number"},
      {"Cancel gives the stored value back", {false, true, false}, {"3", "1000", "5"}, {IDCANCEL}, false, 22,
       {3, 90, 500}, {"3", "90", "5"}, "maximum age"},
      {"memory has six digits and no more", {false, false, true}, {"3", "4", "1000000"}, {IDOK}, false, 22,
       {3, 4, 500}, {"3", "4", "1000000"}, "maximum storage space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardController& w = StartAt(22);
    CriteriaFields fields;
    for (int i = 0; i < 3; ++i) fields[i] = {c.boxes[i], c.texts[i]};
    boxes_.shown.clear();
    // Answers and shown messages are set afresh for each case, so the counts below belong to this
    // case alone.
    boxes_.answers.assign(c.answers.begin(), c.answers.end());
    // Starts at -1, so the check for 0 or more further down proves that the refusal named a field.
    int refused = -1;
    EXPECT_EQ(DeleteCriteriaNext(w, fields, &refused), c.left);
    EXPECT_EQ(w.State(), c.state);
    // Checked in the refused cases too: the box state reaches the record although the page stays.
    EXPECT_EQ(w.Job().record.DeleteOverCount, c.boxes[0]);
    EXPECT_EQ(w.Job().record.DeleteOverAge, c.boxes[1]);
    EXPECT_EQ(w.Job().record.DeleteOverSpace, c.boxes[2]);
    EXPECT_EQ(w.Job().record.Del_AfterBackups, c.values[0]);
    EXPECT_EQ(w.Job().record.Del_AfterDays, c.values[1]);
    EXPECT_EQ(w.Job().record.Del_AfterMemory, c.values[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fields[i].text.str(), c.textsAfter[i]) << i;
    if (*c.message) {
      ASSERT_EQ(boxes_.shown.size(), 1u);
      EXPECT_NE(boxes_.shown[0].text.find(c.message), std::string::npos) << boxes_.shown[0].text;
      EXPECT_GE(refused, 0);
    } else {
      EXPECT_TRUE(boxes_.shown.empty());
    }
  }
}

// Back treats the two pages differently. Page 22 lets "bad" pass without a message and leaves the
// number alone, while page 23 refuses to go back until its checked number is valid.
TEST_F(FinishingStepsTest, BackStoresTheBoxesOnTheDeletePageButChecksTheNumbersOnTheKeepPage) {
  WizardController& w = StartAt(21);
  // Leaving page 21 by Next is what lets Back return to it below.
  ASSERT_TRUE(AutoDeletionNext(w, true));
  EXPECT_EQ(w.State(), 22);
  CriteriaFields fields{{{true, "bad"}, {false, "12"}, {false, ""}}};
  DeleteCriteriaBack(w, fields);
  EXPECT_EQ(w.State(), 21);
  EXPECT_EQ(w.Job().record.DeleteOverCount, 1);
  EXPECT_EQ(w.Job().record.Del_AfterBackups, 20);  // numbers are not taken backwards
  EXPECT_TRUE(boxes_.shown.empty());
  // "No automatic deletion" goes straight to the last job page and leaves the reasons.
  ASSERT_TRUE(AutoDeletionNext(w, false));
  EXPECT_EQ(w.State(), 24);
  EXPECT_EQ(w.Job().record.DeleteEnabled, 0);
  // Switching deletion off clears DeleteEnabled but not the reason chosen before, so that choice
  // is still there if deletion is switched on again.
  EXPECT_EQ(w.Job().record.DeleteOverCount, 1);

  w.GoTo(23);
  // GoTo jumps without walking through page 22, so the page that Back shall reach is pushed by
  // hand.
  w.Stack().Push(22);
  CriteriaFields keep{{{true, "0"}, {false, "7"}, {false, "1"}}};
  int refused = -1;
  // OK keeps the refused "0" in the field; index 0 in `refused` points to that first field.
  boxes_.answers = {IDOK};
  EXPECT_FALSE(KeepCriteriaBack(w, keep, false, &refused));
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(w.State(), 23);
  EXPECT_TRUE(boxes_.Said("minimum number of backups"));
  keep[0].text = "999";
  // With 999 the same call succeeds, stores the number and takes the pushed page 22.
  EXPECT_TRUE(KeepCriteriaBack(w, keep, false, &refused));
  EXPECT_EQ(w.State(), 22);
  EXPECT_EQ(w.Job().record.Keep_Backups, 999);
}

// Two questions can follow Next on page 23. The first warns when backups are to be kept until a
// full backup but none is planned; the second offers to protect recent backups. In these rows the
// offer comes when the full backup box is off and the protection is not on yet.
TEST_F(FinishingStepsTest, TheKeepPageAsksAboutMissingFullBackupsFirstAndOffersTheProtectionAfter) {
  struct Case {
    const char* name;
    bool untilFullBackup;
    bool fullBackupsActive;
    int recoveryPeriod, horizon;
    std::vector<int> answers;
    std::vector<const char*> messages;
    int state;
    int protectedDays;  // Keep_Zeithorizont afterwards; the protection is on when it changed
  };
  // An accepted offer raises the period to at least 30 days: 10 becomes 30, while 45 stays. Those
  // rows list one answer but two messages, as a second box then names the period.
  const Case cases[] = {
      {"no full backups: No keeps the page", true, false, 0, 10, {IDNO}, {"did not configure automatic Full Backup"}, 23, 10},
      {"no full backups: Yes goes on without an offer", true, false, 0, 10, {IDYES},
       {"did not configure automatic Full Backup"}, 24, 10},
      {"full backups made: nothing asked", true, true, 0, 10, {}, {}, 24, 10},
      {"the offer raises the period to 30 days", false, false, 0, 10, {IDYES}, {"", "30 days"}, 24, 30},
      {"a longer period stays", false, false, 0, 45, {IDYES}, {"", "45 days"}, 24, 45},
      {"No to the offer changes nothing", false, false, 0, 10, {IDNO}, {""}, 24, 10},
      {"protection on already: no offer", false, false, 1, 10, {}, {}, 24, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardController& w = StartAt(23);
    w.Job().record.DeleteEnabled = 1;
    w.Job().record.DeleteOverAge = 1;
    w.Job().record.KeepRecoveryPeriod = c.recoveryPeriod;
    w.Job().record.Keep_Zeithorizont = c.horizon;
    // The switch for the first question: the third row has the same box checked as the two before
    // it, but with an active full backup rule nothing is asked.
    w.Job().FullBackupRule()->Active = c.fullBackupsActive;
    // The third entry is the full backup box. Its "2" is expected in Keep_FullBackups in all rows,
    // also where the box is off.
    CriteriaFields keep{{{false, "10"}, {false, "7"}, {c.untilFullBackup, "2"}}};
    boxes_.shown.clear();
    boxes_.answers.assign(c.answers.begin(), c.answers.end());
    // The return value is left aside, as the state checked next already tells whether the page was
    // left.
    KeepCriteriaNext(w, keep, false, nullptr);
    EXPECT_EQ(w.State(), c.state);
    EXPECT_EQ(w.Job().record.KeepMinFullBackups, c.untilFullBackup);  // stored before the question
    EXPECT_EQ(w.Job().record.Keep_FullBackups, 2);
    ASSERT_EQ(boxes_.shown.size(), c.messages.size());
    for (size_t i = 0; i < c.messages.size(); ++i)
      EXPECT_NE(boxes_.shown[i].text.find(c.messages[i]), std::string::npos) << boxes_.shown[i].text;
    EXPECT_EQ(w.Job().record.Keep_Zeithorizont, c.protectedDays);
    // The protection is on afterwards if it was on before, if the period changed, or if the offer
    // was accepted without a change, as in the row with 45 days. The last condition leaves out the
    // row where Yes answered the full backup question instead.
    EXPECT_EQ(w.Job().record.KeepRecoveryPeriod, c.recoveryPeriod || c.protectedDays != c.horizon ||
                                            (c.answers == std::vector<int>{IDYES} && !c.untilFullBackup));
  }
}

// A Yes on page 24 creates the job and returns to page 1 with an empty record. A No leads to page
// 25 or, when start times are set already or the system is portable, straight to 32.
TEST_F(FinishingStepsTest, AnotherJobStartsOverWithTheLastDestinationsFolderAndNoneLeadsOn) {
  WizardController& w = StartAt(24);
  w.Stack().Push(23);
  ASSERT_TRUE(AdditionalInputNext(w, true));
  EXPECT_EQ(w.State(), 1);
  EXPECT_TRUE(w.Job().anotherJob);
  // Page 23 was pushed above, yet Back is off: the new job cannot step back into the one already
  // created.
  EXPECT_FALSE(w.BackEnabled());
  EXPECT_EQ(JobConfig().GetJobCount(), 1);
  EXPECT_TRUE(w.Job().record.SourcePath.IsEmpty());
  // The destination was "dest/src"; its last folder is cut off and a backslash added, so the next
  // job can append a folder name of its own.
  EXPECT_EQ(w.Job().destinationPrefix.str(), DriveForm(Linux("dest")).str() + "\\");
  EXPECT_EQ(w.Job().previousSourcePath.str(), DriveForm(Linux("src")).str());

  struct Case {
    const char* name;
    bool configured, portable;
    int state;
  };
  const Case cases[] = {
      {"start times never set", false, false, 25},
      {"start times set before", true, false, 32},
      {"a portable system has none", false, true, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobConfig().SetGenFlagOption(kStartTimesConfiguredOption, c.configured);
    host_.portable = c.portable;
    w.GoTo(24);
    ASSERT_TRUE(AdditionalInputNext(w, false));
    EXPECT_EQ(w.State(), c.state);
    EXPECT_FALSE(w.Job().anotherJob);
    // Finish depends on the stored option, not on the page that follows: the portable row goes to
    // 32 as well, but Finish stays off there. It is also off whenever another job is wanted.
    EXPECT_EQ(AdditionalInputFinishEnabled(false), c.configured);
    EXPECT_FALSE(AdditionalInputFinishEnabled(true));
  }
  // Still the one job from the first half: the three answers of No created none by themselves.
  EXPECT_EQ(JobConfig().GetJobCount(), 1);
}

// The same choice is made in the full wizard and in a run of the start times alone. Both store the
// settings and call the planning once, but the full wizard alone creates a job.
TEST_F(FinishingStepsTest, DetailedPlanningMakesTheJobStoresAndHandsOverToTheRunSettingsPage) {
  for (bool startTimesOnly : {false, true}) {
    SCOPED_TRACE(startTimesOnly ? "start times only" : "full wizard");
    // Jobs, the option and the counter outlive a pass, so they are put back; otherwise the second
    // pass would find what the first one left.
    JobConfig().DeleteJobs();
    JobConfig().SetGenFlagOption(kStartTimesConfiguredOption, FALSE);
    host_.plannings = 0;
    WizardController& w = startTimesOnly ? StartTimesAt(26) : StartAt(26);
    ASSERT_EQ(w.StartTimesOnly(), startTimesOnly);
    w.Stack().Push(25);
    ChooseStart(w, StartChoice::kDetailed);
    // Set after the choice and different from the 2 expected in storage, so the stored 2 cannot
    // simply be this value passed through.
    w.Times().dateRule = 0;
    ASSERT_TRUE(MorningNext(w));
    EXPECT_EQ(w.State(), kFinished);
    EXPECT_EQ(host_.plannings, 1);
    EXPECT_EQ(JobConfig().GetJobCount(), startTimesOnly ? 0 : 1);
    EXPECT_EQ(Stored("Settings", "DateRule"), 2);
    EXPECT_TRUE(JobConfig().GetGenFlagOption(kStartTimesConfiguredOption));
  }
}

// Next on page 26 asks for confirmation when no automatic runs are chosen. No keeps the page, Yes
// leads to 31, and the confirmation is remembered for the rest of the run.
TEST_F(FinishingStepsTest, NoAutomaticRunsIsAskedOnceAndNoKeepsThePage) {
  WizardController& w = StartAt(26);
  ChooseStart(w, StartChoice::kNone);
  boxes_.answers = {IDNO};
  EXPECT_FALSE(MorningNext(w));
  EXPECT_EQ(w.State(), 26);
  boxes_.answers = {IDYES};
  ASSERT_TRUE(MorningNext(w));
  EXPECT_EQ(w.State(), 31);
  // Returns to page 26 in the same wizard, so the second Next meets the confirmation given before.
  w.BaseBack();
  boxes_.shown.clear();
  ASSERT_TRUE(MorningNext(w));
  EXPECT_EQ(w.State(), 31);
  EXPECT_TRUE(boxes_.shown.empty());
}

// The page has an expected half of the day, taken from the choice of start. A loaded time in the
// wrong half is replaced by a proposal, and a typed one in the wrong half leads to a question.
TEST_F(FinishingStepsTest, TheClockTimePageProposesAndWarnsByTheHalfOfTheDayWithNoonInTheAfternoon) {
  struct Case {
    bool morningExpected;
    int loaded[3];
    int proposedHour, proposedMinute;
    int typedHour;
    bool asks;
  };
  // The proposals are 3:00 for the morning and 22:00 for the evening. A loaded 11:59:59 stays as
  // it is when the morning is expected but becomes 22:00 for the evening; 12:00:00 behaves the
  // other way round.
  const Case cases[] = {
      {true, {12, 0, 0}, 3, 0, 12, true},      // noon counts as afternoon both ways
      {true, {11, 59, 59}, 11, 59, 11, false},
      {false, {11, 59, 59}, 22, 0, 11, true},
      {false, {12, 0, 0}, 12, 0, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loaded[0] << ":" << c.loaded[1] << (c.morningExpected ? " morning" : " evening"));
    WizardController& w = StartAt(29);
    w.Times().shutdownParameter = 0;
    ChooseStart(w, c.morningExpected ? StartChoice::kBeforeWork : StartChoice::kAfterWork);
    w.Times().notClockTime = false;
    w.Times().startTime = TimeValue(2020, 5, 5, c.loaded[0], c.loaded[1], c.loaded[2], -1);
    // The returned half, 1 for the morning and 2 for the afternoon, is handed to ClockTimeNext
    // below, so both calls judge by the same expectation.
    const int half = ClockTimeInit(w);
    EXPECT_EQ(half, c.morningExpected ? 1 : 2);
    EXPECT_EQ(w.Times().startTime.GetHour(), c.proposedHour);
    EXPECT_EQ(w.Times().startTime.GetMinute(), c.proposedMinute);
    boxes_.shown.clear();
    boxes_.answers = {IDNO};
    // The prepared No means that asking and staying on the page go together: Next succeeds exactly
    // in the rows without a question.
    EXPECT_EQ(ClockTimeNext(w, half, TimeValue(2006, 1, 1, c.typedHour, 0, 0, -1)), !c.asks);
    EXPECT_EQ(boxes_.shown.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(w.State(), 29);
      EXPECT_TRUE(boxes_.Said(c.morningExpected ? "before the work" : "after the work"));
      EXPECT_TRUE(boxes_.Said("undesirable"));
    }
  }
}

// Takes the end of the wizard from page 31 through the optional page 32. A job must result in all
// rows, while a copy starts in just one of them.
TEST_F(FinishingStepsTest, TheLastPageMakesTheJobAndStartsARunOnlyWhenAskedAndPossible) {
  struct Case {
    const char* name;
    bool copyRunning, runSettingsPage, startNow;
    bool pageShown;
    int copyStarts;
  };
  // The third row answers Yes but has no run settings page, so no copy starts. In the last row a
  // copy is already running, and page 32 is passed over altogether.
  const Case cases[] = {
      {"No", false, true, false, true, 0},
      {"Yes", false, true, true, true, 1},
      {"Yes without the run settings page", false, false, true, true, 0},
      {"a run of the set is going on", true, true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The host and the job list are shared by the rows; leftover pages, starts or jobs would
    // falsify the checks at the end.
    JobConfig().DeleteJobs();
    host_.pages.clear();
    host_.ended = false;
    host_.copyStarts = 0;
    host_.copyRunning = c.copyRunning;
    host_.runSettingsPage = c.runSettingsPage;
    WizardController& w = StartAt(31);
    w.Stack().Push(30);
    ASSERT_TRUE(RepeatNext(w));
    // RepeatNext arms a timer instead of moving on directly. The tick either shows page 32 or
    // finishes the wizard.
    Advance();
    EXPECT_EQ(!host_.pages.empty() && host_.pages.back() == 32, c.pageShown);
    if (c.pageShown) {
      // Back remembers the answer; the next visit shows it again.
      ImmediateStartBack(w, c.startNow);
      EXPECT_EQ(w.State(), 31);
      EXPECT_EQ(w.Times().startNow, c.startNow);
      // Visits the page a second time after Back, now to leave it by Next.
      w.GoTo(32);
      ASSERT_TRUE(ImmediateStartNext(w, c.startNow));
      Advance();
    }
    EXPECT_EQ(w.State(), kFinished);
    // Next, Back and the second visit together still give one job, not two.
    EXPECT_EQ(JobConfig().GetJobCount(), 1);
    EXPECT_EQ(host_.copyStarts, c.copyStarts);
  }
}

// The value 7 survives loading and a plain page change, so the pages do not correct it on the way.
// It turns into 0 when RepeatNext has the settings stored.
TEST_F(FinishingStepsTest, AStoredAfterRunValueOutsideTheChoicesIsKeptByThePagesAndStoredAsZero) {
  // Written before StartAt, because the new run takes its times from the stored settings.
  WriteAppProfileInt("Settings", "ShutdownPar", 7, FALSE);
  WizardController& w = StartAt(30);
  EXPECT_EQ(w.Times().shutdownParameter, 7);
  ASSERT_TRUE(w.BaseNext());
  EXPECT_EQ(w.Times().shutdownParameter, 7);
  ASSERT_TRUE(RepeatNext(w));
  EXPECT_EQ(Stored("Settings", "ShutdownPar"), 0);
}

}  // namespace
}  // namespace wizard_test
