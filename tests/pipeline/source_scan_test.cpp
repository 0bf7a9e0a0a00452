#include "pipeline/source_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "copyrun/copy_run_fixture.h"
#include "pipeline/copy_run_database.h"
#include "platform/files/files.h"

namespace fs = std::filesystem;

namespace {

class SourceScanTest : public CopyRunTest {
 protected:
  void SetUp() override {
    CopyRunTest::SetUp();
    src_ = dir_ / "src";
    for (const char* f : {"a.txt", "b.doc", "old.bak", "keep.bak", "Tmp/t.txt", "Tmp/t.doc", "Sub/Deep/d.txt"})
      dir_.WriteFile(std::string("src/") + f, f);
  }

  // Scans the source with the rules and answers the taken files relative to the source.
  std::set<std::string> Scan(const ScanRules& rules, ScanOptions options = {}) {
    db_ = std::make_unique<CopyRunDatabase>();
    root_ = std::make_unique<PathNodeRecord>(nullptr);
    root_->path = DriveForm(src_) + "\\";
    options.retryWaitMs = 0;
    scan_ = std::make_unique<SourceScan>(*app_, *db_, rules, options);
    int error = 0;
    scan_->ScanSourcePath(DriveForm(src_), root_.get(), &error, false, false);
    error_ = error;
    std::set<std::string> taken;
    const std::string prefix = DriveForm(src_).str() + "\\";
    for (int i = 0; i < db_->Files().Count(); ++i) {
      auto* r = db_->Files().At(i);
      std::string name = r->GetName().str();
      if (name.compare(0, prefix.size(), prefix) == 0) name = name.substr(prefix.size());
      std::replace(name.begin(), name.end(), '\\', '/');
      taken.insert(name);
    }
    return taken;
  }
  MyCString In(const std::string& relative) const {
    std::string s = DriveForm(src_).str() + "\\" + relative;
    return MyCString(s);
  }

  std::string src_;
  std::unique_ptr<CopyRunDatabase> db_;
  std::unique_ptr<PathNodeRecord> root_;
  std::unique_ptr<SourceScan> scan_;
  int error_ = 0;
};

using Names = std::set<std::string>;

TEST_F(SourceScanTest, RulesDecideWhichFilesAreTaken) {
  const Names all = {"a.txt", "b.doc", "old.bak", "keep.bak", "Tmp/t.txt", "Tmp/t.doc", "Sub/Deep/d.txt"};
  struct Case {
    std::vector<std::string> exclude, force;
    Names expected;
  } cases[] = {
      {{}, {}, all},
      // An excluded directory is not listed at all without any force rule.
      {{"Tmp\\*"}, {}, {"a.txt", "b.doc", "old.bak", "keep.bak", "Sub/Deep/d.txt"}},
      // A force pattern still takes its files inside the excluded directory.
      {{"Tmp\\*"}, {"*.doc"}, {"a.txt", "b.doc", "old.bak", "keep.bak", "Tmp/t.doc", "Sub/Deep/d.txt"}},
      // A file left out by a pattern comes back through a force pattern.
      {{"*.bak"}, {"*keep.bak"}, {"a.txt", "b.doc", "keep.bak", "Tmp/t.txt", "Tmp/t.doc", "Sub/Deep/d.txt"}},
      // A forced directory takes every file, whatever the exclude patterns say.
      {{"*.doc"}, {"Tmp\\*"}, {"a.txt", "old.bak", "keep.bak", "Tmp/t.txt", "Tmp/t.doc", "Sub/Deep/d.txt"}},
      // Patterns compare without case.
      {{"*.DOC", "*SUB\\*"}, {}, {"a.txt", "old.bak", "keep.bak", "Tmp/t.txt"}},
  };
  for (const Case& c : cases) {
    std::vector<MyCString> exclude, force;
    for (const auto& e : c.exclude) exclude.push_back(In(e));
    for (const auto& f : c.force) force.push_back(f[0] == '*' ? MyCString(f) : In(f));
    EXPECT_EQ(Scan(ScanRules::FromLists(exclude, force)), c.expected)
        << (c.exclude.empty() ? "" : c.exclude[0]) << " / " << (c.force.empty() ? "" : c.force[0]);
  }
}

TEST_F(SourceScanTest, TakenFilesAreCandidatesAndEnterTheSortedTree) {
  dir_.WriteFile("src/Report.doc", "x");
  dir_.WriteFile("src/report.doc", "y");  // another file on Linux, not the same record
  EXPECT_EQ(Scan({}).count("Report.doc") + Scan({}).count("report.doc"), 2u);
  EXPECT_EQ(scan_->Outcome().filesToCopy, 9);
  EXPECT_EQ(scan_->Outcome().newRecords, 9);
  for (int i = 0; i < db_->Files().Count(); ++i) {
    auto* r = db_->Files().At(i);
    EXPECT_EQ(r->flags & (FR_FOUND | FR_TO_COPY), FR_FOUND | FR_TO_COPY);
  }
  // The root lists its files by name; subdirectories have their own nodes.
  ASSERT_EQ(root_->subdirs.GetCount(), 2);
  EXPECT_EQ(root_->FileCount(), 6);
  int position = 0;
  FileRecord* a = root_->FindFile(In("a.txt"), position);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->size, 5);
  // A directory with nothing taken below it leaves no node.
  fs::create_directories(src_ + "/Empty/Inner");
  Scan({});
  EXPECT_EQ(root_->subdirs.GetCount(), 2);
}

TEST_F(SourceScanTest, TheArchiveBitIsReadOnlyWhenTheJudgementNeedsIt) {
  ASSERT_TRUE(SetFileAttributesA(In("b.doc"), 0));  // archived: the bit is cleared
  for (bool archiveBits : {false, true}) {
    ScanOptions options;
    options.archiveBits = archiveBits;
    Scan({}, options);
    int position = 0;
    FileRecord* archived = root_->FindFile(In("b.doc"), position);
    FileRecord* fresh = root_->FindFile(In("a.txt"), position);
    ASSERT_TRUE(archived && fresh);
    EXPECT_FALSE(archived->flags & FR_ARCHIVE_BIT);
    EXPECT_EQ((fresh->flags & FR_ARCHIVE_BIT) != 0, archiveBits);
  }
}

TEST_F(SourceScanTest, ASourceThatNamesAFileTakesOnlyThatFile) {
  db_ = std::make_unique<CopyRunDatabase>();
  root_ = std::make_unique<PathNodeRecord>(nullptr);
  ScanOptions options;
  options.retryWaitMs = 0;
  SourceScan scan(*app_, *db_, {}, options);
  int error = 0;
  EXPECT_EQ(scan.ScanSourcePath(In("b.doc"), root_.get(), &error, false, false), 1);
  EXPECT_TRUE(scan.Outcome().singleFileSource);
  ASSERT_EQ(db_->Files().Count(), 1);
  EXPECT_EQ(db_->Files().At(0)->GetName(), In("b.doc"));
  EXPECT_EQ(root_->subdirs.GetCount(), 0);
}

TEST_F(SourceScanTest, SkippedFoldersAreNeverScannedAndSubdirectoriesCanBeSwitchedOff) {
  // The temporary folder and a destination inside the source; a folder whose name only begins
  // like a skipped one, or differs from it in case, is scanned.
  for (const char* f : {"Backup/2024-05-17/a.txt", "Backup2/b.txt", "tmp/lower.txt"})
    dir_.WriteFile(std::string("src/") + f, f);
  ScanOptions options;
  options.skippedFolders = {In("Tmp\\"), In("Backup"), MyCString()};
  const Names taken = Scan({}, options);
  EXPECT_EQ(taken.count("Tmp/t.txt"), 0u);
  EXPECT_EQ(taken.count("Backup/2024-05-17/a.txt"), 0u);
  EXPECT_EQ(taken.count("Backup2/b.txt"), 1u);
  EXPECT_EQ(taken.count("tmp/lower.txt"), 1u);
  // A source that is itself a skipped folder yields nothing.
  options.skippedFolders = {DriveForm(src_)};
  EXPECT_TRUE(Scan({}, options).empty());
  options = {};
  options.includeSubdirectories = false;
  EXPECT_EQ(Scan({}, options), (Names{"a.txt", "b.doc", "old.bak", "keep.bak"}));
}

// Backups of this system below the source are left out by what the folders hold, whichever job
// or parameter set wrote them; folders that only look alike are scanned.
TEST_F(SourceScanTest, FoldersHoldingBackupsAreLeftOutWhicheverJobMadeThem) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // below src/
    bool leftOut;                    // none of them is taken
  };
  const Case cases[] = {
      {"a former destination", {"Old/ChronarkData-26-1.dat", "Old/2026-03-01/Chronoarchive.txt", "Old/2026-03-01/d/a.txt"}, true},
      {"another parameter set's ZIP job",
       {"Other/Chronoarchive.txt", "Other/ChronarkData-26-1.dat", "Other/2026-03-01/ChronoarchiveData_001.Zip"}, true},
      {"a destination without its database copy", {"NoDb/Chronoarchive.txt", "NoDb/2026-03-01/f.txt"}, true},
      {"a date directory on its own", {"Copied/2026-03-01/Chronoarchive.txt", "Copied/2026-03-01/x.txt"}, true},
      {"a ZIP date directory on its own", {"Zips/2026-03-02/ChronoarchiveData_002.zip"}, true},
      {"a database folder", {"Data/ChronarkData-26-1.dat", "Data/Chronoarchive.txt"}, true},
      {"names in another case", {"Upper/CHRONARKDATA-26-1.DAT", "Upper/2026-03-01/y.txt"}, true},
      {"a plain folder named like a date", {"Photos/2026-03-01/img.jpg"}, false},
      {"a control file's name among notes", {"Notes/Chronoarchive.txt", "Notes/n.txt"}, false},
      {"a database name among notes", {"Parts/ChronarkData-26-1.dat", "Parts/p.txt"}, false},
      {"a diary of dated folders", {"Diary/2026-03-01/d.txt", "Diary/d.txt"}, false},
      {"a ZIP part's name in a plain folder", {"Zip/ChronoarchiveData_001.Zip"}, false},
  };
  for (const Case& c : cases)
    for (const char* f : c.files) dir_.WriteFile(std::string("src/") + f, f);
  const Names taken = Scan({});
  int leftOut = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    leftOut += c.leftOut ? 1 : 0;
    for (const char* f : c.files) EXPECT_EQ(taken.count(f), c.leftOut ? 0u : 1u) << f;
  }
  EXPECT_EQ(scan_->Outcome().backupFolders, leftOut);
  // The source's other files are taken as ever.
  EXPECT_EQ(taken.count("Sub/Deep/d.txt"), 1u);
}

TEST_F(SourceScanTest, InitialCrcModeComputesEveryCrcAndMarksNoCandidates) {
  ScanOptions options;
  options.initialCrc = true;
  Scan({}, options);
  ASSERT_GT(db_->Files().Count(), 0);
  for (int i = 0; i < db_->Files().Count(); ++i) {
    auto* r = db_->Files().At(i);
    EXPECT_TRUE(r->flags & FR_CRC_KNOWN) << r->GetName().str();
    EXPECT_FALSE(r->flags & FR_TO_COPY);
  }
  int position = 0;
  EXPECT_EQ(root_->FindFile(In("a.txt"), position)->crc, 0xC1EBF7BAu);  // crc32 of the text "a.txt"
}

TEST_F(SourceScanTest, AMissingRootIsATemporaryErrorWithARetryRequest) {
  struct Case {
    bool retrySwitch;
    int passesLeft;
    int retryState;
    const char* logLine;
  } cases[] = {
      {true, 2, 0x2, "** Source Path not available (Error 3) - Retry"},
      {true, 0, 0, "** Source Path not available (Error 3)\r\n"},
  };
  src_ = dir_ / "gone/src";
  for (const Case& c : cases) {
    ScanOptions options;
    options.retrySwitch = c.retrySwitch;
    options.retryPassesLeft = c.passesLeft;
    EXPECT_TRUE(Scan({}, options).empty());
    EXPECT_EQ(error_, 3);
    EXPECT_TRUE(scan_->Outcome().jobBrokenOff);
    EXPECT_EQ(scan_->Outcome().retryState, c.retryState);
    EXPECT_EQ(scan_->Outcome().errorHelpTopic, 4642);
    ASSERT_EQ(scan_->Outcome().unavailableSourcePaths.size(), 1u);
    EXPECT_NE(LogText().find(c.logLine), std::string::npos) << LogText();
  }
}

TEST_F(SourceScanTest, AFileTooLargeForZipIsAskedAboutAndKept) {
  const std::string big = dir_ / "src/huge.iso";
  { std::ofstream(big).put('x'); }
  fs::resize_file(big, 5'000'000'000ULL);  // sparse: nothing is written
  ScanOptions options;
  options.zipJob = true;
  EXPECT_EQ(Scan({}, options).count("huge.iso"), 1u);
  EXPECT_FALSE(app_->Flags().StopRequested());  // nobody to ask: the default answer keeps it
}

// A folder's records lie side by side in the run's list in exact byte order of their names, its
// subfolders' after them; the node finds each of them, and records placed later beside them.
TEST_F(SourceScanTest, AFoldersFilesLieSideBySideInNameOrderAndAreFound) {
  const std::vector<std::string> names = {"b", "a", "a.txt", "A.txt", "a b", "\xc3\xa9t\xc3\xa9.txt",
                                          "\xe6\x97\xa5\xe6\x9c\xac.txt", "z", "\xd0\x96.txt", "~x"};
  for (const std::string& n : names) dir_.WriteFile("src/Many/" + n, n);
  dir_.WriteFile("src/Many/Inner/i.txt", "i");
  Scan({});
  std::vector<std::string> inMany;  // the list's order
  int innerAt = -1;
  for (int i = 0; i < db_->Files().Count(); ++i) {
    const std::string name = db_->Files().At(i)->GetName().str();
    if (name.rfind(In("Many\\").str(), 0) != 0) continue;
    if (name == In("Many\\Inner\\i.txt").str())
      innerAt = static_cast<int>(inMany.size());
    else
      inMany.push_back(name.substr(In("Many\\").GetLength()));
  }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());  // unsigned bytes: what the node searches by
  EXPECT_EQ(inMany, sorted);
  EXPECT_EQ(innerAt, static_cast<int>(names.size()));
  PathNodeRecord* many = nullptr;
  for (int i = 0; i < root_->subdirs.GetCount(); ++i)
    if (static_cast<PathNodeRecord*>(root_->subdirs.GetAt(i))->name == "Many")
      many = static_cast<PathNodeRecord*>(root_->subdirs.GetAt(i));
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->FileCount(), static_cast<int>(names.size()));
  int position = 0;
  for (const std::string& n : names) {
    FileRecord* r = many->FindFile(In("Many\\" + n), position);
    ASSERT_NE(r, nullptr) << n;
    EXPECT_EQ(r->GetName(), In("Many\\" + n));
  }
  for (const char* absent : {"", "a.tx", "a.txt ", "B", "\xc3\xa9", "Inner", "Inner\\i.txt"})
    EXPECT_EQ(many->FindFile(In(std::string("Many\\") + absent), position), nullptr) << absent;
  // A file the database holds but the scan did not find (a folder renamed since) joins the node.
  FileRecord* old = db_->Files().NewRecord(In("Many\\a.txt.old"), 0, 0);
  scan_->InsertIntoTree(root_.get(), MyCString("Many\\a.txt.old"), old);
  scan_->InsertIntoTree(root_.get(), MyCString("Many\\a.txt.old"), old);
  EXPECT_EQ(many->FileCount(), static_cast<int>(names.size()) + 1);
  EXPECT_EQ(many->FindFile(In("Many\\a.txt.old"), position), old);
  EXPECT_NE(many->FindFile(In("Many\\a.txt"), position), nullptr);
}

TEST_F(SourceScanTest, InsertIntoTreeMakesTheMissingNodesOnce) {
  Scan({});
  FileRecord* record = db_->Files().NewRecord(In("New\\Inner\\n.txt"), 0, 0);
  scan_->InsertIntoTree(root_.get(), MyCString("New\\Inner\\n.txt"), record);
  scan_->InsertIntoTree(root_.get(), MyCString("New\\Inner\\n.txt"), record);
  auto* added = static_cast<PathNodeRecord*>(root_->subdirs.GetAt(root_->subdirs.GetCount() - 1));
  EXPECT_EQ(added->name, "New");
  ASSERT_EQ(added->subdirs.GetCount(), 1);
  auto* inner = static_cast<PathNodeRecord*>(added->subdirs.GetAt(0));
  EXPECT_EQ(inner->path, root_->path + "New\\Inner\\");
  EXPECT_EQ(inner->files.GetCount(), 1);
}

}  // namespace
