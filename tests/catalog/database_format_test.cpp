/*
 * Checks the text format of the backup database in both directions: version entries, header lines,
 * primary-backup lines, root lines, and the fields and presence history of an entry. Where a value
 * is written and read back, the exact text is compared too, so writer and reader are held to one
 * form. A damaged version is dropped with a note while the sound ones of its line stay.
 */
#include "catalog/database_format.h"

#include <gtest/gtest.h>

#include "support/date_test_support.h"

using DatabaseFormat = BerlinDateTest;
using namespace dbformat;

// The mark before the date carries the state: "*" for stored, "E" for failed, a number with a
// comma for state 3, a blank for a reference. A ZIP part of -1 writes no field, while 0 is a real
// part and writes "Z0".
TEST_F(DatabaseFormat, VersionEntriesReadBackAsWritten) {
  const VersionEntry stored{kVersionStored, Local(2024, 5, 17, 9, 30), Local(2024, 5, 18), -1};
  const VersionEntry zipped{kVersionFailed, Local(2023, 12, 31, 23, 59), Local(2024, 1, 1), 12};
  const VersionEntry archived{3, Local(2024, 2, 29, 0, 0), Local(2024, 3, 1), 0};
  std::string line = "name||1a2b,10";
  // Parse gets this offset, so the name and the fields before the first version are not taken for
  // versions.
  const size_t start = line.size();
  AppendVersionEntry(line, stored, false);
  AppendVersionEntry(line, zipped, false);
  AppendVersionEntry(line, archived, false);
  AppendVersionEntry(line, stored, true);
  EXPECT_EQ(line.substr(start), "|*240517:0930>240518|E231231:2359>240101Z12|3,240229:0000>240301Z0| 240517:0930>240518");
  VersionParser parser;
  std::vector<VersionEntry> out;
  parser.Parse(line, start, line.size(), out);
  ASSERT_EQ(out.size(), 4u);
  const int states[] = {kVersionStored, kVersionFailed, 3, kVersionReference};
  // The fourth entry was written from stored with the last argument true: its dates and part come
  // back the same, only the state differs.
  const VersionEntry* written[] = {&stored, &zipped, &archived, &stored};
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].state, states[i]) << i;
    EXPECT_EQ(out[i].fileTime, written[i]->fileTime) << i;
    EXPECT_EQ(out[i].backupDate, written[i]->backupDate) << i;
    EXPECT_EQ(out[i].zipPart, written[i]->zipPart) << i;
  }
}

TEST_F(DatabaseFormat, DamagedVersionsAreLeftOutNeverTurnedIntoOthers) {
  struct Case {
    const char* text;
    size_t kept;       // a damaged version is left out alone: the others of the line stay
    const char* what;  // the damage noted first, null for none
  } cases[] = {
      {"|4294967308,240517:0930>240518|*240517:0930>240518", 1, "version mark out of range"},  // not mark 12
      {"|32768,240517:0930>240518", 0, "version mark out of range"},
      {"|*240517:0930>240518Z99999|*240517:0930>240518Z2", 1, "ZIP part number out of range"},
      {"|*241317:0930>240518", 0, "version damaged"},  // month 13
      {"|*240230:0930>240518", 0, "version damaged"},  // 30 February
      {"|*240517:2460>240518", 0, "version damaged"},  // minute 60
      {"|x240517:0930>240518|*240517:0930>240518", 1, "version damaged"},
      {"|*240517:0930>240518", 1, nullptr},
  };
  VersionParser parser;
  // One vector serves every case, so Parse has to empty it first: the first case leaves one
  // version in it and the second expects none.
  std::vector<VersionEntry> out;
  for (const Case& c : cases) {
    std::string s = c.text;
    std::vector<EntryDamage> damage;
    EXPECT_EQ(parser.Parse(s, 0, s.size(), out, &damage), c.what == nullptr) << c.text;
    EXPECT_EQ(out.size(), c.kept) << c.text;
    ASSERT_EQ(damage.empty(), c.what == nullptr) << c.text;
    if (c.what) {
      EXPECT_STREQ(damage[0].what, c.what) << c.text;
    }
  }
}

TEST_F(DatabaseFormat, HeaderAndPrimaryBackupLines) {
  EXPECT_EQ(FormatFirstLine(), "#2 Chronoarchive Database");
  EXPECT_EQ(ParseFormatNumber(FormatFirstLine()), 2);
  EXPECT_EQ(ParseFormatNumber("Chronoarchive Database"), -1);
  // The value starts after 20 characters: 12 for the key with its colon, then 8 blanks.
  EXPECT_EQ(FormatHeaderLine("Source Path", "C:\\Data"), "Source Path:        C:\\Data");
  MyCString key, value;
  ASSERT_TRUE(ParseHeaderLine("Source Path:        C:\\Data  ", key, value));
  EXPECT_EQ(key, "Source Path");
  EXPECT_EQ(value, "C:\\Data");

  // The same object takes several lines, so a field absent from a line must be reset: the older
  // form has to clear hasArchivedVolume, which the line before had set.
  PrimaryBackupLine p;
  ASSERT_TRUE(ParsePrimaryBackupLine("2004-03-15 F 5120 100 A", p));
  EXPECT_TRUE(p.full && p.hasVolume && p.hasArchivedVolume && p.archivingPending);
  EXPECT_EQ(p.volume, 5120u);
  EXPECT_EQ(p.archivedVolume, 100u);
  EXPECT_EQ(FormatPrimaryBackupLine(p), "2004-03-15 F 5120 100 A");
  ASSERT_TRUE(ParsePrimaryBackupLine("2004-03-16 I 7", p));  // the older form
  EXPECT_FALSE(p.hasArchivedVolume);
  // A volume of 0 is written as 1, and the second number is written even though the line read had
  // none.
  p.volume = 0;
  EXPECT_EQ(FormatPrimaryBackupLine(p), "2004-03-16 I 1 1");
  EXPECT_FALSE(ParsePrimaryBackupLine("2004-13-16 I 7", p));
  EXPECT_FALSE(ParsePrimaryBackupLine("# Copy Runs:", p));
}

TEST_F(DatabaseFormat, PrimaryBackupsHeadingOpensTheSectionOnlyAtTheStartOfALine) {
  struct Case {
    const char* line;
    bool heading;
  } cases[] = {{"# Primary Backups:", true},          {"# primary backups:", true},
               {"# Primary Backups: 2", true},        {"001 Disc # Primary Backups:", false},
               {" # Primary Backups:", false},        {"# Primary Backups", false},
               {"# Copy Runs:", false},               {"", false}};
  // The heading is matched as a prefix without regard to case: text may follow the colon, but the
  // colon is required.
  for (const Case& c : cases) EXPECT_EQ(IsPrimaryBackupsHeading(c.line), c.heading) << c.line;
}

// The reader trims a line's end and takes one backslash off a root: the root line is written
// so that it gives the same path back.
TEST_F(DatabaseFormat, RootLines) {
  // Line breaks turn into blanks, since a break would split the line. A root that then ends in
  // white space gets a closing backslash, which shields it from the trimming: "C:\Flat" with a
  // newline becomes "*C:\Flat \".
  struct Case {
    const char* root;
    const char* line;
  } cases[] = {{"C:\\Data", "*C:\\Data"},         {"C:\\Data\\", "*C:\\Data\\"},
               {"C:\\Flat ", "*C:\\Flat \\"},     {"C:\\Flat\n", "*C:\\Flat \\"},
               {"C:\\Flat\t", "*C:\\Flat\t\\"},   {" C:\\Lead", "* C:\\Lead"},
               {"C:\\a\nb", "*C:\\a b"}};
  for (const Case& c : cases) EXPECT_EQ(FormatRootLine(c.root), c.line) << c.root;
}

TEST_F(DatabaseFormat, EntryFieldsAndPresenceHistory) {
  std::string line = "name";
  AppendEntryFields(line, 0xabc, 4096);
  line += "|*240517:0930>240518?240101-240301?240401-240402";
  // In "name||abc,4096" the double bar is at 4, so the second bar, at 5, is passed.
  EntryFields f = ParseEntryFields(line, line.find("||") + 1, 2);  // where the reader says the fields begin
  EXPECT_TRUE(f.hasCrc);
  EXPECT_EQ(f.crc, 0xabcu);
  EXPECT_EQ(f.size, 4096u);
  EXPECT_EQ(line.substr(f.versionStart, f.versionEnd - f.versionStart), "|*240517:0930>240518");
  ASSERT_NE(f.historyStart, std::string::npos);
  auto ranges = ParsePresenceHistory(line.substr(f.historyStart), true);
  ASSERT_EQ(ranges.size(), 2u);
  std::string out;
  for (const auto& r : ranges) AppendPresenceRange(out, r.first, r.last);
  EXPECT_EQ(out, "?240101-240301?240401-240402");
  // A range whose end lies before its start is kept with its ends swapped, not dropped.
  EXPECT_EQ(ParsePresenceHistory("?240301-240101", true)[0].first, DateValue(Local(2024, 1, 1)));  // turned round
}
