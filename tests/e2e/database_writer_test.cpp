/*
 * Runs DatabaseWriter against real part files in a temporary folder and judges it by what is on
 * disk afterwards. Each test lays down parts with the scan fixture, reads them into the version
 * index, and then has the writer write them back from that index. Reading must come before
 * writing, because it fills the index and sets the window of parts the writer works in. Writes are
 * either called directly or requested from the writer's thread, in which case WaitIdle precedes
 * the checks.
 */
#include "browser/database_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "browser/database_reader.h"
#include "browser/index_test_support.h"
#include "catalog/database_names.h"
#include "e2e/scan_fixture.h"
#include "settings/source_path_record.h"
#include "support/temp_dir.h"

using namespace scanfix;
namespace fs = std::filesystem;

namespace {

class DatabaseWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    state_.FixedToday = idxtest::Day(2004, 3, 15);
    folder_ = DriveForm(dir_ / "db");
    fs::create_directories(dir_ / "db");
    auto node = std::make_unique<SourcePathIndexRecord>();
    node->DataBaseDir = folder_;
    job_.SourcePath = "C:\\Data";
    job_.DestPath = folder_;
    // The node only borrows the job: job_ is declared before index_, so it is destroyed after the
    // index that holds the node.
    node->Job = &job_;
    // Taken before the move below, which leaves the unique_ptr empty; the index owns the node from
    // then on.
    node_ = node.get();
    ref_ = index_.Edit().AddDataBaseNode(std::move(node));
  }
  std::string PartPath(int part) { return dir_ / ("db/" + MakeDataBaseFileName(part).str()); }
  // Reads the parts newest first, as the scan does, and sets the scanned window.
  void ReadParts(int first, int last) { ReadPartsInto(index_, state_, ref_, dir_ / "db", first, last); }

  TempDir dir_;
  SourcePathRecord job_;
  BrowserHost host_;
  BrowserState state_{host_};
  HeadlessBrowserUi ui_;
  VersionIndex index_;
  // Built from index_, state_ and ui_, so it must stay declared after them.
  DatabaseWriter writer_{index_, state_, ui_};
  MyCString folder_;
  SourcePathIndexRecord* node_ = nullptr;
  uint16_t ref_ = 0;
};

TEST_F(DatabaseWriterTest, ReadThenWriteGivesThePipelinesBytes) {
  auto run = MakeRun();
  WriteParts(*run, folder_);
  // Both parts are saved first because the write below goes to the same paths.
  const std::string current = TempDir::ReadFile(PartPath(kCurrentPart));
  const std::string old = TempDir::ReadFile(PartPath(kOldPart));
  ReadParts(kOldPart, kCurrentPart);
  ASSERT_TRUE(writer_.WriteDatabaseFile(node_, kOldPart, kCurrentPart, 0));
  EXPECT_EQ(TempDir::ReadFile(PartPath(kCurrentPart)), current);
  EXPECT_EQ(TempDir::ReadFile(PartPath(kOldPart)), old);
  // The part between gets the reference lines of the files present then.
  EXPECT_NE(TempDir::ReadFile(PartPath(4)).find("| 030701:0930>030710"), std::string::npos);
}

TEST_F(DatabaseWriterTest, PartsBelowTheEarliestVersionGoOnlyAfterACleanNewerPart) {
  struct Case {
    const char* name;
    bool newestFails;
    bool staleKept;
  } cases[] = {{"clean", false, false}, {"newest part fails", true, true}};
  for (const Case& c : cases) {
    // The folder starts afresh for each case, while the index and node carry over and are filled
    // again by ReadParts.
    fs::remove_all(dir_ / "db");
    fs::create_directories(dir_ / "db");
    auto run = MakeRun();
    WriteParts(*run, folder_);
    dir_.WriteFile("db/" + MakeDataBaseFileName(1).str(), "#2 Chronoarchive Database\r\nstale\r\n");
    ReadParts(0, kCurrentPart);
    const std::string old = TempDir::ReadFile(PartPath(kOldPart));
    // Without write permission on the folder, no entry in it can be created, renamed or removed.
    if (c.newestFails) chmod((dir_ / "db").c_str(), 0555);
    const bool root = geteuid() == 0;
    if (c.newestFails && root) {
      // Root writes anywhere: a directory in the part's place makes the newest part fail.
      chmod((dir_ / "db").c_str(), 0755);
      fs::remove(PartPath(kCurrentPart));
      fs::create_directories(PartPath(kCurrentPart));
    }
    EXPECT_EQ(writer_.WriteDatabaseFile(node_, 0, kCurrentPart, 0) != FALSE, !c.newestFails) << c.name;
    // Write permission must be back before the next case, or its remove_all could not empty the
    // folder.
    chmod((dir_ / "db").c_str(), 0755);
    EXPECT_EQ(fs::exists(PartPath(1)), c.staleKept) << c.name;
    EXPECT_EQ(TempDir::ReadFile(PartPath(kOldPart)), old) << c.name;
  }
}

TEST_F(DatabaseWriterTest, HeaderListsOnlyInTheNewestPartWithEntries) {
  auto run = MakeRun();
  WriteParts(*run, folder_);
  ReadParts(kOldPart, kCurrentPart);
  // Writing the old part alone: the window ends later, so it gets no lists.
  ASSERT_TRUE(writer_.WriteDatabaseFile(node_, kOldPart, kOldPart, 0));
  const std::string old = TempDir::ReadFile(PartPath(kOldPart));
  // The headings follow each other directly, which shows that both lists are empty.
  EXPECT_NE(old.find("# Primary Backups:\r\n# Copy Runs:\r\n# Files:"), std::string::npos);
  // A request outside the window marks nothing; one inside is written by the thread.
  writer_.RequestDatabaseWrite(node_, 7, 9);
  writer_.WaitIdle();
  // -1 means that no part is marked as changed.
  EXPECT_EQ(node_->ChangedParts.GetLastNonZeroIndex(), -1);
  // With the file gone, the text looked for below can only come from the requested write.
  fs::remove(PartPath(kCurrentPart));
  writer_.RequestDatabaseWrite(node_, kCurrentPart, -1);
  writer_.WaitIdle();
  EXPECT_NE(TempDir::ReadFile(PartPath(kCurrentPart)).find("2003-07-10 F 900 900"), std::string::npos);
}

// A write asked for more parts than the index holds touches only the scanned window up to
// today's part.
TEST_F(DatabaseWriterTest, WritesAreClampedToTheScannedWindowAndToday) {
  auto run = MakeRun();
  WriteParts(*run, folder_);
  ReadParts(kOldPart, kCurrentPart);
  ASSERT_TRUE(writer_.WriteDatabaseFile(node_, 0, 12, 0));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "db")) names.push_back(e.path().filename());
  // Directory order is unspecified, so both lists are sorted; comparing them whole catches an
  // extra part as well as a missing one.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (int p = kOldPart; p <= kCurrentPart; ++p) expected.push_back(MakeDataBaseFileName(p).str());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

}  // namespace
