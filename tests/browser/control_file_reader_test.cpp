/*
 * Feeds control files to LoadControlFile and compares the resulting version index, as a text dump,
 * and the backup lines of its node with expected values. Write builds a small control file, while
 * PipelineData names a ready one; Load then opens either and reads it into index_ under the node
 * made in SetUp. The date passed to Load, together with oldest_ and newest_, decides how unchanged
 * files are treated. The index and the reader context last for the whole test, so several loads
 * add to the same state.
 */
#include "browser/control_file_reader.h"

#include <gtest/gtest.h>

#include "browser/index_test_support.h"
#include "browser/maintenance_passes.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

using namespace idxtest;

namespace {

class ControlFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    // The record belongs to the index from here on; the tests keep just its number and look the
    // node up again through Node().
    node_ = index_.Edit().AddDataBaseNode(std::make_unique<SourcePathIndexRecord>());
  }
  SourcePathIndexRecord& Node() { return *index_.Read().DataBaseNode(node_); }

  // Reads `file` as the control file of the date directory `date` (below the temporary folder).
  void Load(const std::string& file, DayNumber date, bool zipped = false, const char* source = "C:\\Data") {
    CInFile in;
    // A failed ASSERT leaves Load but not the calling test, so later expectations may fail as a
    // consequence.
    ASSERT_TRUE(in.Init(DriveForm(file))) << file;
    ControlFileArgs args;
    args.SourcePath = source;
    args.DateDirPath = DriveForm(dir_ / FormatIsoDay(date).str());
    args.Date = date;
    args.Zipped = zipped;
    // Both limits are taken at each call, so a test can change them before it loads.
    args.Oldest = oldest_;
    args.Newest = newest_;
    // Node, medium and messages are set again for each load, but Load does not reset the counters
    // in ctx_, such as SkippedLines.
    ctx_.Node = node_;
    ctx_.Medium = medium_;
    ctx_.Messages = &messages_;
    LoadControlFile(index_, in, ctx_, args);
    in.Close();
  }
  // A control file with the given saved-backup and file lines.
  std::string Write(const std::string& saved, const std::string& files) {
    // The order matters: the source path has to be on the third line, and the two "# ====="
    // headings separate the saved backups from the files.
    std::string text = "Chronoarchive-Run -- Processing Time: 2004-03-15 21:30\nLatest File Change: x\nC:\\Data\\\n"
                       "# ===== Saved Backups:\n" + saved + "# ===== Files:\n" + files;
    std::string crlf;
    // Tests write plain line feeds; the control file gets a carriage return before each.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The running number gives each file its own name, so a second Write in a test does not
    // replace the first.
    return dir_.WriteFile("control" + std::to_string(++count_) + ".txt", crlf);
  }

  TempDir dir_;
  VersionIndex index_;
  uint16_t node_ = 0;
  ReaderContext ctx_;
  StringArray messages_;
  ArchiveMediumRecord* medium_ = nullptr;
  DayNumber oldest_ = Day(2004, 3, 1);
  DayNumber newest_ = Day(2004, 3, 15);
  int count_ = 0;
};

TEST_F(ControlFileReaderTest, PlainRunOfThePipelinesWriter) {
  // The marker must be in the date folder before the load: it is why the line of 2004-03-01 below
  // ends without the " A" that the line of 2004-03-15 has.
  dir_.WriteFile("2004-03-01/CX_Archived.txt", "");
  Load(PipelineData("control_plain.txt"), newest_);
  // A dump line gives the path, then in brackets the file's date and time, ">" and the backup
  // date, and "m" with the medium number. "040315:0700>040315 m0" is a file of 2004-03-15 07:00
  // from the backup of that day. Packed runs add "z" and the ZIP part.
  EXPECT_EQ(Dump(index_.Read()),
            "C:\\Data\\earlier.txt [040315:0700>040315 m0] ?040315-040315\n"
            "C:\\Data\\same.txt [040201:1000>040315 m-1] ?040315-040315\n");
  const SourcePathIndexRecord& node = Node();
  ASSERT_EQ(node.PrimaryBackupLines.GetCount(), 2);
  EXPECT_EQ(node.PrimaryBackupLines.GetHead(), "2004-03-01 F 2048 2048");  // archived
  EXPECT_EQ(node.PrimaryBackupLines.GetTail(), "2004-03-15 I 7 0 A");
  EXPECT_EQ(node.RepairBackupLines.GetCount(), 2);
  EXPECT_EQ(node.FullBackupDates.GetCount(), 0);  // one unchanged file: no full backup
  EXPECT_EQ(node.SourcePaths.GetHead(), "C:\\Data");
}

TEST_F(ControlFileReaderTest, PackedRunOfThePipelinesWriter) {
  Load(PipelineData("control_zip.txt"), newest_, true);
  EXPECT_EQ(Dump(index_.Read()),
            "C:\\Data\\earlier.txt [040315:0700>040315 m0 z2] ?040315-040315\n"
            "C:\\Data\\locked.txt [040315:1900>040315 m-2 z4] ?040315-040315\n"
            "C:\\Data\\new.txt [040315:2000>040315 m0 z4] ?040315-040315\n"
            "C:\\Data\\same.txt [040201:1000>040315 m-1] ?040315-040315\n");
  EXPECT_EQ(Node().PrimaryBackupLines.GetTail(), "2004-03-15 I 123456789 0 A");
}

TEST_F(ControlFileReaderTest, DatesSizesAndFullBackups) {
  // The file lines use three date forms: day first with a four-digit year, day first with two
  // digits (04 becomes 2004), and ISO.
  Load(Write("2004-03-01 F 1536 Bytes\n2004-03-15 I 0 kBytes\n",
             "X 15.03.2004 20:00  C:\\Data\\four.txt\n"
             "X 14.03.04   20:00  C:\\Data\\two.txt\n"
             "X 2004-03-13 20:00  C:\\Data\\Sub\\iso.txt\n"),
       newest_);
  EXPECT_EQ(Dump(index_.Read()),
            "C:\\Data\\four.txt [040315:2000>040315 m0] ?040315-040315\n"
            "C:\\Data\\two.txt [040314:2000>040315 m0] ?040315-040315\n"
            "C:\\Data\\Sub\\iso.txt [040313:2000>040315 m0] ?040315-040315\n");
  EXPECT_EQ(Node().PrimaryBackupLines.GetHead(), "2004-03-01 F 2 0 A");  // 1536 bytes: 2 kB
  EXPECT_EQ(Node().PrimaryBackupLines.GetTail(), "2004-03-15 I 1 0 A");  // at least 1 kB
  ASSERT_EQ(Node().FullBackupDates.GetCount(), 1);                        // every file stored
  // FullBackupDates holds time values, so the entry is turned into a day before comparing.
  EXPECT_EQ(DayFromTime(Node().FullBackupDates.GetAt(0)), newest_);
}

TEST_F(ControlFileReaderTest, UnchangedFilesByDatePosition) {
  // A blank-marked line: skipped between the edges, presence only on the oldest date,
  // a reference version on the newest.
  const std::string files = "  2004-02-01 10:00  C:\\Data\\same.txt\n";
  struct Case {
    DayNumber date;
    const char* dump;
  } cases[] = {
      {Day(2004, 3, 8), ""},
      {Day(2004, 3, 1), "C:\\Data\\same.txt [] ?040301-040301\n"},
      {Day(2004, 3, 15), "C:\\Data\\same.txt [040201:1000>040315 m-1] ?040315-040315\n"},
  };
  for (const Case& c : cases) {
    // Without clearing, a later row's dump would also show what the row before it had loaded. Load
    // goes on using node_ afterwards, so the node has to survive this.
    index_.Edit().Maintenance().ClearVersionIndex(false, false);
    Load(Write("", files), c.date);
    EXPECT_EQ(Dump(index_.Read()), c.dump) << FormatIsoDay(c.date);
  }
}

TEST_F(ControlFileReaderTest, SingleFileSourceUnderItsCopyName) {
  Load(Write("", "X 2004-03-15 20:00  C:\\Data\\CX_Copy of Chronoarchive.txt\n"), newest_, false,
       "C:\\Data\\Chronoarchive.txt");
  IndexReader view = index_.Read();
  const auto versions = view.VersionsOfPath("C:\\Data\\Chronoarchive.txt");
  ASSERT_EQ(versions.size(), 1u);
  // The source path is itself the full path of the file, so nothing is left over for the name. The
  // version is found under the source path, not under the copy name in the control file.
  EXPECT_EQ(view.File(versions[0].File).Name, "");
}

TEST_F(ControlFileReaderTest, PathsOutsideTheSourceOrItsTreeAreSkippedAndCounted) {
  // One line of ten is good. The others fail by a folder that merely shares the prefix, different
  // case, "..", an empty path part, no file name, another drive, month 13, hour 25, and a ZIP part
  // in a run that is not packed.
  Load(Write("", "X 2004-03-15 20:00  C:\\Data\\good.txt\n"
                 "X 2004-03-15 20:00  C:\\DataX\\sibling.txt\n"
                 "X 2004-03-15 20:00  C:\\data\\case.txt\n"
                 "X 2004-03-15 20:00  C:\\Data\\..\\escape.txt\n"
                 "X 2004-03-15 20:00  C:\\Data\\Sub\\\\empty.txt\n"
                 "X 2004-03-15 20:00  C:\\Data\\Sub\\\n"
                 "X 2004-03-15 20:00  D:\\Other\\file.txt\n"
                 "X 2004-13-15 20:00  C:\\Data\\baddate.txt\n"
                 "X 2004-03-15 25:00  C:\\Data\\badtime.txt\n"
                 "X 2004-03-15 20:00  Z3 C:\\Data\\notzipped.txt\n"),
       newest_);
  EXPECT_EQ(Dump(index_.Read()), "C:\\Data\\good.txt [040315:2000>040315 m0] ?040315-040315\n");
  EXPECT_EQ(ctx_.SkippedLines, 9);
  // Each skipped line leaves one message.
  EXPECT_EQ(messages_.GetCount(), 9);
}

// A date no backup of the system can have (control files come from archive media of any
// origin) is left out and counted; years past 6053 would not even fit the minute count.
TEST_F(ControlFileReaderTest, DatesOutsideTheSystemsRangeAreSkippedAndCounted) {
  // The last line shows that the day-first form passes the same range check as ISO dates.
  Load(Write("", "X 2004-03-15 20:00  C:\\Data\\good.txt\n"
                 "X 9999-12-31 23:59  C:\\Data\\year9999.txt\n"
                 "X 6054-01-01 00:00  C:\\Data\\year6054.txt\n"
                 "X 2070-01-01 00:00  C:\\Data\\year2070.txt\n"
                 "X 1979-12-31 12:00  C:\\Data\\year1979.txt\n"
                 "X 31.12.9999 23:59  C:\\Data\\german.txt\n"),
       newest_);
  EXPECT_EQ(Dump(index_.Read()), "C:\\Data\\good.txt [040315:2000>040315 m0] ?040315-040315\n");
  EXPECT_EQ(ctx_.SkippedLines, 5);
}

TEST_F(ControlFileReaderTest, MediumModeTakesStoredFilesOnTheMedium) {
  ArchiveMediumRecord medium;
  medium.Index = 3;
  // Load passes this pointer on in ctx_, and the record is read again after the load, so it must
  // live until the end of the test.
  medium_ = &medium;
  Load(PipelineData("control_zip.txt"), newest_, true);
  // The same control file gave four versions in the packed run above. Here same.txt (m-1) and
  // locked.txt (m-2) drop out, and the other two carry the medium's number 3 instead of 0.
  EXPECT_EQ(Dump(index_.Read()),
            "C:\\Data\\earlier.txt [040315:0700>040315 m3 z2] ?040315-040315\n"
            "C:\\Data\\new.txt [040315:2000>040315 m3 z4] ?040315-040315\n");
  EXPECT_EQ(index_.Read().WorkingVersions(3)->size(), 2u);
  EXPECT_EQ(medium.FirstPart, 5);
  EXPECT_EQ(ctx_.RequestedLastPart, 5);
}

TEST_F(ControlFileReaderTest, RepairModeKeepsOneLinePerDate) {
  index_.Edit().SetRepairMode(true);
  newest_ = Day(2004, 3, 20);  // not the newest: only the own date's line is built
  // The saved line of 2004-03-01 builds nothing here; the one of the load's own date becomes
  // "2004-03-15 I 3 0 A".
  Load(Write("2004-03-01 F 10 kBytes\n2004-03-15 I 3 kBytes\n", "x 2004-03-15 07:00  C:\\Data\\a.txt\n"),
       Day(2004, 3, 15));
  // This file has no saved line for its date, yet the date still gets a line, with size 0, behind
  // the earlier one.
  Load(Write("", "x 2004-03-16 07:00  C:\\Data\\a.txt\n"), Day(2004, 3, 16));
  const CStringList& lines = Node().RepairBackupLines;
  ASSERT_EQ(lines.GetCount(), 2);
  EXPECT_EQ(lines.GetHead(), "2004-03-15 I 3 0 A");
  EXPECT_EQ(lines.GetTail(), "2004-03-16 I 0");
  EXPECT_TRUE(Node().PrimaryBackupLines.IsEmpty());
}

TEST_F(ControlFileReaderTest, SourcePathIsTheThirdLine) {
  CInFile in;
  ASSERT_TRUE(in.Init(DriveForm(Write("", ""))));
  // The line in the file ends with a backslash, which the result no longer has.
  EXPECT_EQ(GetControlFileSourcePath(in), "C:\\Data");
  in.Close();
}

}  // namespace
