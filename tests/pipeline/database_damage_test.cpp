// Parts that are damaged, cut short, empty or of another format, read with the reader's rules.
#include <gtest/gtest.h>

#include <memory>

#include "database_test_support.h"
#include "catalog/database_format.h"
#include "pipeline/copy_run_database.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

using namespace dbtest;

namespace {

const char* kHead =
    "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\nProcessing Time:    2004-03-15 21:30\r\n"
    "# External Media:\r\n#\r\n#\r\n# Primary Backups:\r\n# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n";

class DamagedPartTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  std::unique_ptr<CopyRunDatabase> Read(const std::string& content) {
    std::string path = dir_.WriteFile("part.dat", content);
    auto db = std::make_unique<CopyRunDatabase>();
    db->Roots().Add(MyCString("C:\\Data"));
    db->Reader().SetFileName(MyCString(path.c_str()));
    EXPECT_TRUE(db->Reader().File().Init(db->Reader().FileName()));
    db->ReadDataBase(5, 1, 0);
    db->Reader().File().Close();
    EXPECT_EQ(TempDir::ReadFile(path), content);  // reading never changes the part
    return db;
  }
  TempDir dir_;
};

}  // namespace

TEST_F(DamagedPartTest, DamagedLineIsSkippedAndReported) {
  auto db = Read(std::string(kHead) + "0a.txt||,1|*040315:2000>040315\r\ngarbage without level\r\n0b.txt||,2|*040315:2000>040315\r\n# <EOF>\r\n");
  ASSERT_EQ(db->FormatErrors().GetCount(), 1);
  EXPECT_NE(db->FormatErrors().GetAt(0).Find("   Format error in Data Base File: garbage without level"), -1);
  EXPECT_EQ(db->Files().Count(), 2);
  EXPECT_TRUE(db->Messages().empty());
}

// Files read one after the other with the same presence history share its bytes; giving one of
// them a history of its own (as a crash recovery or the writer's joining of ranges does) leaves
// the others as they were read, and a copy outside the pool keeps its own.
TEST_F(DamagedPartTest, EqualHistoriesReadInARowAreSharedAndChangedOneAtATime) {
  auto db = Read(std::string(kHead) + "0a.txt||,1|*040315:2000>040315?040301-040315\r\n"
                 "0b.txt||,2|*040315:2000>040315?040301-040315\r\n0c.txt||,3|*040315:2000>040315?040310-040315\r\n"
                 "0d.txt||,4|*040315:2000>040315?040310-040315\r\n0e.txt||,5|*040315:2000>040315\r\n# <EOF>\r\n");
  ASSERT_EQ(db->Files().Count(), 5);
  FileRecord* a = db->Files().At(0);
  FileRecord* b = db->Files().At(1);
  FileRecord* c = db->Files().At(2);
  FileRecord* d = db->Files().At(3);
  EXPECT_EQ(a->PresenceHistory().GetData(), b->PresenceHistory().GetData());
  EXPECT_EQ(c->PresenceHistory().GetData(), d->PresenceHistory().GetData());
  EXPECT_NE(a->PresenceHistory().GetData(), c->PresenceHistory().GetData());
  EXPECT_TRUE(db->Files().At(4)->PresenceHistory().IsEmpty());

  ASSERT_TRUE(b->SetPresenceHistory(MyCString("?040301-040317")));
  ASSERT_TRUE(c->SetPresenceHistory(MyCString("?040310-040312")));  // shorter: still not in place
  auto heap = std::make_unique<FileRecord>();
  ASSERT_TRUE(heap->Copy(*d));
  ASSERT_TRUE(heap->SetPresenceHistory(MyCString("?040101-040101")));
  heap.reset();
  const char* expected[] = {"?040301-040315", "?040301-040317", "?040310-040312", "?040310-040315", ""};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(db->Files().At(i)->PresenceHistory().GetCString(), expected[i]) << i;
}

TEST_F(DamagedPartTest, NamesThatLeaveTheSourceAreFormatErrors) {
  auto db = Read(std::string(kHead) +
                 "0..\\..\\etc\\passwd||,1|*040315:2000>040315\r\n0\\abs.txt||,1|*040315:2000>040315\r\n0D:\\x.txt||,1|*040315:2000>040315\r\n0ok\\..\\..\\y||,1|*040315:2000>040315\r\n0fine.txt||,3|*040315:2000>040315\r\n# <EOF>\r\n");
  EXPECT_EQ(db->FormatErrors().GetCount(), 4);
  ASSERT_EQ(db->Files().Count(), 1);
  EXPECT_EQ(db->Files().At(0)->GetName(), "C:\\Data\\fine.txt");
}

TEST_F(DamagedPartTest, LevelDeeperThanThePreviousNameIsAFormatError) {
  auto db = Read(std::string(kHead) + "0a\\b.txt||,1|*040315:2000>040315\r\n3c.txt||,1|*040315:2000>040315\r\n1d.txt||,1|*040315:2000>040315\r\n# <EOF>\r\n");
  EXPECT_EQ(db->FormatErrors().GetCount(), 1);
  ASSERT_EQ(db->Files().Count(), 2);
  EXPECT_EQ(db->Files().At(1)->GetName(), "C:\\Data\\a\\d.txt");
}

TEST_F(DamagedPartTest, MissingTerminatorKeepsWhatWasRead) {
  auto db = Read(std::string(kHead) + "0a.txt||,1|*040315:2000>040315\r\n");
  ASSERT_EQ(db->Messages().size(), 1u);
  EXPECT_NE(db->Messages()[0].Find("       Terminator line in Data Base File missing"), -1);
  ASSERT_EQ(db->Files().Count(), 1);
  EXPECT_EQ(db->Files().At(0)->GetVersionCount(), 1);
}

TEST_F(DamagedPartTest, SecondFilesHeadingIsReported) {
  auto db = Read(std::string(kHead) + "0a.txt||,1|*040315:2000>040315\r\n# Files:\r\n0b.txt||,1|*040315:2000>040315\r\n# <EOF>\r\n");
  ASSERT_EQ(db->Messages().size(), 1u);
  EXPECT_NE(db->Messages()[0].Find("Format error in Data Base File: # Files:"), -1);
  EXPECT_EQ(db->Files().Count(), 1);
}

TEST_F(DamagedPartTest, EmptyPartGivesNothingAndNoMessage) {
  auto db = Read("");
  EXPECT_EQ(db->Files().Count(), 0);
  EXPECT_TRUE(db->Messages().empty());
  EXPECT_TRUE(db->FormatErrors().GetCount() == 0);
}

TEST_F(DamagedPartTest, WrongHeaderReadsNothing) {
  auto db = Read("#2 Something Else\r\n# Files:\r\n*C:\\Data\r\n0a.txt||,1|*040315:2000>040315\r\n# <EOF>\r\n");
  EXPECT_EQ(db->Files().Count(), 0);
  ASSERT_EQ(db->Messages().size(), 1u);
  EXPECT_NE(db->Messages()[0].Find("   Wrong Header in Data Base File"), -1);
}

TEST_F(DamagedPartTest, FormatNumbers) {
  struct Case { const char* first; int number; size_t messages; } cases[] = {
      {"#2 Chronoarchive Database", 2, 0}, {"#3 Chronoarchive Database", 3, 1},
      {"Chronoarchive Database", -1, 0}, {"#1 Chronoarchive Database", 1, 0},
      // Digits beyond an int never wrap into a known format.
      {"#4294967298 Chronoarchive Database", 0x7FFFFFFF, 1}};
  for (const auto& c : cases) {
    auto db = Read(std::string(c.first) + "\r\n# External Media:\r\n#\r\n# Copy Runs:\r\n# Files:\r\n# <EOF>\r\n");
    EXPECT_EQ(db->Reader().FormatNumber(), c.number) << c.first;
    EXPECT_EQ(db->Messages().size(), c.messages) << c.first;
  }
}

TEST_F(DamagedPartTest, VersionEntries) {
  struct Case { const char* entry; const char* dump; } cases[] = {
      {"|*040315:2130>040315Z3", "[0 2004-03-15 21:30 2004-03-15 z3]"},
      {"|12,040315:2130>040315Z3", "[12 2004-03-15 21:30 2004-03-15 z3]"},
      {"| 040315:2130>040315", "[-1 2004-03-15 21:30 2004-03-15 z-1]"},
      {"|E040315:2130>040315", "[-2 2004-03-15 21:30 2004-03-15 z-1]"},
      {"|*==040315:2130>040315", "[0 2004-03-15 21:30 2004-03-15 z-1]"},
      {"|X040315:2130>040315Z3", ""},
      {"|*040315:2130<040315", ""},
      {"|*0403", ""},
      {"|*041315:2130>040315", ""},
  };
  for (const auto& c : cases) {
    auto db = Read(std::string(kHead) + "0a.txt||,1024" + c.entry + "\r\n# <EOF>\r\n");
    ASSERT_EQ(db->Files().Count(), 1) << c.entry;
    std::string dump = Dump(*db);
    if (*c.dump)
      EXPECT_NE(dump.find(c.dump), std::string::npos) << c.entry << " -> " << dump;
    else
      EXPECT_EQ(db->Files().At(0)->GetVersionCount(), 0) << c.entry << " -> " << dump;
    EXPECT_NE(dump.find("size=1024 crc=0 known=0"), std::string::npos);
  }
}

// A number beyond its field's range costs only its piece: nothing wraps into a small number that
// reads as something else, and the line's good versions stay. A level prefix beyond its range
// leaves no name to hang anything on: that line is a format error.
TEST_F(DamagedPartTest, NumbersOutOfRangeCostOnlyTheirPiece) {
  const char* kGood = "|*040316:2130>040316";
  const char* kGoodDump = " [0 2004-03-16 21:30 2004-03-16 z-1]";
  struct Case {
    const char* line;
    const char* dump;  // of a.txt; null: the line is a format error
    const char* what;
  } cases[] = {
      {"0a.txt||,1|4294967308,040315:2130>040315", "size=1 crc=0 known=0", "version mark out of range"},  // not mark 12
      {"0a.txt||,1|32768,040315:2130>040315", "size=1 crc=0 known=0", "version mark out of range"},
      {"0a.txt||,1|*040315:2130>040315Z65539", "size=1 crc=0 known=0", "ZIP part number out of range"},  // not part 3
      {"0a.txt||1000000000,1|*040315:2130>040315", "size=1 crc=0 known=0 [0 2004-03-15 21:30 2004-03-15 z-1]",
       "CRC out of range"},  // nine hexadecimal digits
      {"0a.txt||,18446744073709551617|*040315:2130>040315", "size=0 crc=0 known=0 [0 2004-03-15 21:30 2004-03-15 z-1]",
       "size out of range"},
      {">>>>>>>>>>>>0000000000000a.txt||,1|*040315:2000>040315", nullptr, "Format error in Data Base File"},  // a level of many '>'
      {">>>>4294967296a.txt||,1|*040315:2000>040315", nullptr, "Format error in Data Base File"},
  };
  for (const Case& c : cases) {
    auto db = Read(std::string(kHead) + c.line + kGood + "\r\n0ok.txt||,5|32767,040315:2130>040315Z32767\r\n# <EOF>\r\n");
    ASSERT_EQ(db->FormatErrors().GetCount(), 1) << c.line;
    EXPECT_NE(db->FormatErrors().GetAt(0).Find(c.what), -1) << db->FormatErrors().GetAt(0);
    EXPECT_NE(db->FormatErrors().GetAt(0).Find(">" + db->Reader().FileName() + "<"), -1) << db->FormatErrors().GetAt(0);
    const std::string dump = Dump(*db);
    EXPECT_NE(dump.find("C:\\Data\\ok.txt root=0 size=5 crc=0 known=0 [32767 2004-03-15 21:30 2004-03-15 z32767]"),
              std::string::npos)
        << c.line << " -> " << dump;
    ASSERT_EQ(db->Files().Count(), c.dump ? 2 : 1) << c.line;
    if (c.dump) {
      EXPECT_NE(dump.find(std::string("C:\\Data\\a.txt root=0 ") + c.dump + kGoodDump + " h="), std::string::npos)
          << c.line << " -> " << dump;
      EXPECT_NE(db->FormatErrors().GetAt(0).Find("file >C:\\Data\\a.txt<"), -1) << db->FormatErrors().GetAt(0);
    }
  }
}

// A size the format allows but no file reaches is held as the largest size a run's record
// keeps, not cut to a small one.
TEST_F(DamagedPartTest, SizeBeyondTheRecordsRangeIsHeldAtItsLargest) {
  for (const char* size : {"140737488355328", "9223372036854775807"}) {
    auto db = Read(std::string(kHead) + "0a.txt||,1|*040315:2130>040315\r\n0b.txt||," + size +
                   "|*040315:2130>040315\r\n# <EOF>\r\n");
    EXPECT_EQ(db->FormatErrors().GetCount(), 0) << size;
    ASSERT_EQ(db->Files().Count(), 2) << size;
    EXPECT_EQ(db->Files().At(0)->size, 1);
    EXPECT_EQ(db->Files().At(1)->size, FileRecord::kMaxSize) << size;
    EXPECT_EQ(db->Files().At(1)->GetVersionCount(), 1);
  }
}

TEST_F(DamagedPartTest, OverlongLineIsOneFormatErrorNotTwoEntries) {
  // The tail after the string maximum would read as an entry of its own.
  std::string name(MyCString::kMaxLength - 1, 'n');
  auto db = Read(std::string(kHead) + "0" + name + "0tail.txt||,7|*040315:2000>040315\r\n0ok.txt||,5|*040315:2000>040315\r\n# <EOF>\r\n");
  EXPECT_EQ(db->FormatErrors().GetCount(), 1);
  ASSERT_EQ(db->Files().Count(), 1);
  EXPECT_EQ(db->Files().At(0)->GetName(), "C:\\Data\\ok.txt");
}

TEST_F(DamagedPartTest, RootLineWithoutPathIsAFormatErrorAndOwnsNothing) {
  for (const char* root : {"*\\", "* "}) {
    auto db = Read(std::string(kHead) + "0a.txt||,1|*040315:2000>040315\r\n" + root + "\r\n0b.txt||,2|*040315:2000>040315\r\n# <EOF>\r\n");
    // The root line and the entry below it are reported; b.txt is not given to C:\Data.
    EXPECT_EQ(db->FormatErrors().GetCount(), 2) << root;
    ASSERT_EQ(db->Files().Count(), 1) << root;
    EXPECT_EQ(db->Files().At(0)->GetName(), "C:\\Data\\a.txt");
  }
}

// File times are read without converting each one alone: they must come out as the time
// conversion gives them on every day, the days of a clock change and the range ends included.
TEST_F(DamagedPartTest, FileTimesAcrossClockChanges) {
  {
    ScopedTimeZone zone("Europe/Berlin");
    SetDateBounds();
    // (Times inside the hour skipped or repeated by a clock change have no one answer.)
    const char* stamps[] = {"040328:0130", "040328:0330", "040328:2359", "041031:0130", "041031:0300",
                            "041031:1200", "040329:1745", "800101:0000", "800101:0001", "371230:2359",
                            "371231:0000", "371231:2359", "750615:1200"};
    std::string part = kHead;
    for (size_t i = 0; i < sizeof stamps / sizeof *stamps; ++i)
      part += "0f" + std::to_string(i) + ".txt||,1|*" + stamps[i] + ">040101\r\n";
    auto db = Read(part + "# <EOF>\r\n");
    ASSERT_EQ(db->Files().Count(), static_cast<int>(sizeof stamps / sizeof *stamps));
    for (int i = 0; i < db->Files().Count(); ++i) {
      auto* r = db->Files().At(i);
      const TimeValue alone = ParseShortDateTime(MyCString(stamps[i]));
      if (!dbformat::IsValid(alone)) {
        EXPECT_EQ(r->GetVersionCount(), 0) << stamps[i];
        continue;
      }
      ASSERT_EQ(r->GetVersionCount(), 1) << stamps[i];
      EXPECT_EQ(r->GetVersion(0)->fileTime.GetTime(), alone.GetTime()) << stamps[i];
    }
  }
  SetDateBounds();
}

TEST_F(DamagedPartTest, OlderFormats) {
  // Format 1: one bar after the name; format 0: no CRC and no size.
  auto one = Read("#1 Chronoarchive Database\r\n# External Media:\r\n#\r\n# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n"
                  "0a.txt|0000abcd,12|*040315:2130>040315\r\n# <EOF>\r\n");
  EXPECT_NE(Dump(*one).find("size=12 crc=abcd known=1 [0 2004-03-15 21:30"), std::string::npos) << Dump(*one);
  auto zero = Read("#0 Chronoarchive Database\r\n# External Media:\r\n#\r\n# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n"
                   "0a.txt|*040315:2130>040315\r\n# <EOF>\r\n");
  EXPECT_NE(Dump(*zero).find("size=0 crc=0 known=0 [0 2004-03-15 21:30"), std::string::npos) << Dump(*zero);
}

// A damaged part read as a run reads it and written back: what the writer wrote reads back
// without a format error or a message and is written again byte for byte, so the damage is
// repaired or refused the same way every time and nothing that was kept changes on the way.
TEST_F(DamagedPartTest, WrittenBackReadsBackAndIsWrittenTheSame) {
  const std::string entry = "||,1|*040315:2000>040315";
  struct Case {
    const char* what;
    std::string media;    // the external-media lines
    std::string backups;  // the primary-backup lines
    std::string files;    // the lines after "# Files:"
    int errors;           // format errors of the first read
    std::string written;  // what the writer writes from "# External Media:" to "# Files:"
    std::string entries;  // and after "# Files:"
  } cases[] = {
      {"root ending in a blank before its backslash", "", "", "*C:\\Flat \\\r\n0a.txt" + entry + "\r\n", 0, "",
       "*C:\\Flat \\\r\n0a.txt" + entry + "\r\n"},
      {"root ending in an LF before its backslash", "", "", "*C:\\Flat\n\\\r\n0a.txt" + entry + "\r\n", 0, "",
       "*C:\\Flat \\\r\n0a.txt" + entry + "\r\n"},
      {"root with two trailing backslashes", "", "", "*C:\\Flat\\\\\r\n0a.txt" + entry + "\r\n", 0, "",
       "*C:\\Flat\r\n0a.txt" + entry + "\r\n"},
      {"root of backslashes only", "", "", "*\\\\\r\n0a.txt" + entry + "\r\n", 2, "", ""},
      // The section is the one its heading opens, not the lines after a media line naming it.
      {"media line holding the primary-backups heading", "001 Disc # Primary Backups:\r\n2004-03-01 I 300 100 A\r\n",
       "2004-03-15 I 1 0 A\r\n", "", 0,
       "001 Disc # Primary Backups:\r\n2004-03-01 I 300 100 A\r\n#\r\n#\r\n# Primary Backups:\r\n"
       "2004-03-15 I 1 0 A\r\n",
       ""},
      {"empty name below level 0", "", "", "0Docs\\a.txt" + entry + "\r\n1" + entry + "\r\n1b.txt" + entry + "\r\n", 1,
       "", "*C:\\Data\r\n0Docs\\a.txt" + entry + "\r\n1b.txt" + entry + "\r\n"},
      {"line without bars below level 0", "", "", "0Docs\\a.txt" + entry + "\r\n2004-03-15 I 1 0 A\r\n", 1, "",
       "*C:\\Data\r\n0Docs\\a.txt" + entry + "\r\n"},
      {"name ending in a backslash", "", "", "0Docs\\A\\x.txt" + entry + "\r\n0Docs\\A\\" + entry + "\r\n", 1, "",
       "*C:\\Data\r\n0Docs\\A\\x.txt" + entry + "\r\n"},
      {"doubled backslash in a name", "", "", "0Docs\\A\\x.txt" + entry + "\r\n0Docs\\\\y.txt" + entry + "\r\n", 1, "",
       "*C:\\Data\r\n0Docs\\A\\x.txt" + entry + "\r\n"},
      // Below its folder a part holding a colon is a name, not a drive: it reads as written.
      {"colon in a part below the first", "", "",
       "0L1\\L2\\a.txt" + entry + "\r\n0L1\\L:2\\b.txt" + entry + "\r\n1L:3\\c.txt" + entry + "\r\n", 0, "",
       "*C:\\Data\r\n0L1\\L2\\a.txt" + entry + "\r\n1L:2\\b.txt" + entry + "\r\n1L:3\\c.txt" + entry + "\r\n"},
      {"empty name at level 0 (the source path itself)", "", "", "0" + entry + "\r\n", 0, "",
       "*C:\\Data\r\n0" + entry + "\r\n"},
  };
  const std::string start = "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string part = start + c.media + "#\r\n#\r\n# Primary Backups:\r\n" + c.backups +
                             "# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n" + c.files + "# <EOF>\r\n";
    auto readAndWrite = [&](const std::string& from, const std::string& to, int& errors, size_t& messages) {
      auto db = std::make_unique<CopyRunDatabase>();
      SetRun(*db);
      db->Roots().Add(MyCString("C:\\Data"));
      db->Reader().SetFileName(DriveForm(from));
      EXPECT_TRUE(db->Reader().File().Init(db->Reader().FileName()));
      db->ReadDataBase(5, 1, 0);
      db->ConvertDateDirToArchived(DriveForm(dir_ / "dest"));
      db->Reader().File().Close();
      errors = db->FormatErrors().GetCount();
      messages = db->Messages().size();
      SetRun(*db);
      EXPECT_TRUE(db->WriteDataBase(DriveForm(to), 5) || c.entries.empty());
      return TempDir::ReadFile(to);
    };
    int errors = 0;
    size_t messages = 0;
    const std::string a = readAndWrite(dir_.WriteFile("part.dat", part), dir_ / "a.dat", errors, messages);
    EXPECT_EQ(errors, c.errors);
    const std::string b = readAndWrite(dir_ / "a.dat", dir_ / "b.dat", errors, messages);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(messages, 0u);
    EXPECT_EQ(b, a);
    const size_t media = a.find("# External Media:\r\n");
    const size_t copyRuns = a.find("# Copy Runs:\r\n");
    const size_t files = a.find("# Files:\r\n");
    ASSERT_TRUE(media != std::string::npos && copyRuns != std::string::npos && files != std::string::npos) << a;
    const std::string head = a.substr(media + 19, copyRuns - media - 19);
    EXPECT_EQ(head, c.written.empty() ? std::string("#\r\n#\r\n# Primary Backups:\r\n") : c.written);
    EXPECT_EQ(a.substr(files + 10), c.entries + "# <EOF>\r\n");
  }
}

TEST_F(DamagedPartTest, RemovedSourcePathIsKeptFlat) {
  auto db = Read(std::string(kHead) + "0a.txt||,1|*040315:2000>040315\r\n*C:\\Gone\\\r\n0sub\\b.txt||,2|*040315:2000>040315\r\n1c.txt||,3|*040315:2000>040315\r\n# <EOF>\r\n");
  ASSERT_EQ(db->Roots().Count(), 2u);
  EXPECT_EQ(db->Roots().Path(1), "C:\\Gone");
  std::string dump = Dump(*db);
  EXPECT_NE(dump.find("C:\\Gone\\sub\\b.txt root=1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("C:\\Gone\\sub\\c.txt root=1"), std::string::npos) << dump;
}

TEST(PresenceHistory, Normalisation) {
  struct Case { const char* in; const char* out; BOOL changed; } cases[] = {
      {"?040101-040110?040115-040120", "?040101-040110?040115-040120", FALSE},
      {"?040101-040110?040111-040120", "?040101-040120", TRUE},     // touching
      {"?040110-040101", "?040101-040110", TRUE},                   // turned round
      {"?040115-040120?040101-040110", "?040101-040110?040115-040120", TRUE},
      {"?049901-040110?040115-040120", "?040115-040120", TRUE},     // invalid date dropped
      {"?040101-040110x", "?040101-040110", TRUE},                  // a rest that is no range
      {"?040101-040110#040115-040120?040201-040202", "?040101-040110?040201-040202", TRUE},
      {"", "", FALSE},
  };
  for (const auto& c : cases) {
    MyCString h(c.in);
    EXPECT_EQ(CopyRunDatabase::NormalizePresenceHistory(h), c.changed) << c.in;
    EXPECT_EQ(h, c.out) << c.in;
  }
  EXPECT_TRUE(IsDateInPresenceHistory(D(2004, 1, 10), MyCString("?040101-040110")));
  EXPECT_FALSE(IsDateInPresenceHistory(D(2004, 1, 11), MyCString("?040101-040110")));
  EXPECT_TRUE(IsDateInPresenceHistory(D(2004, 1, 16), MyCString("?040101-040110?040115-040120")));
  EXPECT_FALSE(IsDateInPresenceHistory(D(2004, 1, 16), MyCString()));
}

TEST(PresenceHistory, FullBackupJoinsRangesWithoutABackupBetween) {
  CopyRunDatabase db;
  db.Run().currentPart = 5;
  FileRecord* r = AddFile(db, "C:\\Data\\a", 0, 1, 0, 0, "?040101-040105?040110-040112?040120-040125");
  AddVersion(r, VS_STORED, T(2004, 1, 1), D(2004, 1, 1));
  FileRecord* other = AddFile(db, "C:\\Data\\b", 0, 1, 0, 0, "");
  AddVersion(other, VS_STORED, T(2004, 1, 15), D(2004, 1, 15));  // a backup without file a
  db.CompactPresenceHistories();
  EXPECT_EQ(r->PresenceHistory().GetCString(), "?040101-040112?040120-040125");
}
