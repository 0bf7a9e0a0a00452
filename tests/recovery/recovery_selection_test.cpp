/*
 * Checks which stored versions of a file a restore picks for a given day, and how the picked
 * copies are tracked. The table test builds a fresh index with one file for each case, runs the
 * selection and compares a short text of the live references and flags. The other two tests cover
 * the pending set by itself, where copies of one content share a ring and restoring one settles
 * the others, and the loading of older index parts in the middle of a selection.
 */
#include "recovery/recovery_selection.h"

#include <gtest/gtest.h>

#include <set>

#include "browser/index_test_support.h"

using idxtest::Day;
using idxtest::Min;

namespace {

// Medium 0 is the primary storage and the other numbers are external media. Versions with the same
// save minute count as the same content, whatever day they were backed up.
struct V {
  int medium;
  DayNumber backup;
  MinuteNumber save;
};

struct Case {
  const char* name;
  std::vector<V> versions;
  RangeList presence;
  DayNumber date;
  bool oldest = false, dayOnly = false, external = true;
  DayNumber displayFrom = kDay1980;
  const char* expected;  // live references "medium:position", rings, lists and flags
};

// The file's references, lists and flags after the selection.
std::string Describe(const VersionIndex& index, const RecoverySelection& s) {
  std::string out;
  std::set<int> rings;
  auto view = index.Read();
  for (int medium : s.Pending.Media())
    for (const PendingEntry& e : s.Pending.Entries(medium)) {
      if (!e.Live) continue;
      // The position counts from zero in the file's own version list, so the expected texts do not
      // depend on slot numbers.
      const VersionList& list = view.File(view.Version(e.Version.Slot).File).Versions;
      const auto pos = std::find(list.begin(), list.end(), e.Version.Slot) - list.begin();
      out += std::to_string(medium) + ":" + std::to_string(pos) + " ";
      rings.insert(e.Ring);
    }
  // Distinct ring numbers are counted, so three copies of one content give "rings=1" and not
  // three.
  out += "rings=" + std::to_string(rings.size());
  if (!s.OlderOnlyFiles.empty()) out += " older";
  if (!s.NewerOnlyFiles.empty()) out += " newer";
  if (s.FullBackupMissing) out += " fbm";
  if (s.OtherDateChosen) out += " other";
  if (s.MediaInfoInconsistent) out += " inconsistent";
  return out;
}

// Puts the given number of other contents between two copies of the same one. With 10 the last
// copy stands at position 11 and is still found; with 11 it stands at 12 and the walk ends before
// it.
std::vector<V> WithOthers(int count) {
  std::vector<V> v{{1, Day(2020, 1, 1), Min(2020, 1, 1)}};
  for (int i = 0; i < count; ++i) v.push_back({0, Day(2020, 1, 2 + i), Min(2020, 1, 2 + i)});
  v.push_back({2, Day(2020, 2, 1), Min(2020, 1, 1)});
  return v;
}

// The three days are a week apart, which leaves room for a date between backups: d2 + 3 is 11
// January, and the version of 8 January is the newest by then.
const DayNumber d1 = Day(2020, 1, 1), d2 = Day(2020, 1, 8), d3 = Day(2020, 1, 15);
const MinuteNumber s1 = Min(2020, 1, 1), s2 = Min(2020, 1, 8), s3 = Min(2020, 1, 15);
const RangeList kAlways{{d1, d3}};

}  // namespace

TEST(RecoverySelection, RulesPickTheVersionOfTheDayAndItsCopies) {
  // "other" is expected where the backup day of the chosen version differs from the requested
  // date. A version backed up on d3 but saved on s1 still serves d2, because its content existed
  // by then; saved on s3 it cannot.
  const Case cases[] = {
      {"newest on or before the day", {{0, d1, s1}, {0, d2, s2}, {0, d3, s3}}, kAlways, d2 + 3, false, false, true,
       kDay1980, "0:1 rings=1 other"},
      {"external off takes the older primary", {{0, d1, s1}, {1, d2, s2}}, kAlways, d2, false, false, false,
       kDay1980, "0:0 rings=1 other"},
      {"day only, default rule lists it", {{0, d1, s1}, {0, d3, s3}}, kAlways, d2, false, true, true, kDay1980,
       "rings=0 newer"},
      {"day only, oldest rule passes silently", {{0, d1, s1}, {0, d3, s3}}, kAlways, d2, true, true, true,
       kDay1980, "rings=0"},
      {"content stored later", {{0, d3, s1}}, kAlways, d2, false, false, true, kDay1980, "0:0 rings=1 other"},
      {"stored later, saved after the day", {{0, d3, s3}}, kAlways, d2, false, false, true, kDay1980,
       "rings=0 newer fbm"},
      {"one ring over three media", {{1, d1, s1}, {2, d1, s1}, {0, d1, s1}}, kAlways, d1, false, false, true,
       kDay1980, "0:2 1:0 2:1 rings=1"},
      {"ten other versions keep the copy", WithOthers(10), {{d1, Day(2020, 3, 1)}}, d1, false, false, true,
       kDay1980, "1:0 2:11 rings=1"},
      {"eleven end the copy walk", WithOthers(11), {{d1, Day(2020, 3, 1)}}, d1, false, false, true, kDay1980,
       "1:0 rings=1"},
      {"gone before the day", {{0, d1, s1}}, {{d1, d1}}, d2, false, false, true, kDay1980, "rings=0 older"},
      {"outside the display window", {{0, d1, s1}}, {{d1, d1}}, d2, false, false, true, d2, "rings=0"},
      {"created later", {{0, d3, s3}}, {{d3, d3}}, d2, false, false, true, kDay1980, "rings=0 newer"},
      {"oldest copy of the day's content", {{0, d1, s1}, {1, d2, s1}, {0, d3, s3}}, kAlways, d2, true, false, true,
       kDay1980, "0:0 rings=1 other"},
      // A save time an hour away may hold other bytes: the chosen version alone.
      {"an hour later is another content", {{0, d1, s1}, {0, d2, s1 + 60}}, kAlways, d2, false, false, true,
       kDay1980, "0:1 rings=1"},
      {"an hour earlier is another content", {{0, d1, s1}, {0, d2, s1 - 60}}, kAlways, d2, false, false, true,
       kDay1980, "0:1 rings=1"},
      {"oldest rule, an hour away", {{0, d1, s1}, {1, d2, s1 + 60}}, kAlways, d2, true, false, true, kDay1980,
       "1:1 rings=1"},
      {"the chosen copy first in its ring", {{0, d1, s1}, {0, d2, s1}}, kAlways, d2, false, false, true, kDay1980,
       "0:1 0:0 rings=1"},
      {"oldest copy on a medium without record", {{3, d1, s1}, {0, d2, s1}}, kAlways, d2, true, false, true,
       kDay1980, "rings=0 inconsistent"},
  };
  // Medium 3 is left without a record on purpose, for the last case. Medium 0 has none either, but
  // needs none to be selected.
  ArchiveMediumRecord m1, m2;
  m1.Index = 1;
  m2.Index = 2;
  const MediaMap media{{1, &m1}, {2, &m2}};
  for (const Case& c : cases) {
    VersionIndex index;
    {
      // The editor lives in a block of its own so that it is gone before the selection reads the
      // index.
      IndexEditor ed = index.Edit();
      const DirId root = ed.FindOrCreateRoot("C:\\Data");
      const FileId f = ed.FindOrCreateFileNode(root, "f.txt");
      ed.File(f).PresenceRanges = c.presence;
      for (const V& v : c.versions) ed.InsertVersion(f, idxtest::Add(ed, f, v.medium, v.backup, v.save));
    }
    RecoveryRequest request;
    request.Folder = "C:\\Data";
    request.Date = c.date;
    request.OldestMedia = c.oldest;
    request.SelectedDayOnly = c.dayOnly;
    request.ShowExternal = c.external;
    request.DisplayFrom = c.displayFrom;
    const RecoverySelection s = SelectRecoveryVersions(index, request, media, nullptr, nullptr);
    EXPECT_EQ(Describe(index, s), c.expected) << c.name;
  }
}

TEST(RecoverySelection, RestoringOneCopyRemovesTheRing) {
  PendingSet set;
  // Add without a ring number starts a new ring and returns its number; passing that number on
  // joins the later copies to it.
  const int ring = set.Add(1, {1, 0});
  set.Add(2, {2, 0}, ring);
  set.Add(0, {3, 0}, ring);
  set.Add(0, {4, 0});
  set.Remove(2, 0);
  EXPECT_FALSE(set.HasWork(1));
  EXPECT_FALSE(set.HasWork(2));
  ASSERT_TRUE(set.HasWork(0));
  // A removed entry stays in its list and only loses Live, so the positions of the entries behind
  // it do not shift.
  EXPECT_FALSE(set.Entries(0)[0].Live);
  EXPECT_TRUE(set.Entries(0)[1].Live);
  // A member taken out of its ring stays; its partners go on without it.
  const int other = set.Add(1, {5, 0});
  set.Add(2, {6, 0}, other);
  // The position is 1 because the dead entry from above still holds position 0. The second call
  // returns false, as the entry has already left its ring.
  EXPECT_TRUE(set.Unlink(1, 1));
  EXPECT_FALSE(set.Unlink(1, 1));
  set.Remove(1, 1);
  EXPECT_TRUE(set.HasWork(2));
}

TEST(RecoverySelection, OlderPartsAreLoadedWhileTheFileExistedButNoVersionIsKnown) {
  VersionIndex index;
  FileId f;
  {
    IndexEditor ed = index.Edit();
    f = ed.FindOrCreateFileNode(ed.FindOrCreateRoot("C:\\Data"), "f.txt");
    // The file existed on d2, but its only known version was saved on d3. That gap is what makes
    // the selection ask for older parts.
    ed.File(f).PresenceRanges = {{d1, d3}};
    ed.InsertVersion(f, idxtest::Add(ed, f, 0, d3, s3));
  }
  std::vector<int> asked;
  // Each call loads one older part; the second one brings the version of the first date.
  const OlderPartScan scan = [&](int limit) {
    asked.push_back(limit);
    // The version arrives while the selection is running, so the selection must look at the file
    // again after each call.
    if (asked.size() == 2) {
      IndexEditor ed = index.Edit();
      ed.InsertVersion(f, idxtest::Add(ed, f, 0, d1, s1));
    }
    // True promises more parts until the fifth call. Stopping after two therefore shows that the
    // found version ended the loading, not a lack of parts.
    return asked.size() < 5;
  };
  RecoveryRequest request;
  request.Folder = "C:\\Data";
  request.Date = d2;
  const RecoverySelection s = SelectRecoveryVersions(index, request, {}, nullptr, scan);
  EXPECT_EQ(Describe(index, s), "0:0 rings=1 other");
  EXPECT_EQ(asked.size(), 2u);
}
