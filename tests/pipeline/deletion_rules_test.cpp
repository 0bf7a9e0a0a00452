/*
 * Checks which backup dates the deletion rules select or protect, and from which version on the
 * stored copies of one file are kept. Most tests switch rules on in job_, add dates oldest first,
 * call Prepare and compare strings with one digit per date; index 0 is the selection before the
 * copy, index 1 the one at the end of the run. The per-file test does without Prepare and asks
 * rules_ directly. Table rows run in one fixture, so what a row leaves in job_, db_ or run_ can
 * reach the next unless it is set again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "deletion_fixture.h"

using namespace deltest;

namespace {

// One row of the date table. In selected0 and selected1 the leftmost digit is the oldest date and
// 1 means the date is to go, so 11100000 deletes the three oldest of eight.
struct RuleCase {
  const char* name;
  int dates;
  const char* full;      // "1" per full backup, oldest first (may be shorter)
  const char* archived;  // "1" per completely archived date
  std::function<void(SourcePathRecord&)> rules;
  const char* selected0;
  const char* selected1;
};

class DeletionRulesTest : public DeletionTest {
 protected:
  // No date, automatic deletion on and only the rules `rules` switches on.
  void StartRow(const std::function<void(SourcePathRecord&)>& rules) {
    // Dates left by the row before would count towards this row's limits.
    db_.Dates().Clear();
    // A fresh record drops the rules of the row before. The three switches below are set ahead of
    // rules(job_) so that a row can override them, as the last one does with DeleteEnabled = 0.
    job_ = SourcePathRecord();
    job_.DeleteEnabled = 1;
    job_.DeleteOverCount = 0;
    job_.KeepRecoveryPeriod = 0;
    rules(job_);
  }
};

}  // namespace

// The two selections can differ: with three dates and Del_AfterBackups = 0 the early one takes 100
// and leaves two dates, the late one takes 110 and leaves just the newest. Where a keep rule holds
// back more than that, both agree.
TEST_F(DeletionRulesTest, DateSelectionsBeforeAndAfterTheCopy) {
  const std::vector<RuleCase> cases = {
      {"more than Del_AfterBackups", 8, "", "",
       [](SourcePathRecord& j) { j.DeleteOverCount = 1, j.Del_AfterBackups = 5; }, "11100000", "11100000"},
      {"one of two only at the end", 2, "", "",
       [](SourcePathRecord& j) { j.DeleteOverCount = 1, j.Del_AfterBackups = 1; }, "00", "10"},
      {"the newest never goes", 3, "", "",
       [](SourcePathRecord& j) { j.DeleteOverCount = 1, j.Del_AfterBackups = 0; }, "100", "110"},
      {"older than Del_AfterDays", 4, "", "",
       [](SourcePathRecord& j) { j.DeleteOverAge = 1, j.Del_AfterDays = 5; }, "1100", "1110"},
      {"two full backups wanted, one stored", 4, "01", "",
       [](SourcePathRecord& j) {
         // The only full backup is the second date and two are wanted, so no date may go, not even
         // the one older than it.
         j.DeleteOverCount = 1, j.Del_AfterBackups = 0, j.KeepMinFullBackups = 1, j.Keep_FullBackups = 2;
       },
       "0000", "0000"},
      {"one full backup wanted, one stored", 4, "01", "",
       [](SourcePathRecord& j) {
         // One full backup is enough here, so the dates from the second on stay and only the
         // oldest, which lies before it, goes.
         j.DeleteOverCount = 1, j.Del_AfterBackups = 0, j.KeepMinFullBackups = 1, j.Keep_FullBackups = 1;
       },
       "1000", "1000"},
      {"only completely archived dates", 5, "", "10100",
       [](SourcePathRecord& j) { j.DeleteOverCount = 1, j.Del_AfterBackups = 0, j.KeepUnarchived = 1; }, "10100",
       "10100"},
      {"keep the last Keep_Backups", 6, "", "",
       [](SourcePathRecord& j) {
         // Six dates less the four to keep leaves two to delete, although Del_AfterBackups = 0
         // alone would take more.
         j.DeleteOverCount = 1, j.Del_AfterBackups = 0, j.KeepMinCount = 1, j.Keep_Backups = 4;
       },
       "110000", "110000"},
      {"automatic deletion off", 4, "", "",
       [](SourcePathRecord& j) { j.DeleteEnabled = 0, j.DeleteOverCount = 1, j.Del_AfterBackups = 0; }, "0000",
       "0000"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartRow(c.rules);
    for (int i = 0; i < c.dates; ++i) {
      // The length is tested before the index, so dates past the end of the string count as not
      // full: "01" with four dates marks the second and no other.
      const bool full = i < static_cast<int>(strlen(c.full)) && c.full[i] == '1';
      const bool archived = i < static_cast<int>(strlen(c.archived)) && c.archived[i] == '1';
      AddDate(D(2004, 6, 20 + i), 100, full, archived);
    }
    // Both selections come out of this one call, so the row's rules and all its dates have to be
    // in place before it.
    Prepare();
    EXPECT_EQ(Selected(0), c.selected0);
    EXPECT_EQ(Selected(1), c.selected1);
    // With automatic deletion off a date is not just unselected but protected in both selections,
    // 1111 for the four dates of that row.
    if (!job_.DeleteEnabled) {
      EXPECT_EQ(Protected(0), std::string(static_cast<size_t>(c.dates), '1'));
      EXPECT_EQ(Protected(1), std::string(static_cast<size_t>(c.dates), '1'));
    }
  }
}

TEST_F(DeletionRulesTest, SpaceRuleThatWouldLeaveOnlyTheNewestAsksAndANoSwitchesItOff) {
  // Sizes are in KB. The newest date's 800 fit into the limit of 1024, but two dates would need
  // 1600.
  for (int i = 0; i < 3; ++i) AddDate(D(2004, 6, 20 + i), 800);
  job_.DeleteOverSpace = 1;
  job_.Del_AfterMemory = 1;  // 1 MB: every date but the newest would go
  run_->sameDate = true;
  int asked = 0;
  // This takes the place of the user's answer: false must turn memoryRule off instead of deleting
  // all dates but one.
  run_->confirmSpaceRule = [&](bool freeSpaceRule, int megabytes) {
    ++asked;
    EXPECT_FALSE(freeSpaceRule);
    EXPECT_EQ(megabytes, 1);
    return false;
  };
  Prepare();
  // One question covers both selections.
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(run_->memoryRule);
  EXPECT_EQ(Selected(0), "000");
  EXPECT_EQ(Selected(1), "000");  // the switch stays off for the end of the run
}

TEST_F(DeletionRulesTest, FreeSpaceRuleSelectsOldDatesUntilTheTargetIsReached) {
  for (int i = 0; i < 5; ++i) AddDate(D(2004, 6, 20 + i), 300 * 1024);  // 300 MB each
  job_.DeleteUnderFreeSpace = 1;
  job_.Del_RestMemory = 1000;
  freeBytes = 600LL * 1048576;
  Prepare();
  // 600 MB free plus the oldest 300 MB makes 900, still under the target of 1000; the second date
  // brings 1200, so the selection stops there.
  EXPECT_EQ(Selected(1), "11000");
  EXPECT_EQ(Protected(1), "00001");  // only the newest is protected from space deletions
  // Unknown free space (an FTP destination): the rule is off.
  freeBytes = -1;
  // The same dates are judged afresh, so the two selected by the first call must not stay
  // selected.
  Prepare();
  EXPECT_EQ(Selected(1), "00000");
}

namespace {
// One row of the per-file table. The expected value is the index of the oldest protected version,
// counted from 0 with the oldest first; the versions from there on stay. An index equal to the
// number of versions protects nothing.
struct KeepCase {
  const char* name;
  int singleVersions;  // Keep_Einzelfiles, 0 = rule off
  int horizonDays;     // Keep_Zeithorizont, 0 = rule off
  // Ranges of days on which the file was present, each opened by ? and written yymmdd-yymmdd.
  const char* history;
  std::vector<std::pair<DateValue, short>> versions;  // backup date (file written that day), state
  int expected;
};
}  // namespace

// The two rows with a version of 22 June differ in one range alone. If the file was present on 22
// June, that version begins the protection, index 2. If the range names 23 June instead, the
// protection reaches back to the version of 1 March, index 0, which lies inside 040101-040310.
TEST_F(DeletionRulesTest, PerFileKeepIndex) {
  // A failed copy (state -2) does not use up the count: with one version to keep, 3 June is that
  // one, 2 June is passed over and only 1 June falls out, so the index is 1.
  const std::vector<KeepCase> cases = {
      {"no per-file rule", 0, 0, "", {{D(2004, 6, 1), 0}}, kNoKeepIndex},
      {"two single versions of three", 2, 0, "", {{D(2004, 6, 1), 0}, {D(2004, 6, 2), 0}, {D(2004, 6, 3), 0}}, 1},
      {"three versions of one date count once",
       2,
       0,
       "",
       {{D(2004, 5, 1), 0}, {D(2004, 6, 3), 0}, {D(2004, 6, 3), 0}, {D(2004, 6, 3), 0}},
       0},
      {"a failed copy is no version", 1, 0, "", {{D(2004, 6, 1), 0}, {D(2004, 6, 2), -2}, {D(2004, 6, 3), 0}}, 1},
      {"versions older than Keep_FilesMaxDays", 5, 0, "", {{D(2003, 1, 1), 0}, {D(2004, 6, 3), 0}}, 1},
      {"horizon: the newest version before it stays",
       0,
       10,
       "?040101-040630",
       {{D(2004, 5, 1), 0}, {D(2004, 6, 1), 0}, {D(2004, 6, 25), 0}},
       1},
      {"horizon: a file absent during the horizon has no protection",
       0,
       10,
       "?040101-040310",
       {{D(2004, 6, 1), 0}, {D(2004, 6, 25), 0}},
       2},
      // The presence reaching back to the horizon begins after a gap: the newest version
      // written while the file was present before that begins the protection.
      {"horizon: after a gap in the presence",
       0,
       10,
       "?040101-040310?040601-040630",
       {{D(2004, 3, 1), 0}, {D(2004, 6, 2), 0}, {D(2004, 6, 25), 0}},
       1},
      {"horizon: a version written in the gap",
       0,
       10,
       "?040101-040310?040601-040630",
       {{D(2004, 3, 1), 0}, {D(2004, 4, 20), 0}, {D(2004, 6, 25), 0}},
       1},
      {"horizon: a range out of shape ends the history where a version is looked for",
       0,
       10,
       "?040101-040310?0406x1-040610?040615-040630",
       {{D(2004, 3, 1), 0}, {D(2004, 6, 16), 0}, {D(2004, 6, 25), 0}},
       1},
      {"horizon: a version of a day the file was present, between the horizon and its presence",
       0,
       10,
       "?040101-040310?040622-040622?040625-040630",
       {{D(2004, 3, 1), 0}, {D(2004, 6, 21), 0}, {D(2004, 6, 22), 0}, {D(2004, 6, 27), 0}},
       2},
      {"horizon: the same version of a day the file was missing",
       0,
       10,
       "?040101-040310?040623-040623?040625-040630",
       {{D(2004, 3, 1), 0}, {D(2004, 6, 21), 0}, {D(2004, 6, 22), 0}, {D(2004, 6, 27), 0}},
       0},
      {"horizon and single versions together",
       2,
       10,
       "?040101-040630",
       {{D(2004, 5, 1), 0}, {D(2004, 6, 1), 0}, {D(2004, 6, 25), 0}},
       1},
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    job_.KeepFileVersions = c.singleVersions > 0;
    job_.Keep_Einzelfiles = c.singleVersions;
    // This bounds the single-version rule: the version of January 2003 falls out although five may
    // be kept.
    job_.Keep_FilesMaxDays = 180;
    job_.KeepRecoveryPeriod = c.horizonDays > 0;
    job_.Keep_Zeithorizont = c.horizonDays;
    FileRecord* f = dbtest::AddFile(db_, "C:\\Data\\f.txt", 0, 10, 0, FR_FOUND, c.history);
    for (auto& [date, state] : c.versions)
      dbtest::AddVersion(f, state, T(date.GetYear(), date.GetMonth(), date.GetDay(), 8, 0, 0), date);
    EXPECT_EQ(rules_->GetVersionKeepIndex(f), c.expected);
  }
}

// Daily backups from 20 to 23 June and a run dated a week later: the history bears out one day
// more, so the age rule takes nothing and Keep_Days keeps them all; the run notes that the clock
// alone would have deleted them. With the calendar's days the same rules take all but the newest.
TEST_F(DeletionRulesTest, TheDateRulesCountTheDaysTheHistoryBearsOut) {
  // One row of the clock table; history decides whether the days are counted by the recorded runs
  // or by the calendar.
  struct ClockCase {
    const char* name;
    std::function<void(SourcePathRecord&)> rules;
    bool history;
    const char* selected1;
  };
  const std::vector<ClockCase> cases = {
      {"older than five days, by the history", [](SourcePathRecord& j) { j.DeleteOverAge = 1, j.Del_AfterDays = 5; },
       true, "0000"},
      {"older than five days, by the calendar", [](SourcePathRecord& j) { j.DeleteOverAge = 1, j.Del_AfterDays = 5; },
       false, "1110"},
      {"keep none but the last five days, by the history",
       [](SourcePathRecord& j) { j.DeleteOverCount = 1, j.Del_AfterBackups = 0, j.KeepMinAge = 1, j.Keep_Days = 5; },
       true, "0000"},
      {"keep none but the last five days, by the calendar",
       [](SourcePathRecord& j) { j.DeleteOverCount = 1, j.Del_AfterBackups = 0, j.KeepMinAge = 1, j.Keep_Days = 5; },
       false, "1110"},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartRow(c.rules);
    std::vector<RunHistoryClock::Point> history;
    for (int i = 0; i < 4; ++i) {
      AddDate(D(2004, 6, 20 + i), 100, false, false);
      history.push_back({DayFromTime(D(2004, 6, 20 + i)), true});
    }
    // By the history one day follows 23 June, so 20 June is four days old and within five. By the
    // calendar the run is a week after 23 June, so even that date is past the limit and stays only
    // as the newest.
    run_->clock = c.history ? RunHistoryClock(history, DayFromTime(run_->now)) : RunHistoryClock();
    // The rows share run_, so a true from a row with history must not reach the next row, which
    // expects false.
    run_->dateRulesHeldBack = false;
    Prepare();
    EXPECT_EQ(Selected(1), c.selected1);
    EXPECT_EQ(run_->dateRulesHeldBack, c.history);
  }
}
