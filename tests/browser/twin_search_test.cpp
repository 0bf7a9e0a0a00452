// Which known medium holds the content of a freshly scanned one (medium 3 here).
#include "browser/medium_versions.h"
#include "index_test_support.h"

namespace {

using idxtest::Add;
using idxtest::Day;
using idxtest::Min;

// The lists of one case fill one index, with medium 3 in the role of the fresh scan; newContent
// and twin are the expected answers, and a twin of -1 means that no single medium matches.
struct TwinCase {
  const char* name;
  std::vector<std::string> onMedium1, onMedium2, onMedium3;  // "file:day" of 2008-11
  bool newContent;
  int twin;
};

class TwinSearchTest : public ::testing::TestWithParam<TwinCase> {};

// The save time is 8 o'clock on the backup day itself, so two entries agree only when both file
// name and day agree: "a:1" and "a:2" are different versions of one file.
void Put(IndexEditor& ed, DirId root, int medium, const std::string& fileAndDay, bool working) {
  const std::string file = fileAndDay.substr(0, fileAndDay.find(':'));
  const int day = std::stoi(fileAndDay.substr(fileAndDay.find(':') + 1));
  const FileId f = ed.FindOrCreateFileNode(root, file);
  const VersionSlot v = Add(ed, f, medium, Day(2008, 11, day), Min(2008, 11, day, 8));
  ed.InsertVersion(f, v);
  // Medium 3 alone gets a working list here; the versions of media 1 and 2 can be found only
  // through the index.
  if (working) ed.AddWorkingVersion(medium, v);
}

TEST_P(TwinSearchTest, Table) {
  const TwinCase& c = GetParam();
  VersionIndex index;
  IndexEditor ed = index.Edit();
  const DirId root = ed.FindOrCreateRoot("C:\\Data");
  for (const std::string& s : c.onMedium1) Put(ed, root, 1, s, false);
  for (const std::string& s : c.onMedium2) Put(ed, root, 2, s, false);
  for (const std::string& s : c.onMedium3) Put(ed, root, 3, s, true);
  // The candidates include medium 3 itself, yet the table expects 2 or -1, so a medium must not be
  // reported as its own twin.
  const TwinSearch r = FindTwinMedium(ed, 3, {0, 1, 2, 3});
  EXPECT_EQ(r.NewContent, c.newContent);
  EXPECT_EQ(r.Twin, c.twin);
}

// A twin has to hold exactly the same versions. In SpreadOverTwoMedia a:1 is on medium 1 and b:2
// on medium 2, so nothing is new, but neither holds both and the twin is -1.
INSTANTIATE_TEST_SUITE_P(
    Media, TwinSearchTest,
    ::testing::Values(TwinCase{"NewContent", {"a:1"}, {}, {"a:1", "b:1"}, true, -1},
                      TwinCase{"SameContentAsMediumTwo", {"a:1"}, {"a:1", "b:2"}, {"a:1", "b:2"}, false, 2},
                      TwinCase{"SpreadOverTwoMedia", {"a:1"}, {"b:2"}, {"a:1", "b:2"}, false, -1},
                      TwinCase{"KnownMediumHoldsMore", {"a:1", "b:2"}, {}, {"a:1"}, false, -1},
                      TwinCase{"SameTimesOtherFile", {"a:1"}, {}, {"b:1"}, true, -1},
                      TwinCase{"OtherDaySameFile", {"a:1"}, {}, {"a:2"}, true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A known medium without a working list is looked up in the index.
TEST(TwinSearch, CandidateWithoutWorkingListIsCollectedFromTheIndex) {
  VersionIndex index;
  IndexEditor ed = index.Edit();
  const DirId root = ed.FindOrCreateRoot("C:\\Data");
  const DirId sub = ed.FindOrCreateDirNode(root, "sub");
  Put(ed, sub, 1, "a:1", false);
  Put(ed, sub, 1, "b:1", false);
  Put(ed, sub, 3, "a:1", true);
  EXPECT_EQ(FindTwinMedium(ed, 3, {0, 1, 3}).Twin, -1);  // medium 1 also holds b
  Put(ed, sub, 3, "b:1", true);
  EXPECT_EQ(FindTwinMedium(ed, 3, {0, 1, 3}).Twin, 1);
}

}  // namespace
