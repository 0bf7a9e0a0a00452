// Cutting a day's database and control-file copies down to what one medium holds, and the
// archiving result log.
#include "archiving/copy_marking.h"

#include <gtest/gtest.h>

#include "archiving/result_log.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

using archiving::MarkControlFileCopy;
using archiving::MarkDataBaseCopy;
using archiving::ReduceEntryFields;

// One database entry before and after the cut. The test puts "0a.txt" in front of both texts, so
// they hold just the fields behind the file name.
struct FieldCase {
  const char* rest;
  int zipPart;  // -1: file selection; else the one ZIP part copied
  // True when a version of the day is known to be on the medium. That is not the same as a version
  // being kept: one without a part number stays in a ZIP day but does not count.
  bool counts;
  const char* after;
};

// The day is 081110 throughout. In the second case three versions shrink to the one of that day,
// while the "?081110-081112" tail survives. In the rows with two versions and a single part
// number, the first version must stay without counting; had it taken the part of its neighbour, it
// would be dropped or counted.
TEST(CopyMarking, EntryFieldsKeepOnlyTheDaysVersionsOnTheMedium) {
  const FieldCase cases[] = {
      {"||,5|*081110:0800>081110", -1, true, "||,5|*081110:0800>081110"},
      {"||,5|*081110:0800>081110| 081112:0800>081112|*081112:0800>081112?081110-081112", -1, true,
       "||,5|*081110:0800>081110?081110-081112"},
      {"||,5|*081112:0800>081112", -1, false, "||,5"},
      {"||,5|E081110:0800>081110", -1, false, "||,5"},
      {"||,5", -1, false, "||,5"},
      {"||,5|*081110:0800>081110Z3", 3, true, "||,5|*081110:0800>081110Z3"},
      {"||,5|*081110:0800>081110Z3", 2, false, "||,5"},
      {"||,5|*081110:0800>081110", 2, false, "||,5|*081110:0800>081110"},  // no part named: stays, counts not
      // A version that names no part ends at its own field: it never takes the next one's part.
      {"||,5|*081110:0800>081110|*081110:0900>081110Z2", 3, false, "||,5|*081110:0800>081110"},
      {"||,5|*081110:0800>081110| 081112:0800>081112Z3", 3, false, "||,5|*081110:0800>081110"},
      {"||,5|*081110:0800>081110|*081110:0900>081110Z3", 2, false, "||,5|*081110:0800>081110"},
  };
  for (const FieldCase& c : cases) {
    dbformat::EntryLine entry;
    ASSERT_TRUE(entry.Parse(std::string("0a.txt") + c.rest, 2)) << c.rest;
    IntArray zip;
    if (c.zipPart >= 0) {
      // The array is indexed by the part number itself, so part 3 needs four slots and slot 0 is
      // no part of these cases.
      zip.EnsureSize(c.zipPart + 1);
      zip.SetAt(c.zipPart, 1);
    }
    // A null array means file selection. No file names are passed in either mode, so whether the
    // file itself was copied is not decided here.
    EXPECT_EQ(ReduceEntryFields(entry, ParseYyMmDd("081110"), c.zipPart >= 0 ? &zip : nullptr), c.counts) << c.rest;
    EXPECT_EQ(entry.Build(), std::string("0a.txt") + c.after) << c.rest;
  }
}

class CopyMarkingFiles : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  // Returns the drive-letter form that the marking functions take; Read goes to the same file by
  // its plain name.
  MyCString Write(const std::string& name, const std::string& text) { return DriveForm(dir_.WriteFile(name, text)); }
  std::string Read(const std::string& name) { return TempDir::ReadFile(dir_ / name); }
  TempDir dir_;
};

// The leading digit says how many folder levels are taken over from the line before, so "1two.txt"
// lies in A only because "0A\one.txt" precedes it. Once that line is dropped, two.txt has to name
// the folder itself as "0A\two.txt", or it would end up under the wrong folder. The same happens
// to five.txt after four.txt goes.
TEST_F(CopyMarkingFiles, DatabaseCopyDropsEntriesAndRebuildsLevelPrefixes) {
  const MyCString path = Write("db.dat",
                               "#2 Chronoarchive Database\r\n# Files:\r\n*C:\\Data\r\n"
                               "0A\\one.txt||,1|*081110:0800>081110\r\n"
                               "1two.txt||,1|*081110:0800>081110\r\n"
                               "1three.txt||,1|*081112:0800>081112\r\n"
                               "0B\\four.txt||,1|*081110:0800>081110\r\n"
                               "1five.txt||,1|*081110:0800>081110\r\n# <EOF>\r\n");
  CHashStringList files(50);
  files.Add("C:\\Data\\A\\two.txt");
  // Listed as held, yet its only version is of 081112, so the entry is dropped all the same: both
  // the file and the day must match.
  files.Add("C:\\Data\\A\\three.txt");
  files.Add("C:\\Data\\B\\five.txt");
  auto outcome = MarkDataBaseCopy(path, "081110", nullptr, &files, nullptr);
  EXPECT_TRUE(outcome.changed) << outcome.text;
  EXPECT_EQ(Read("db.dat"),
            "#2 Chronoarchive Database\r\n# Files:\r\n*C:\\Data\r\n"
            "0A\\two.txt||,1|*081110:0800>081110\r\n"
            "0B\\five.txt||,1|*081110:0800>081110\r\n# <EOF>\r\n");
}

// The mark is the first character of a line and is overwritten with a blank, not removed, so the
// columns behind it keep their places. Capital and small marks are treated alike, and everything
// above the file list must come through unchanged.
TEST_F(CopyMarkingFiles, ControlFileCopyBlanksTheMarksOfFilesNotHeld) {
  const std::string head = "Chronoarchive-Run -- Processing Time: 2008-11-10 12:00\r\nLatest File Change: x\r\nC:\\Data\r\n"
                           "# ===== Saved Backups:\r\n2008-11-10 I 1 kBytes\r\n# ===== Files:\r\n";
  const MyCString path = Write("c.txt", head +
                                            "x 2008-11-10 08:00  C:\\Data\\held.txt\r\n"
                                            "X 2008-11-10 08:00  C:\\Data\\gone.txt\r\n"
                                            "x 2008-11-10 08:00  C:\r\n");  // 22 characters: never changed
  CHashStringList files(50);
  files.Add("C:\\Data\\held.txt");
  EXPECT_TRUE(MarkControlFileCopy(path, nullptr, &files, nullptr).changed);
  EXPECT_EQ(Read("c.txt"), head +
                               "x 2008-11-10 08:00  C:\\Data\\held.txt\r\n"
                               "  2008-11-10 08:00  C:\\Data\\gone.txt\r\n"
                               "x 2008-11-10 08:00  C:\r\n");
  // ZIP day: judged by the part number; a 'Z' outside 12..29 is not a part.
  const MyCString zipPath = Write("z.txt", head +
                                               "x 2008-11-10 07:00  Z002  C:\\Data\\a.txt\r\n"
                                               "x 2008-11-10 07:00  Z004  C:\\Data\\b.txt\r\n"
                                               "xZ008-11-10 07:00        C:\\Data\\c.txt\r\n");
  IntArray zip;
  // Three slots reach up to part 2. Part 4 lies beyond them and has to count as not held.
  zip.EnsureSize(3);
  zip.SetAt(2, 1);
  EXPECT_TRUE(MarkControlFileCopy(zipPath, &zip, nullptr, nullptr).changed);
  EXPECT_EQ(Read("z.txt"), head +
                               "x 2008-11-10 07:00  Z002  C:\\Data\\a.txt\r\n"
                               "  2008-11-10 07:00  Z004  C:\\Data\\b.txt\r\n"
                               "xZ008-11-10 07:00        C:\\Data\\c.txt\r\n");
}

// Without a part number the path starts at column 26, inside the range searched for a 'Z', so the
// letter alone cannot decide: "Z:" must be told from "Z001".
TEST_F(CopyMarkingFiles, ZipDayLineWithoutPartKeepsItsMarkOnEveryDrive) {
  // A line that names no ZIP part is judged alike whatever drive its path lies on: a path on
  // drive Z: is no part number.
  const std::string head = "Chronoarchive-Run -- Processing Time: 2008-11-10 12:00\r\nLatest File Change: x\r\nZ:\\Data\r\n"
                           "# ===== Saved Backups:\r\n2008-11-10 I 1 kBytes\r\n# ===== Files:\r\n";
  const std::string lines = "x 2008-11-10 07:00  Z001  Z:\\Data\\a.txt\r\n"
                            "x 2008-11-10 07:00        Z:\\Data\\b.txt\r\n"
                            "x 2008-11-10 07:00        C:\\Data\\c.txt\r\n";
  const MyCString path = Write("z.txt", head + lines);
  IntArray zip;
  zip.EnsureSize(3);
  // Only part 2 is held and no line names it, so the line with Z001 is the one that loses its mark
  // and makes the outcome "changed".
  zip.SetAt(2, 1);
  EXPECT_TRUE(MarkControlFileCopy(path, &zip, nullptr, nullptr).changed);
  EXPECT_EQ(Read("z.txt"), head +
                               "  2008-11-10 07:00  Z001  Z:\\Data\\a.txt\r\n"
                               "x 2008-11-10 07:00        Z:\\Data\\b.txt\r\n"
                               "x 2008-11-10 07:00        C:\\Data\\c.txt\r\n");
}

TEST_F(CopyMarkingFiles, MissingCopyIsReportedAndNothingIsWritten) {
  CHashStringList files(50);
  auto outcome = MarkDataBaseCopy(DriveForm(dir_ / "none.dat"), "081110", nullptr, &files, nullptr);
  EXPECT_FALSE(outcome.changed);
  // Forty characters end just behind the drive letter; the rest is the temporary path, which
  // differs from run to run.
  EXPECT_EQ(outcome.text.Left(40), MyCString("**  (1) Could not open Data Base File >Z"));
}

// The hint already in the file is dropped by the rewrite, while the hint among the new lines is
// written.
TEST_F(CopyMarkingFiles, ResultLogRewriteDropsHintsAndTrimStartsAtALine) {
  App().parSet = 0;
  const MyCString log = Write("r.log", " old line\r\n. a hint\r\n");
  archiving::ResultLog rl(log);
  // The path stands between > and <, so the blank in "a b" belongs to it. The empty string becomes
  // the blank line at the end.
  archiving::Lines results = {MyCString("new >Z:\\srv\\a b<"), MyCString(". hint"), MyCString()};
  archiving::Lines summary;
  rl.Write(results, summary, true, true, 0);
  // Write moves the lines on: the results are emptied and all three, the empty one included,
  // arrive in the summary.
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(summary.size(), 3u);
  // The log names a path as the Linux path the user knows.
  const std::string sep(67, '=');
  EXPECT_EQ(Read("r.log"), " old line\r\n\r\n" + sep + "\r\n\r\n new >/srv/a b<\r\n. hint\r\n\r\n");
  // Over the limit: cut to at most ArchLogSize kB, from a line beginning.
  WriteParSetRegistryInt(0, "Settings", "ArchLogSize", 1, FALSE);
  std::string big;
  // The lines add up to 2090 bytes, about twice the limit. The last ones have 11 bytes each, so at
  // most 93 whole lines (1023 bytes) fit into 1 kB.
  for (int i = 0; i < 200; ++i) big += " line " + std::to_string(i) + "\r\n";
  Write("r.log", big);
  rl.Trim(0);
  const std::string kept = Read("r.log");
  EXPECT_LE(kept.size(), 1024u);
  EXPECT_EQ(kept.rfind(" line ", 0), 0u) << kept.substr(0, 20);
  // What is kept must be the exact end of the old text: the newest lines stay, and none is
  // altered.
  EXPECT_EQ(big.substr(big.size() - kept.size()), kept);
}

}  // namespace
