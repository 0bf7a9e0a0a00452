/*
 * Checks the passes that clear, prune and deduplicate a version index, compute its incremental
 * dates and join gaps in presence ranges. Small hand-built trees pin single rules by their exact
 * result; random trees are compared with slow, literal forms of the same rules kept in the tests.
 * The passes change the index in place, so each case or round builds a fresh one. The random seeds
 * are fixed, so a failing round comes back on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "browser/index_test_support.h"
#include "browser/maintenance_passes.h"
#include "browser/presence_passes.h"
#include "browser/presence_ranges.h"
#include "settings/source_path_record.h"

using namespace idxtest;

namespace {

DayNumber M(int d) { return Day(2005, 5, d); }

// root\a (primary only), root\Sub\b (primary and medium 2), root\Sub\Deep\c (no versions).
void Build(IndexEditor& ed) {
  const DirId root = ed.FindOrCreateRoot("C:\\Data");
  const DirId sub = ed.FindOrCreateDirNode(root, "Sub");
  const FileId a = ed.FindOrCreateFileNode(root, "a");
  const FileId b = ed.FindOrCreateFileNode(sub, "b");
  ed.FindOrCreateFileNode(ed.FindOrCreateDirNode(sub, "Deep"), "c");
  ed.InsertVersion(a, Add(ed, a, 0, M(1), Min(2005, 5, 1)));
  ed.InsertVersion(b, Add(ed, b, 0, M(2), Min(2005, 5, 2)));
  // Same save time as b's primary version, but on medium 2 and a day later: when medium 0 is
  // cleared, b still has a version while a has none.
  ed.InsertVersion(b, Add(ed, b, 2, M(3), Min(2005, 5, 2)));
  for (FileId f : {a, b}) ed.File(f).PresenceRanges = {{M(1), M(3)}};
  ed.Presence().RecomputeAllPresenceRanges();
}

// Medium 0 versions go in every mode. The first flag decides whether medium 2 stays, the second
// whether files left without versions stay: with both set, a and c remain with empty brackets;
// with only the first, b alone remains.
TEST(MaintenancePasses, ClearVersionIndexModes) {
  struct Case {
    bool keepExternal, keepEmptyFiles;
    const char* dump;
    std::vector<DayNumber> externalDates;
  } cases[] = {
      {true, true,
       "C:\\Data\\a [] ?050501-050503\nC:\\Data\\Sub\\b [050502:1200>050503 m2] ?050501-050503\n"
       "C:\\Data\\Sub\\Deep\\c [] \n",
       {M(3)}},
      {true, false, "C:\\Data\\Sub\\b [050502:1200>050503 m2] ?050501-050503\n", {M(3)}},
      {false, false, "", {}},
  };
  for (const Case& c : cases) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    Build(ed);
    // The first file is a, whose only version is a primary one. The handle is taken while that
    // version exists, to check that it resolves to null after the clear.
    const VersionHandle firstPrimary = ed.HandleOf(ed.File(ed.Dir(ed.Roots()[0]).Files[0]).Versions[0]);
    ed.Maintenance().ClearVersionIndex(c.keepExternal, c.keepEmptyFiles);
    EXPECT_EQ(Dump(ed), c.dump) << c.keepExternal << c.keepEmptyFiles;
    const CIndexDirNode& root = ed.Dir(ed.Roots()[0]);
    EXPECT_TRUE(root.PrimaryDates.empty());
    EXPECT_EQ(root.ExternalDates, c.externalDates);
    // Holds even where files keep their own ranges: the root's summary is emptied all the same,
    // and its earliest presence becomes kLastDay.
    EXPECT_TRUE(root.PresenceRanges.empty());
    EXPECT_EQ(root.EarliestPresence, kLastDay);
    EXPECT_EQ(ed.Resolve(firstPrimary), nullptr);
    EXPECT_EQ(ed.Roots().size(), 1u);  // roots stay
  }
}

// The job names the tree by its SourcePath, but the pass acts on it only once Selected is set. The
// first call must therefore leave Deep and its versionless file c alone; the second removes both
// and leaves a and b unchanged.
TEST(MaintenancePasses, PruneRemovesVersionlessFilesAndEmptyDirectoriesOfSelectedJobs) {
  VersionIndex index;
  IndexEditor ed = index.Edit();
  Build(ed);
  SourcePathRecord job;
  job.SourcePath = "C:\\Data";
  ed.Maintenance().PruneEmptyEntries({&job});
  EXPECT_NE(Dump(ed).find("Deep"), std::string::npos);  // not selected
  job.Selected = 1;
  ed.Maintenance().PruneEmptyEntries({&job});
  EXPECT_EQ(Dump(ed),
            "C:\\Data\\a [050501:1200>050501 m0] ?050501-050503\n"
            "C:\\Data\\Sub\\b [050502:1200>050502 m0 | 050502:1200>050503 m2] ?050501-050503\n");
  // The dump shows no empty directories, so the removal of Deep itself is checked here.
  EXPECT_EQ(ed.Dir(ed.Dir(ed.Roots()[0]).SubDirs[0]).SubDirs.size(), 0u);
}

TEST(MaintenancePasses, RemoveDuplicatesKeepsTheFirstAndNewerReferences) {
  VersionIndex index;
  IndexEditor ed = index.Edit();
  const FileId f = ed.FindOrCreateFileNode(ed.FindOrCreateRoot("C:\\Data"), "a");
  const VersionSlot first = Add(ed, f, 0, M(2), Min(2005, 5, 2));
  ed.InsertVersion(f, first);
  ed.InsertVersion(f, Add(ed, f, 0, M(2), Min(2005, 5, 2)));
  ed.InsertVersion(f, Add(ed, f, -1, M(1), Min(2005, 5, 1)));  // older than the last primary: goes
  ed.InsertVersion(f, Add(ed, f, -1, M(4), Min(2005, 5, 4)));  // newer: stays
  ed.Maintenance().RemoveDuplicateVersions();
  EXPECT_EQ(VersionsText(ed, f), "050502:1200>050502 m0 | 050504:1200>050504 m-1");
  // Both duplicates print the same text; only the slot tells which of them was kept.
  EXPECT_EQ(ed.File(f).Versions[0], first);
  EXPECT_EQ(ed.VersionCount(), 2u);
}

// A day is incremental when a file was present on it without a version of that day, unless its
// database lists the day as full. File b only makes day 3 a backup date; a, backed up on day 1, is
// the one tested. Present from 1 to 5, it yields day 3; present from 1 to 2, it yields nothing.
TEST(MaintenancePasses, IncrementalDates) {
  struct Case {
    const char* what;
    bool fullOnDay3;   // the database lists day 3 as a full backup
    int presenceTo;    // the file's range [1, presenceTo]
    std::vector<DayNumber> expected;
  } cases[] = {
      {"present without a version on day 3", false, 5, {M(3)}},
      {"day 3 is a full backup of the file's database", true, 5, {}},
      {"not present on day 3", false, 2, {}},
  };
  for (const Case& c : cases) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    auto node = std::make_unique<SourcePathIndexRecord>();
    if (c.fullOnDay3) node->FullBackupDates.InsertSorted(TimeValue(DateFromDay(M(3))));
    const uint16_t ref = ed.AddDataBaseNode(std::move(node));
    const DirId root = ed.FindOrCreateRoot("C:\\Data");
    const FileId a = ed.FindOrCreateFileNode(root, "a");
    const FileId b = ed.FindOrCreateFileNode(root, "b");
    ed.InsertVersion(a, Add(ed, a, 0, M(1), 0, -1, ref));
    ed.InsertVersion(b, Add(ed, b, 0, M(3), 0, -1, ref));  // makes day 3 a backup date of the root
    ed.File(a).PresenceRanges = {{M(1), M(c.presenceTo)}};
    ed.File(b).PresenceRanges = {{M(3), M(3)}};
    ed.Maintenance().ComputeIncrementalDates();
    EXPECT_EQ(ed.Dir(root).IncrementalDates, c.expected) << c.what;
  }
}

// The incremental-date rule as written: every file against every date.
std::vector<DayNumber> PlainIncremental(const IndexView& view, DirId root, const std::vector<std::set<DayNumber>>& full) {
  std::set<DayNumber> dates, found;
  std::vector<FileId> files;
  std::vector<DirId> dirs{root};
  // The list grows while it is walked, which reaches directories at every depth; an index stays
  // valid when push_back reallocates, an iterator would not.
  for (size_t i = 0; i < dirs.size(); ++i) {
    for (FileId f : view.Dir(dirs[i]).Files) files.push_back(f);
    for (DirId s : view.Dir(dirs[i]).SubDirs) dirs.push_back(s);
  }
  for (FileId f : files)
    for (VersionSlot v : view.File(f).Versions) dates.insert(view.Version(v).BackupDate);
  for (FileId f : files)
    for (DayNumber d : dates) {
      if (view.File(f).Versions.empty()) continue;  // a file without versions never qualifies
      // One version from a database that does not list d as full is enough to let d count. With
      // versions from nodes 1 and 2 and d full only in node 1, everyFull ends false.
      bool everyFull = true, has = false;
      for (VersionSlot v : view.File(f).Versions) {
        everyFull = everyFull && full[view.Version(v).DataBaseNode].count(d);
        has = has || view.Version(v).BackupDate == d;
      }
      if (!everyFull && IsPresentOn(view.File(f).PresenceRanges, d) && !has) found.insert(d);
    }
  return std::vector<DayNumber>(found.begin(), found.end());
}

TEST(MaintenancePasses, IncrementalDatesMatchThePlainRuleOnRandomData) {
  std::mt19937 random(5);
  for (int round = 0; round < 100; ++round) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    // Indexed by database node number: the two nodes added below are taken to be 1 and 2, the
    // numbers given to the versions, and entry 0 stays unused.
    std::vector<std::set<DayNumber>> full(3);
    for (int n = 1; n <= 2; ++n) {
      auto node = std::make_unique<SourcePathIndexRecord>();
      for (int i = 0; i < 3; ++i) {
        const DayNumber d = M(1 + static_cast<int>(random() % 20));
        full[n].insert(d);
        node->FullBackupDates.InsertSorted(TimeValue(DateFromDay(d)));
      }
      ed.AddDataBaseNode(std::move(node));
    }
    const DirId root = ed.FindOrCreateRoot("C:\\Data");
    // Every tenth tree has thousands of versions: more than the pass gathers before it drops
    // repeated dates.
    const int files = round % 10 == 0 ? 3000 : 12;
    for (int i = 0; i < files; ++i) {
      const DirId dir = i % 3 ? ed.FindOrCreateDirNode(root, "S" + std::to_string(i % 2)) : root;
      const FileId f = ed.FindOrCreateFileNode(dir, "f" + std::to_string(i));
      for (int k = static_cast<int>(random() % 4); k > 0; --k)
        ed.InsertVersion(f, Add(ed, f, 0, M(1 + static_cast<int>(random() % 20)), 0, -1,
                                static_cast<uint16_t>(1 + random() % 2)));
      // Ranges are drawn independently of the versions, so files are also present on days they
      // have no version for.
      for (int k = 0; k < 3; ++k) {
        const int a = 1 + static_cast<int>(random() % 20);
        MergePresenceRange(ed.File(f).PresenceRanges, M(a), M(a + static_cast<int>(random() % 5)));
      }
    }
    ed.Maintenance().ComputeIncrementalDates();
    EXPECT_EQ(ed.Dir(root).IncrementalDates, PlainIncremental(ed, root, full)) << round;
  }
}

}  // namespace

namespace {

// Each round tests duplicates in file a, then gaps in the ranges of file b, which has no versions:
// the backup days left in a are the only ones that can keep a gap open.
TEST(MaintenancePasses, DuplicatesAndGapsMatchThePlainRulesOnRandomData) {
  std::mt19937 random(9);
  for (int round = 0; round < 200; ++round) {
    VersionIndex index;
    IndexEditor ed = index.Edit();
    const DirId root = ed.FindOrCreateRoot("C:\\Data");
    const FileId f = ed.FindOrCreateFileNode(root, "a");
    const FileId other = ed.FindOrCreateFileNode(root, "b");
    struct Plain {
      int medium;
      DayNumber day;
      MinuteNumber save;
    };
    std::vector<Plain> plain;
    for (int i = 0; i < 12; ++i) {
      // Three media, four days and three save times a minute apart make only 36 combinations, so
      // exact duplicates among twelve versions are common.
      Plain p{static_cast<int>(random() % 3) - 1, M(1 + static_cast<int>(random() % 4)),
              Min(2005, 4, 1) + static_cast<int>(random() % 3)};
      ed.InsertVersion(f, Add(ed, f, p.medium, p.day, p.save));
    }
    // Read back from the index because the order in its list decides which duplicate comes first
    // and which primary is last.
    for (VersionSlot v : ed.File(f).Versions)
      plain.push_back({ed.Version(v).Medium, ed.Version(v).BackupDate, ed.Version(v).SaveTime});
    // Exact duplicates as written: the later one goes, the list is looked at again.
    for (size_t i = 1; i < plain.size();) {
      bool duplicate = false;
      for (size_t j = 0; j < i && !duplicate; ++j)
        duplicate = plain[j].medium == plain[i].medium && plain[j].day == plain[i].day && plain[j].save == plain[i].save;
      // After an erase the next version has moved to position i, so i must not advance.
      if (duplicate)
        plain.erase(plain.begin() + static_cast<long>(i));
      else
        ++i;
    }
    // Last by position in the list, not by save time; without a primary, every reference stays. If
    // it was saved at 12:01, references saved at 12:00 and 12:01 go and one of 12:02 stays.
    long lastPrimary = -1;
    for (size_t i = 0; i < plain.size(); ++i)
      if (plain[i].medium == 0) lastPrimary = static_cast<long>(i);
    if (lastPrimary >= 0) {
      const MinuteNumber t = plain[static_cast<size_t>(lastPrimary)].save;
      std::erase_if(plain, [t](const Plain& p) { return p.medium == -1 && p.save <= t; });
    }
    ed.Maintenance().RemoveDuplicateVersions();
    ASSERT_EQ(ed.File(f).Versions.size(), plain.size()) << round;
    for (size_t i = 0; i < plain.size(); ++i) {
      const CIndexVersion& v = ed.Version(ed.File(f).Versions[i]);
      EXPECT_TRUE(v.Medium == plain[i].medium && v.BackupDate == plain[i].day && v.SaveTime == plain[i].save) << round;
    }

    // Gaps: ranges of `other` joined unless a backup day of the root lies between them.
    RangeList ranges;
    for (int d = 1; d <= 30; ++d)
      if (random() % 3) MergePresenceRange(ranges, M(d), M(d));
    ed.File(other).PresenceRanges = ranges;
    std::vector<DayNumber> dates;
    ed.Presence().CollectVersionDates(root, dates);
    // The backward search below stops at the first date not after the gap's start, which is right
    // only for sorted dates.
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    for (size_t i = 1; i < ranges.size();) {
      bool witness = false;
      // For ranges 1-1 and 3-5, a backup on day 2 is a witness and both stay. With backups on days
      // 1 and 3 only, 3 is not before the second range and 1 ends the search, so they become 1-5.
      for (auto it = dates.rbegin(); it != dates.rend(); ++it) {
        if (*it <= ranges[i - 1].To) break;
        if (*it < ranges[i].From) {
          witness = true;
          break;
        }
      }
      if (witness) {
        ++i;
      } else {
        // The index stays put, since the widened range must now be compared with the one that
        // follows.
        ranges[i - 1].To = ranges[i].To;
        ranges.erase(ranges.begin() + static_cast<long>(i));
      }
    }
    ed.Presence().JoinUnwitnessedGaps(root, dates);
    EXPECT_EQ(ed.File(other).PresenceRanges, ranges) << round;
  }
}

}  // namespace
