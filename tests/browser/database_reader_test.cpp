/*
 * Checks how the text databases of a backup job are read into a VersionIndex, comparing the result
 * with dumps of the whole index. A typical test writes a small database or takes one from the
 * pipeline's data, loads it against a registered database node, and then looks at the dump, the
 * node's header lists, the counters and the messages. Entry lines are relative to the source path
 * and the folders before them, so many inputs place a damaged line between sound ones. The
 * long-part test repeats this across the edge of a staged batch, where the reader's carried state
 * matters most.
 */
#include "browser/database_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/string_item.h"
#include "browser/index_test_support.h"
#include "catalog/database_names.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

using namespace idxtest;

namespace {

// Gives each test a fresh index holding one database node, which must exist before a load because
// the reader context refers to it by number.
class DatabaseReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    node_ = index_.Edit().AddDataBaseNode(std::make_unique<SourcePathIndexRecord>());
  }
  SourcePathIndexRecord& Node() { return *index_.Read().DataBaseNode(node_); }

  // Opens the file, points the shared context at the node, medium and message list, and loads.
  // Only those three context fields are set here, so the others carry over when a test loads
  // twice. A failed open ends only this helper, not the calling test, which then goes on to its
  // own checks with nothing loaded.
  void Load(const std::string& linuxPath, bool currentPart, ArchiveMediumRecord* medium = nullptr,
            const char* date = "") {
    CInFile in;
    ASSERT_TRUE(in.Init(DriveForm(linuxPath))) << linuxPath;
    ctx_.Node = node_;
    ctx_.Medium = medium;
    ctx_.Messages = &messages_;
    LoadDataBase(index_, in, ctx_, date, currentPart);
    in.Close();
  }
  // Turns each \n into \r\n, so test texts are written with bare \n; a \r\n passed in would come
  // out as \r\r\n.
  std::string Write(const std::string& name, const std::string& lines) {
    std::string crlf;
    for (char c : lines) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return dir_.WriteFile(name, crlf);
  }

  TempDir dir_;
  VersionIndex index_;
  uint16_t node_ = 0;
  ReaderContext ctx_;
  StringArray messages_;
};

// In the dump a folder's own files come before its subfolders, so Docs\B.txt precedes
// Docs\A\x.txt. A version reads file time, > backup date, then m for the medium and z for the ZIP
// part: m0 is a primary version, m12 lies on medium 12 and m-1 is a reference. The range behind ?
// is the file's presence.
const char* const kTreeDump =
    "C:\\Data\\Other.txt [040110:0707>040201 m12 z7] ?040110-040301\n"
    "C:\\Data\\Docs\\B.txt [040131:2359>040201 m0] ?040315-040315\n"
    "C:\\Data\\Docs\\A\\x.txt [040315:2000>040315 m0] ?031102-040315\n"
    "C:\\Data\\Docs\\A\\y.txt [031201:0800>031201 m-1] ?031201-040315\n"
    "C:\\Data\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9\\L10\\L11\\L12\\deep.txt [040220:1000>040301 m0] ?040201-040315\n"
    "C:\\Data\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9\\L10\\L11\\L12\\deep2.txt [040220:1000>040301 m0] ?040201-040315\n";

TEST_F(DatabaseReaderTest, TreeJobPartOfThePipelinesWriter) {
  ArchiveMediumRecord disc;
  disc.Index = 12;
  // No medium is passed to the load below, so the part window checked on disc at the end can only
  // arrive through this registration.
  index_.Edit().RegisterMedium(&disc);
  Load(PipelineData("tree_part.dat"), true);
  IndexReader view = index_.Read();
  EXPECT_EQ(Dump(view), kTreeDump);
  EXPECT_EQ(ctx_.SkippedLines, 0);
  const CIndexFileNode& x = view.File(view.FindFile("C:\\Data\\Docs\\A\\x.txt"));
  EXPECT_EQ(x.Size, 1024u);
  EXPECT_EQ(x.Checksum, 0x1234abcdu);
  // The length of "C:\Data", 7 characters, which separates the source path from the rest of the
  // file's path.
  EXPECT_EQ(x.SourcePathLength, 7);
  // 5000000000 does not fit in 32 bits, so this fails if a size is narrowed anywhere on the way.
  EXPECT_EQ(view.File(view.FindFile("C:\\Data\\Other.txt")).Size, 5000000000ull);
  // Header lists of the database node.
  const SourcePathIndexRecord& node = Node();
  EXPECT_EQ(static_cast<const CStringItem*>(node.MediaPaths.GetAt(1))->GetText(), "Disc 2004-02");
  // Three backup lines give only one full-backup date, that of the head line, which carries the F.
  EXPECT_EQ(node.PrimaryBackupLines.GetCount(), 3);
  EXPECT_EQ(node.PrimaryBackupLines.GetHead(), "2004-02-01 F 2048 2048");
  ASSERT_EQ(node.FullBackupDates.GetCount(), 1);
  EXPECT_EQ(DayFromTime(node.FullBackupDates.GetAt(0)), Day(2004, 2, 1));
  EXPECT_EQ(node.CopyRunLines.GetHead(), "2004-03-15 21:30:05");
  EXPECT_EQ(node.SourcePaths.GetHead(), "C:\\Data");
  // Statistics, dates, the medium's window and working list.
  const SourcePathStatistics& stats = view.Statistics().at(0);
  // The six versions split into four primary ones (B, x, deep, deep2), one on medium 12
  // (Other.txt) and one reference (y.txt).
  EXPECT_EQ(stats.PrimaryCount, 4);
  EXPECT_EQ(stats.ExternalCount, 1);
  // y.txt has the older date 2003-12-01, but as a reference it must not move the earliest primary
  // date. For the same reason that day is missing from the root's PrimaryDates below, where
  // 2004-03-01, shared by deep.txt and deep2.txt, appears once.
  EXPECT_EQ(stats.EarliestPrimary, Day(2004, 2, 1));
  EXPECT_EQ(stats.FileCount, 6);
  EXPECT_EQ(view.Dir(view.Roots()[0]).PrimaryDates,
            (std::vector<DayNumber>{Day(2004, 2, 1), Day(2004, 3, 1), Day(2004, 3, 15)}));
  EXPECT_EQ(disc.FirstPart, 5);
  EXPECT_EQ(disc.LastPart, 5);
  ASSERT_NE(view.WorkingVersions(12), nullptr);
  EXPECT_EQ(view.WorkingVersions(12)->size(), 1u);
  EXPECT_EQ(view.VersionsAdded(), 6);
}

TEST_F(DatabaseReaderTest, FlatZipJobPartOfThePipelinesWriter) {
  Load(PipelineData("flat_part.dat"), false);
  IndexReader view = index_.Read();
  // Both versions of each file have the same backup date and differ in file time and ZIP part.
  // They must stay two versions, so the backup date alone cannot identify one.
  EXPECT_EQ(Dump(view),
            "C:\\Flat\\a.txt [040315:0800>040315 m0 z2 | 040315:2100>040315 m0 z3] ?040315-040315\n"
            "C:\\Flat\\b c.txt [040315:0801>040315 m0 z2 | 040315:2101>040315 m0 z3] ?040315-040315\n"
            "C:\\Flat\\z.dat [040315:0802>040315 m0 z2 | 040315:2102>040315 m0 z3] ?040315-040315\n");
  EXPECT_EQ(view.File(view.FindFile("C:\\Flat\\z.dat")).Checksum, 0x12u);
  EXPECT_EQ(Node().CopyRunLines.GetCount(), 2);
}

// Format 1 has a checksum and size field between name and versions, while format 0 goes straight
// from the name to the versions. A first line without a number counts as format 0. All three must
// lead to the same dump.
TEST_F(DatabaseReaderTest, OlderFormatsAndTheFormatNumber) {
  const std::string body =
      "Source Path:        C:\\Old\n# External Media:\n#\n# Primary Backups:\n2003-01-05 F 10 10\n# Copy Runs:\n"
      "# Files:\n*C:\\Old\n";
  struct Case {
    const char* first;
    const char* entry;
    int format;
  } cases[] = {
      {"#0 Chronoarchive Database", "0a.txt|*030105:1000>030105?030105-030110", 0},
      {"#1 Chronoarchive Database", "0a.txt|0000abcd,12|*030105:1000>030105?030105-030110", 1},
      {"# Chronoarchive Database", "0a.txt|*030105:1000>030105?030105-030110", 0},
  };
  for (const Case& c : cases) {
    // Every case describes the same C:\Old\a.txt, so a shared index would pile up versions from
    // one round to the next.
    VersionIndex index;
    const uint16_t node = index.Edit().AddDataBaseNode(std::make_unique<SourcePathIndexRecord>());
    const std::string path = Write("old.dat", std::string(c.first) + "\n" + body + c.entry + "\n# <EOF>\n");
    CInFile in;
    ASSERT_TRUE(in.Init(DriveForm(path)));
    ReaderContext ctx;
    ctx.Node = node;
    // The header is read first to get the format number, and the full load then runs on the same
    // open stream, so it has to cope with a stream that has already been read from.
    EXPECT_EQ(LoadDataBaseHeader(index, in, ctx, false, true), c.format) << c.first;
    LoadDataBase(index, in, ctx, "", false);
    EXPECT_EQ(Dump(index.Read()), "C:\\Old\\a.txt [030105:1000>030105 m0] ?030105-030110\n") << c.first;
    EXPECT_EQ(index.Read().DataBaseNode(node)->PrimaryBackupLines.GetHead(), "2003-01-05 F 10 10") << c.first;
    in.Close();
  }
  // A second number wins over the one joined to the #, so "#0 3" gives 3. With nothing behind the
  // number, as in "#2", the result is -1 rather than 2.
  for (auto [first, format] : {std::pair{"#2 Chronoarchive Database", 2}, {"#0 3 Chronoarchive Database", 3}, {"#2", -1}}) {
    CInFile in;
    ASSERT_TRUE(in.Init(DriveForm(Write("first.dat", std::string(first) + "\n# <EOF>\n"))));
    EXPECT_EQ(LoadDataBaseHeader(index_, in, ctx_, true, false), format) << first;
    in.Close();
  }
}

TEST_F(DatabaseReaderTest, MediumModeTakesThePrimaryVersionsOfOneDate) {
  ArchiveMediumRecord medium;
  medium.Index = 4;
  // Passing a medium together with a date switches the reader to medium mode: only primary
  // versions with that backup date are taken, and they are booked on the given medium.
  Load(PipelineData("tree_part.dat"), false, &medium, "2004-02-01");
  IndexReader view = index_.Read();
  const auto b = view.VersionsOfPath("C:\\Data\\Docs\\B.txt");
  ASSERT_EQ(b.size(), 1u);
  // The database holds this as a primary version, which a normal load shows as m0; here it gets
  // the medium's Index, 4.
  EXPECT_EQ(VersionText(b[0]), "040131:2359>040201 m4");
  EXPECT_TRUE(view.VersionsOfPath("C:\\Data\\Other.txt").empty());  // numbered medium: not in this mode
  EXPECT_TRUE(view.VersionsOfPath("C:\\Data\\Docs\\A\\y.txt").empty());  // reference
  EXPECT_TRUE(view.VersionsOfPath("C:\\Data\\Docs\\A\\x.txt").empty());  // another date
  EXPECT_EQ(view.VersionCount(), 1u);
  EXPECT_EQ(ctx_.RequestedFirstPart, 5);
  EXPECT_EQ(medium.LastPart, 5);
  EXPECT_EQ(view.WorkingVersions(4)->size(), 1u);
  EXPECT_EQ(Node().MediaPaths.GetCount(), 0);  // media lines are not read in this mode
}

TEST_F(DatabaseReaderTest, EntryEdgeCases) {
  // A version starting with * is primary, one starting with a space is a reference. The field
  // before the versions holds the hexadecimal checksum and the decimal size, and the checksum may
  // be empty, as in ",5".
  Load(Write("edges.dat",
             "#2 Chronoarchive Database\nSource Path:        C:\\E\n# External Media:\n#\n#\n# Primary Backups:\n"
             "# Copy Runs:\n# Files:\n"
             "0early.txt||,5|*050101:1000>050101\n"   // ahead of the first source path: ignored
             "*C:\\E\n"
             "0refs.txt||,0| 050301:1000>050301| 050101:1000>050101\n"  // the older reference is skipped
             "0short.txt||0000000a,7|*050101:1000>050101|*050201:1000>050201?0501\n"  // bad presence part
             "0zero.txt||,0|*050101:1000>050101\n"
             "0zero.txt||,0|*050201:1000>050201\n"
             "# <EOF>\n"),
       false);
  IndexReader view = index_.Read();
  // Without a usable presence part the range runs from the file's first to its last version:
  // short.txt gets 050101-050201 in place of the broken ?0501. The two zero.txt lines become one
  // file with both versions and one range over them.
  EXPECT_EQ(Dump(view),
            "C:\\E\\refs.txt [050301:1000>050301 m-1] ?050301-050301\n"
            "C:\\E\\short.txt [050101:1000>050101 m0 | 050201:1000>050201 m0] ?050101-050201\n"
            "C:\\E\\zero.txt [050101:1000>050101 m0 | 050201:1000>050201 m0] ?050101-050201\n");
  // The checksum text 0000000a is hexadecimal, hence 10.
  EXPECT_EQ(view.File(view.FindFile("C:\\E\\short.txt")).Checksum, 10u);
  EXPECT_EQ(view.File(view.FindFile("C:\\E\\zero.txt")).Size, 0u);
}

TEST_F(DatabaseReaderTest, BadLinesAreSkippedCountedAndNeverBecomeNodes) {
  // Each entry breaks one rule for names: climbing out, absolute or drive paths, a forward slash,
  // a control character, an empty path component, a colon. In "\x01name" the hex escape ends at
  // the n; a name starting with a to f or a digit would be swallowed by it. The closing *C:\B
  // makes the lines appended afterwards belong to a valid source path again.
  const std::string bad[] = {
      "0..\\escape.txt||,1|*050101:1000>050101",
      "0Sub\\..\\..\\up.txt||,1|*050101:1000>050101",
      "0\\abs.txt||,1|*050101:1000>050101",
      "0C:x.txt||,1|*050101:1000>050101",
      "0a/b.txt||,1|*050101:1000>050101",
      "0ctl\x01name.txt||,1|*050101:1000>050101",
      "0Sub\\\\double.txt||,1|*050101:1000>050101",
      "0Sub\\||,1|*050101:1000>050101",
      "0col:on.txt||,1|*050101:1000>050101",
      "x garbage line",
      "*",                                       // a root without a path ...
      "0orphan.txt||,1|*050101:1000>050101",     // ... owns what follows: no root's entry
      "*C:\\B",
  };
  std::string text = "#2 Chronoarchive Database\n# External Media:\n001 ..\\outside\n002 C:\\abs\n#\n#\n"
                     "# Primary Backups:\nnot a date line\n# Copy Runs:\n# Files:\n*C:\\B\n0good.txt||,1|*050101:1000>050101\n";
  for (const std::string& line : bad) text += line + "\n";
  // A number beyond its field costs only its version, and is reported.
  text += "0big.txt||,1|*050101:1000>050101Z99999|*050102:1000>050102\n";
  // The complete first version must survive although the text stops inside the second.
  text += "0last.txt||,1|*050101:1000>050101|*0502";  // truncated: no end line, cut in a version (reported)
  Load(Write("bad.dat", text), false);
  IndexReader view = index_.Read();
  EXPECT_EQ(Dump(view),
            "C:\\B\\big.txt [050102:1000>050102 m0] ?050102-050102\n"
            "C:\\B\\good.txt [050101:1000>050101 m0] ?050101-050101\n"
            "C:\\B\\last.txt [050101:1000>050101 m0] ?050101-050101\n");
  // A damaged version does not count as a skipped line, since the rest of its line is used. It
  // does add a message, so 14 skipped lines and 2 damaged versions give 16 messages, and the two
  // version messages sit at indexes 14 and 15.
  EXPECT_EQ(ctx_.SkippedLines, 14);  // 11 entry lines, 2 media lines, 1 primary-backup line
  EXPECT_EQ(messages_.GetCount(), 16);  // and the two damaged versions
  EXPECT_NE(messages_.GetAt(14).Find("file >C:\\B\\big.txt<, version >|*050101:1000>050101Z99999<: ZIP part number out of range"), -1)
      << messages_.GetAt(14);
  EXPECT_NE(messages_.GetAt(15).Find("file >C:\\B\\last.txt<"), -1) << messages_.GetAt(15);
  EXPECT_EQ(Node().MediaPaths.GetCount(), 0);
  EXPECT_TRUE(Node().PrimaryBackupLines.IsEmpty());
}

// Each line keeps its own name, size, versions and presence whatever the lines around it hold:
// other source paths and directories, skipped lines, more or fewer versions, presence written or not.
TEST_F(DatabaseReaderTest, EveryLineKeepsItsOwnVersionsAndPresence) {
  // The leading digit says how many folders are taken over from the line before: "1b.txt" after
  // "0Docs\a.txt" is Docs\b.txt, and "0d.txt" is back at the source path. The skipped
  // "1..\bad.txt" must leave that folder untouched, or "1c.txt" would land elsewhere.
  Load(Write("mixed.dat",
             "#2 Chronoarchive Database\n# External Media:\n#\n#\n# Primary Backups:\n# Copy Runs:\n# Files:\n"
             "*C:\\S1\n"
             "0Docs\\a.txt||,11|*050101:1000>050101|*050201:1100>050201|*050301:1200>050301?041201-050301\n"
             "1b.txt||,22|*050102:0900>050102\n"
             "1..\\bad.txt||,1|*050101:1000>050101\n"
             "1c.txt||,33|*050103:0800>050103|*050203:0800>050203?050103-050110\n"
             "0d.txt||,44|*050104:0700>050104\n"
             "*C:\\S2\n"
             "0e.txt||,55|*050105:0600>050105|*050205:0600>050205|*050305:0600>050305|*050405:0600>050405\n"
             "0Sub\\f.txt||,66|*050106:0500>050106?050106-050106\n"
             "# <EOF>\n"),
       true);
  IndexReader view = index_.Read();
  // A written presence is kept even where it disagrees with the versions: c.txt ends at 050110
  // despite a version of 050203. e.txt has none written, so its range spans its four versions.
  EXPECT_EQ(Dump(view),
            "C:\\S1\\d.txt [050104:0700>050104 m0] ?050104-050104\n"
            "C:\\S1\\Docs\\a.txt [050101:1000>050101 m0 | 050201:1100>050201 m0 | 050301:1200>050301 m0] ?041201-050301\n"
            "C:\\S1\\Docs\\b.txt [050102:0900>050102 m0] ?050102-050102\n"
            "C:\\S1\\Docs\\c.txt [050103:0800>050103 m0 | 050203:0800>050203 m0] ?050103-050110\n"
            "C:\\S2\\e.txt [050105:0600>050105 m0 | 050205:0600>050205 m0 | 050305:0600>050305 m0 | "
            "050405:0600>050405 m0] ?050105-050405\n"
            "C:\\S2\\Sub\\f.txt [050106:0500>050106 m0] ?050106-050106\n");
  const std::pair<const char*, uint64_t> sizes[] = {{"C:\\S1\\Docs\\a.txt", 11}, {"C:\\S1\\Docs\\b.txt", 22},
                                                     {"C:\\S1\\Docs\\c.txt", 33}, {"C:\\S1\\d.txt", 44},
                                                     {"C:\\S2\\e.txt", 55},        {"C:\\S2\\Sub\\f.txt", 66}};
  for (const auto& [path, size] : sizes) {
    const FileId f = view.FindFile(path);
    // Stops here for a missing file, because kNoNode is not a valid index for File().
    ASSERT_NE(f, kNoNode) << path;
    EXPECT_EQ(view.File(f).Size, size) << path;
  }
  EXPECT_EQ(ctx_.SkippedLines, 1);
}

TEST_F(DatabaseReaderTest, SourcePathOfTheHeader) {
  CInFile in;
  ASSERT_TRUE(in.Init(DriveForm(PipelineData("flat_part.dat"))));
  EXPECT_EQ(GetDataBaseSourcePath(in), "C:\\Flat");
  in.Close();
  // A "Source Path:" line alone is not enough: this text does not start with a database's first
  // line, so the result is empty instead of C:\X.
  ASSERT_TRUE(in.Init(DriveForm(Write("no.dat", "just text\nSource Path: C:\\X\n"))));
  EXPECT_EQ(GetDataBaseSourcePath(in), "");
  in.Close();
}

TEST_F(DatabaseReaderTest, PartsReadNewestFirstGiveTheSameIndex) {
  // Two parts of one job; the browser reads the current part first, then the older ones.
  const std::string head = "#2 Chronoarchive Database\n# External Media:\n#\n#\n# Primary Backups:\n# Copy Runs:\n# Files:\n*C:\\P\n";
  const std::string older = Write("old.dat", head + "0a.txt||,1|*050101:1000>050101|*050201:1000>050201\n# <EOF>\n");
  const std::string newer = Write("new.dat", head + "0a.txt||,2|*050201:1000>050201|*050401:1000>050401\n# <EOF>\n");
  Load(newer, true);
  Load(older, false);
  // Versions come out in date order although the newer part was loaded first. The version of
  // 050201 stands in both parts and is kept twice; the reader does not merge equal versions.
  EXPECT_EQ(Dump(index_.Read()),
            "C:\\P\\a.txt [050101:1000>050101 m0 | 050201:1000>050201 m0 | 050201:1000>050201 m0 | "
            "050401:1000>050401 m0] ?050101-050401\n");
  // The part loaded first decides the size: 2 from the newer part, not 1 from the older. Loading
  // in the other order would therefore not be equivalent.
  EXPECT_EQ(index_.Read().File(index_.Read().FindFile("C:\\P\\a.txt")).Size, 2u);
}

// A part longer than a batch of staged lines: `pad` lines of another source path ahead of the
// rest move the batch edge through a run of lines that lean on each other: a folder's files out
// of name order, a file listed twice, a skipped line, lines relative to the folders of the lines
// before them and a new source path.
std::string LongPart(size_t pad) {
  std::string text = "#2 Chronoarchive Database\n# External Media:\n#\n#\n# Primary Backups:\n# Copy Runs:\n# Files:\n*D:\\Pad\n";
  // The longest line is the Fill line, 67 characters with six-digit numbers. snprintf would cut a
  // longer one, newline included, and so join it to the next line.
  char line[96];
  for (size_t i = 0; i < pad; ++i) {
    std::snprintf(line, sizeof line, "0p%06zu.txt||,1|*040101:1000>040101\n", i);
    text += line;
  }
  text += "*C:\\Data\n";
  // The run stages 12 lines; with no pad the edge falls on the third line behind it.
  for (size_t i = 0; i + 2 + 12 + 2 < kStagedBatchLines; ++i) {
    std::snprintf(line, sizeof line, "0Fill\\f%06zu.txt||%zu,%zu|*031101:0800>031101?031101-040110\n", i, i, i + 1);
    text += line;
  }
  // The escape line is skipped and not staged, which leaves nine file lines, one source path and
  // two more files: 12. Across the skipped line "1Sub\deep.txt" still means Edge\Sub\deep.txt, and
  // "2deeper.txt" then keeps both folders.
  text +=
      "0Edge\\m.txt||1,2|*031201:0800>031201\n"
      "0Edge\\twice.txt||3,4|*031202:0800>031202?031202-031231\n"
      "1c.txt||5,6|*031203:0800>031203| 031210:0800>031210\n"
      "0..\\escape.txt||,1|*040101:1000>040101\n"
      "1Sub\\deep.txt||7,8|*031204:0800>031204\n"
      "2deeper.txt||9,10|*031205:0800>031205|*040105:0800>040105\n"
      "1a.txt||11,12|*031206:0800>031206\n"
      "0Edge\\twice.txt||13,14|*040110:0900>040110?040110-040110\n"
      "1b.txt||15,16|*031207:0800>031207\n"
      "1Sub\\below.txt||17,18|*031208:0800>031208\n"
      "*E:\\Second\n"
      "0One\\x.txt||19,20|*031209:0800>031209\n"
      "1y.txt||21,22|*031210:0800>031210\n";
  for (size_t i = 0; i < 300; ++i) {
    std::snprintf(line, sizeof line, "0Rest\\r%04zu.txt||%zu,1|*040102:0800>040102\n", i, i);
    text += line;
  }
  return text + "# <EOF>\n";
}

// Holds copies of what one read produced, because the index and the message list end with the
// read.
struct LongPartRead {
  std::string Dump;
  size_t Versions = 0;
  std::vector<SourcePathStatistics> Statistics;
  int SkippedLines = 0;
  std::vector<std::string> Messages;
};

TEST_F(DatabaseReaderTest, BatchEdgesLoseAndMixUpNothing) {
  const auto read = [this](size_t pad) {
    const std::string path = Write("long" + std::to_string(pad) + ".dat", LongPart(pad));
    VersionIndex index;
    ReaderContext ctx;
    ctx.Node = index.Edit().AddDataBaseNode(std::make_unique<SourcePathIndexRecord>());
    StringArray messages;
    ctx.Messages = &messages;
    CInFile in;
    EXPECT_TRUE(in.Init(DriveForm(path)));
    LoadDataBase(index, in, ctx, MyCString(), false);
    in.Close();
    LongPartRead r;
    IndexReader view = index.Read();
    // The run's folder and the second source path whole; the filling by its counts.
    const DirId data = view.FindRoot("C:\\Data");
    // A missing C:\Data gives an empty list, so the read finishes and the comparison of dumps
    // reports the failure.
    for (DirId sub : data == kNoNode ? std::vector<DirId>() : view.Dir(data).SubDirs)
      if (view.Dir(sub).Name == "Edge") DumpDir(view, sub, r.Dump);
    if (view.FindRoot("E:\\Second") != kNoNode) DumpDir(view, view.FindRoot("E:\\Second"), r.Dump);
    r.Versions = view.VersionCount();
    // The statistics of D:\Pad grow with pad and would differ between reads, so they are left out.
    for (const SourcePathStatistics& s : view.Statistics())
      if (s.SourcePath != "D:\\Pad") r.Statistics.push_back(s);
    r.SkippedLines = ctx.SkippedLines;
    for (int i = 0; i < messages.GetCount(); ++i) {
      // The cut makes messages of different reads comparable. If "Format error" is not found,
      // min() turns npos into the text's size and the result is empty, where substr(npos) would
      // throw.
      const std::string m = messages.GetAt(i).str();
      r.Messages.push_back(m.substr(std::min(m.size(), m.find("Format error"))));  // without the time
    }
    return r;
  };
  // The edge far from the run.
  const LongPartRead whole = read(kStagedBatchLines / 2);
  // Pad lines, Fill lines, 10 versions in Edge and 302 below E:\Second. Edge has nine file lines;
  // deeper.txt has two versions, and the reference of c.txt is not kept beside its primary
  // version.
  EXPECT_EQ(whole.Versions, kStagedBatchLines / 2 + kStagedBatchLines - 16 + 10 + 302);
  // Both lines of twice.txt write a presence, so the file keeps two separate ranges instead of one
  // joined range.
  EXPECT_NE(whole.Dump.find("C:\\Data\\Edge\\twice.txt [031202:0800>031202 m0 | 040110:0900>040110 m0] "
                            "?031202-031231?040110-040110\n"),
            std::string::npos);
  EXPECT_NE(whole.Dump.find("C:\\Data\\Edge\\c.txt [031203:0800>031203 m0] ?031203-031203\n"), std::string::npos);
  EXPECT_NE(whole.Dump.find("C:\\Data\\Edge\\Sub\\below.txt [031208:0800>031208 m0]"), std::string::npos);
  EXPECT_NE(whole.Dump.find("E:\\Second\\One\\y.txt [031210:0800>031210 m0]"), std::string::npos);
  ASSERT_EQ(whole.Statistics.size(), 2u);
  // Nine file lines in Edge make 8 files because twice.txt is listed twice, while its two versions
  // both count in PrimaryCount.
  EXPECT_EQ(whole.Statistics[0].FileCount, static_cast<int>(kStagedBatchLines) - 16 + 8);
  EXPECT_EQ(whole.Statistics[0].PrimaryCount, static_cast<int>(kStagedBatchLines) - 16 + 10);
  EXPECT_EQ(whole.Statistics[1].FileCount, 302);
  EXPECT_EQ(whole.SkippedLines, 1);
  ASSERT_EQ(whole.Messages.size(), 1u);
  EXPECT_NE(whole.Messages[0].find("escape.txt"), std::string::npos);
  // The edge behind, inside and before the run: on each of its lines.
  for (size_t pad = 0; pad <= 16; ++pad) {
    const LongPartRead r = read(pad);
    EXPECT_EQ(r.Dump, whole.Dump) << "pad " << pad;
    EXPECT_EQ(r.Versions, pad + kStagedBatchLines - 16 + 10 + 302) << "pad " << pad;
    ASSERT_EQ(r.Statistics.size(), 2u) << "pad " << pad;
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(r.Statistics[k].SourcePath, whole.Statistics[k].SourcePath);
      EXPECT_EQ(r.Statistics[k].DirCount, whole.Statistics[k].DirCount) << "pad " << pad;
      EXPECT_EQ(r.Statistics[k].FileCount, whole.Statistics[k].FileCount) << "pad " << pad;
      EXPECT_EQ(r.Statistics[k].PrimaryCount, whole.Statistics[k].PrimaryCount) << "pad " << pad;
    }
    EXPECT_EQ(r.SkippedLines, 1) << "pad " << pad;
    // Whole texts are compared, so a message must not contain anything that changes with pad, such
    // as a line number or the name of the test's database.
    EXPECT_EQ(r.Messages, whole.Messages) << "pad " << pad;
  }
}

}  // namespace

namespace {
TEST(ReaderSupport, PartOfDayIsTheDatabasePartOfTheDate) {
  // Steps of 17 days are shorter than any month, so each full month in the range is sampled at
  // least once, with the day of the month shifting along the way.
  for (DayNumber d = Day(2001, 12, 25); d < Day(2031, 1, 10); d += 17)
    EXPECT_EQ(PartOfDay(d), GetDataBasePartIndex(TimeValue(DateFromDay(d)))) << FormatIsoDay(d);
}
}  // namespace
