// The wizard's middle steps without windows: the skips and Back along the visited steps, what
// each step stores and when, refused numbers and dates, the archiving note, the password
// choice and the proposed exclusions.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/password_text.h"
#include "base/string_lists.h"
#include "pages/backup_password_manager.h"
#include "settings/registry_access.h"
#include "settings/schedule_records.h"
#include "shell/standard_exclusions.h"
#include "support/drive_form.h"
#include "wizard/option_steps.h"
#include "wizard/path_steps.h"
#include "wizard_fixture.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;
using namespace wizard;
using Step = std::function<void(WizardController&)>;

class OptionStepsTest : public WizardTest {
 protected:
  // The fixture's own set-up comes first; the page range and the two folders are set on top of it.
  void SetUp() override {
    WizardTest::SetUp();
    // The tables below expect the wizard to stand at 21 or 24 after a timer tick, so both numbers
    // must lie inside this range.
    host_.pagesUpTo = 32;  // the steps after this range stay open here
    fs::create_directories(Linux("src"));
    fs::create_directories(Linux("dest"));
  }
  // Takes a step and runs the step timer as the frame would.
  void Do(WizardController& w, const Step& step) {
    // The timer runs after the step, so the state a caller reads is the one left once the tick has
    // done its work.
    step(w);
    Tick();
  }
};

// Calls the controller's general Back and not a page's own Back function, so a road tests only the
// way back and no storing by the page.
Step Back() {
  return [](WizardController& w) { w.BaseBack(); };
}

// Each road lists steps with the state expected after each. Back has to return to the page visited
// before, not to the next lower one: with ZIP off, Back from the configuration mode gives the
// compress step, because the password page was never on the road.
TEST_F(OptionStepsTest, ChoicesSkipTheirPagesAndBackWalksTheVisitedOnes) {
  struct Road {
    const char* name;
    std::vector<std::pair<Step, int>> steps;  // each step and the state it leads to
  };
  // Changes nothing. As the first step of a road it only confirms that the wizard stands at the
  // exclusions before GoTo jumps ahead to the full backups.
  const Step toZip = [](WizardController&) {};
  // Automatic retention leaves these pages at state 24, retention by hand at 21. The two roads
  // that jump with GoTo walk back only as far as the criteria page, which they reached by a Next.
  const Road roads[] = {
      {"an empty exclusion list skips the force page",
       {{[](WizardController& w) { ExclusionNext(w); }, kInitialCopyStep}, {Back(), kExclusionStep}}},
      {"exclusions lead to the force page, then to the first copy",
       {{[](WizardController& w) { w.Job().record.ExcludeList.AddTail("*\\tmp\\*"); ExclusionNext(w); }, kForceStep},
        {[](WizardController& w) { ForceNext(w); }, kInitialCopyStep},
        {Back(), kForceStep},
        {Back(), kExclusionStep}}},
      {"ZIP off skips the password page",
       {{[](WizardController& w) { ExclusionNext(w); }, kInitialCopyStep},
        {[](WizardController& w) { InitialCopyNext(w, true); }, kCompressStep},
        {[](WizardController& w) { CompressNext(w, false); }, kConfigurationModeStep},
        {Back(), kCompressStep}}},
      {"ZIP on shows it; automatic retention goes on with the additional input",
       {{[](WizardController& w) { ExclusionNext(w); }, kInitialCopyStep},
        {[](WizardController& w) { InitialCopyNext(w, true); }, kCompressStep},
        {[](WizardController& w) { CompressNext(w, true); }, kPasswordStep},
        {[](WizardController& w) { PasswordNext(w, false); }, kConfigurationModeStep},
        {[](WizardController& w) { ConfigurationModeChoose(w, false); ConfigurationModeNext(w); }, kTimeHorizonStep},
        {[](WizardController& w) { TimeHorizonNext(w, "45"); }, kArchiveStep},
        {[](WizardController& w) { ArchiveNext(w); }, 24}}},
      {"retention by hand without full backups goes to the deletion page",
       {{[](WizardController& w) { ExclusionNext(w); }, kInitialCopyStep},
        {[](WizardController& w) { InitialCopyNext(w, true); }, kCompressStep},
        {[](WizardController& w) { CompressNext(w, false); }, kConfigurationModeStep},
        {[](WizardController& w) { ConfigurationModeChoose(w, true); ConfigurationModeNext(w); }, kFullBackupsStep},
        {[](WizardController& w) { FullBackupsNext(w, false); }, 21},
        {Back(), kFullBackupsStep},
        {Back(), kConfigurationModeStep},
        {Back(), kCompressStep}}},
      {"full backups counted by days with changes skip the calendar page",
       {{toZip, kExclusionStep},
        {[](WizardController& w) { w.GoTo(kFullBackupsStep); FullBackupsNext(w, true); }, kFullBackupCriteriaStep},
        {[](WizardController& w) { CriteriaNext(w, true); }, kChangeIntervalStep},
        {[](WizardController& w) { ChangeIntervalNext(w, "14"); }, kPostponeStep},
        {Back(), kChangeIntervalStep},
        {Back(), kFullBackupCriteriaStep}}},
      {"full backups by calendar days skip the change interval page",
       {{toZip, kExclusionStep},
        {[](WizardController& w) { w.GoTo(kFullBackupsStep); FullBackupsNext(w, true); }, kFullBackupCriteriaStep},
        {[](WizardController& w) { CriteriaNext(w, false); }, kCalendarIntervalStep},
        {[](WizardController& w) { CalendarIntervalNext(w, "30", GetCurrentDateTime()); }, kPostponeStep},
        {[](WizardController& w) { PostponeNext(w, true); }, 21},
        {Back(), kPostponeStep},
        {Back(), kCalendarIntervalStep},
        {Back(), kFullBackupCriteriaStep}}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // The second road puts an entry into the exclusion list, while the third needs an empty list
    // to skip the force page, so no road may go on with the record of the one before.
    WizardController& w = AtExclusions();
    for (std::size_t i = 0; i < road.steps.size(); ++i) {
      Do(w, road.steps[i].first);
      // A wrong state does not stop the road, so later steps may fail as a consequence; the lowest
      // step number reported, counted from 0, is the one to look at.
      EXPECT_EQ(w.State(), road.steps[i].second) << "step " << i;
    }
  }
}

// Each case first puts a value into the record that differs from the expected one, so the check
// can only pass if the page function wrote it. The retention and archived-only choices are stored
// by the Choose call itself, the others by the page's Next or Back.
TEST_F(OptionStepsTest, EachPageStoresItsChoiceWhenItsButtonSays) {
  struct Case {
    const char* name;
    Step setUp;   // the record as the page finds it
    Step action;  // what the user does on the page
    std::function<void(WizardController&)> check;
  };
  // Takes the wizard as an argument because the table is built before any wizard exists; the rule
  // is fetched again at each use.
  const auto rule = [](WizardController& w) { return w.Job().FullBackupRule(); };
  // Ten days ahead, so the date is not refused as past, and at 15:30, so it shows whether the time
  // of day is dropped.
  const TimeValue later = AtClockTime(DateValue(GetCurrentDateTime()).PlusDays(10), 15, 30, 0);
  // Back stores an interval only if it is in range: over an old 5, "14" gives 14, while "300" and
  // "0" leave 5. The unknown DaySelection 5 does not count as counting changes, so Back writes 2.
  // SimpleMode is the reverse of the argument to ConfigurationModeChoose: false stores 1.
  const Case cases[] = {
      {"ZIP No and Back stores No", [](WizardController& w) { w.Job().record.ZipPacking = 1; },
       [](WizardController& w) { CompressBack(w, false); },
       [](WizardController& w) { EXPECT_EQ(w.Job().record.ZipPacking, 0); }},
      {"password Back stores the choice", [](WizardController& w) { w.Job().record.ZipPassword = 0; },
       [](WizardController& w) { PasswordBack(w, true); },
       [](WizardController& w) { EXPECT_EQ(w.Job().record.ZipPassword, 1); }},
      {"the retention choice is stored on the click, Back keeps it",
       [](WizardController& w) { w.Job().record.SimpleMode = 0; },
       [](WizardController& w) { ConfigurationModeChoose(w, false); w.BaseBack(); },
       [](WizardController& w) { EXPECT_EQ(w.Job().record.SimpleMode, 1); }},
      {"the archived-only choice is stored on the click",
       [](WizardController& w) { w.Job().record.KeepUnarchived = 0; },
       [](WizardController& w) { ArchiveChoose(w, true); w.BaseBack(); },
       [](WizardController& w) { EXPECT_EQ(w.Job().record.KeepUnarchived, 1); }},
      {"full backups No leaves the rule inactive", [rule](WizardController& w) { rule(w)->Active = 1; },
       [](WizardController& w) { FullBackupsNext(w, false); },
       [rule](WizardController& w) { EXPECT_EQ(rule(w)->Active, 0); }},
      {"criteria Back stores calendar days for an unknown selection",
       [rule](WizardController& w) { rule(w)->DaySelection = 5; },
       [](WizardController& w) { CriteriaBack(w, CriteriaCountsChanges(w)); },
       [rule](WizardController& w) { EXPECT_EQ(rule(w)->DaySelection, 2); }},
      {"interval 14 on Next sets the counter too",
       [rule](WizardController& w) { rule(w)->Separation = 5; rule(w)->FBCounter = 3; },
       [](WizardController& w) { ChangeIntervalNext(w, "14"); },
       [rule](WizardController& w) { EXPECT_EQ(rule(w)->Separation, 14); EXPECT_EQ(rule(w)->FBCounter, 14); }},
      {"an interval in range on Back is kept", [rule](WizardController& w) { rule(w)->Separation = 5; },
       [](WizardController& w) { IntervalBack(w, "14"); },
       [rule](WizardController& w) { EXPECT_EQ(rule(w)->Separation, 14); }},
      {"an interval of 300 on Back is not", [rule](WizardController& w) { rule(w)->Separation = 5; },
       [](WizardController& w) { IntervalBack(w, "300"); },
       [rule](WizardController& w) { EXPECT_EQ(rule(w)->Separation, 5); }},
      {"an interval of 0 on Back is not", [rule](WizardController& w) { rule(w)->Separation = 5; },
       [](WizardController& w) { IntervalBack(w, "0"); },
       [rule](WizardController& w) { EXPECT_EQ(rule(w)->Separation, 5); }},
      {"the calendar page stores the date at midnight and keeps the counter",
       [rule](WizardController& w) { rule(w)->FBCounter = 9; },
       [later](WizardController& w) { CalendarIntervalNext(w, "7", later); },
       [rule, later](WizardController& w) {
         EXPECT_EQ(rule(w)->Separation, 7);
         // Unlike the change interval page, which sets the counter to the new interval, this page
         // leaves the 9 from the set-up.
         EXPECT_EQ(rule(w)->FBCounter, 9);
         EXPECT_TRUE(rule(w)->NextDate == DateValue(later));
         // The date was handed over with hour 15; hour 0 shows that only the day was stored.
         EXPECT_EQ(rule(w)->NextDate.GetHour(), 0);
       }},
      {"make the full backup anyway", [](WizardController& w) { w.Job().record.FullBackupEvenUnchanged = 0; },
       [](WizardController& w) { PostponeNext(w, true); },
       [](WizardController& w) { EXPECT_EQ(w.Job().record.FullBackupEvenUnchanged, 1); }},
      {"postpone it", [](WizardController& w) { w.Job().record.FullBackupEvenUnchanged = 1; },
       [](WizardController& w) { PostponeNext(w, false); },
       [](WizardController& w) { EXPECT_EQ(w.Job().record.FullBackupEvenUnchanged, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardController& w = AtExclusions();
    // No timer tick runs between these calls: the value must be in the record as soon as the page
    // function returns.
    c.setUp(w);
    c.action(w);
    c.check(w);
  }
}

// A refused entry must return false, show exactly one message and leave both the state and the
// stored values alone. An accepted one returns true, shows nothing and moves on.
TEST_F(OptionStepsTest, RefusedNumbersAndDatesKeepThePageAndTheOldValue) {
  struct Case {
    const char* name;
    int state;
    std::function<bool(WizardController&)> next;
    const char* message;  // part of the message; null: accepted
  };
  const TimeValue today = GetCurrentDateTime();
  // 86400 seconds are 24 hours, which gives a date before today.
  const TimeValue yesterday = TimeValue(today.GetTime() - 86400);
  // The limits are tried from both sides: the horizon takes 1 and 999 but not 0 and 1000, the
  // interval takes 200 but not 0 and 201. An emptied field gets a message of its own, not the one
  // about the range.
  const Case cases[] = {
      {"horizon 0", kTimeHorizonStep, [](WizardController& w) { return TimeHorizonNext(w, "0"); }, "between 1 and 999"},
      {"horizon 1000", kTimeHorizonStep, [](WizardController& w) { return TimeHorizonNext(w, "1000"); },
       "between 1 and 999"},
      {"horizon emptied", kTimeHorizonStep, [](WizardController& w) { return TimeHorizonNext(w, ""); },
       "Error in number."},
      {"horizon 999", kTimeHorizonStep, [](WizardController& w) { return TimeHorizonNext(w, "999"); }, nullptr},
      {"horizon 1", kTimeHorizonStep, [](WizardController& w) { return TimeHorizonNext(w, "1"); }, nullptr},
      {"interval 201", kChangeIntervalStep, [](WizardController& w) { return ChangeIntervalNext(w, "201"); },
       "between 1 and 200"},
      {"interval 0", kChangeIntervalStep, [](WizardController& w) { return ChangeIntervalNext(w, "0"); },
       "between 1 and 200"},
      {"interval 200", kChangeIntervalStep, [](WizardController& w) { return ChangeIntervalNext(w, "200"); }, nullptr},
      {"calendar interval 201", kCalendarIntervalStep,
       [today](WizardController& w) { return CalendarIntervalNext(w, "201", today); }, "between 1 and 200"},
      {"yesterday", kCalendarIntervalStep,
       [yesterday](WizardController& w) { return CalendarIntervalNext(w, "30", yesterday); }, "date in the past"},
      {"today at any hour", kCalendarIntervalStep,
       [today](WizardController& w) { return CalendarIntervalNext(w, "30", today.GetDate()); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardController& w = Start();
    w.GoTo(c.state);
    // No case types 33, so a horizon written in spite of the refusal would show.
    w.Job().record.Keep_Zeithorizont = 33;
    TargetRecord* rule = w.Job().FullBackupRule();
    // The past-date case types a valid 30, so its interval starts at 30 and is not checked
    // afterwards; the other cases start at 12, which none of them types. The message is tested for
    // null first, because a std::string must not be built from a null pointer.
    rule->Separation = c.state == kCalendarIntervalStep && c.message && std::string(c.message) == "date in the past" ? 30 : 12;
    // A copy taken before the call, since the rule pointer will show whatever the page writes.
    const DateValue oldDate = rule->NextDate;
    boxes_.shown.clear();
    const bool left = c.next(w);
    if (c.message) {
      EXPECT_FALSE(left);
      EXPECT_EQ(w.State(), c.state);
      // Stops the test here if there is no message, because the next line reads the first one.
      ASSERT_EQ(boxes_.shown.size(), 1u);
      EXPECT_NE(boxes_.shown[0].text.find(c.message), std::string::npos) << boxes_.shown[0].text;
      EXPECT_EQ(w.Job().record.Keep_Zeithorizont, 33);
      EXPECT_TRUE(rule->NextDate == oldDate);
      // With a past date the number itself was good, so only the other refusals must leave the
      // interval at 12.
      if (c.state != kCalendarIntervalStep || std::string(c.message) != "date in the past") {
        EXPECT_EQ(rule->Separation, 12);
      }
    } else {
      EXPECT_TRUE(left);
      EXPECT_TRUE(boxes_.shown.empty());
      // The pages lead to different successors, so it is enough that the state has grown.
      EXPECT_GT(w.State(), c.state);
    }
  }
}

// The rows build on each other and share one wizard, so their order matters. A cancelled note does
// not count as seen: it comes again in the third row, and only after OK there does the fourth row
// pass without it.
TEST_F(OptionStepsTest, TheArchivingNoteComesOncePerRunAndCancelKeepsThePage) {
  struct Step2 {
    bool onlyArchived;
    int answer;       // to the note, when it comes
    bool noteShown;
    int stateAfter;
  };
  const Step2 steps[] = {
      {false, 0, false, 24},        // No: no note
      {true, IDCANCEL, true, 15},   // the page stays
      {true, IDOK, true, 24},       // accepted
      {true, 0, false, 24},         // not again in this run
  };
  WizardController& w = Start();
  for (const Step2& s : steps) {
    // An accepted row leaves the wizard at 24, so each row first returns to the archive page.
    w.GoTo(kArchiveStep);
    ArchiveChoose(w, s.onlyArchived);
    boxes_.shown.clear();
    // 0 means that no note is expected and no answer is queued; IDOK and IDCANCEL are both
    // nonzero.
    if (s.answer) boxes_.answers = {s.answer};
    ArchiveNext(w);
    EXPECT_EQ(!boxes_.shown.empty(), s.noteShown);
    if (s.noteShown) {
      EXPECT_NE(boxes_.shown[0].text.find("will not deleted unless the external archiving"), std::string::npos);
      EXPECT_EQ(boxes_.shown[0].help, 255u);
    }
    EXPECT_EQ(w.State(), s.stateAfter);
  }
}

// The choice of Yes holds only if a password is set already or the input sets one. Cancelling the
// input drops the choice and brings the message that a password is required.
TEST_F(OptionStepsTest, YesForThePasswordNeedsOneAndNeverCopiesIt) {
  struct Case {
    const char* name;
    const char* stored;  // the backup password before, or null
    std::vector<pages_test::DialogStep> input;
    bool kept;
    bool askedForInput;
  };
  const Case cases[] = {
      {"a set password is taken without input", "Secret99", {}, true, false},
      {"none set: the input runs and sets one", nullptr, {pages_test::Enter("Fresh123", 1)}, true, true},
      {"none set and the input cancelled", nullptr, {pages_test::CancelDialog()}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row stores a password and the second sets one through the input, so the value is
    // removed before each row; otherwise the rows with none set would find it.
    DeleteAppRegistryValue("Settings", "VP", FALSE);
    if (c.stored) WriteAppProfileString("Settings", "VP", EncodeStoredPassword(c.stored, TRUE), FALSE);
    pages_test::ScriptedQuestions questions;
    pages_test::FakeDisplay display;
    display.present = false;
    for (const auto& step : c.input) questions.dialogs.push_back(step);
    // The repeated entry matches what the second row types, as its input needs the same password
    // twice.
    questions.repeats.push_back({IDOK, "Fresh123"});
    pages::BackupPasswordManager manager(questions, display);
    boxes_.shown.clear();
    EXPECT_EQ(ConfirmPasswordChoice(&manager, nullptr), c.kept);
    EXPECT_EQ(!questions.seen.empty(), c.askedForInput);
    EXPECT_EQ(boxes_.Said("a password is required"), !c.kept);
  }
  // The page preselects Yes only for a protected ZIP job while a password is set.
  WizardController& w = Start();
  // The first row has all three conditions and gives Yes; each other row takes away exactly one of
  // them and must give No.
  const struct {
    int zip, protect;
    bool passwordSet, yes;
  } preselect[] = {{1, 1, true, true}, {1, 1, false, false}, {0, 1, true, false}, {1, 0, true, false}};
  for (const auto& p : preselect) {
    w.Job().record.ZipPacking = p.zip;
    w.Job().record.ZipPassword = p.protect;
    EXPECT_EQ(PasswordPreselectYes(w, p.passwordSet), p.yes) << p.zip << p.protect << p.passwordSet;
  }
}

TEST_F(OptionStepsTest, TheExclusionEditorOpensWithTheStandardEntriesOnlyForAnEmptyList) {
  WizardController& w = Start();
  // The proposals depend on the source path, so the reference list below is built with the same
  // one.
  w.Job().record.SourcePath = "Z:\\";
  CStringList proposed;
  w.Job().ExclusionsToEdit(proposed);
  CStringList standard;
  AddStandardExclusions(standard, "Z:\\");
  // The loops below would check nothing on an empty list.
  ASSERT_FALSE(proposed.IsEmpty());
  // Sorted without case, no entry twice, every standard entry there.
  MyCString previous;
  // GetNext returns the entry at the position and moves the position on; it becomes null after the
  // last entry.
  for (POSITION p = proposed.GetHeadPosition(); p;) {
    const MyCString entry = proposed.GetNext(p);
    if (!previous.IsEmpty()) {
      // Strictly less covers both order and duplicates: two entries that differ only in case
      // compare as 0 and fail.
      EXPECT_LT(previous.CompareNoCase(entry), 0) << previous.str() << " / " << entry.str();
    }
    previous = entry;
  }
  for (POSITION p = standard.GetHeadPosition(); p;) {
    const MyCString entry = standard.GetNext(p);
    bool found = false;
    // The search stops at the first match and ignores case, so an entry counts as present in
    // either spelling.
    for (POSITION q = proposed.GetHeadPosition(); q && !found;) found = proposed.GetNext(q).CompareNoCase(entry) == 0;
    EXPECT_TRUE(found) << entry.str();
  }
  EXPECT_TRUE(FindStringExact(proposed, "Z:\\proc\\*"));
  // Only offered: the job's list stays empty until the editor's OK takes it over.
  EXPECT_TRUE(w.Job().record.ExcludeList.IsEmpty());
  // A list with entries is shown as it is.
  w.Job().record.ExcludeList.AddTail("*\\cache\\*");
  CStringList again;
  w.Job().ExclusionsToEdit(again);
  // Exactly one entry means that no standard exclusions were mixed into a list that already had
  // content.
  ASSERT_EQ(again.GetCount(), 1);
  EXPECT_EQ(again.GetHead().str(), "*\\cache\\*");
}

// The record as it is stored: the list the editor left, else what it would have proposed, and
// always the exclusion of a destination the job would back up into itself.
TEST_F(OptionStepsTest, TheStoredJobGetsTheProposedExclusionsUnlessTheListWasEdited) {
  CStringList standard;
  AddStandardExclusions(standard, "Z:\\");
  struct Case {
    bool edited;
    const char* kept;  // the list as the editor left it, "" empty
    const char* destination;
    bool standardEntries;
    bool destinationExcluded;
  } cases[] = {
      {false, "", "Y:\\Backup", true, false},
      {false, "", "Z:\\Backup", true, true},
      {true, "", "Y:\\Backup", false, false},
      {true, "", "Z:\\Backup", false, true},
      {true, "*\\cache\\*", "Z:\\Backup", false, true},
      {false, "Z:\\Backup\\*", "Z:\\Backup", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kept) + " " + c.destination + (c.edited ? " edited" : ""));
    NewJob job(0, SourcePathRecord(), PointerArray());
    job.record.SourcePath = "Z:\\";
    job.record.DestPath = c.destination;
    // ZIP is off while the password choice is on, a pair that Complete has to resolve at the end.
    job.record.ZipPacking = 0;
    job.record.ZipPassword = 1;
    CStringList kept;
    if (*c.kept) kept.AddTail(c.kept);
    // Rows one and three both have an empty list and differ only in this call:
    // TakeEditedExclusions makes the job keep the empty list, a plain copy does not.
    if (c.edited) job.TakeEditedExclusions(kept);
    else CopyStringList(job.record.ExcludeList, kept);
    job.Complete();
    const CStringList& list = job.record.ExcludeList;
    EXPECT_EQ(FindStringExact(list, "Z:\\proc\\*") != nullptr, c.standardEntries);
    // At least, not equal, because an inside destination adds its own entry to the standard ones.
    // Without them the list holds two entries at most and must be shorter than the standard list.
    EXPECT_EQ(list.GetCount() >= standard.GetCount(), c.standardEntries);
    EXPECT_EQ(FindStringExact(list, "Z:\\Backup\\*") != nullptr, c.destinationExcluded);
    if (*c.kept) {
      EXPECT_TRUE(FindStringExact(list, c.kept));
    }
    EXPECT_EQ(job.record.ZipPassword, 0);  // no password without ZIP packing
  }
}

}  // namespace
}  // namespace wizard_test
