// Thinning a database part: fixture text in, expected text out.
#include <gtest/gtest.h>

#include "maintenance/database_thinning.h"

namespace maintenance {
namespace {

using Lines = std::vector<std::string>;

// Wraps file lines in a complete part: heading, source path, primary backups, the root line and
// the end mark. The default primary lines name only 2008-11-10 and 2008-11-12, which is what makes
// 2008-11-13 an unlisted day in the cases below.
Lines Part(const Lines& files, const Lines& primary = {"2008-11-10 F 100 0 A", "2008-11-12 I 50 0 A"}) {
  Lines lines = {"#2 Chronoarchive Database", "Source Path:        C:\\Data", "# Primary Backups:"};
  lines.insert(lines.end(), primary.begin(), primary.end());
  lines.push_back("# Files:");
  lines.push_back("*C:\\Data");
  lines.insert(lines.end(), files.begin(), files.end());
  lines.push_back("# <EOF>");
  return lines;
}

// One row of the table. The limit day is written as yyyy-mm-dd and may be empty; files and
// expected hold only the file lines, as the test puts the same frame around both.
struct ThinCase {
  const char* name;
  std::string until;
  bool lists;
  Lines files;
  Lines expected;
};

class ThinTable : public ::testing::TestWithParam<ThinCase> {};

// Compares the whole output with a framed part, so a heading, primary backup line or end mark that
// is lost or altered on the way fails a case as surely as a wrong version does.
TEST_P(ThinTable, KeepsTheVersionStoredLastPerDay) {
  const ThinCase& c = GetParam();
  Lines in = Part(c.files);
  MemoryLineInput input(in);
  MemoryLineOutput output;
  ThinOutcome r = ThinDataBase(input, output, c.until, c.lists);
  EXPECT_EQ(r.formatError, 0);
  EXPECT_EQ(output.lines, Part(c.expected));
  // The flag is derived from the row itself: a case whose expected lines equal its input also
  // checks that nothing is reported as changed.
  EXPECT_EQ(r.changed, c.files != c.expected);
  EXPECT_EQ(r.root, "C:\\Data");
}

// A version reads as mark, file time, ">", day stored and, for some, Z with the ZIP part. Versions
// are grouped by the day after ">", not by the file time: in PutBackFromAnOlderCopy the times
// 081112:1000, 081112:1200 and 081001:0800 all belong to 081112, and the third stays because it
// comes last in the line. Only versions marked with a star compete; those starting with a blank or
// "3," pass through.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThinTable,
    ::testing::Values(
        // The last one stored stays, not the one with the greatest file time: a file put back
        // from an older copy during the day is the day's state.
        ThinCase{"TenTwelveEleven", "2008-11-12", true,
                 {"0a.txt||1,5|*081112:1000>081112|*081112:1200>081112|*081112:1100>081112"},
                 {"0a.txt||1,5|*081112:1100>081112"}},
        ThinCase{"PutBackFromAnOlderCopy", "", false,
                 {"0a.txt||1,5|*081112:1000>081112Z1|*081112:1200>081112Z2|*081001:0800>081112Z3"},
                 {"0a.txt||1,5|*081001:0800>081112Z3"}},
        ThinCase{"EqualTimesKeepTheLater", "", false,
                 {"0a.txt||1,5|*081112:1000>081112Z1|*081112:1000>081112Z2"},
                 {"0a.txt||1,5|*081112:1000>081112Z2"}},
        ThinCase{"OtherMarksUntouched", "", false,
                 {"0a.txt||1,5| 081112:1000>081112|3,081112:1100>081112|*081112:0900>081112"},
                 {"0a.txt||1,5| 081112:1000>081112|3,081112:1100>081112|*081112:0900>081112"}},
        ThinCase{"PresenceHistoryKept", "", false,
                 {"0a.txt||1,5|*081110:1000>081110|*081110:0900>081110?081101-081110"},
                 {"0a.txt||1,5|*081110:0900>081110?081101-081110"}},
        ThinCase{"DaysAfterTheLimitUntouched", "2008-11-10", true,
                 {"0a.txt||1,5|*081110:0900>081110|*081110:1000>081110|*081112:0900>081112|*081112:1000>081112"},
                 {"0a.txt||1,5|*081110:1000>081110|*081112:0900>081112|*081112:1000>081112"}},
        ThinCase{"UnlistedDayBeyondAnEmptyLimit", "", true,
                 {"0a.txt||1,5|*081113:0900>081113|*081113:1000>081113"},
                 {"0a.txt||1,5|*081113:0900>081113|*081113:1000>081113"}},
        ThinCase{"DifferentDaysStay", "", false,
                 {"0a.txt||1,5|*081110:0900>081110|*081112:0800>081112"},
                 {"0a.txt||1,5|*081110:0900>081110|*081112:0800>081112"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Thins with the lists switched on and drops the rewritten text, for tests that look only at the
// removals collected per day.
ThinOutcome ThinWithLists(const Lines& files, const std::string& until = "2008-11-12") {
  Lines in = Part(files);
  MemoryLineInput input(in);
  MemoryLineOutput output;
  return ThinDataBase(input, output, until, true);
}

// The 1000 version of a.txt lay in part 2, so its block names ChronoarchiveData_002.Zip and
// deletes the file by its path without the leading digit. The block for part 000 with ReMulDB
// closes the day.
TEST(Thinning, RemovedZipVersionsBecomeFollowUpBlocksWithTheirFullPath) {
  ThinOutcome r = ThinWithLists({"0Docs\\a.txt||1,5|*081112:1000>081112Z2|*081112:1100>081112Z3",
                                 "1b.txt||1,5|*081112:1000>081112|*081112:1100>081112"});
  ASSERT_TRUE(r.changed);
  // The plain copies of b.txt are removed from the database only: no ZIP part holds them.
  EXPECT_EQ(FollowUpBlocks(r.days, "D:\\Backup\\"),
            (Lines{"-ZipFile D:\\Backup\\2008-11-12\\ChronoarchiveData_002.Zip", " DelFile Docs\\a.txt",
                   "-ZipFile D:\\Backup\\2008-11-12\\ChronoarchiveData_000.Zip", " ReMulDB"}));
}

// Removing a.txt from part 0 needs a block for that part anyway, so DelFile and ReMulDB share it
// instead of naming the ZIP twice. Both versions of b.txt lie in part 1, where the kept one still
// needs the entry, so no block for part 1 appears.
TEST(Thinning, PartZeroRemovalsShareTheReMulDBBlock) {
  ThinOutcome r = ThinWithLists({"0a.txt||1,5|*081112:1000>081112Z0|*081112:1100>081112Z3",
                                 "0b.txt||1,5|*081112:1000>081112Z1|*081112:1100>081112Z1"});
  EXPECT_EQ(FollowUpBlocks(r.days, "D:\\Backup\\"),
            (Lines{"-ZipFile D:\\Backup\\2008-11-12\\ChronoarchiveData_000.Zip", " DelFile a.txt", " ReMulDB"}));
}

// A day stored in part 0, then part 1, then part 0 again (a killed run's copy put into part 0 a
// second time): the copy that stays is part 0's entry, which the removal of the first copy must
// not take with it; only part 1's goes.
TEST(Thinning, ARemovedCopyInThePartOfTheCopyThatStaysKeepsItsEntry) {
  // For b.txt two removed versions lie in part 2, yet one DelFile is enough. The blocks run from
  // the highest part down to 0, which puts ReMulDB last.
  ThinOutcome r = ThinWithLists({"0a.txt||1,5|*081112:1000>081112Z0|*081112:1000>081112Z1|*081112:1000>081112Z0",
                                 "0b.txt||1,5|*081112:1000>081112Z2|*081112:1100>081112Z2|*081112:1200>081112Z3"});
  EXPECT_EQ(FollowUpBlocks(r.days, "D:\\Backup\\"),
            (Lines{"-ZipFile D:\\Backup\\2008-11-12\\ChronoarchiveData_002.Zip", " DelFile b.txt",
                   "-ZipFile D:\\Backup\\2008-11-12\\ChronoarchiveData_001.Zip", " DelFile a.txt",
                   "-ZipFile D:\\Backup\\2008-11-12\\ChronoarchiveData_000.Zip", " ReMulDB"}));
}

TEST(Thinning, FormatErrorsStopTheRewrite) {
  struct Case {
    Lines in;
    int error;
  };
  // Error 6 stands for a first line that is not the database heading, 7 for that heading with
  // another number after the "#", and 8 for a part in which the primary backups heading does not
  // follow.
  const Case cases[] = {{{"#2 Something Else", "# Primary Backups:"}, 6},
                        {{"#3 Chronoarchive Database", "# Primary Backups:"}, 7},
                        {{"#2 Chronoarchive Database", "Source Path: C:\\x"}, 8}};
  for (const Case& c : cases) {
    MemoryLineInput input(c.in);
    MemoryLineOutput output;
    ThinOutcome r = ThinDataBase(input, output, "", false);
    EXPECT_EQ(r.formatError, c.error) << c.in[0];
    EXPECT_FALSE(r.changed);
  }
}

// A day key is yymmdd, so keys compare with the days in version entries. A date without its day
// gives 000101 instead of failing, and the way back has to choose the century: 99 becomes 1999, 08
// becomes 2008.
TEST(Thinning, DayKeysAndTheirDates) {
  EXPECT_EQ(DayKeyOfDate("2008-11-12"), "081112");
  EXPECT_EQ(DayKeyOfDate("2008-11"), "000101");
  EXPECT_EQ(DateOfDayKey("991231").Format(0).str(), "1999-12-31");
  EXPECT_EQ(DateOfDayKey("080102").Format(0).str(), "2008-01-02");
}

}  // namespace
}  // namespace maintenance
