/*
 * Checks what the end of a run does with the versions its rules gave up: lines for the maintenance
 * program in a batch file, copies deleted from disk, versions taken out of the catalog and older
 * database parts rewritten. Each test adds dates and files, sets the rules, calls Prepare to
 * select the dates and then FinishDeletion to carry it out. A version inside a ZIP part may leave
 * the catalog only once the batch that removes it is written, and the tests compare both sides for
 * that reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "catalog/database_names.h"
#include "deletion_fixture.h"
#include "pipeline/end_of_run_deletion.h"
#include "pipeline/run_settings.h"
#include "scripted_events.h"
#include "settings/app_context.h"

using namespace deltest;
namespace fs = std::filesystem;

namespace {

// The batch file's lines checked the way the maintenance program reads them: a main command is
// "-" + an 8-character command, its arguments from the 9th character on; a sub-line is a blank
// + a 7-character keyword, its operand from the 9th character on.
std::vector<std::string> ReadBatch(const std::string& path) {
  std::string text = TempDir::ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // Each round moves past the CR LF. A last line without one is not collected and leaves start
  // short of the end of the text, which the check after the loop reports.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  // Each word is eight characters long with its leading dash or blank, the length that compare
  // takes below.
  static const char* const kCommands[] = {"-ZipFile", "-DstPath", "-UpdHist", "-DelMult"};
  static const char* const kKeywords[] = {" DelFile", " SrcPath", " RemInDB", " ChkPres", " UpdBVol"};
  for (const std::string& line : lines) {
    bool known = false;
    // An empty line has no dash, goes to the keywords, matches none and so fails the check.
    if (line[0] == '-') {
      for (const char* word : kCommands) known |= line.compare(0, 8, word) == 0;
    } else {
      for (const char* word : kKeywords) known |= line.compare(0, 8, word) == 0;
    }
    EXPECT_TRUE(known) << line;
    // A word stands alone, as in -UpdHist, or a blank parts it from its operand.
    EXPECT_TRUE(line.size() == 8 || line[8] == ' ') << line;
  }
  return lines;
}

// Sets up a job that packs into ZIP parts and keeps one version of each file, with a maintenance
// line already waiting.
class EndOfRunDeletionTest : public DeletionTest {
 protected:
  void SetUp() override {
    DeletionTest::SetUp();
    job_.ZipPacking = 1;
    job_.DeleteOverCount = 1;
    job_.KeepFileVersions = 1;
    // With one version kept, a file copied in this run can lose its older version, while a file
    // that has only an old version keeps it.
    job_.Keep_Einzelfiles = 1;
    // About ten years, so the age limit does not cut off the versions of 2004.
    job_.Keep_FilesMaxDays = 3650;
    pending_.AddTail("-DelMult 2004-05-31");
    run_->pendingMaintenance = &pending_;
    finish_ = std::make_unique<EndOfRunDeletion>(*run_, *rules_, *processor_);
    // Adds the line that is already pending; the batch must still hold it only once.
    events_.addThinningEntries = [](CStringList& pending) { AddStringUnique(pending, "-DelMult 2004-05-31"); };
    db_.SetEvents(&events_);
  }
  void TearDown() override {
    // It was built on the run, rules and processor of the base fixture, so it goes before they are
    // taken down.
    finish_.reset();
    DeletionTest::TearDown();
  }
  // A file copied in this run (its newest version has the run's date) with an older version.
  FileRecord* Replaced(const std::string& name, const DateValue& older, short zip, LONGLONG size) {
    FileRecord* f = AddFile(name, FR_FOUND | FR_COPIED, size);
    // The older version is added first, which leaves the one with the run's date as the newest.
    AddVersion(f, older, zip);
    AddVersion(f, D(2004, 6, 3));
    return f;
  }
  std::string BatchPath() const { return dir_ / "dest/CXMaintenanceBatch.dat"; }

  CStringList pending_;
  std::unique_ptr<EndOfRunDeletion> finish_;
  ScriptedEvents events_;
};

}  // namespace

// The share to be removed decides for each ZIP part. In part 2 it is 10000 of 20000 bytes, 0.5 and
// over 0.25, so the part is updated; in part 1 it is 100 of 100100, about 0.001, so q2.txt keeps
// its old version and appears nowhere in the batch.
TEST_F(EndOfRunDeletionTest, BatchHoldsZipUpdatesOverTheThresholdAndTheDatabaseRemovalsOfEachDate) {
  AddDate(D(2004, 6, 1));
  AddDate(D(2004, 6, 2));
  AddDate(D(2004, 6, 3));
  job_.Del_AfterBackups = 1;  // the end of the run deletes 06-01 and 06-02
  run_->zipUpdateThreshold = 0.25;
  // 06-01: part 2 half to remove (updated), part 1 hardly anything (left), part 0 only kept.
  FileRecord* updated = Replaced("q1.txt", D(2004, 6, 1), 2, 10000);
  AddVersion(AddFile("k2.txt", FR_FOUND, 10000), D(2004, 6, 1), 2);
  FileRecord* small = Replaced("q2.txt", D(2004, 6, 1), 1, 100);
  AddVersion(AddFile("k1.txt", FR_FOUND, 100000), D(2004, 6, 1), 1);
  AddVersion(AddFile("k0.txt"), D(2004, 6, 1), 0);
  // 06-02: unzipped, one file deleted and one kept.
  Replaced("u.txt", D(2004, 6, 2), -1, 10);
  AddVersion(AddFile("k3.txt"), D(2004, 6, 2));
  Prepare();
  ASSERT_EQ(Selected(1), "110");

  EXPECT_TRUE(finish_->FinishDeletion());
  const std::string dest = Dest().str();
  // The order counts, as the whole list is compared: first the work on each date, then the line
  // that was pending, last the history update naming both dates. The database removal of q1.txt is
  // listed under part 0, although the file lay in part 2.
  const std::vector<std::string> expected = {
      "-ZipFile " + dest + "\\2004-06-01\\ChronoarchiveData_002.Zip",
      " DelFile q1.txt",
      "-ZipFile " + dest + "\\2004-06-01\\ChronoarchiveData_000.Zip",
      " SrcPath C:\\Data",
      " RemInDB q1.txt",
      "-DstPath " + dest + "\\2004-06-02",
      " SrcPath C:\\Data",
      " RemInDB u.txt",
      "-DelMult 2004-05-31",
      "-UpdHist",
      " ChkPres",
      " UpdBVol  2004-06-01",
      " UpdBVol  2004-06-02",
  };
  EXPECT_EQ(ReadBatch(BatchPath()), expected);
  EXPECT_TRUE(pending_.IsEmpty());
  EXPECT_FALSE(CopyExists(D(2004, 6, 2), "u.txt"));
  // The written ZIP removal left the database; the one below the threshold waits.
  EXPECT_EQ(Versions(updated), "0@0603");
  EXPECT_EQ(Versions(small), "0@0601 0@0603");
  // Once its removal is written, the part must not hold it as pending, or it would count again.
  EXPECT_EQ(ZipPartOf(*run_->DateAt(0), 2)->pendingRemoval.GetNonNullCount(), 0);
}

// If the versions left the catalog without a written batch, nothing would remain to say that the
// ZIP part still holds them. The pending line has to wait for a later run for the same reason.
TEST_F(EndOfRunDeletionTest, FailedBatchWriteKeepsTheQueuedVersionsAndThePendingLines) {
  AddDate(D(2004, 6, 1));
  AddDate(D(2004, 6, 2));
  AddDate(D(2004, 6, 3));
  job_.Del_AfterBackups = 0;
  // Part 1 is to lose 10000 of its 10100 bytes, about 99 percent.
  FileRecord* q = Replaced("q.txt", D(2004, 6, 1), 1, 10000);
  AddVersion(AddFile("k.txt", FR_FOUND, 100), D(2004, 6, 1), 1);
  Prepare();
  // Only the writing fails; FinishDeletion still reports success.
  finish_->appendBatch = [](CStringList&) { return FALSE; };
  EXPECT_TRUE(finish_->FinishDeletion());
  EXPECT_EQ(Versions(q), "0@0601 0@0603");
  EXPECT_EQ(pending_.GetHead(), "-DelMult 2004-05-31");
  EXPECT_FALSE(fs::exists(BatchPath()));
}

namespace {
struct RewriteCase {
  const char* name;
  // Decides whether y.txt is added, the one file that can keep the February part alive.
  bool fileLeftInPart;
};
class DatabaseRewriteTest : public EndOfRunDeletionTest, public ::testing::WithParamInterface<RewriteCase> {};
}  // namespace

// An older part whose entries changed is written anew; a part left without any file goes.
TEST_P(DatabaseRewriteTest, OlderPartIsRewrittenOrDeleted) {
  AddDate(D(2004, 2, 1));
  AddDate(D(2004, 2, 2));
  AddDate(D(2004, 6, 1));
  AddDate(D(2004, 6, 3));
  // Without ZIP parts and without versions kept per file, the selected date can go completely.
  job_.ZipPacking = 0;
  job_.KeepFileVersions = 0;
  // Four dates with three to keep: only 2004-02-01 goes.
  job_.Del_AfterBackups = 3;
  db_.Run().backupDate = D(2004, 6, 3);
  // The run's own part is the one for June, which makes the February part an older one.
  db_.Run().currentPart = GetDataBasePartIndex(D(2004, 6, 3));
  db_.Run().runStart = T(2004, 6, 3, 10, 0, 0);
  AddVersion(AddFile("x.txt", 0), D(2004, 2, 1));
  if (GetParam().fileLeftInPart) AddVersion(AddFile("y.txt", 0), D(2004, 2, 2));
  const std::string part = dir_ / "dest/ChronarkData-04-1.dat";
  // This text stands in no catalog entry, so its absence later shows that the part was written
  // anew and not patched.
  dir_.WriteFile("dest/ChronarkData-04-1.dat", "old part\r\n");
  Prepare();
  finish_->FinishDeletion();

  // The date 2004-02-02 stays in both rows, even where its part goes because no file is left in
  // it.
  EXPECT_EQ(DatesLeft(), "2004-02-02 2004-06-01 2004-06-03");
  if (GetParam().fileLeftInPart) {
    const std::string text = TempDir::ReadFile(part);
    EXPECT_NE(text.find("y.txt"), std::string::npos);
    EXPECT_EQ(text.find("x.txt"), std::string::npos);
    EXPECT_EQ(text.find("old part"), std::string::npos);
  } else {
    EXPECT_FALSE(fs::exists(part));
    bool noted = false;
    for (const MyCString& m : app_->Messages()) noted |= m.Find("Database File >") >= 0 && m.Find("< deleted") >= 0;
    EXPECT_TRUE(noted);
  }
  // Neither way may leave a temporary file in the destination.
  for (const auto& entry : fs::directory_iterator(dir_ / "dest"))
    EXPECT_EQ(entry.path().extension().string().find("tmp"), std::string::npos) << entry.path();
}
INSTANTIATE_TEST_SUITE_P(Cases, DatabaseRewriteTest,
                         ::testing::Values(RewriteCase{"file left", true}, RewriteCase{"no file left", false}));

namespace {
// One row pairs a kind of destination with a level. A higher level asks for a larger share before
// re-packing: locally the part is re-packed at 50 but not at 70, on the network at 30 but not at
// 50.
struct ThresholdCase {
  const char* destination;  // only its kind counts; empty: the test's local folder
  int level;                // ZIP_Update_Level
  bool repacked;            // a part with 40 % pending removal is re-packed
};
class ZipUpdateThresholdTest : public EndOfRunDeletionTest, public ::testing::WithParamInterface<ThresholdCase> {};
}  // namespace

// The threshold follows the destination's kind: FTP 0.707, network 0.5, local 0.25 at level 50.
TEST_P(ZipUpdateThresholdTest, PartIsRepackedOnlyFromTheDestinationsThreshold) {
  // Has to be stored before RunSettings::Read fetches the level below.
  App().WriteProfileInt("Settings", "ZIP_Update_Level", GetParam().level);
  AddDate(D(2004, 6, 1));
  AddDate(D(2004, 6, 2));
  AddDate(D(2004, 6, 3));
  job_.Del_AfterBackups = 1;
  // 4000 bytes to remove beside 6000 kept give the 40 percent.
  FileRecord* q = Replaced("q.txt", D(2004, 6, 1), 1, 4000);
  AddVersion(AddFile("k.txt", FR_FOUND, 6000), D(2004, 6, 1), 1);
  Prepare();
  // The name serves only to work out the threshold; the backups themselves stay in the local test
  // folder.
  const MyCString destination = *GetParam().destination ? MyCString(GetParam().destination) : Dest();
  run_->zipUpdateThreshold = ZipUpdateThreshold(RunSettings::Read(-1).zipUpdateLevel, destination);
  finish_->FinishDeletion();

  const std::string partLine = "-ZipFile " + std::string(Dest().str()) + "\\2004-06-01\\ChronoarchiveData_001.Zip";
  const std::vector<std::string> batch = ReadBatch(BatchPath());
  EXPECT_EQ(std::count(batch.begin(), batch.end(), partLine) == 1, GetParam().repacked);
  // Catalog and batch must agree: the old version is gone only where the part's line was written.
  EXPECT_EQ(Versions(q), GetParam().repacked ? "0@0603" : "0@0601 0@0603");
}
INSTANTIATE_TEST_SUITE_P(
    Kinds, ZipUpdateThresholdTest,
    ::testing::Values(ThresholdCase{"", 50, true}, ThresholdCase{"", 70, false},
                      ThresholdCase{"\\\\server\\share\\Backup", 50, false},
                      ThresholdCase{"\\\\server\\share\\Backup", 30, true}, ThresholdCase{"FTP01:\\Backup", 50, false},
                      ThresholdCase{"FTP01:\\Backup", 10, true}));
