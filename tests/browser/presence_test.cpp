/*
 * Checks the day ranges in which files and directories count as present, at two levels. The first
 * tests call the range functions on bare lists. The later ones build a small index with MakeFile,
 * give its files ranges by hand, run one pass through Presence() and compare the ranges left. The
 * last test runs the cutting pass on random data against PlainSplit, a simple model of the same
 * rule.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "browser/index_test_support.h"
#include "browser/presence_passes.h"
#include "browser/presence_ranges.h"
#include "settings/source_path_record.h"

using namespace idxtest;

namespace {

DayNumber May(int d) { return Day(2005, 5, d); }  // days of May 2005
// Both ends of a pair belong to the range. The pairs are taken as they stand, neither sorted nor
// merged, so they must be given in order and apart.
RangeList R(std::initializer_list<std::pair<int, int>> list) {
  RangeList r;
  for (auto [a, b] : list) r.push_back({May(a), May(b)});
  return r;
}

// Two ranges touch when one starts the day after the other ends: 1-2 and 3-5 become 1-5, while 1-1
// and 3-5 leave day 2 free and stay two. Merging 3-8 into 1-2, 4-5, 8-9 touches the first,
// swallows the second and overlaps the third, which gives 1-9. The result is false when the list
// already covers the new range.
TEST(PresenceRanges, MergeJoinsOverlappingAndTouchingRanges) {
  struct Case {
    RangeList before;
    int from, to;
    bool changed;
    RangeList after;
  } cases[] = {
      {R({}), 3, 5, true, R({{3, 5}})},
      {R({{1, 2}}), 3, 5, true, R({{1, 5}})},                // touching joins
      {R({{1, 1}}), 3, 5, true, R({{1, 1}, {3, 5}})},        // a day apart stays apart
      {R({{1, 10}}), 3, 5, false, R({{1, 10}})},             // covered
      {R({{1, 2}, {4, 5}, {8, 9}, {20, 21}}), 3, 8, true, R({{1, 9}, {20, 21}})},
      {R({{10, 12}}), 1, 3, true, R({{1, 3}, {10, 12}})},
      {R({{10, 12}}), 1, 9, true, R({{1, 12}})},
      {R({{1, 2}}), 6, 7, true, R({{1, 2}, {6, 7}})},
  };
  for (Case& c : cases) {
    EXPECT_EQ(MergePresenceRange(c.before, May(c.from), May(c.to)), c.changed);
    EXPECT_EQ(c.before, c.after) << RangesText(c.before);
  }
}

// Unlike a merge, adding a date fills the days up to the nearest range. Day 9 after 5-6 gives 5-9,
// and day 5 between 1-2 and 8-9 closes the whole gap to 1-9.
TEST(PresenceRanges, AddDateStretchesTheEndsAndJoinsAGapCompletely) {
  struct Case {
    RangeList before;
    int day;
    bool changed;
    RangeList after;
  } cases[] = {
      {R({}), 4, true, R({{4, 4}})},
      {R({{5, 6}}), 1, true, R({{1, 6}})},
      {R({{5, 6}}), 9, true, R({{5, 9}})},
      {R({{1, 2}, {8, 9}}), 5, true, R({{1, 9}})},
      {R({{1, 2}, {8, 9}}), 8, false, R({{1, 2}, {8, 9}})},
  };
  for (Case& c : cases) {
    EXPECT_EQ(AddPresenceDate(c.before, May(c.day)), c.changed);
    EXPECT_EQ(c.before, c.after) << RangesText(c.before);
  }
}

// The period's end is exclusive while a range's last day is inclusive. So 1 to 2 covers day 1
// alone and misses 2-3, while 9 to 10 still meets 8-9 on its last day.
TEST(PresenceRanges, PresentInAPeriodWhenARangeOverlapsIt) {
  const RangeList ranges = R({{2, 3}, {8, 9}, {15, 20}});
  struct Case {
    int from, toExclusive;
    bool present;
  } cases[] = {
      {1, 2, false}, {1, 3, true}, {4, 8, false}, {4, 9, true}, {9, 10, true},
      {10, 15, false}, {16, 18, true}, {20, 25, true}, {21, 30, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPresentIn(ranges, May(c.from), May(c.toExclusive)), c.present) << c.from;
  EXPECT_FALSE(IsPresentIn(RangeList(), May(1), May(30)));
}

class PresencePassTest : public ::testing::Test {
 protected:
  // A file below root\Sub with the given versions (primary unless negative day) and ranges.
  FileId MakeFile(IndexEditor& ed, const std::string& name, std::vector<int> versionDays, RangeList ranges,
                  uint16_t node = 0) {
    // Root and Sub are found again on later calls, so the files made in one index are neighbours
    // below the same root.
    const DirId root = ed.FindOrCreateRoot("C:\\Data");
    const FileId f = ed.FindOrCreateFileNode(ed.FindOrCreateDirNode(root, "Sub"), name);
    for (int d : versionDays) ed.InsertVersion(f, Add(ed, f, 0, May(d), Min(2005, 5, d), -1, node));
    // The ranges are set after the versions are inserted, so the test's values stand whatever the
    // insertion left there.
    ed.File(f).PresenceRanges = ranges;
    return f;
  }
  VersionIndex index_;
};

// The ranges 3-5 and 6-9 touch, so the union is 3-9, and it reaches the root through Sub. A
// directory with nothing below it gets no range and kLastDay as its earliest day.
TEST_F(PresencePassTest, DirectoriesTakeTheUnionBelowThem) {
  IndexEditor ed = index_.Edit();
  MakeFile(ed, "a", {}, R({{3, 5}}));
  MakeFile(ed, "b", {}, R({{6, 9}, {20, 22}}));
  const DirId empty = ed.FindOrCreateDirNode(ed.Roots()[0], "Empty");
  ed.Presence().RecomputeAllPresenceRanges();
  const DirId root = ed.Roots()[0];
  EXPECT_EQ(ed.Dir(root).PresenceRanges, R({{3, 9}, {20, 22}}));
  EXPECT_EQ(ed.Dir(root).EarliestPresence, May(3));
  EXPECT_TRUE(ed.Dir(empty).PresenceRanges.empty());
  EXPECT_EQ(ed.Dir(empty).EarliestPresence, kLastDay);
}

// A full backup strictly inside a range, on a day without a version, ends the range the day
// before. The rest, from the day after, stays only if it holds a version. With versions on 1, 12
// and 25, day 10 leaves 1-9 and 11-31, then day 20 splits the second into 11-19 and 21-31.
TEST_F(PresencePassTest, FullBackupWithoutAVersionCutsTheRange) {
  struct Case {
    const char* what;
    std::vector<int> versions;
    std::vector<int> fullDays;
    RangeList after;
  } cases[] = {
      {"version after the cut", {1, 20}, {10}, R({{1, 9}, {11, 31}})},
      {"no version after the cut", {1}, {10}, R({{1, 9}})},
      {"version on the full-backup day", {1, 10}, {10}, R({{1, 31}})},
      {"full backup on the range's first or last day", {1}, {1, 31}, R({{1, 31}})},
      {"two cuts", {1, 12, 25}, {10, 20}, R({{1, 9}, {11, 19}, {21, 31}})},
      {"second cut falls after the range was cut off", {1}, {10, 20}, R({{1, 9}})},
      {"a cut day right after a cut is the rest's first day", {1, 25}, {10, 11}, R({{1, 9}, {11, 31}})},
  };
  for (const Case& c : cases) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    // This record goes straight to the pass and is not added to the index. Its source path is the
    // root that MakeFile uses.
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->SourcePaths.AddTail("C:\\Data");
    for (int d : c.fullDays) node->FullBackupDates.InsertSorted(TimeValue(DateFromDay(May(d))));
    const FileId f = MakeFile(ed, "a", c.versions, R({{1, 31}}));
    ed.Presence().ApplyFullBackupDates(*node);
    EXPECT_EQ(ed.File(f).PresenceRanges, c.after) << c.what << ": " << RangesText(ed.File(f).PresenceRanges);
  }
}

// The gap here is days 6 to 9. A backup on day 7 shows the root was saved while the file was
// absent, so the ranges stay apart. Day 10 already belongs to the second range and proves nothing
// about the gap.
TEST_F(PresencePassTest, RepairJoinsRangesNoBackupLiesBetween) {
  struct Case {
    const char* what;
    int otherBackup;  // a primary version of another file of the root; 0: none
    RangeList after;
  } cases[] = {
      {"no witness", 0, R({{1, 20}})},
      {"a backup between keeps them apart", 7, R({{1, 5}, {10, 20}})},
      {"a backup on the second range's first day is no witness", 10, R({{1, 20}})},
  };
  for (const Case& c : cases) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    const FileId f = MakeFile(ed, "a", {1, 15}, R({{1, 5}, {10, 20}}));
    if (c.otherBackup) MakeFile(ed, "b", {c.otherBackup}, R({}));
    SourcePathRecord job;
    job.SourcePath = "C:\\Other";
    job.Selected = 1;  // every job selected: every root is repaired, also one of no job
    ed.Presence().RepairPresenceRanges({&job});
    EXPECT_EQ(ed.File(f).PresenceRanges, c.after) << c.what;
  }
}

// The first call must leave the gap alone, as the job of this root is not selected. Swapping the
// selection then closes the same gap.
TEST_F(PresencePassTest, RepairLeavesRootsOfUnselectedJobs) {
  IndexEditor ed = index_.Edit();
  const FileId f = MakeFile(ed, "a", {1}, R({{1, 5}, {10, 20}}));
  SourcePathRecord data, other;
  data.SourcePath = "C:\\Data";
  other.SourcePath = "C:\\Other";
  other.Selected = 1;
  ed.Presence().RepairPresenceRanges({&data, &other});
  EXPECT_EQ(ed.File(f).PresenceRanges, R({{1, 5}, {10, 20}}));
  data.Selected = 1;
  other.Selected = 0;
  ed.Presence().RepairPresenceRanges({&data, &other});
  EXPECT_EQ(ed.File(f).PresenceRanges, R({{1, 20}}));
}

// The cut as written: one date at a time over the whole tree.
void PlainSplit(RangeList& ranges, const std::vector<DayNumber>& versions, DayNumber d) {
  for (DayNumber v : versions)
    if (v == d) return;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Both comparisons are strict: a full backup on a range's first or last day cuts nothing.
    if (!(ranges[i].From < d && d < ranges[i].To)) continue;
    bool later = false;
    // Versions count up to the range's old end, so this must run before To is shortened.
    for (DayNumber v : versions) later = later || (v > d && v <= ranges[i].To);
    const DayNumber to = ranges[i].To;
    ranges[i].To = d - 1;
    if (later) ranges.insert(ranges.begin() + static_cast<long>(i) + 1, {d + 1, to});
    // The ranges do not overlap, so a day lies inside at most one and the search can end here.
    return;
  }
}

TEST_F(PresencePassTest, CutsMatchThePlainAlgorithmOnRandomData) {
  // The fixed seed gives the same data on every run, so the round number in a failure message is
  // enough to find the case again.
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    // The sets drop days drawn twice and hand the rest out in ascending order, so a round may have
    // fewer than four versions or five full backups.
    std::set<int> days, full;
    for (int i = 0; i < 4; ++i) days.insert(1 + static_cast<int>(random() % 30));
    for (int i = 0; i < 5; ++i) full.insert(1 + static_cast<int>(random() % 30));
    RangeList ranges;
    // Each day is present with a chance of about two in three, and merging day by day joins
    // neighbours into longer ranges.
    for (int d = 1; d <= 30; ++d)
      if (random() % 3) MergePresenceRange(ranges, May(d), May(d));
    VersionIndex index;
    IndexEditor ed = index.Edit();
    // MakeFile takes the ranges by value, so the model below can cut the local list without
    // touching the file's.
    const FileId f = MakeFile(ed, "a", std::vector<int>(days.begin(), days.end()), ranges);
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->SourcePaths.AddTail("C:\\Data");
    std::vector<DayNumber> versionDays;
    for (int d : days) versionDays.push_back(May(d));
    for (int d : full) {
      node->FullBackupDates.InsertSorted(TimeValue(DateFromDay(May(d))));
      // The model cuts date by date, in ascending order, while the pass gets all dates in one
      // call.
      PlainSplit(ranges, versionDays, May(d));
    }
    ed.Presence().ApplyFullBackupDates(*node);
    EXPECT_EQ(ed.File(f).PresenceRanges, ranges) << round;
  }
}

}  // namespace
