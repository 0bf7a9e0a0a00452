// Find File in the browser: the search over the version index and the showing of a hit.
#include <gtest/gtest.h>

#include "browser/index_test_support.h"
#include "browser/presence_passes.h"
#include "browser/reader_support.h"
#include "browser_ui/browser_find.h"
#include "browser_ui/browser_model.h"
#include "browser_ui/scripted_lists_view.h"

using idxtest::Day;
using idxtest::Min;

namespace {

constexpr const char* kRoot = "C:\\data\\";

// One source path:
//   abc.txt  primary 2026-03-01          Xabcd.doc  primary 2026-04-01 (change 2026-03-30)
//   ABC.TXT  primary 2026-03-01          old.log    primary 2025-01-10
//   docs\report1.txt  primary 2025-12-10 and medium 1 2026-05-01;  docs\ext.bin  medium 1 2026-05-01
//   docs\Report2.txt  primary 2026-02-01
//   docs\a.txt, docs\A.txt  primary 2026-06-01
// and a second source path "C:\single.txt\" that is one file (a record without a name).
class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ed = index.Edit();
    const DirId root = ed.FindOrCreateRoot(kRoot);
    const DirId docs = ed.FindOrCreateDirNode(root, "docs");
    const auto file = [&](DirId dir, const char* name, std::vector<std::tuple<int, DayNumber, MinuteNumber>> versions) {
      const FileId f = ed.FindOrCreateFileNode(dir, name);
      for (const auto& [medium, day, save] : versions) ed.InsertVersion(f, idxtest::Add(ed, f, medium, day, save));
      ed.File(f).PresenceRanges = {{std::get<1>(versions.front()), kLastDay}};
    };
    file(root, "abc.txt", {{0, Day(2026, 3, 1), Min(2026, 2, 27)}});
    file(root, "ABC.TXT", {{0, Day(2026, 3, 1), Min(2026, 2, 27)}});
    file(root, "Xabcd.doc", {{0, Day(2026, 4, 1), Min(2026, 3, 30)}});
    file(root, "old.log", {{0, Day(2025, 1, 10), Min(2025, 1, 9)}});
    file(docs, "report1.txt", {{0, Day(2025, 12, 10), Min(2025, 12, 9)}, {1, Day(2026, 5, 1), Min(2026, 4, 30)}});
    file(docs, "ext.bin", {{1, Day(2026, 5, 1), Min(2026, 4, 30)}});
    file(docs, "Report2.txt", {{0, Day(2026, 2, 1), Min(2026, 1, 31)}});
    file(docs, "a.txt", {{0, Day(2026, 6, 1), Min(2026, 5, 30)}});
    file(docs, "A.txt", {{0, Day(2026, 6, 1), Min(2026, 5, 31)}});
    const DirId single = ed.FindOrCreateRoot("C:\\single.txt\\");
    file(single, "", {{0, Day(2026, 3, 3), Min(2026, 3, 2)}});
    ed.Presence().RecomputeAllPresenceRanges();
  }
  std::vector<std::string> Find(const FindCriteria& c) {
    std::vector<std::string> out;
    auto r = index.Read();
    for (const FoundFile& f : FindFiles(r, c)) out.push_back(f.Path());
    return out;
  }
  static FindCriteria Text(const std::string& text) {
    FindCriteria c;
    c.Text = text;
    return c;
  }

  VersionIndex index;
  std::atomic<int> scannedFirst{0};
  ScriptedListsView lists;
  BrowserModel model{index, lists, scannedFirst};
};

TEST_F(FindTest, PatternsCaseWholePathAndRecordsWithoutName) {
  const std::string R = kRoot;
  const auto c = [](const std::string& text, bool caseSensitive = false, bool wholePath = false) {
    FindCriteria f = Text(text);
    f.CaseSensitive = caseSensitive;
    f.WholePath = wholePath;
    return f;
  };
  const struct {
    FindCriteria criteria;
    std::vector<std::string> hits;
  } cases[] = {
      // Without '*' anywhere in the name; a directory's files before its subdirectories.
      {c("abc"), {R + "ABC.TXT", R + "abc.txt", R + "Xabcd.doc"}},
      {c("abc*"), {R + "ABC.TXT", R + "abc.txt"}},
      {c("abc", true), {R + "abc.txt", R + "Xabcd.doc"}},
      {c("ABC*", true), {R + "ABC.TXT"}},
      {c("report*.txt"), {R + "docs\\report1.txt", R + "docs\\Report2.txt"}},
      {c("*docs\\r*", false, true), {R + "docs\\report1.txt", R + "docs\\Report2.txt"}},
      {c("docs"), {}},
      // The record of a source path that is one file: the last part of its path, or the whole.
      {c("single.txt"), {"C:\\single.txt\\"}},
      {c("C:\\single.txt", false, true), {"C:\\single.txt\\"}},
      {c("C:\\single*"), {}},
      {c(""), {}},
  };
  for (const auto& k : cases) EXPECT_EQ(Find(k.criteria), k.hits) << k.criteria.Text;
}

TEST_F(FindTest, KindsBackupDatesAndChangeDates) {
  const std::string R = kRoot;
  FindCriteria c = Text("*.txt");
  c.SourcePath = R;
  // Kind and date are judged on versions independently.
  c.External = false;
  c.BackupFrom = Day(2026, 4, 1);
  c.BackupTo = Day(2026, 12, 31);
  EXPECT_EQ(Find(c), (std::vector<std::string>{R + "docs\\A.txt", R + "docs\\a.txt", R + "docs\\report1.txt"}));
  c.Primary = false;
  c.External = true;
  EXPECT_EQ(Find(c), std::vector<std::string>{R + "docs\\report1.txt"});
  // The day of the latest change, both ends included.
  c = Text("a");
  c.ChangeDate = true;
  c.ChangeFrom = Day(2026, 3, 30);
  c.ChangeTo = Day(2026, 5, 30);
  // Xabcd.doc changed on the first day, a.txt on the last; A.txt a day later.
  EXPECT_EQ(Find(c), (std::vector<std::string>{R + "Xabcd.doc", R + "docs\\a.txt"}));
  // The source path chosen.
  c = Text("*");
  c.SourcePath = "C:\\single.txt\\";
  EXPECT_EQ(Find(c), std::vector<std::string>{"C:\\single.txt\\"});
}

TEST_F(FindTest, TheThousandthHitEndsTheSearch) {
  {
    auto ed = index.Edit();
    const DirId big = ed.FindOrCreateDirNode(ed.FindRoot(kRoot), "big");
    for (int i = 0; i < 1500; ++i) {
      const FileId f = ed.FindOrCreateFileNode(big, "n" + std::to_string(10000 + i));
      ed.InsertVersion(f, idxtest::Add(ed, f, 0, Day(2026, 3, 1), Min(2026, 3, 1)));
    }
  }
  const std::vector<std::string> hits = Find(Text("n*"));
  ASSERT_EQ(hits.size(), 1000u);
  EXPECT_EQ(hits.back(), std::string(kRoot) + "big\\n10999");
  EXPECT_EQ(FindStatusText(1000), "1000 files found --- Search aborted ---");
  EXPECT_EQ(FindStatusText(2), "2 files found");
  EXPECT_EQ(FindStatusText(1), "One file found");
  EXPECT_EQ(FindStatusText(0), "No files found");
}

TEST_F(FindTest, ALongTextIsCutAtTheFieldsLimit) {
  EXPECT_EQ(FindPattern(std::string(300, 'x')), "*" + std::string(kFindTextLimit, 'x') + "*");
  EXPECT_EQ(FindPattern("a*"), "a*");
  // Never inside a character.
  const std::string umlauts = std::string(kFindTextLimit - 1, 'x') + "\xC3\xA4";
  EXPECT_EQ(FindPattern(umlauts), "*" + std::string(kFindTextLimit - 1, 'x') + "*");
}

// Showing a hit: which filter changes it needs, and what the lists show afterwards.
TEST_F(FindTest, ShowingAHitWidensTheFilterOnlyAsFarAsNeeded) {
  const std::string R = kRoot;
  struct Expect {
    bool oneDayLeft, fromMoved, untilMoved, kindsChanged;
    DayNumber from, to;
  };
  const struct {
    std::string dir, name;
    DisplayFilter filter;
    Expect expect;
  } cases[] = {
      // Visible as it is.
      {R, "abc.txt", {false, true, true, Day(2026, 1, 1), Day(2026, 12, 31)}, {false, false, false, false, Day(2026, 1, 1), Day(2026, 12, 31)}},
      // The window ends before the file: its end moves to the earliest version.
      {R, "Xabcd.doc", {false, true, true, Day(2025, 1, 1), Day(2025, 6, 1)}, {false, false, true, false, Day(2025, 1, 1), Day(2026, 4, 1)}},
      // The window starts after it: its start moves back to the latest version.
      {R, "old.log", {false, true, true, Day(2026, 1, 1), Day(2026, 12, 31)}, {false, true, false, false, Day(2025, 1, 10), Day(2026, 12, 31)}},
      // Only external versions while only primary ones show: both kinds on.
      {R + "docs\\", "ext.bin", {false, true, false, Day(2026, 1, 1), Day(2026, 12, 31)}, {false, false, false, true, Day(2026, 1, 1), Day(2026, 12, 31)}},
      // Versions before and after the window, none inside: the start moves to the one before.
      {R + "docs\\", "report1.txt", {false, true, true, Day(2026, 2, 1), Day(2026, 4, 1)}, {false, true, false, false, Day(2025, 12, 10), Day(2026, 4, 1)}},
      // One-day mode left, and that alone shows it.
      {R, "abc.txt", {true, true, true, Day(2026, 6, 1), Day(2026, 6, 1)}, {true, false, false, false, Day(2026, 2, 1), Day(2026, 6, 1)}},
  };
  for (const auto& c : cases) {
    model.Filter = c.filter;
    const auto shown = model.ShowFoundFile({c.dir, c.name, 0, 1}, Day(2026, 2, 1));
    const std::string what = c.dir + c.name;
    ASSERT_TRUE(shown.Found) << what;
    EXPECT_EQ(shown.OneDayLeft, c.expect.oneDayLeft) << what;
    EXPECT_EQ(shown.FromMoved, c.expect.fromMoved) << what;
    EXPECT_EQ(shown.UntilMoved, c.expect.untilMoved) << what;
    EXPECT_EQ(shown.KindsChanged, c.expect.kindsChanged) << what;
    EXPECT_EQ(model.Filter.From, c.expect.from) << what;
    EXPECT_EQ(model.Filter.To, c.expect.to) << what;
    EXPECT_FALSE(model.Filter.OneDayOnly);
    // The directory is current, the path shown without its backslash, the file alone chosen.
    EXPECT_EQ(model.CurrentDirPath(), c.dir);
    EXPECT_EQ(std::string(lists.path.str()), c.dir.substr(0, c.dir.size() - 1));
    ASSERT_EQ(lists.SelectedFileRows().size(), 1u) << what;
    EXPECT_EQ(lists.SelectedFileRows().front().Name, c.name);
    EXPECT_TRUE(model.TreeSelectionEnabled);
  }
}

TEST_F(FindTest, ShowingFindsTheExactNameAndAHitGoneSinceTheSearchIsReported) {
  model.Filter.From = Day(2026, 1, 1);
  model.Filter.To = Day(2026, 12, 31);
  const std::string docs = std::string(kRoot) + "docs\\";
  ASSERT_TRUE(model.ShowFoundFile({docs, "A.txt", 0, 1}, Day(2026, 1, 1)).Found);
  ASSERT_EQ(lists.SelectedFileRows().size(), 1u);
  EXPECT_EQ(lists.SelectedFileRows().front().Name, "A.txt");
  // A rescan rebuilt the index without the file: the hit finds nothing and nothing changes.
  const DirId root = index.Read().FindRoot(kRoot);
  index.Edit().RemoveRoot(root);
  const DisplayFilter before = model.Filter;
  EXPECT_FALSE(model.ShowFoundFile({docs, "a.txt", 0, 1}, Day(2026, 1, 1)).Found);
  EXPECT_EQ(model.Filter.From, before.From);
  // The other source path's one-file record is found by its path.
  ASSERT_TRUE(model.ShowFoundFile({"C:\\single.txt\\", "", 0, 1}, Day(2026, 1, 1)).Found);
  ASSERT_EQ(lists.SelectedFileRows().size(), 1u);
  EXPECT_EQ(lists.SelectedFileRows().front().Name, "single.txt");
}

}  // namespace
