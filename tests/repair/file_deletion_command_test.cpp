// The command that deletes versions of the browser's chosen files: which question is asked,
// what each answer does, the dates offered and what the marked dates delete; external versions
// never go and a copy run refuses the command.
#include <gtest/gtest.h>

#include "fileio/screen_paths.h"
#include "repair/file_deletion_command.h"
#include "repair_fixture.h"

namespace repairtest {
namespace {

// The files on disk and the index entries are set up to match, so a test can tell a deletion by
// the file missing from dest.
class FileDeletionCommandTest : public RepairTest {
 protected:
  void SetUp() override {
    ctx_.StartMaintenance = [](int) { return MyCString(); };
    job_ = AddJob("C:\\Data", "dest", 0);
    node_ = AddNode(job_);
    // a.txt: two primary dates and one external; b.txt in sub: one date; c.txt: external only.
    a_ = AddFile("C:\\Data", "a.txt", node_, {{Day(2008, 11, 10)}, {Day(2008, 11, 12)}, {Day(2008, 11, 5), -1, 1}});
    b_ = AddFile("C:\\Data", "sub\\b.txt", node_, {{Day(2008, 11, 12)}});
    c_ = AddFile("C:\\Data", "c.txt", node_, {{Day(2008, 11, 5), -1, 1}});
    ScannedWindow(Day(2008, 7, 1), Day(2008, 12, 31));
    // Only primary versions get a file in the destination. The external ones of the 5th exist in
    // the index alone.
    for (const char* day : {"2008-11-10", "2008-11-12"}) Put("dest", std::string(day) + "/a.txt");
    Put("dest", "2008-11-12/sub/b.txt");
    IndexReader view = index_.Read();
    root_ = view.FindRoot("C:\\Data");
    // sub is the only subfolder at this point; tests that add more have to search by name.
    sub_ = view.Dir(root_).SubDirs.front();
  }
  FileDeletionSelection Files(std::vector<FileId> files) {
    FileDeletionSelection s;
    s.Current = root_;
    s.Files = files;
    s.RowCount = static_cast<int>(files.size());
    // Only a single row has a text, which the question then quotes; with several rows it stays
    // empty.
    if (files.size() == 1) s.RowText = index_.Read().File(files[0]).Name.c_str();
    return s;
  }
  // Describes one folder row. Tests for another folder replace Dirs and RowText and keep the rest.
  FileDeletionSelection Dir() {
    FileDeletionSelection s;
    s.Current = root_;
    s.Dirs = {sub_};
    s.RowCount = 1;
    s.RowText = "sub";
    s.RowIsDirectory = true;
    return s;
  }
  bool Stored(const std::string& rel) { return Exists("dest/" + rel); }
  void Run(const FileDeletionSelection& s) {
    // The callback only records the path, so a handover can be seen without a source path really
    // being deleted.
    OnDeleteFile(ctx_, s, [this](const MyCString& path) { sourcePathDeleted_ = path.str(); });
  }

  SourcePathRecord* job_ = nullptr;
  uint16_t node_ = 0;
  FileId a_ = 0, b_ = 0, c_ = 0;
  DirId root_ = kNoNode, sub_ = kNoNode;
  // Empty as long as the command has not handed over to the source path deletion.
  std::string sourcePathDeleted_;
};

TEST_F(FileDeletionCommandTest, TheQuestionFollowsTheSelection) {
  struct Case {
    const char* name;
    std::function<FileDeletionSelection()> selection;
    // At most one of the two is set. Both at 0 stands for the plain question 2413 about one file
    // of one date.
    int askedYesNo, askedThreeButtons;
    const char* named;  // text the question names
  };
  // A second file of one date, a folder of two dates and a source path of one date.
  const FileId d = AddFile("C:\\Data", "d.txt", node_, {{Day(2008, 11, 12)}});
  AddFile("C:\\Data", "two\\e.txt", node_, {{Day(2008, 11, 10)}, {Day(2008, 11, 12)}});
  // A source path of its own, with a second job and destination, so that it has one date while
  // C:\Data has two.
  AddFile("C:\\One", "f.txt", AddNode(AddJob("C:\\One", "dest1", 1)), {{Day(2008, 11, 12)}});
  DirId two = kNoNode, one = kNoNode;
  {
    IndexReader view = index_.Read();
    // With the folder two added, the position in SubDirs no longer identifies a folder, so the
    // name decides.
    for (DirId sub : view.Dir(root_).SubDirs)
      if (view.Dir(sub).Name == "two") two = sub;
    one = view.FindRoot("C:\\One");
  }
  // In this mode the selection holds no files or folders; the current directory alone says which
  // source path is meant.
  const auto sourcePath = [](DirId root) {
    FileDeletionSelection s;
    s.Current = root;
    s.SourcePathMode = true;
    return s;
  };
  // A source path is named as the screen shows paths.
  const std::string oneShown = ScreenPathOf(MyCString("C:\\One\\")).str();
  // Both names are kept in locals because the cases store only c_str() pointers, which would
  // dangle if taken from temporaries.
  const std::string dataShown = ScreenPathOf(MyCString("C:\\Data\\")).str();
  // One date leads to a yes/no question, several dates to one with three buttons. Within each
  // group the number depends on whether a file, a folder, several rows or a source path is chosen.
  const std::vector<Case> cases = {
      {"one file of one date", [&] { return Files({b_}); }, 0, 0, nullptr},
      {"a folder row of one date", [&] { return Dir(); }, 2412, 0, ">sub<"},
      {"several rows of one date", [&] { return Files({b_, d}); }, 2414, 0, nullptr},
      {"a source path of one date", [&] { return sourcePath(one); }, 2411, 0, oneShown.c_str()},
      {"one file of several dates", [&] { return Files({a_}); }, 0, 2988, ">a.txt<"},
      {"a folder row of several dates", [&] {
         FileDeletionSelection s = Dir();
         s.Dirs = {two};
         s.RowText = "two";
         return s;
       }, 0, 2987, ">two<"},
      {"several rows", [&] { return Files({a_, b_}); }, 0, 2989, nullptr},
      {"a source path", [&] { return sourcePath(root_); }, 0, 2986, dataShown.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_.allOrSomeAsked.clear();
    prompts_.lastQuestion.clear();
    // The log keeps growing over the cases, so its length before the run marks where this case's
    // first entry will be.
    const size_t before = prompts_.Log().size();
    Run(c.selection());  // the headless answers: No, Cancel
    if (c.named) {
      EXPECT_NE(prompts_.lastQuestion.find(c.named), std::string::npos) << prompts_.lastQuestion;
    }
    if (c.askedThreeButtons) {
      EXPECT_EQ(prompts_.allOrSomeAsked, std::vector<int>{c.askedThreeButtons});
    } else {
      EXPECT_TRUE(prompts_.allOrSomeAsked.empty());
      // For the first case both numbers are 0, so the expected entry is "ask 2413: no".
      const int expected = c.askedYesNo ? c.askedYesNo : 2413;
      ASSERT_GT(prompts_.Log().size(), before);
      EXPECT_EQ(prompts_.Log()[before], "ask " + std::to_string(expected) + ": no");
    }
  }
  // A single file row with one date names the file; nothing was deleted by any No or Cancel.
  EXPECT_TRUE(Stored("2008-11-10/a.txt") && Stored("2008-11-12/a.txt") && Stored("2008-11-12/sub/b.txt"));
  EXPECT_TRUE(sourcePathDeleted_.empty());
}

TEST_F(FileDeletionCommandTest, PartsNotYetLoadedAskAllOrSome) {
  // b.txt has one date, but the index does not hold the parts its presence reaches back to.
  ctx_.State.ScannedFirstPart = PartOfDay(Day(2008, 11, 12)) + 1;
  Run(Files({b_}));
  EXPECT_EQ(prompts_.allOrSomeAsked, std::vector<int>{2988});
}

// The command goes on unless the answer is No, so even Cancel deletes the file here. Changing this
// comparison changes what closing the box does.
TEST_F(FileDeletionCommandTest, AnyAnswerButNoDeletesAllPrimaryVersions) {
  prompts_.answers[2413] = OperationPrompts::kCancel;  // the Yes/No box closed otherwise
  Run(Files({b_}));
  EXPECT_FALSE(Stored("2008-11-12/sub/b.txt"));
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{3908});
  EXPECT_EQ(ctx_.Semaphore.Value(), 0);
}

// gone10 and gone12 tell whether a.txt of that day must have left the destination; told lists all
// messages of the run.
struct MarkCase {
  const char* name;
  bool oldestFirst;
  std::vector<int> marked;  // days of November 2008
  bool gone10, gone12;
  std::vector<int> told;
};

class MarkedDatesTest : public FileDeletionCommandTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkedDatesTest, MarkedDatesGoAndExternalVersionsStay) {
  const MarkCase& c = GetParam();
  // No means "some" in the three-button question and leads to the choice of dates, while Yes would
  // take all versions.
  prompts_.allOrSome = OperationPrompts::kNo;
  // The list arrives holding the offered dates, and what it holds on return counts as marked. It
  // is therefore emptied before the marks are put in.
  prompts_.markDates = [&](std::vector<DayNumber>& dates) {
    dates.clear();
    for (int d : c.marked) dates.push_back(Day(2008, 11, d));
  };
  FileDeletionSelection s = Files({a_});
  s.OldestFirst = c.oldestFirst;
  Run(s);
  // The 5th is missing in both orders: a.txt has only an external version of that day, which
  // cannot be deleted.
  const std::vector<DayNumber> offered = c.oldestFirst ? std::vector<DayNumber>{Day(2008, 11, 10), Day(2008, 11, 12)}
                                                       : std::vector<DayNumber>{Day(2008, 11, 12), Day(2008, 11, 10)};
  EXPECT_EQ(prompts_.offeredDates, offered);
  EXPECT_EQ(!Stored("2008-11-10/a.txt"), c.gone10);
  EXPECT_EQ(!Stored("2008-11-12/a.txt"), c.gone12);
  EXPECT_EQ(prompts_.ToldIds(), c.told);
  EXPECT_EQ(ctx_.Semaphore.Value(), 0);
  // The version on the external medium is still in the index, whatever was marked.
  IndexReader view = index_.Read();
  bool external = false;
  for (VersionSlot v : view.File(a_).Versions) external = external || view.Version(v).Medium == 1;
  EXPECT_TRUE(external);
}

// With only 12 marked, the file of the 10th stays. With nothing marked, no file goes and message
// 2993 replaces 3908.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkedDatesTest,
    ::testing::Values(MarkCase{"NewestFirstOneMarked", false, {12}, false, true, {3908}},
                      MarkCase{"OldestFirstAllMarked", true, {10, 12}, true, true, {3908}},
                      MarkCase{"NoneMarked", false, {}, false, false, {2993}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Each case ends with one message before any date is offered, and the number tells external
// versions apart from no versions at all.
TEST_F(FileDeletionCommandTest, NothingToChooseEndsWithAMessage) {
  struct Case {
    const char* name;
    std::function<FileDeletionSelection()> selection;
    int told;
  };
  // A file known to have existed whose versions the loaded parts do not hold.
  const FileId empty = AddFile("C:\\Data", "empty.txt", node_, {});
  MergePresenceRange(index_.Edit().File(empty).PresenceRanges, Day(2008, 11, 1), Day(2008, 11, 2));
  const std::vector<Case> cases = {
      {"one file only on external media", [&] { return Files({c_}); }, 2419},
      {"files only on external media", [&] {
         FileDeletionSelection s = Files({c_});
         s.RowCount = 2;
         // The same file twice is enough to count as several rows, which gives message 3906
         // instead of 2419.
         s.Files = {c_, c_};
         return s;
       }, 3906},
      {"no versions at all", [&] { return Files({empty}); }, 2992},
  };
  prompts_.allOrSome = OperationPrompts::kNo;
  // Fails the test if the date choice opens at all, since none of these selections has a primary
  // date.
  prompts_.markDates = [](std::vector<DayNumber>&) { ADD_FAILURE() << "no dates to offer"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_.State.ScannedFirstPart = PartOfDay(Day(2008, 11, 12)) + 1;  // only some is asked for
    const size_t before = prompts_.ToldIds().size();
    Run(c.selection());
    // Checks that exactly one message was added, so back() below belongs to this case.
    ASSERT_EQ(prompts_.ToldIds().size(), before + 1);
    EXPECT_EQ(prompts_.ToldIds().back(), c.told);
    if (c.told != 2992) {
      EXPECT_NE(prompts_.Log().back().find("cannot be deleted"), std::string::npos);
    }
  }
  EXPECT_EQ(ctx_.Semaphore.Value(), 0);
}

TEST_F(FileDeletionCommandTest, ACopyRunRefusesAndChangesNothing) {
  host_.copyRunning = true;
  // The answer stands ready to delete everything, so an empty list of questions proves that the
  // refusal comes before the asking.
  prompts_.allOrSome = OperationPrompts::kYes;
  Run(Files({a_}));
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{5075});
  EXPECT_TRUE(prompts_.allOrSomeAsked.empty());
  EXPECT_TRUE(Stored("2008-11-10/a.txt") && Stored("2008-11-12/a.txt"));
}

TEST_F(FileDeletionCommandTest, SourcePathModeWithAllHandsOverToTheSourcePathDeletion) {
  prompts_.allOrSome = OperationPrompts::kYes;
  FileDeletionSelection s;
  s.Current = root_;
  s.SourcePathMode = true;
  Run(s);
  // The path is handed over with its trailing backslash. The files stay because deleting them is
  // left to the callback, which only records here.
  EXPECT_EQ(sourcePathDeleted_, "C:\\Data\\");
  EXPECT_TRUE(Stored("2008-11-10/a.txt"));
}

}  // namespace
}  // namespace repairtest
