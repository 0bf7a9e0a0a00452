// One table of damaged entry lines run through everything that reads or rewrites database parts:
// the copy run's reader and writer, the browser's scan and its rewrite (the repair path), the
// maintenance rewrites and the archiving marks. Each leaves out the damaged piece alone, says so,
// and keeps every good version of the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "archiving/copy_marking.h"
#include "browser/database_reader.h"
#include "browser/database_writer.h"
#include "browser/index_test_support.h"
#include "browser/presence_passes.h"
#include "catalog/database_names.h"
#include "catalog/entry_line.h"
#include "e2e/scan_fixture.h"
#include "maintenance/database_entry_removal.h"
#include "maintenance/database_thinning.h"
#include "maintenance/history_update.h"
#include "settings/source_path_record.h"
#include "support/damaged_entry_lines.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The header ends with the folder line `*C:\Data`, so the entry lines put after it are files of
// that folder. This is why the tests look for `C:\Data\` plus the case's name in the messages.
const std::string kHead =
    "#2 Chronoarchive Database\r\nSource Path:        C:\\Data\r\n# External Media:\r\n#\r\n#\r\n"
    "# Primary Backups:\r\n2026-03-01 I 10 10\r\n2026-03-02 I 10 10\r\n# Copy Runs:\r\n# Files:\r\n*C:\\Data\r\n";
// The good line right after the damaged one. Tests look for it as whole text in the rewritten
// part, so damage that spilled into the next line would show.
const std::string kOk = "0ok.txt||,5|*260301:0800>260301";

// The versions of a line as (state, file minute, backup day, part): what must survive.
std::vector<std::tuple<int, int, int, int>> VersionsOf(const std::string& line) {
  dbformat::EntryLine e;
  std::vector<std::tuple<int, int, int, int>> out;
  // A line that does not parse gives an empty list, so two such lines compare equal. The copy run
  // test therefore also checks the number of versions.
  if (!e.Parse(line, 2)) return out;
  for (const dbformat::VersionStamp& v : e.Versions()) out.emplace_back(v.state, v.fileMinute, v.backupDay, v.zipPart);
  return out;
}

// The line of `name` in a part's text, with its level prefix.
std::string LineOf(const std::string& part, const std::string& name) {
  // The line break and level 0 in front and the bar behind make this match a whole name at the
  // start of a line, not a part of a longer name.
  size_t at = part.find("\n0" + name + "|");
  if (at == std::string::npos) return std::string();
  size_t end = part.find_first_of("\r\n", at + 1);
  // `at` is the line break before the line, so the text starts one later: with `at` 10 and `end`
  // 30 it is the 19 characters 11 to 29. Without a line end `end` is npos and substr stops at the
  // end of the text.
  return part.substr(at + 1, end - at - 1);
}

// No messages give an empty string, which the cases without damage compare against.
std::string Joined(const StringArray& lines) {
  std::string text;
  for (int i = 0; i < lines.GetCount(); ++i) text += lines.GetAt(i).str() + "\n";
  return text;
}

// Each test runs the whole case table in one temporary folder, and each case writes its part under
// the same file name. In a case, `what` is the text a report must contain, or null when nothing
// may be reported, and `repaired` is the line with the damaged piece left out.
class DamagedEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    fs::create_directories(dir_ / "db");
    folder_ = DriveForm(dir_ / "db");
  }
  // The part holding the case's line between two good ones.
  std::string PartText(const DamagedEntryCase& c) const { return kHead + "0a0.txt||,1|*260301:0700>260301\r\n" + c.line + "\r\n" + kOk + "\r\n# <EOF>\r\n"; }
  MyCString WritePart(const DamagedEntryCase& c) {
    return DriveForm(dir_.WriteFile("db/" + MakeDataBaseFileName(kPart).str(), PartText(c)));
  }

  // The part that holds 1 March 2026, the first backup day in the header. The file name and the
  // part numbers given to readers and writers all come from it, so they agree.
  const int kPart = GetDataBasePartIndex(DateValue(2026, 3, 1));
  TempDir dir_;
  MyCString folder_;
};

TEST_F(DamagedEntries, CopyRunReadsAndWritesBackEveryGoodVersion) {
  for (const DamagedEntryCase& c : DamagedEntryLines()) {
    const MyCString path = WritePart(c);
    CopyRunDatabase db;
    db.Job().sourcePath = "C:\\Data";
    db.Run().runStart = dbtest::T(2026, 3, 15, 21, 30, 5);
    db.Run().backupDate = dbtest::D(2026, 3, 15);
    db.Run().copyDate = dbtest::D(2026, 3, 15);
    // The last backup day listed in the header; the run itself is dated 15 March, after every
    // backup there.
    db.Job().lastCopyDoneDate = dbtest::D(2026, 3, 2);
    db.Run().currentPart = kPart;
    db.Roots().Add(MyCString("C:\\Data"));
    db.Reader().SetFileName(path);
    ASSERT_TRUE(db.Reader().File().Init(path));
    db.ReadDataBase(kPart, 1, 0);
    db.Reader().File().Close();
    const std::string errors = Joined(db.FormatErrors());
    if (c.what) {
      EXPECT_NE(errors.find(c.what), std::string::npos) << c.line << "\n" << errors;
      EXPECT_NE(errors.find("C:\\Data\\" + c.name), std::string::npos) << errors;
      EXPECT_NE(errors.find(path.str()), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors, "") << c.line;
    }
    // The two good neighbours and the case's own file: a damaged piece must not cost the file its
    // record.
    ASSERT_EQ(db.Files().Count(), 3) << c.line;
    // Written beside the database folder, so the input part stays as it was.
    const MyCString out = DriveForm(dir_ / "written.dat");
    ASSERT_TRUE(db.WriteDataBase(out, kPart));
    const std::string written = TempDir::ReadFile(dir_ / "written.dat");
    // Versions are compared instead of text, so other fields of the line may differ here; the
    // maintenance test compares the full line.
    EXPECT_EQ(VersionsOf(LineOf(written, c.name)), VersionsOf(c.repaired)) << c.line << "\n" << written;
    EXPECT_EQ(VersionsOf(LineOf(written, c.name)).size(), c.versions) << written;
    EXPECT_NE(written.find(kOk), std::string::npos) << written;
  }
}

TEST_F(DamagedEntries, BrowserScanAndRewriteKeepEveryGoodVersion) {
  for (const DamagedEntryCase& c : DamagedEntryLines()) {
    // The writer below rewrites the part in place, so each case starts from an empty folder.
    fs::remove_all(dir_ / "db");
    fs::create_directories(dir_ / "db");
    const MyCString path = WritePart(c);
    SourcePathRecord job;
    job.SourcePath = "C:\\Data";
    job.DestPath = folder_;
    BrowserHost host;
    BrowserState state{host};
    state.FixedToday = idxtest::Day(2026, 3, 15);
    HeadlessBrowserUi ui;
    VersionIndex index;
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->DataBaseDir = folder_;
    node->Job = &job;
    // Taken before the move, which leaves `node` empty; the writer needs the record again further
    // down.
    SourcePathIndexRecord* nodePtr = node.get();
    const uint16_t ref = index.Edit().AddDataBaseNode(std::move(node));
    StringArray messages;
    {
      // The block ends the life of the input file before the writer replaces that same file.
      CInFile in;
      ASSERT_TRUE(in.Init(path));
      ReaderContext ctx;
      ctx.Node = ref;
      ctx.Messages = &messages;
      ctx.PartPath = path;
      LoadDataBase(index, in, ctx, MyCString(), true);
    }
    // The scanned range is the single part that was loaded, the same range the writer is asked to
    // write.
    state.ScannedFirstPart = kPart;
    state.ScannedLastPart = kPart;
    // Done after loading and before writing, once all versions of the part are in the index.
    index.Edit().Presence().RecomputeAllPresenceRanges();
    const std::string text = Joined(messages);
    if (c.what) {
      EXPECT_NE(text.find(c.what), std::string::npos) << c.line << "\n" << text;
      EXPECT_NE(text.find("C:\\Data\\" + c.name), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, "") << c.line;
    }
    DatabaseWriter writer{index, state, ui};
    ASSERT_TRUE(writer.WriteDatabaseFile(nodePtr, kPart, kPart, 0)) << c.line;
    const std::string written = TempDir::ReadFile(dir_ / ("db/" + MakeDataBaseFileName(kPart).str()));
    EXPECT_EQ(VersionsOf(LineOf(written, c.name)), VersionsOf(c.repaired)) << c.line << "\n" << written;
    EXPECT_NE(written.find(kOk), std::string::npos) << written;
  }
}

TEST_F(DamagedEntries, MaintenanceRewritesLeaveOutOnlyTheDamage) {
  for (const DamagedEntryCase& c : DamagedEntryLines()) {
    // Removing another file's versions rewrites the line as the editor builds it.
    std::vector<std::string> lines = {"#2 Chronoarchive Database", "# Files:", "*C:\\Data", c.line, kOk};
    maintenance::MemoryLineInput in(lines);
    maintenance::MemoryLineOutput out;
    std::vector<std::string> damage;
    // No line here belongs to `other.txt`, so nothing is removed and a changed line can only come
    // from leaving out the damage.
    maintenance::RemoveDataBaseEntries(in, out, "C:\\Data", {"other.txt"}, "260309", false, nullptr, &damage);
    ASSERT_EQ(out.lines.size(), 5u) << c.line;
    EXPECT_EQ(out.lines[3], c.repaired);
    EXPECT_EQ(damage.size(), c.what ? 1u : 0u) << c.line;
    if (c.what) {
      EXPECT_NE(damage[0].find(c.what), std::string::npos) << damage[0];
    }
    // The history update cuts the versions of vanished days (none of this line's here).
    dbformat::EntryLine entry;
    // Parsing succeeds even for a damaged line; the damaged piece is missing from what Build
    // returns.
    ASSERT_TRUE(entry.Parse(c.line, 2));
    EXPECT_FALSE(maintenance::CutVersionsOfDays(entry, {ParseYyMmDd("260309")}));
    EXPECT_EQ(entry.Build(), c.repaired);
    // Thinning to one version per day (no day here has two).
    std::vector<std::string> part = {"#2 Chronoarchive Database", "# Primary Backups:", "2026-03-01 I 1 1", "# Files:",
                                     "*C:\\Data", c.line, kOk};
    maintenance::MemoryLineInput thinIn(part);
    maintenance::MemoryLineOutput thinOut;
    const maintenance::ThinOutcome thinned = maintenance::ThinDataBase(thinIn, thinOut, "2026-03-31", true);
    ASSERT_EQ(thinOut.lines.size(), part.size()) << c.line;
    // Two more header lines than in the first input put the case's line at index 5 instead of 3.
    EXPECT_EQ(thinOut.lines[5], c.repaired);
    EXPECT_EQ(thinned.damage.size(), c.what ? 1u : 0u) << c.line;
    if (c.what) {
      EXPECT_NE(thinned.damage[0].find(c.what), std::string::npos) << thinned.damage[0];
      EXPECT_NE(thinned.damage[0].find(c.name), std::string::npos) << thinned.damage[0];
    }
  }
}

TEST_F(DamagedEntries, ArchivingMarksLeaveOutOnlyTheDamage) {
  for (const DamagedEntryCase& c : DamagedEntryLines()) {
    const MyCString path = WritePart(c);
    CHashStringList files(50);
    files.Add(MyCString("C:\\Data\\" + c.name));
    const archiving::MarkOutcome outcome = archiving::MarkDataBaseCopy(path, "260301", nullptr, &files, nullptr);
    ASSERT_TRUE(outcome.changed) << outcome.text;
    dbformat::EntryLine expected;
    ASSERT_TRUE(expected.Parse(c.repaired, 2));
    // The expected line is the repaired one put through the same reduction for that day. When
    // nothing in it counts any more, the line must be gone from the part, and LineOf then returns
    // an empty string.
    const bool counts = archiving::ReduceEntryFields(expected, ParseYyMmDd("260301"), nullptr);
    const std::string written = TempDir::ReadFile(dir_ / ("db/" + MakeDataBaseFileName(kPart).str()));
    EXPECT_EQ(LineOf(written, c.name), counts ? expected.Build() : std::string()) << written;
    ASSERT_EQ(outcome.notes.size(), c.what ? 1u : 0u) << c.line;
    if (c.what) {
      EXPECT_NE(outcome.notes[0].Find(c.what), -1) << outcome.notes[0];
    }
  }
}

}  // namespace
