/*
 * Checks where insert, append and merge put a version in a file's list, and which versions they
 * drop or replace. A test opens an editor, finds or creates the file node, fills a slot and hands
 * that slot to one of the three operations. Merge rules are compared with expected text, and all
 * three operations with a plain vector model fed the same random versions. The remaining tests
 * cover handles to deleted versions, node names and paths, the dates collected in directories, and
 * readers running beside a writer.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "browser/index_test_support.h"
#include "browser/version_index.h"

using namespace idxtest;

namespace {

// Medium 0 is a primary version, -1 a reference and a positive number an external medium. A
// negative zip means unpacked.
struct V {
  int medium;
  DayNumber day;
  MinuteNumber save;
  int zip = -1;
};

class VersionIndexTest : public ::testing::Test {
 protected:
  // Asking again for the same name gives the same node, so a test needs a new name for each
  // separate file.
  FileId NewFile(IndexEditor& ed, const std::string& name = "a.txt") {
    return ed.FindOrCreateFileNode(ed.FindOrCreateRoot("C:\\Data"), name);
  }
  VersionIndex index_;
};

// ---- Merge rules

struct MergeCase {
  const char* what;
  std::vector<V> before;
  V incoming;
  bool repair;
  // Expected both as the result of MergeVersion and as the answer to whether the incoming version
  // still exists afterwards.
  bool kept;
  // The list as text, in list order: "050201:1200>050301 m0" was saved on 2005-02-01 at 12:00 and
  // backed up on 2005-03-01 as a primary; z3 is added for zip 3.
  const char* after;
};

TEST_F(VersionIndexTest, MergeRules) {
  const DayNumber d1 = Day(2005, 3, 1), d2 = Day(2005, 3, 2);
  const MinuteNumber t1 = Min(2005, 2, 1), t2 = Min(2005, 2, 20);
  // With equal backup day and save time, external media come first by number and 0 or -1 last.
  // Merging medium 1 into a list of 2 and 0 therefore gives 1, 2, 0.
  const MergeCase cases[] = {
      {"equal in every field: dropped", {{0, d1, t1}}, {0, d1, t1}, false, false, "050201:1200>050301 m0"},
      {"reference behind a primary: dropped", {{0, d1, t1}}, {-1, d2, t2}, false, false, "050201:1200>050301 m0"},
      {"primary replaces a reference", {{-1, d1, t1}}, {0, d2, t2}, false, true, "050220:1200>050302 m0"},
      {"newer reference replaces the older", {{-1, d1, t1}}, {-1, d2, t2}, false, true, "050220:1200>050302 m-1"},
      {"older reference is dropped", {{-1, d2, t2}}, {-1, d1, t1}, false, false, "050220:1200>050302 m-1"},
      {"external beside a reference: both", {{-1, d1, t1}}, {2, d1, t1}, false, true,
       "050201:1200>050301 m2 | 050201:1200>050301 m-1"},
      {"equal key: media 1, 2, then primary", {{0, d1, t1}, {2, d1, t1}}, {1, d1, t1}, false, true,
       "050201:1200>050301 m1 | 050201:1200>050301 m2 | 050201:1200>050301 m0"},
      {"repair: unpacked primary replaces the day's unpacked primary", {{0, d1, t1}}, {0, d1, t2}, true, true,
       "050220:1200>050301 m0"},
      {"no repair: both unpacked primaries stay", {{0, d1, t1}}, {0, d1, t2}, false, true,
       "050201:1200>050301 m0 | 050220:1200>050301 m0"},
      {"repair: a packed primary replaces nothing", {{0, d1, t1, 3}}, {0, d1, t2}, true, true,
       "050201:1200>050301 m0 z3 | 050220:1200>050301 m0"},
  };
  for (const MergeCase& c : cases) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    ed.SetRepairMode(c.repair);
    const FileId f = ed.FindOrCreateFileNode(ed.FindOrCreateRoot("C:\\Data"), "a.txt");
    for (const V& v : c.before) ed.InsertVersion(f, Add(ed, f, v.medium, v.day, v.save, v.zip));
    const VersionSlot slot = Add(ed, f, c.incoming.medium, c.incoming.day, c.incoming.save, c.incoming.zip);
    // Taken before the merge, because a rejected version is deleted by it and its slot could then
    // no longer be asked for a handle.
    const VersionHandle handle = ed.HandleOf(slot);
    EXPECT_EQ(ed.MergeVersion(f, slot), c.kept) << c.what;
    EXPECT_EQ(VersionsText(ed, f), c.after) << c.what;
    EXPECT_EQ(ed.Resolve(handle) != nullptr, c.kept) << c.what;
    // The count for the whole index equals the length of this one list, so neither a dropped nor a
    // replaced version may stay behind in the pool.
    EXPECT_EQ(ed.VersionCount(), ed.File(f).Versions.size()) << c.what;
  }
}

// Append looks at the last version only. Unlike merge, it drops a reference behind another
// reference even when the new one was saved later, as here on 2 February after 1 February; behind
// external medium 3 it is kept.
TEST_F(VersionIndexTest, AppendDropsReferencesBehindPrimaryOrReferenceOnly) {
  const DayNumber d1 = Day(2005, 3, 1), d2 = Day(2005, 3, 2);
  struct Case {
    int lastMedium;
    bool kept;
  } cases[] = {{0, false}, {-1, false}, {3, true}};
  for (const Case& c : cases) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    const FileId f = NewFile(ed);
    ed.InsertVersion(f, Add(ed, f, c.lastMedium, d1, Min(2005, 2, 1)));
    EXPECT_EQ(ed.AppendVersion(f, Add(ed, f, -1, d2, Min(2005, 2, 2))), c.kept) << c.lastMedium;
  }
}

TEST_F(VersionIndexTest, HandlesOutliveOtherChangesAndTellDeletion) {
  IndexEditor ed = index_.Edit();
  const FileId f = NewFile(ed);
  const VersionSlot ref = Add(ed, f, -1, Day(2005, 3, 1), Min(2005, 3, 1));
  ed.InsertVersion(f, ref);
  // The slot number alone cannot tell a deleted version from a later one in the same slot, so the
  // handle has to notice the reuse tested at the end.
  const VersionHandle h = ed.HandleOf(ref);
  for (int i = 0; i < 5000; ++i) {  // the pools grow by several blocks
    const FileId g = NewFile(ed, "f" + std::to_string(i));
    ed.InsertVersion(g, Add(ed, g, 0, Day(2005, 1, 1), 0));
  }
  ASSERT_NE(ed.Resolve(h), nullptr);
  EXPECT_EQ(ed.Resolve(h)->Medium, -1);
  ed.MergeVersion(f, Add(ed, f, 0, Day(2005, 3, 2), Min(2005, 3, 2)));  // replaces the reference
  EXPECT_EQ(ed.Resolve(h), nullptr);
  const VersionSlot reused = Add(ed, f, 0, Day(2006, 1, 1), 0);
  EXPECT_EQ(reused, h.Slot);  // the slot is used again, the old handle still does not see it
  EXPECT_EQ(ed.Resolve(h), nullptr);
}

// ---- Files and directories

TEST_F(VersionIndexTest, NamesDifferingInCaseAreTwoRecordsInFoldedOrder) {
  {
    // The editor must be gone before index_.Read() below, since readers wait for an open editor;
    // the inner block ends it in time.
    IndexEditor ed = index_.Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\Data");
    // The second "a.txt" finds the existing node, so six calls make five records.
    for (const char* name : {"b.txt", "A.txt", "a.txt", "B.txt", "c.txt", "a.txt"}) ed.FindOrCreateFileNode(root, name);
    const DirId sub = ed.FindOrCreateDirNode(root, "Sub");
    EXPECT_NE(ed.FindOrCreateDirNode(root, "SUB"), sub);
    EXPECT_EQ(ed.FindOrCreateDirNode(root, "Sub"), sub);
    EXPECT_EQ(ed.Dir(sub).Path, "C:\\Data\\Sub\\");
  }
  IndexReader view = index_.Read();
  std::string names;
  for (FileId f : view.Dir(view.Roots()[0]).Files) names += view.File(f).Name + " ";
  // Names that differ only in case stand together with the capital first. "b.txt" was added before
  // "B.txt" and still follows it, so the order does not depend on insertion.
  EXPECT_EQ(names, "A.txt a.txt B.txt b.txt c.txt ");
  EXPECT_NE(view.FindFile("C:\\Data\\a.txt"), view.FindFile("C:\\Data\\A.txt"));
  EXPECT_EQ(view.FindFile("C:\\Data\\d.txt"), kNoNode);
}

TEST_F(VersionIndexTest, RootOfAPathEndingInBackslashHasOneBackslash) {
  IndexEditor ed = index_.Edit();
  EXPECT_EQ(ed.Dir(ed.FindOrCreateRoot("C:\\")).Path, "C:\\");
  EXPECT_EQ(ed.Dir(ed.FindOrCreateRoot("C:\\Data")).Path, "C:\\Data\\");
}

// ---- The same results as the plain algorithms, on random data

// The insertion and merge steps exactly as written, with linear walks.
struct PlainFile {
  // The list is kept sorted by backup day, then save time, then Key, which is the order the index
  // must reproduce.
  std::vector<V> list;
  // 9999 sorts primaries and references behind the external media used here, which are numbered 1
  // to 3.
  static int Key(const V& v) { return v.medium > 0 ? v.medium : 9999; }
  static bool Equal(const V& a, const V& b) {
    return a.medium == b.medium && a.day == b.day && a.save == b.save && a.zip == b.zip;
  }
  // Expects p at the first entry of v's day, or where that day would begin; without such a day p
  // comes back unchanged. It passes entries saved no later than v, then steps back within the
  // equal save time over larger keys. For media 1, 2, 0 and a new 1 it goes to 3 and back to 1, so
  // a new version follows those with the same key.
  size_t PositionInBlock(size_t p, const V& v) const {
    long group = -1;
    while (p < list.size() && list[p].day == v.day) {
      if (list[p].save > v.save) break;
      if (list[p].save == v.save && group < 0) group = static_cast<long>(p);
      ++p;
    }
    if (group >= 0)
      while (static_cast<long>(p) > group && Key(list[p - 1]) > Key(v)) --p;
    return p;
  }
  // Searches from the end for the last entry not later than v's day, then moves to the start of
  // that day's block, where PositionInBlock has to begin.
  void Insert(const V& v) {
    size_t i = list.size();
    while (i > 0 && list[i - 1].day > v.day) --i;
    size_t start = i;
    while (start > 0 && list[start - 1].day == v.day) --start;
    list.insert(list.begin() + static_cast<long>(PositionInBlock(start, v)), v);
  }
  // Despite the check on the last entry, the new version goes to its sorted place, which can be in
  // the middle of the list.
  bool Append(const V& v) {
    if (v.medium == -1 && !list.empty() && (list.back().medium == 0 || list.back().medium == -1)) return false;
    size_t p = 0;
    while (p < list.size() && list[p].day < v.day) ++p;
    list.insert(list.begin() + static_cast<long>(PositionInBlock(p, v)), v);
    return true;
  }
  // Walks from the newest entry down to the first one older than v, noting references and
  // primaries on the way. A version equal in all four fields ends the merge with nothing changed.
  bool Merge(const V& v, bool repair) {
    long n = static_cast<long>(list.size()), ref = -1, i = n - 1;
    bool primary = false;
    for (; i >= 0; --i) {
      if (list[i].medium == -1) ref = i;
      if (list[i].medium == 0) primary = true;
      if (list[i].day < v.day) break;
      if (Equal(list[i], v)) return false;
    }
    long p = i + 1;
    // Goes on through the older days until both kinds are known, because a primary of whatever day
    // makes an incoming reference needless.
    for (long j = i - 1; j >= 0 && !(primary && ref >= 0); --j) {
      if (list[j].medium == -1) ref = j;
      if (list[j].medium == 0) primary = true;
    }
    if (primary && v.medium == -1) return false;
    long remove = -1;
    // A primary replaces the reference, an external version leaves it alone, and another reference
    // replaces it only with a strictly later save time; an equal time drops the new one.
    if (ref >= 0) {
      if (v.medium == -1) {
        if (v.save > list[ref].save)
          remove = ref;
        else
          return false;
      } else if (v.medium == 0) {
        remove = ref;
      }
    }
    while (p < n && list[p].day == v.day && list[p].save <= v.save) ++p;
    // Starts at p - 1, so it considers only unpacked primaries of the same day saved no later than
    // v, and takes the nearest. This choice overrides a reference picked above.
    if (repair && v.zip < 0 && v.medium == 0)
      for (long j = p - 1; j >= 0 && list[j].day == v.day; --j)
        if (list[j].zip < 0 && list[j].medium == 0) {
          remove = j;
          break;
        }
    while (p > 0 && list[p - 1].day == v.day && list[p - 1].save == v.save && Key(list[p - 1]) > Key(v)) --p;
    list.insert(list.begin() + p, v);
    // Inserting at or before the entry to remove shifts it by one. With remove 0 and p 1 entry 0
    // is erased; with p 0 it is entry 1.
    if (remove >= 0) list.erase(list.begin() + (p <= remove ? remove + 1 : remove));
    return true;
  }
};

TEST_F(VersionIndexTest, InsertionsMatchThePlainAlgorithmsOnRandomData) {
  // The fixed seed gives the same versions in every run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    ed.SetRepairMode(round % 3 == 0);
    const FileId f = NewFile(ed);
    PlainFile plain;
    // Merge gets the rounds divisible by 3, the same ones that have repair mode switched on.
    const int operation = round % 3;  // one kind per file, as the readers use them
    for (int i = 0; i < 40; ++i) {
      // Five media, six days, four save times and two zip values are few enough that 40 versions
      // often share a day, a time or a whole key, which is where the order rules matter.
      V v{static_cast<int>(random() % 5) - 1, Day(2005, 1, 1) + static_cast<int>(random() % 6),
          Min(2004, 12, 1) + static_cast<int>(random() % 4), random() % 3 == 0 ? 1 : -1};
      const VersionSlot slot = Add(ed, f, v.medium, v.day, v.save, v.zip);
      if (operation == 0) {
        EXPECT_EQ(ed.MergeVersion(f, slot), plain.Merge(v, round % 3 == 0));
      } else if (operation == 1) {
        EXPECT_EQ(ed.AppendVersion(f, slot), plain.Append(v));
      } else {
        ed.InsertVersion(f, slot);
        plain.Insert(v);
      }
    }
    // Stops the test on different lengths, because the loop below uses one index for both lists.
    ASSERT_EQ(ed.File(f).Versions.size(), plain.list.size()) << round;
    for (size_t i = 0; i < plain.list.size(); ++i) {
      const CIndexVersion& got = ed.Version(ed.File(f).Versions[i]);
      EXPECT_TRUE(got.Medium == plain.list[i].medium && got.BackupDate == plain.list[i].day &&
                  got.SaveTime == plain.list[i].save && got.ZipPart == plain.list[i].zip)
          << "round " << round << " position " << i;
    }
  }
}

// ---- Dates and locking

TEST_F(VersionIndexTest, BackupDatesClimbToTheRootOnce) {
  IndexEditor ed = index_.Edit();
  const DirId root = ed.FindOrCreateRoot("C:\\Data");
  const DirId sub = ed.FindOrCreateDirNode(ed.FindOrCreateDirNode(root, "A"), "B");
  const FileId f = ed.FindOrCreateFileNode(sub, "x");
  ed.InsertVersion(f, Add(ed, f, 0, Day(2005, 3, 2), 0));
  ed.InsertVersion(f, Add(ed, f, 0, Day(2005, 3, 1), 0));
  ed.InsertVersion(f, Add(ed, f, 4, Day(2005, 3, 3), 0));
  ed.InsertVersion(f, Add(ed, f, -1, Day(2005, 3, 4), 0));
  // The dates come out sorted although 2 March was inserted before 1 March. The reference of 4
  // March appears in neither list.
  EXPECT_EQ(ed.Dir(root).PrimaryDates, (std::vector<DayNumber>{Day(2005, 3, 1), Day(2005, 3, 2)}));
  EXPECT_EQ(ed.Dir(sub).ExternalDates, std::vector<DayNumber>{Day(2005, 3, 3)});
  EXPECT_EQ(ed.Dir(root).ExternalDates, std::vector<DayNumber>{Day(2005, 3, 3)});
}

TEST_F(VersionIndexTest, ReadersWaitForTheEditorAndSeeWholeChanges) {
  // The writer adds versions in pairs under one editor; a reader never sees an odd count.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      // One editor spans both insertions and ends with the loop pass, so the count between them,
      // which is odd, must stay hidden from readers.
      IndexEditor ed = index_.Edit();
      const FileId f = NewFile(ed, "f" + std::to_string(i));
      ed.InsertVersion(f, Add(ed, f, 0, Day(2005, 1, 1), 0));
      ed.InsertVersion(f, Add(ed, f, 0, Day(2005, 1, 2), 0));
    }
    done = true;
  });
  size_t seen = 0;
  while (!done) {
    // A new view in each pass lets the count move on between passes; within a pass it must not
    // change.
    IndexReader view = index_.Read();
    EXPECT_EQ(view.VersionCount() % 2, 0u);
    seen = view.VersionCount();
  }
  writer.join();
  EXPECT_LE(seen, 4000u);
  // 2000 files with two versions each, read after the join so that the writer has surely finished.
  EXPECT_EQ(index_.Read().VersionCount(), 4000u);
}

}  // namespace
