// Entry lines of the backup database: level prefixes, path shortening, reading entries with
// their format errors, the value of a date directory and the source path of a database.
#include "catalog/database_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "catalog/destination_files.h"
#include "settings/app_context.h"
#include "fileio/temp_directory.h"
#include "platform/volumes/volumes.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "zipfile/zip_archive_interface.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Joins lines as a database file holds them: CR LF after each one, the last included.
std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A part as the writer lays it out, with the given primary-backup and file lines.
std::string Part(const std::string& source, const std::vector<std::string>& primary,
                 const std::vector<std::string>& files) {
  // The source follows the padding unchanged, so a caller can put blanks around the path to see
  // them trimmed. The "# <EOF>" line at the end is where ReadDataBaseEntry stops.
  std::vector<std::string> l = {"#2 Chronoarchive Database", "Source Path:        " + source,
                                "Processing Time:    2008-11-12 21:30", "# External Media:", "#", "#",
                                "# Primary Backups:"};
  l.insert(l.end(), primary.begin(), primary.end());
  l.push_back("# Copy Runs:");
  l.push_back("# Files:");
  l.insert(l.end(), files.begin(), files.end());
  l.push_back("# <EOF>");
  return Lines(l);
}

// Gives each test a C: drive of its own: Write puts a file under "home" in the temporary folder,
// and W names the same file as the program sees it, so Write("dest/x") and W("dest\\x") belong
// together. The database search is reset because C:\dest is a different folder in each test.
class DatabaseLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    fs::create_directories(dir_ / "home/dest");
    ResetDataBaseSearchMemory();
  }
  // Runs also when an ASSERT ends a test early, so a temporary folder set by one test does not
  // reach the next.
  void TearDown() override { SetAppTempDir(MyCString()); }
  void Write(const std::string& rel, const std::string& content) const { dir_.WriteFile("home/" + rel, content); }
  static MyCString W(const std::string& rel) { return MyCString(("C:\\" + rel).c_str()); }

  TempDir dir_;
};

// One ">" stands before the number for each digit beyond the first, so the reader knows how many
// digits belong to the level even if the name itself starts with a digit. 100 has three digits and
// becomes ">>100", 5 characters used.
TEST(LevelPrefix, WrittenAndReadBack) {
  struct {
    int level;
    const char* text;
    int used;
  } cases[] = {{0, "0", 1},        {9, "9", 1},          {10, ">10", 3},        {99, ">99", 3},
               {100, ">>100", 5},  {999, ">>999", 5},    {1000, ">>>1000", 7},  {9999, ">>>9999", 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(MakeLevelPrefix(c.level), MyCString(c.text)) << c.level;
    // A start value no case expects, so a count left unset would show.
    int used = -5;
    EXPECT_EQ(ParseLevelPrefix(c.text, used), c.level) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
  // A negative level is written as level 0.
  EXPECT_EQ(MakeLevelPrefix(-3), MyCString("0"));
}

TEST(LevelPrefix, MalformedPrefixes) {
  // Beyond three '>' a count is outside the format, however it is written: nothing wraps into
  // a small level.
  for (const char* text : {">5", ">a1", "", "a", ">>12", "#", "*x", ">>>", ">>>>12345", ">>>>>>>>>>0000000000x",
                           ">>>>>>>>>4294967296x", ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>"}) {
    // Starts at a value other than 0, since a failed parse must set the count to 0. ">>12" fails
    // because two signs call for three digits.
    int used = 7;
    EXPECT_EQ(ParseLevelPrefix(text, used), -1) << text;
    EXPECT_EQ(used, 0) << text;
  }
  // TakeLevelPrefix cuts the prefix off the string when it is valid and leaves the string as it
  // was when it is not.
  MyCString s = ">42rest";
  EXPECT_EQ(TakeLevelPrefix(s), 42);
  EXPECT_EQ(s, MyCString("rest"));
  MyCString bad = ">x1rest";
  EXPECT_EQ(TakeLevelPrefix(bad), -1);
  EXPECT_EQ(bad, MyCString(">x1rest"));
}

// The folders a path shares with the previous one, counted from the left, are replaced by their
// number. "C:", "Data" and "Docs" are three shared folders, so "3b.txt" is left. The last part is
// the name and does not count, and the count stops at the first bar: in "a\b|c\e" only "a" is
// shared.
TEST(LevelPrefix, PathsShortenedAgainstThePreviousOne) {
  struct {
    const char* previous;
    const char* path;
    const char* result;
  } cases[] = {
      {"C:\\Data\\Docs\\a.txt", "C:\\Data\\Docs\\b.txt", "3b.txt"},
      {"", "Docs\\A\\x.txt", "0Docs\\A\\x.txt"},
      {"Docs\\A\\x.txt", "Docs\\A\\y.txt", "2y.txt"},
      {"Docs\\A\\y.txt", "Docs\\B.txt", "1B.txt"},
      {"Docs\\B.txt", "Other.txt", "0Other.txt"},
      {"Docs\\A\\x.txt", "docs\\A\\x.txt", "0docs\\A\\x.txt"},  // case counts
      {"a\\b|c\\d", "a\\b|c\\e", "1b|c\\e"},                    // the fields are never shared
  };
  for (const auto& c : cases) {
    MyCString path = c.path;
    ShortenPathByLevels(path, c.previous);
    EXPECT_EQ(path, MyCString(c.result)) << c.path;
  }
  // Twelve shared folders, d0 to d11, need a level of two digits and so the longer prefix form.
  std::string deep;
  for (int i = 0; i < 12; ++i) deep += "d" + std::to_string(i) + "\\";
  MyCString path = (deep + "new.txt").c_str();
  ShortenPathByLevels(path, (deep + "old.txt").c_str());
  EXPECT_EQ(path, MyCString(">12new.txt"));
}

// The index returned counts from the start of the string, not from the start of the search. A
// negative start searches from the beginning, and a start beyond the end finds nothing.
TEST(LevelPrefix, CharacterSearches) {
  EXPECT_EQ(FindCharIndex("ab|c|", '|'), 2);
  EXPECT_EQ(FindCharIndex("abc", '|'), -1);
  EXPECT_EQ(FindCharIndexFrom("ab|c|", '|', 3), 4);
  EXPECT_EQ(FindCharIndexFrom("ab|c|", '|', -9), 2);
  EXPECT_EQ(FindCharIndexFrom("ab|c|", '|', 99), -1);
}

TEST(EntryNames, NamesThatLeaveTheirFolder) {
  for (const char* name : {"a.txt", "Docs\\A\\x.txt", "a..b.txt", "..a\\b", "x\\...\\y", "", ".x", "FTP1:x"})
    EXPECT_TRUE(IsSafeEntryName(name)) << name;
  // A part "." or ".." is refused wherever it stands, even in "a/../b", which would stay inside
  // its folder; both slashes separate parts. Dots within a longer part, as in "a..b.txt", are an
  // ordinary name. A single letter with a colon counts as a drive even without a backslash.
  for (const char* name : {"..", "..\\x", "a\\..\\..\\x", "a\\..", "a/../b", "\\abs", "/etc/passwd",
                           "C:\\Windows", "c:x", "\\\\server\\share\\x", ".", ".\\x", "a\\.\\b",
                           "FTP01:\\x", "FTP02:/x"})
    EXPECT_FALSE(IsSafeEntryName(name)) << name;
}

// Below level 0 a rest goes on from its folder: a part like "L:2" is a name there, not a drive.
// The copy program keeps only rests its writer gives back as read.
TEST(EntryNames, RestsBelowTheirFolder) {
  // Being kept is the stricter test: each rest kept here is also safe, but not the other way
  // round. Empty parts, as in "Docs\\x" or after a closing backslash, and parts starting with "/"
  // are safe yet not kept. An empty rest is kept at level 0 and not at level 2.
  struct Case {
    const char* rest;
    int level;
    bool safe;
    bool kept;
  } cases[] = {
      {"a.txt", 0, true, true},        {"L:2\\x", 1, true, true},       {"L:2\\x", 0, false, false},
      {"FTP01:\\x", 2, true, true},    {"..\\x", 1, false, false},      {"a\\.\\b", 3, false, false},
      {"\\abs", 1, false, false},      {"/abs", 1, false, false},       {"", 0, true, true},
      {"", 2, true, false},            {"Docs\\", 0, true, false},      {"Docs\\\\x", 0, true, false},
      {"A\\", 1, true, false},         {"a\\\\b", 1, true, false},      {"a b \\c", 1, true, true},
      {"L6\\/L7\\x", 0, true, false},  {"a\\/b", 2, true, false},       {"a/b\\c", 1, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeEntryNameRest(c.rest, c.level) != FALSE, c.safe) << c.rest << " at " << c.level;
    EXPECT_EQ(IsKeptEntryNameRest(c.rest, c.level) != FALSE, c.kept) << c.rest << " at " << c.level;
  }
}

// One file is read entry by entry to the end marker. Lines that give no entry are passed over
// within a call, so the seven entries expected below come from a file with more lines than that.
TEST_F(DatabaseLinesTest, EntriesWithLevelsNamesAndFormatErrors) {
  Write("dest/part.dat", Lines({
                             "*C:\\Data\\",
                             "0Docs\\A\\x.txt||1a2b3c4d,10|*081112:2130>081112",
                             "2y.txt||,5",
                             ">12deep.txt|,1",
                             "3name?081101-081112",
                             "4nobar",
                             "x bad line",
                             "",
                             "a",
                             "0..\\..\\evil.txt||,1",
                             "1sub\\..\\..\\x||,1",
                             "0C:\\evil||,1",
                             "0\\abs||,1",
                             "0a..b.txt||,1   ",
                             "# <EOF>",
                             "0after||,1",
                         }));
  CInFile in;
  ASSERT_TRUE(in.Init(W("dest\\part.dat")));
  StringArray errors;
  MyCString line, name;
  // Neither start value fits the first entry, the root line, which gives level -1 and boundary 0.
  int level = 9, boundary = 9;
  struct Expected {
    int level;
    const char* name;
    int boundary;
  };
  // In mode 1 the boundary is the index of the first "|" or "?" in the line, prefix included:
  // "0Docs\A\x.txt" is 13 characters long, so its bar is at 13. "4nobar" has neither sign: its
  // name comes back empty and the boundary is the line's length, 6.
  std::vector<Expected> expected = {
      {-1, "C:\\Data", 0}, {0, "Docs\\A\\x.txt", 13}, {2, "y.txt", 6}, {12, "deep.txt", 11},
      {3, "name", 5},      {4, "", 6},                {0, "a..b.txt", 9},
  };
  for (const auto& e : expected) {
    ASSERT_TRUE(ReadDataBaseEntry(in, line, level, name, boundary, &errors, 1)) << e.name;
    EXPECT_EQ(level, e.level) << e.name;
    EXPECT_EQ(name, MyCString(e.name));
    EXPECT_EQ(boundary, e.boundary) << e.name;
  }
  EXPECT_EQ(line, MyCString("0a..b.txt||,1"));  // trailing white space cut
  // The end marker ends the reading for good: the call fails, leaves the marker in line and
  // empties the name, and the entry after it is not returned.
  EXPECT_FALSE(ReadDataBaseEntry(in, line, level, name, boundary, &errors, 1));
  EXPECT_EQ(line, MyCString("# <EOF>"));
  EXPECT_TRUE(name.IsEmpty());

  // One line each for the line without a prefix and for the four names that would lead out of
  // the destination.
  ASSERT_EQ(errors.GetCount(), 5);
  // Each message carries a time stamp before the text; the group takes out the line as the reader
  // reported it. The empty line and the lone "a" are skipped without a message.
  const std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}   Format error in Data Base File: (.*))");
  std::vector<std::string> reported;
  for (int i = 0; i < errors.GetCount(); ++i) {
    std::smatch m;
    std::string text = static_cast<LPCTSTR>(errors.GetAt(i));
    ASSERT_TRUE(std::regex_match(text, m, form)) << text;
    reported.push_back(m[1]);
  }
  EXPECT_EQ(reported, (std::vector<std::string>{"x bad line", "0..\\..\\evil.txt||,1", "1sub\\..\\..\\x||,1",
                                                "0C:\\evil||,1", "0\\abs||,1"}));
  in.Close();
}

TEST_F(DatabaseLinesTest, ALineHoldingANulByteIsAFormatError) {
  // The NUL bytes are added as a std::string of given length, because a literal would end at the
  // first one. Cut there, the line would look like an entry without fields.
  Write("dest/part.dat", Lines({"0b c.txt" + std::string(2, '\0') + "||11,101|*040315:2100>040315", "0ok.txt||,1"}));
  CInFile in;
  ASSERT_TRUE(in.Init(W("dest\\part.dat")));
  StringArray errors;
  MyCString line, name;
  int level = 0, boundary = 0;
  // One call passes over the damaged line, notes it and returns the entry after it.
  ASSERT_TRUE(ReadDataBaseEntry(in, line, level, name, boundary, &errors, 2));
  EXPECT_EQ(name, MyCString("ok.txt"));
  EXPECT_EQ(errors.GetCount(), 1);
  in.Close();
}

TEST_F(DatabaseLinesTest, FieldBoundaryOfTheSecondModeAndTheEndOfTheFile) {
  // In mode 2 the boundary is the index of the second bar, whether it follows the first directly,
  // at 7 in the first line, or after the size, at 9 in the second. Without a bar it is the index
  // of the "?", 6 in the third.
  Write("dest/part.dat", Lines({"0a.txt||1a2b3c4d,5|*081112:2130>081112", "1b.txt|,5|x", "2c.txt?081101-081112"}));
  CInFile in;
  ASSERT_TRUE(in.Init(W("dest\\part.dat")));
  MyCString line, name;
  int level = 0, boundary = 0;
  ASSERT_TRUE(ReadDataBaseEntry(in, line, level, name, boundary, nullptr, 2));
  EXPECT_EQ(name, MyCString("a.txt"));
  EXPECT_EQ(boundary, 7);
  ASSERT_TRUE(ReadDataBaseEntry(in, line, level, name, boundary, nullptr, 2));
  EXPECT_EQ(name, MyCString("b.txt"));
  EXPECT_EQ(boundary, 9);
  ASSERT_TRUE(ReadDataBaseEntry(in, line, level, name, boundary, nullptr, 2));
  EXPECT_EQ(name, MyCString("c.txt"));
  EXPECT_EQ(boundary, 6);
  // The file has no end marker. Reading then ends with an empty line, which tells this end from
  // the one at "# <EOF>".
  EXPECT_FALSE(ReadDataBaseEntry(in, line, level, name, boundary, nullptr, 2));
  EXPECT_TRUE(line.IsEmpty());
  in.Close();
}

// The value is the first number of the primary-backup line with the directory's date. It counts
// only while the directory exists and is not marked as archived; otherwise the result is 0.
TEST_F(DatabaseLinesTest, ValueOfADateDirectory) {
  Write("dest/" + std::string(MakeDataBaseFileName(24)),
        Part("C:\\Data", {"2008-10-01 F 900 900", "2008-11-12 I 5120 0 A"}, {"*C:\\Data", "0a.txt||,1"}));
  fs::create_directories(dir_ / "home/dest/2008-11-12");
  fs::create_directories(dir_ / "home/dest/2008-10-01");
  const MyCString dest = W("dest");
  EXPECT_EQ(GetDateDirDataBaseValue(dest, "2008-11-12", TRUE), 5120);
  EXPECT_EQ(GetDateDirDataBaseValue(dest + "\\", "2008-10-01", TRUE), 900);
  EXPECT_EQ(GetDateDirDataBaseValue(dest, "2008-12-24", TRUE), 0);  // no such directory
  fs::create_directories(dir_ / "home/dest/2008-12-24");
  EXPECT_EQ(GetDateDirDataBaseValue(dest, "2008-12-24", TRUE), 0);  // no line
  EXPECT_EQ(GetDateDirDataBaseValue(dest, "..", TRUE), 0);

  // The database line still says 5120; the marker alone turns the value to 0.
  ASSERT_TRUE(WriteArchivedMarker(dest + "\\2008-11-12"));
  EXPECT_EQ(GetDateDirDataBaseValue(dest, "2008-11-12", TRUE), 0);

  // Without the marker test the archive attribute of the date directory decides.
  ASSERT_TRUE(SetFileAttribute(dest + "\\2008-10-01", FILE_ATTRIBUTE_ARCHIVE, 0));
  EXPECT_EQ(GetDateDirDataBaseValue(dest, "2008-10-01", FALSE), 900);
  ASSERT_TRUE(SetFileAttribute(dest + "\\2008-10-01", 0, FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetDateDirDataBaseValue(dest, "2008-10-01", FALSE), 0);
}

TEST_F(DatabaseLinesTest, SourcePathOfThePlainDatabaseAndOfTheZipCopy) {
  // Two databases lie in the folder, and the path comes from the one with the higher number, 24,
  // with the blanks around it trimmed.
  Write("dest/" + std::string(MakeDataBaseFileName(20)), Part("C:\\Old", {}, {}));
  Write("dest/" + std::string(MakeDataBaseFileName(24)), Part("  C:\\Data\\Docs  ", {}, {}));
  EXPECT_EQ(GetSourcePathFromFile(W("dest")), MyCString("C:\\Data\\Docs"));
  EXPECT_TRUE(GetSourcePathFromFile(W("nothing")).IsEmpty());

  // A date directory holding only the ZIP copy of the database.
  Write("stage/" + std::string(MakeDataBaseFileName(23)), Part("C:\\Zipped", {}, {}));
  Write("stage/" + std::string(MakeDataBaseFileName(24)), Part("C:\\Zipped\\New", {}, {}));
  fs::create_directories(dir_ / "home/dest/2008-11-12");
  fs::create_directories(dir_ / "home/tmp");
  // Reading the ZIP copy unpacks it into this folder, so it is created and set before the path is
  // asked for.
  SetAppTempDir(W("tmp\\"));
  {
    // The archive is closed before the block ends, so it is complete on disk when
    // GetSourcePathFromFile opens it. The second argument of AddFile is the name inside the
    // archive, without the staging folder.
    CZipArchiveInterface zip(W("tmp"));
    ASSERT_EQ(zip.OpenForUpdate(W("dest\\2008-11-12\\") + kZipDataBaseCopyName), 0);
    ASSERT_TRUE(zip.AddFile(W("stage\\") + MakeDataBaseFileName(23), MakeDataBaseFileName(23)));
    ASSERT_TRUE(zip.AddFile(W("stage\\") + MakeDataBaseFileName(24), MakeDataBaseFileName(24)));
    ASSERT_TRUE(zip.Close());
  }
  // The rule of the higher number holds inside the archive too: 24 wins over 23.
  EXPECT_EQ(GetSourcePathFromFile(W("dest\\2008-11-12")), MyCString("C:\\Zipped\\New"));
  // Nothing of the extraction stays in the temporary folder.
  int left = 0;
  // Counts files at any depth; an empty folder left behind would not matter.
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "home/tmp"))
    if (e.is_regular_file()) ++left;
  EXPECT_EQ(left, 0);

  SetAppTempDir(MyCString());
}

}  // namespace
