#include "browser/presence_passes.h"
#include "browser_ui/browser_model.h"

#include <gtest/gtest.h>

#include "browser/index_test_support.h"
#include "browser/reader_support.h"
#include "browser_ui/scripted_lists_view.h"

using idxtest::Day;
using idxtest::Min;

namespace {

constexpr const char* kModelRoot = "C:\\src\\";
constexpr const char* kSub = "C:\\src\\sub\\";

// One source path: files of several kinds and histories.
//   a.txt     primary 2026-03-01 and 2026-06-01, existed 2026-03-01 .. 2026-06-10
//   b.txt     archived on medium 1 on 2026-05-01, exists since then
//   gone.txt  only a reference version, existed 2026-01-01 .. 2026-02-15
//   old.txt   primary 2025-06-01, exists since then (history before the scanned parts)
//   sub\c.txt primary 2026-04-15, exists since then
class BrowserModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Build();
    scannedFirst = PartOfDay(Day(2026, 1, 1));
    lists.model = &model;
    lists.index = &index;
    model.Filter.From = Day(2026, 1, 1);
    model.Filter.To = Day(2026, 12, 31);
  }
  void Build() {
    auto ed = index.Edit();
    const DirId root = ed.FindOrCreateRoot(kModelRoot);
    const DirId sub = ed.FindOrCreateDirNode(root, "sub");
    const auto file = [&](DirId dir, const char* name, RangeList ranges) {
      const FileId f = ed.FindOrCreateFileNode(dir, name);
      ed.File(f).PresenceRanges = std::move(ranges);
      return f;
    };
    const FileId a = file(root, "a.txt", {{Day(2026, 3, 1), Day(2026, 6, 10)}});
    ed.InsertVersion(a, idxtest::Add(ed, a, 0, Day(2026, 3, 1), Min(2026, 2, 28)));
    ed.InsertVersion(a, idxtest::Add(ed, a, 0, Day(2026, 6, 1), Min(2026, 5, 30)));
    const FileId b = file(root, "b.txt", {{Day(2026, 5, 1), kLastDay}});
    ed.InsertVersion(b, idxtest::Add(ed, b, 1, Day(2026, 5, 1), Min(2026, 4, 30)));
    const FileId gone = file(root, "gone.txt", {{Day(2026, 1, 1), Day(2026, 2, 15)}});
    ed.InsertVersion(gone, idxtest::Add(ed, gone, kMediumReference, Day(2026, 2, 1), Min(2026, 1, 1)));
    const FileId old = file(root, "old.txt", {{Day(2025, 6, 1), kLastDay}});
    ed.InsertVersion(old, idxtest::Add(ed, old, 0, Day(2025, 6, 1), Min(2025, 5, 1)));
    const FileId c = file(sub, "c.txt", {{Day(2026, 4, 15), kLastDay}});
    ed.InsertVersion(c, idxtest::Add(ed, c, 0, Day(2026, 4, 15), Min(2026, 4, 14)));
    ed.Presence().RecomputeAllPresenceRanges();
  }
  FileId F(const std::string& path) { return index.Read().FindFile(path); }

  VersionIndex index;
  std::atomic<int> scannedFirst{9999};
  ScriptedListsView lists;
  BrowserModel model{index, lists, scannedFirst};
};

TEST_F(BrowserModelTest, FileTestsFollowKindsWindowEdgesOneDayAndScannedParts) {
  struct Case {
    const char* what;
    const char* file;
    DisplayFilter filter;
    bool versionsIn, rangesOverlap, hidden, listed;
  };
  const DayNumber mar1 = Day(2026, 3, 1), jun1 = Day(2026, 6, 1);
  const Case cases[] = {
      {"window starts on the backup date", "a.txt", {false, true, true, jun1, Day(2026, 7, 1)}, true, true, false, true},
      {"window ends on the backup date", "a.txt", {false, true, true, Day(2026, 2, 1), mar1}, true, true, false, true},
      {"window ends the day before", "a.txt", {false, true, true, Day(2026, 2, 1), mar1 - 1}, false, false, false, false},
      {"one day inside the presence only", "a.txt", {true, true, true, Day(2026, 4, 1), Day(2026, 4, 1)}, false, true, false, false},
      {"external only hides primary versions", "a.txt", {false, false, true, mar1, jun1}, false, true, false, false},
      {"external only shows archived ones", "b.txt", {false, false, true, mar1, jun1}, true, true, false, true},
      {"neither kind", "b.txt", {false, false, false, mar1, jun1}, false, false, false, false},
      {"empty window", "b.txt", {false, true, true, jun1, mar1}, false, false, false, false},
      // Versions outside the window, history before the scanned parts: the quick form lists it
      // while both kinds show; one-day mode asks the full form.
      {"history before the scanned parts", "old.txt", {false, true, true, mar1, jun1}, false, true, false, true},
      {"the same in one-day mode", "old.txt", {true, true, true, mar1, mar1}, false, true, false, false},
      // No stored version: left out when its presence ended before the window ...
      {"no stored version, ended before", "gone.txt", {false, true, true, mar1, jun1}, false, false, true, false},
      // ... and when its history lies within the scanned parts.
      {"no stored version, within scanned parts", "gone.txt", {false, true, true, Day(2026, 2, 1), jun1}, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileId f = F(std::string(kModelRoot) + c.file);
    auto r = index.Read();
    EXPECT_EQ(FileVersionsInDisplay(r, f, c.filter), c.versionsIn);
    EXPECT_EQ(FileRangesOverlapDisplay(r, f, c.filter), c.rangesOverlap);
    EXPECT_EQ(FileHidden(r, f, c.filter, scannedFirst), c.hidden);
    model.Filter = c.filter;
    bool listed = false;
    for (const FileRow& row : model.FileRows(r, r.FindRoot(kModelRoot))) listed = listed || row.Name == c.file;
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(BrowserModelTest, FileWithoutStoredVersionIsListedWhenItsHistoryPrecedesTheScannedParts) {
  scannedFirst = PartOfDay(Day(2026, 6, 1));
  auto r = index.Read();
  const DisplayFilter f{false, true, true, Day(2026, 2, 1), Day(2026, 6, 1)};
  EXPECT_FALSE(FileHidden(r, F(std::string(kModelRoot) + "gone.txt"), f, scannedFirst));
}

TEST_F(BrowserModelTest, DirectoryVisibleByItsDateSetsOrItsFiles) {
  struct Case {
    const char* what;
    DisplayFilter filter;
    bool sub;
  };
  const Case cases[] = {
      {"primary date inside", {false, true, true, Day(2026, 4, 15), Day(2026, 4, 15)}, true},
      {"day after the date", {false, true, true, Day(2026, 4, 16), Day(2026, 12, 1)}, false},
      {"only archived backups shown; never archived", {false, false, true, Day(2026, 1, 1), Day(2026, 12, 1)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = index.Read();
    const DirId root = r.FindRoot(kModelRoot);
    EXPECT_EQ(DirVisible(r, r.Dir(root).SubDirs[0], c.filter, scannedFirst), c.sub);
  }
  // With only archived backups shown, the tree lacks the never-archived folder.
  model.Filter.ShowPrimary = false;
  lists.FillTree();
  EXPECT_EQ(lists.treePaths, std::vector<std::string>{kModelRoot});
}

TEST_F(BrowserModelTest, StatusMarksForTheSelectedDate) {
  const FileId a = F(std::string(kModelRoot) + "a.txt");
  struct Case {
    DayNumber day;
    int mark;
  };
  const Case cases[] = {{Day(2026, 3, 1), kFileStateSaved},   {Day(2026, 4, 1), kFileStateExisted},
                        {Day(2026, 7, 1), kFileStateDeleted}, {Day(2026, 2, 1), kFileStateNotYet},
                        {Day(2026, 6, 10), kFileStateExisted}};
  for (const Case& c : cases) EXPECT_EQ(FileStateOn(index.Read(), a, c.day), c.mark) << FormatIsoDay(c.day).str();

  // Through the lists: the rows get the marks of the date selected in the version list.
  model.ShowTreeItem(kModelRoot);
  ASSERT_TRUE(lists.SelectVersionDate(Day(2026, 3, 1)));
  model.UpdateFileStates();
  EXPECT_EQ(lists.RowNames(), (std::vector<std::string>{"sub", "a.txt", "b.txt", "old.txt"}));
  EXPECT_EQ(lists.states, (std::vector<int>{0, kFileStateSaved, kFileStateNotYet, kFileStateExisted}));
}

TEST_F(BrowserModelTest, VersionDatesFollowTheChoiceAndTheKinds) {
  model.ShowTreeItem(kModelRoot);
  EXPECT_EQ(lists.path, MyCString("C:\\src"));
  // The whole directory: its date sets, newest first, the newest selected.
  EXPECT_EQ(lists.Dates(), (std::vector<DayNumber>{Day(2026, 6, 1), Day(2026, 5, 1), Day(2026, 4, 15), Day(2026, 3, 1)}));
  EXPECT_EQ(lists.versionSelected, 0);
  EXPECT_EQ(lists.versions[1].Kinds, 2);

  // Changes before the fill has settled are the fill's own.
  lists.SelectRows({"b.txt"});
  model.OnFileSelectionChanged();
  EXPECT_EQ(lists.VersionCount(), 4);
  model.SelectionSettled = true;
  model.OnFileSelectionChanged();
  EXPECT_EQ(lists.Dates(), std::vector<DayNumber>{Day(2026, 5, 1)});
  EXPECT_EQ(model.ChosenNames(), std::vector<std::string>{"b.txt"});

  // A chosen subdirectory brings all its dates.
  lists.SelectRows({"sub", "a.txt"});
  model.OnFileSelectionChanged();
  EXPECT_EQ(lists.Dates(), (std::vector<DayNumber>{Day(2026, 6, 1), Day(2026, 4, 15), Day(2026, 3, 1)}));

  // Nothing in the window: the newest date of the choice is offered.
  model.Filter.From = Day(2026, 7, 1);
  lists.SelectRows({"a.txt"});
  model.OnFileSelectionChanged();
  EXPECT_EQ(lists.Dates(), std::vector<DayNumber>{Day(2026, 6, 1)});

  // No row selected: the whole directory again.
  model.Filter.From = Day(2026, 1, 1);
  lists.SelectRows({});
  model.OnFileSelectionChanged();
  EXPECT_EQ(lists.VersionCount(), 4);
  EXPECT_TRUE(model.ChosenNames().empty());
}

// A row clicked while a new directory's fill settles shows selected; it counts when the settling
// ends, so a restore takes that file and not the whole directory. A refill that kept the choice
// keeps it and its date.
TEST_F(BrowserModelTest, ARowChosenWhileTheFillSettlesCountsWhenItHasSettled) {
  model.ShowTreeItem(kModelRoot);
  ASSERT_FALSE(model.SelectionSettled);
  lists.SelectRows({"b.txt"});
  model.OnFileSelectionChanged();
  EXPECT_TRUE(model.ChosenNames().empty());
  model.OnSelectionSettled();
  EXPECT_EQ(model.ChosenNames(), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(lists.Dates(), std::vector<DayNumber>{Day(2026, 5, 1)});

  lists.SelectRows({"a.txt"});
  model.OnFileSelectionChanged();
  ASSERT_TRUE(lists.SelectVersionDate(Day(2026, 3, 1)));
  model.RefreshLists();
  model.OnSelectionSettled();
  EXPECT_EQ(model.ChosenNames(), std::vector<std::string>{"a.txt"});
  DayNumber selected = 0;
  ASSERT_TRUE(lists.SelectedVersionDate(&selected));
  EXPECT_EQ(selected, Day(2026, 3, 1));

  // Nothing clicked: the whole directory stays the choice.
  model.ShowTreeItem(kSub);
  model.OnSelectionSettled();
  EXPECT_TRUE(model.ChosenNames().empty());
  EXPECT_EQ(lists.Dates(), std::vector<DayNumber>{Day(2026, 4, 15)});
}

TEST_F(BrowserModelTest, RefreshKeepsTheChoiceAndTheDateAcrossARebuiltIndex) {
  model.ShowTreeItem(kModelRoot);
  model.SelectionSettled = true;
  lists.SelectRows({"a.txt"});
  model.OnFileSelectionChanged();
  ASSERT_TRUE(lists.SelectVersionDate(Day(2026, 3, 1)));

  // The scan drops the index and reads it again: every node has a new number.
  {
    auto ed = index.Edit();
    ed.RemoveRoot(ed.FindRoot(kModelRoot));
    ed.FindOrCreateRoot("C:\\other\\");
  }
  Build();
  model.RefreshLists();
  EXPECT_EQ(lists.rowSelected, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(lists.Dates(), (std::vector<DayNumber>{Day(2026, 6, 1), Day(2026, 3, 1)}));
  DayNumber selected = 0;
  ASSERT_TRUE(lists.SelectedVersionDate(&selected));
  EXPECT_EQ(selected, Day(2026, 3, 1));
  EXPECT_EQ(model.ChosenNames(), std::vector<std::string>{"a.txt"});

  // The kept date left the window: the newest is selected.
  model.Filter.From = Day(2026, 4, 1);
  model.RefreshLists();
  ASSERT_TRUE(lists.SelectedVersionDate(&selected));
  EXPECT_EQ(selected, Day(2026, 6, 1));
}

TEST_F(BrowserModelTest, MarksOfATreeChoiceAndTheirSubtree) {
  model.ShowTreeItem(kSub);
  EXPECT_EQ(model.CurrentSourcePath(), kModelRoot);
  auto r = index.Read();
  const DirId root = r.FindRoot(kModelRoot);
  // The way down is marked, the current directory wholly, the root's files not.
  EXPECT_TRUE(model.IsMarked(r, root));
  EXPECT_FALSE(model.IsFileMarked(r, r.FindFile(std::string(kModelRoot) + "a.txt")));
  EXPECT_TRUE(model.IsFileMarked(r, r.FindFile(std::string(kSub) + "c.txt")));
  model.ClearNodeMarks(r, root);
  EXPECT_EQ(model.MarkedDirCount() + model.MarkedFileCount(), 0u);
  model.MarkSubtree(r, root);
  EXPECT_EQ(model.MarkedDirCount(), 2u);
  EXPECT_EQ(model.MarkedFileCount(), 5u);
}

TEST_F(BrowserModelTest, ReversedVersionListKeepsTheSameDate) {
  model.ShowTreeItem(kModelRoot);
  lists.SetVersionCaret(1);  // 2026-05-01
  model.ReverseVersionList(true);
  EXPECT_EQ(lists.Dates(), (std::vector<DayNumber>{Day(2026, 3, 1), Day(2026, 4, 15), Day(2026, 5, 1), Day(2026, 6, 1)}));
  EXPECT_EQ(lists.VersionCaret(), 2);
}

TEST_F(BrowserModelTest, GoToParentAndAVanishedDirectory) {
  model.ShowTreeItem(kSub);
  model.GoToParent();
  EXPECT_EQ(model.CurrentDirPath(), kModelRoot);
  EXPECT_EQ(lists.treeSelected, kModelRoot);
  model.ShowTreeItem("C:\\src\\nowhere\\");
  EXPECT_TRUE(model.CurrentDirPath().empty());
  EXPECT_TRUE(lists.rows.empty());
}

}  // namespace

// While the index holds the folders of a first view alone, every folder is shown (a folder of no
// file yet, too), but no file and no date: they come once the rest is read.
TEST_F(BrowserModelTest, TheFoldersOfAFirstViewStandWithoutFilesOrDatesUntilTheRestIsRead) {
  {
    auto ed = index.Edit();
    ed.FindOrCreateDirNode(ed.FindOrCreateRoot(kModelRoot), "not-read-yet");
  }
  std::atomic<bool> pending{true};
  model.VersionsPending = &pending;
  const auto names = [&] {
    auto r = index.Read();
    std::vector<std::string> out;
    for (const FileRow& row : model.FileRows(r, r.FindRoot(kModelRoot))) out.push_back(row.Name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"not-read-yet", "sub"}));
  model.ShowTreeItem(kModelRoot);
  EXPECT_EQ(lists.VersionCount(), 0);
  pending = false;
  EXPECT_EQ(names(), (std::vector<std::string>{"sub", "a.txt", "b.txt", "old.txt"}));
  model.ShowTreeItem(kSub);
  model.ShowTreeItem(kModelRoot);
  EXPECT_GT(lists.VersionCount(), 0);
}
