// Removing entries from the database and control-file copies of a date directory.
#include <gtest/gtest.h>

#include "maintenance/database_entry_removal.h"
#include "support/backup_texts.h"

namespace maintenance {
namespace {

using Lines = std::vector<std::string>;

// Header and end line are fixed, so comparing with Db(expected) also checks that they pass through
// unchanged.
Lines Db(const Lines& body) {
  Lines lines = {"#2 Chronoarchive Database", "# Primary Backups:", "2008-11-12 I 50 0 A", "# Files:"};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("# <EOF>");
  return lines;
}

struct RemoveCase {
  const char* name;
  bool currentPart;
  Lines body;
  Lines expected;
};

class RemoveTable : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveTable, RemovesTheDaysVersionsOfTheListedFiles) {
  const RemoveCase& c = GetParam();
  Lines in = Db(c.body);
  MemoryLineInput input(in);
  MemoryLineOutput output;
  bool changed = RemoveDataBaseEntries(input, output, "C:\\Data", {"Docs\\a.txt", "b.txt"}, "081112", c.currentPart);
  EXPECT_EQ(output.lines, Db(c.expected));
  // The return value must tell whether lines changed, so the case with the other source path
  // expects false.
  EXPECT_EQ(changed, c.body != c.expected);
}

// In the current part a file's line survives the loss of its only version, whose "*" turns into a
// blank; in an older part the line goes. The digit before a name counts the leading folders shared
// with the line before: "1c.txt" after "0Docs\a.txt" means Docs\c.txt. Once the line of a.txt is
// dropped there is nothing left to share, so it becomes "0Docs\c.txt".
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveTable,
    ::testing::Values(
        RemoveCase{"OnlyVersionInCurrentQuarterKeptBlank", true,
                   {"*C:\\Data", "0b.txt||1,5|*081112:1000>081112"},
                   {"*C:\\Data", "0b.txt||1,5| 081112:1000>081112"}},
        RemoveCase{"OnlyVersionInOlderQuarterDropsTheLine", false,
                   {"*C:\\Data", "0b.txt||1,5|*081112:1000>081112"},
                   {"*C:\\Data"}},
        RemoveCase{"OtherVersionsAndQuestionPartStay", false,
                   {"*C:\\Data", "0b.txt||1,5|*081110:0900>081110|*081112:1000>081112?081101-081112"},
                   {"*C:\\Data", "0b.txt||1,5|*081110:0900>081110?081101-081112"}},
        RemoveCase{"LevelPrefixRecomputedAfterADroppedLine", false,
                   {"*C:\\Data", "0Docs\\a.txt||1,5|*081112:1000>081112", "1c.txt||1,5|*081110:1000>081110"},
                   {"*C:\\Data", "0Docs\\c.txt||1,5|*081110:1000>081110"}},
        RemoveCase{"OtherSourcePathUntouched", false,
                   {"*C:\\Other", "0b.txt||1,5|*081112:1000>081112"},
                   {"*C:\\Other", "0b.txt||1,5|*081112:1000>081112"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControlFile, MarksListedFilesRemovedAlsoBehindAZipToken) {
  // The Z3 token between time and path must be skipped for the comparison yet stay in the output.
  // The third line is already blank and c.txt is not listed, so both stay as they are.
  Lines in = backup_texts::ControlFile({"X 2008-11-12 10:00   C:\\Data\\b.txt", "X 2008-11-12 10:00   Z3 C:\\Data\\Docs\\a.txt",
                  "  2008-11-12 10:00   C:\\Data\\b.txt", "X 2008-11-12 10:00   C:\\Data\\c.txt"});
  MemoryLineInput input(in);
  MemoryLineOutput output;
  EXPECT_TRUE(RemoveControlFileEntries(input, output, "C:\\Data", {"Docs\\a.txt", "b.txt"}));
  EXPECT_EQ(output.lines,
            backup_texts::ControlFile({"  2008-11-12 10:00   C:\\Data\\b.txt", "  2008-11-12 10:00   Z3 C:\\Data\\Docs\\a.txt",
                 "  2008-11-12 10:00   C:\\Data\\b.txt", "X 2008-11-12 10:00   C:\\Data\\c.txt"}));
}

TEST(ControlFile, ThreeMarkedLinesOfOneFileKeepOnlyTheNewest) {
  // The 12:00 line keeps its mark although it stands between the others; the output puts the lines
  // of a.txt in time order, 10:00, 11:00, 12:00. b.txt is older but has a single marked line, so
  // its mark stays.
  Lines in = backup_texts::ControlFile({"x 2008-11-12 10:00   C:\\Data\\a.txt", "x 2008-11-12 12:00   C:\\Data\\a.txt",
                  "x 2008-11-12 11:00   C:\\Data\\a.txt", "X 2008-11-12 09:00   C:\\Data\\b.txt"});
  MemoryLineInput input(in);
  MemoryLineOutput output;
  EXPECT_TRUE(ThinControlFile(input, output));
  EXPECT_EQ(output.lines,
            backup_texts::ControlFile({"  2008-11-12 10:00   C:\\Data\\a.txt", "  2008-11-12 11:00   C:\\Data\\a.txt",
                 "x 2008-11-12 12:00   C:\\Data\\a.txt", "X 2008-11-12 09:00   C:\\Data\\b.txt"}));
}

}  // namespace
}  // namespace maintenance
