// The editor of database entry lines: a damaged piece costs only itself, what is not edited is
// written back as read, and the edits build the same text the copy program writes.
#include "catalog/entry_line.h"

#include <gtest/gtest.h>

#include "support/damaged_entry_lines.h"

using namespace dbformat;

TEST(EntryLine, DamagedPiecesCostOnlyThemselves) {
  for (const DamagedEntryCase& c : DamagedEntryLines()) {
    EntryLine e;
    ASSERT_TRUE(e.Parse(c.line, 2)) << c.line;
    EXPECT_EQ(e.Name(), c.name) << c.line;
    EXPECT_EQ(e.Versions().size(), c.versions) << c.line;
    EXPECT_EQ(e.Build(), c.repaired) << c.line;
    ASSERT_EQ(e.Damage().size(), c.what ? 1u : 0u) << c.line;
    if (c.what) {
      EXPECT_STREQ(e.Damage()[0].what, c.what) << c.line;
      EXPECT_NE(DescribeDamage(e.Damage()[0]).find(c.what), std::string::npos) << c.line;
    }
    EXPECT_EQ(e.Changed(), c.what != nullptr) << c.line;
  }
}

TEST(EntryLine, ReadsWhatTheCopyProgramReads) {
  // The fields as the run's reader takes them from the same line.
  for (const DamagedEntryCase& c : DamagedEntryLines()) {
    EntryLine e;
    ASSERT_TRUE(e.Parse(c.line, 2));
    const size_t boundary = c.line.find('|', c.line.find('|') + 1);
    const EntryFields f = ParseEntryFields(c.line, boundary, 2);
    std::vector<VersionStamp> stamps;
    ParseVersionStamps(c.line, f.versionStart, f.versionEnd, stamps);
    ASSERT_EQ(stamps.size(), e.Versions().size()) << c.line;
    for (size_t i = 0; i < stamps.size(); ++i) {
      EXPECT_EQ(stamps[i].state, e.Versions()[i].state) << c.line;
      EXPECT_EQ(stamps[i].backupDay, e.Versions()[i].backupDay) << c.line;
      EXPECT_EQ(stamps[i].zipPart, e.Versions()[i].zipPart) << c.line;
    }
    EXPECT_EQ(f.hasCrc, e.HasCrc()) << c.line;
    EXPECT_EQ(f.size, e.Size()) << c.line;
  }
}

TEST(EntryLine, EditsBuildTheWrittenForm) {
  EntryLine e;
  ASSERT_TRUE(e.Parse(">12A\\b.txt||1a2b,5|*260301:0900>260301|E260302:0900>260302|*260303:0900>260303Z4?260301-260303", 2));
  EXPECT_EQ(e.Level(), 12);
  EXPECT_EQ(e.Name(), "A\\b.txt");
  EXPECT_TRUE(e.HasCrc());
  EXPECT_EQ(e.Crc(), 0x1a2bu);
  EXPECT_FALSE(e.Changed());
  EXPECT_EQ(e.RemoveVersions([](const VersionStamp& v) { return v.state == kVersionFailed; }), 1u);
  e.SetMark(1, kVersionReference);
  e.SetMark(0, 3);
  std::vector<DayRange> history = e.History();
  ASSERT_EQ(history.size(), 1u);
  history.push_back({ParseYyMmDd("260310"), ParseYyMmDd("260311")});
  e.SetHistory(history);
  e.SetPrefixedName("0b.txt");
  EXPECT_TRUE(e.Changed());
  EXPECT_EQ(e.Build(), "0b.txt||1a2b,5|3,260301:0900>260301| 260303:0900>260303Z4?260301-260303?260310-260311");
  e.RemoveVersion(0);
  e.RemoveVersion(0);
  // An empty version field ends the fields: the history does not run into the size.
  EXPECT_EQ(e.Build(), "0b.txt||1a2b,5|?260301-260303?260310-260311");
  EntryLine again;
  ASSERT_TRUE(again.Parse(e.Build(), 2));
  EXPECT_EQ(again.Size(), 5u);
  EXPECT_EQ(again.History().size(), 2u);
  EXPECT_TRUE(again.Damage().empty());
}

// What the editor builds reads back as what it was built from, in every format, also when all
// its versions or a damaged piece are left out (the fuzz target's finds among them).
TEST(EntryLine, BuiltLinesReadBackWhole) {
  struct Case {
    const char* line;
    int format;
    const char* built;
    size_t damage;
  };
  const Case cases[] = {
      {"0?|", 0, "0?|", 0},  // the name is "?": a '|' still ends it
      {"0a.txt|", 0, "0a.txt|", 0},
      {"0a.txt|?260301-260302", 0, "0a.txt|?260301-260302", 0},
      {"0a.txt?260301-260302", 0, "0a.txt?260301-260302", 0},
      {"0a.txt?26", 0, "0a.txt|", 1},  // the history goes, the name stays
      {"0a?b|E260301:0900>99?260301-260302", 0, "0a?b|?260301-260302", 1},
      {"0|||?24|E1+-24|E1+", 2, "0|||", 1},
      {"0|||?260301-260302", 2, "0|||?260301-260302", 0},
      {"0a||,5|x?260301-260302", 2, "0a||,5|?260301-260302", 1},
      {"0a||,5|*260301:0900>260301?260301-2603|2?260301-260302", 2, "0a||,5|*260301:0900>260301?260301-260302",
       1},
      {"0a||,5|*260301:0900>260301?260399-260302?260301-260302", 2, "0a||,5|*260301:0900>260301?260301-260302",
       1},
      {"0a|,5?260301-260302", 1, "0a|,5?260301-260302", 0},  // no '|' after the size: all fields
      {"0a|1a2b3c4d5e|?260301-260302", 1, "0a|,|?260301-260302", 1},
  };
  for (const Case& c : cases) {
    EntryLine e;
    ASSERT_TRUE(e.Parse(c.line, c.format)) << c.line;
    EXPECT_EQ(e.Damage().size(), c.damage) << c.line;
    const std::string built = e.Build();
    EXPECT_EQ(built, c.built) << c.line;
    EntryLine again;
    ASSERT_TRUE(again.Parse(built, c.format)) << c.line;
    EXPECT_TRUE(again.Damage().empty()) << c.line;
    EXPECT_EQ(again.Name(), e.Name()) << c.line;
    EXPECT_EQ(again.Level(), e.Level()) << c.line;
    EXPECT_EQ(again.HasCrc(), e.HasCrc()) << c.line;
    EXPECT_EQ(again.Size(), e.Size()) << c.line;
    EXPECT_EQ(again.Versions().size(), e.Versions().size()) << c.line;
    EXPECT_EQ(again.History().size(), e.History().size()) << c.line;
    EXPECT_EQ(again.Build(), built) << c.line;
  }
}

TEST(EntryLine, OlderFormatsAndLinesThatAreNoEntries) {
  EntryLine e;
  ASSERT_TRUE(e.Parse("0a.txt|*260301:0900>260301", 0));  // format 0: no CRC and size
  EXPECT_EQ(e.Name(), "a.txt");
  EXPECT_EQ(e.Versions().size(), 1u);
  EXPECT_EQ(e.Build(), "0a.txt|*260301:0900>260301");
  ASSERT_TRUE(e.Parse("0a.txt|1a2b,5|*260301:0900>260301", 1));
  EXPECT_EQ(e.Crc(), 0x1a2bu);
  EXPECT_EQ(e.Versions().size(), 1u);
  EXPECT_EQ(e.Build(), "0a.txt|1a2b,5|*260301:0900>260301");
  for (const char* notEntry : {"*C:\\Data", "# <EOF>", "a.txt||,5|*260301:0900>260301", ""})
    EXPECT_FALSE(e.Parse(notEntry, 2)) << notEntry;
}

// A line is whole with a version piece and, from format 2 on, the two bars after its name; a
// line whose bars, CRC and size were overwritten, or that holds no version, is damage as a whole.
TEST(EntryLine, WholeLinesHoldAVersionAndTheBarsAfterTheName) {
  const struct {
    const char* line;
    int format;
    bool whole;
  } cases[] = {
      {"0a.txt||1a2b,5|*260301:0900>260301", 2, true},
      {"0a.txt||,5|*260301:0900>260301?260301-260301", 2, true},
      {"0a.txt|Q#~%&(,5|*260301:0900>260301", 2, false},          // the second bar overwritten
      {"0f018.txt|\x7f\x01garbage", 2, false},                     // bars, CRC, size and versions
      {"0a.txt||1a2b,5", 2, false},                                // no version
      {"0a.txt||1a2b,5?260301-260301", 2, false},
      {"0a.txt|*260301:0900>260301", 0, true},                     // format 0 has no fields
      {"0a.txt|1a2b,5|*260301:0900>260301", 1, true},
      {"0a.txt|", 0, false},
  };
  for (const auto& c : cases) {
    EntryLine e;
    ASSERT_TRUE(e.Parse(c.line, c.format)) << c.line;
    const std::string line = c.line;
    const size_t first = line.find('|');
    const size_t bound = c.format >= 2 && first != std::string::npos ? line.find('|', first + 1) : first;
    const EntryFields f = ParseEntryFields(line, bound == std::string::npos ? first : bound, c.format);
    EXPECT_EQ(IsWholeEntryLine(line, c.format, f.versionEnd >= f.versionStart + 2), c.whole) << c.line;
  }
}
