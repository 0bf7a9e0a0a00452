#include "shell/update_list.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

const std::string kSum(64, 'a');

// Two newer releases, then the installed one (which ends the list) and an older one.
std::string SampleList() {
  // The digit after the two letters of an item is its level. The ANZ numbers, 3 and 1, match the
  // items of the two newer releases and add up to the expected total of 4. The second NAM must not
  // replace the first, and EX1 must not count as an item.
  return "FID Chronoarchive Releases\r\n"
         "REL 5.0.10.0\r\n"
         "NAM chronoarchive_5.0.10.0_amd64.deb 123456\r\n"
         "SUM chronoarchive_5.0.10.0_amd64.deb " + kSum + "\r\n"
         "DAT 2027-03-01\r\n"
         "ANZ 3\r\n"
         "EN1 Faster restores\r\n"
         "EM2 Clearer log lines\r\n"
         "EG3 New icons\r\n"
         "NAM ignored.deb 5\r\n"
         "REL 5.0.2.0\r\n"
         "DAT 2026-12-24\r\n"
         "ANZ 1\r\n"
         "EP1 Scheduler fix\r\n"
         "EX1 not an item\r\n"
         "REL 5.0.1.0\r\n"
         "EN1 already installed\r\n"
         "REL 4.0.0.0\r\n";
}

// Feeds the text in one piece. Finish is called only while the parser still wants more, so a kStop
// or kBad from Feed stands. The list is returned whatever the verdict; callers that care pass a
// pointer for it.
UpdateList ParseWhole(const std::string& text, UpdateParse* last = nullptr) {
  UpdateListParser parser;
  UpdateParse r = parser.Feed(text);
  if (r == UpdateParse::kContinue) r = parser.Finish();
  if (last) *last = r;
  return parser.List();
}

// Parts compare as numbers, so 10 is above 2 although it sorts before it as text. A missing part
// counts as 0, and a letter at the end decides between equal numbers, whatever its case.
TEST(UpdateListTest, VersionsCompareByNumber) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"5.0.10.0", "5.0.2.0", 1}, {"5.0.1.0", "5.0.1.0", 0}, {"5.0.1", "5.0.1.0", 0},  {"5.1", "5.0.99.99", 1},
      {"4.9.9.9", "5.0.1.0", -1}, {"5.0.1.0b", "5.0.1.0a", 1}, {"5.0.1.0A", "5.0.1.0a", 0}, {"10.0", "9.9", 1},
  };
  for (const Case& c : cases) {
    const int r = CompareVersions(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so CompareVersions may return any number with the right
    // sign.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// Split at every byte (so a CR LF pair falls across two chunks too), the list reads the same.
TEST(UpdateListTest, TheListReadsTheSameInChunksOfAnySize) {
  const std::string text = SampleList();
  UpdateParse whole;
  const UpdateList expected = ParseWhole(text, &whole);
  EXPECT_EQ(whole, UpdateParse::kStop);
  ASSERT_EQ(expected.lines.size(), 8u);
  EXPECT_EQ(expected.lines.front(), "REL 5.0.10.0");
  EXPECT_EQ(expected.totalItems, 4);
  EXPECT_EQ(expected.fileName, "chronoarchive_5.0.10.0_amd64.deb");
  EXPECT_EQ(expected.fileSize, 123456u);
  EXPECT_EQ(expected.SumFor(expected.fileName), kSum);
  for (size_t chunk = 1; chunk <= 40; ++chunk) {
    UpdateListParser parser;
    UpdateParse r = UpdateParse::kContinue;
    // Feeding ends with the first verdict, as a caller would do it; substr shortens the last chunk
    // to what is left.
    for (size_t at = 0; at < text.size() && r == UpdateParse::kContinue; at += chunk)
      r = parser.Feed(std::string_view(text).substr(at, chunk));
    EXPECT_EQ(r, UpdateParse::kStop) << chunk;
    EXPECT_EQ(parser.List().lines, expected.lines) << chunk;
    EXPECT_EQ(parser.List().totalItems, 4) << chunk;
    EXPECT_EQ(parser.List().fileName, expected.fileName) << chunk;
  }
  // Every split into two pieces.
  for (size_t at = 0; at <= text.size(); ++at) {
    // The first split has an empty first piece, which must leave the parser waiting. In late
    // splits the first piece already brings the verdict, and the second is not fed.
    UpdateListParser parser;
    UpdateParse r = parser.Feed(std::string_view(text).substr(0, at));
    if (r == UpdateParse::kContinue) r = parser.Feed(std::string_view(text).substr(at));
    ASSERT_EQ(r, UpdateParse::kStop) << at;
    ASSERT_EQ(parser.List().lines, expected.lines) << at;
  }
}

TEST(UpdateListTest, AWrongBeginningOrAnOverlongLineMakesTheListBad) {
  // "EN1 " takes the other 4 bytes, so the line reaches the limit exactly and the added y goes one
  // over it. The line break does not count.
  const std::string longText(kMaxUpdateLineBytes - 4, 'x');
  struct Case {
    std::string text;
    UpdateParse result;
  } cases[] = {
      {"FID Chronoarchive Release\r\nREL 6.0\r\n", UpdateParse::kBad},  // one letter short
      {"<html>Not found</html>\r\n", UpdateParse::kBad},
      {"", UpdateParse::kBad},
      {"FID Chronoarch", UpdateParse::kBad},  // ends before the identifier is whole
      {"FID Chronoarchive Releases\r\nEN1 " + longText + "\r\nREL 1.0\r\n", UpdateParse::kStop},  // 2,048: fits
      {"FID Chronoarchive Releases\r\nEN1 " + longText + "y\r\nREL 1.0\r\n", UpdateParse::kBad},
      {"FID Chronoarchive Releases\r\nREL 6.0\r\n" + std::string(100000, 'z'), UpdateParse::kBad},  // no CR at all
      {"FID Chronoarchive Releases\r\nREL 6.0\r\nEN1 x\r\n", UpdateParse::kContinue},  // no older release: ends with the data
  };
  for (const Case& c : cases) {
    // Left unset because ParseWhole writes it on each path when given a pointer.
    UpdateParse r;
    ParseWhole(c.text, &r);
    EXPECT_EQ(r, c.result) << c.text.substr(0, 60);
  }
}

// A level shows the items up to its own number: level 1 takes EN1 and EP1 (2 of 4), level 2 adds
// EM2 (3), level 3 adds EG3 (4). The second number in the label stays the total.
TEST(UpdateListTest, TheItemListAtEachLevel) {
  const UpdateList list = ParseWhole(SampleList());
  struct Case {
    int level;
    std::string text;
    std::string label;
  } cases[] = {
      {1, "===== Release 5.0.10.0 =====\r\n--  Faster restores\r\n===== Release 5.0.2.0 =====\r\n--  Scheduler fix\r\n",
       "New functionality since software issue 5.0.1.0  (2 of 4 items):"},
      {2,
       "===== Release 5.0.10.0 =====\r\n--  Faster restores\r\n--  Clearer log lines\r\n===== Release 5.0.2.0 "
       "=====\r\n--  Scheduler fix\r\n",
       "New functionality since software issue 5.0.1.0  (3 of 4 items):"},
      {3,
       "===== Release 5.0.10.0 =====\r\n--  Faster restores\r\n--  Clearer log lines\r\n--  New icons\r\n===== "
       "Release 5.0.2.0 =====\r\n--  Scheduler fix\r\n",
       "New functionality since software issue 5.0.1.0  (4 of 4 items):"},
  };
  for (const Case& c : cases) {
    const ReleaseListView view = BuildReleaseList(list, c.level);
    EXPECT_EQ(view.text, c.text) << c.level;
    EXPECT_EQ(view.label, c.label) << c.level;
    // The newest release and its date come from the first release of the list and do not depend on
    // the level.
    EXPECT_EQ(view.newestRelease, "5.0.10.0");
    EXPECT_EQ(view.newestDate, "2027-03-01");
  }
}

TEST(UpdateListTest, NothingNewerOrNothingAtTheLevel) {
  // The first release is the installed one: up to date, no newest release.
  const ReleaseListView none = BuildReleaseList(ParseWhole("FID Chronoarchive Releases\r\nREL 5.0.1.0\r\nEN1 x\r\n"), 1);
  EXPECT_EQ(none.text, "\r\n    No updates found.");
  // Without a newer release the label carries no item counts.
  EXPECT_EQ(none.label, "New functionality since software issue 5.0.1.0:");
  EXPECT_TRUE(none.newestRelease.empty());
  // A newer release whose items are all of level 3, seen at level 1.
  const ReleaseListView onlyBig =
      BuildReleaseList(ParseWhole("FID Chronoarchive Releases\r\nREL 5.0.2.0\r\nANZ 2\r\nEG3 a\r\nEM3 b\r\n"), 1);
  EXPECT_EQ(onlyBig.text,
            "\r\n    There is a newer software issue than 5.0.1.0.\r\n\r\n    But compared to the installed software, there "
            "are no improvements \r\n    matching to the display volume setting, you have chosen.");
  // Both items are of level 3, so none of the 2 is shown at level 1.
  EXPECT_EQ(onlyBig.label, "New functionality since software issue 5.0.1.0  (0 of 2 items):");
  // The release is still reported when its items are hidden, which tells this case from being up
  // to date.
  EXPECT_EQ(onlyBig.newestRelease, "5.0.2.0");
}

// The limit is 64 characters. A leading dot, both kinds of slash, a space, a percent sign (%2F is
// an encoded slash) and letters outside ASCII are refused.
TEST(UpdateListTest, OnlyPlainFileNamesMayBeDownloaded) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"chronoarchive_5.0.10.0_amd64.deb", true}, {"a", true}, {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},             {"", false}, {".hidden", false},
      {"../../x", false},                         {"a/b", false}, {"a\\b", false},
      {"a b", false},                             {"a%2Fb", false}, {"ä.deb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeDownloadName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace shell
