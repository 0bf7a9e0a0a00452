// The record a restore keeps in its destination: its text, which earlier restores a run covers,
// and its life in a real folder (added before the run writes, its lines out after it, the lines
// of others kept until a whole run covers them).
#include "recovery/restore_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "fileio/file_system.h"
#include "platform/errors/errors.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using Line = RestoreRecord::Line;

TEST(RestoreRecord, WhatARunCovers) {
  const std::vector<Line> own = {{100, "-", "C:\\Data\\docs"}, {100, "-", "C:\\Data\\a.txt"}};
  const struct {
    Line line;
    bool covered;
  } cases[] = {
      {{100, "-", "C:\\Data\\docs"}, true},
      {{100, "-", "C:\\Data\\docs\\sub\\x.txt"}, true},
      {{100, "-", "C:\\Data\\a.txt"}, true},
      {{100, "-", "C:\\Data\\docs2"}, false},         // a sibling whose name begins alike
      {{100, "-", "C:\\Data"}, false},                // the folder above
      {{100, "-", "C:\\Data\\Docs"}, false},          // names are case-sensitive
      {{99, "-", "C:\\Data\\docs"}, false},           // another day
      {{100, "a", "C:\\Data\\docs"}, false},          // dates in the names
      {{100, "s", "C:\\Data\\docs\\x.txt"}, false},   // that day's files only
  };
  for (const auto& c : cases) EXPECT_EQ(RestoreRecord::Covers(own, c.line), c.covered) << c.line.path;
}

// A record in the folder "big" below the destination: its lines are covered by a run whose files
// went there the same way.
TEST(RestoreRecord, WhatARunCoversBelowItsDestination) {
  const std::vector<std::string> below = {"big"};
  const std::vector<Line> whole = {{100, "f", "C:\\Data"}};        // C:\Data restored whole
  const std::vector<Line> chosen = {{100, "-", "C:\\Data\\big"}};  // big chosen in C:\Data
  const struct {
    std::vector<Line> own;
    Line line;
    bool covered;
  } cases[] = {
      {whole, {100, "f", "C:\\Data\\big"}, true},                // big restored into big
      {chosen, {100, "f", "C:\\Data\\big"}, true},
      {whole, {100, "-", "C:\\Data\\big\\b3.bin"}, true},       // a file of big chosen into big
      {whole, {100, "f", "C:\\Data\\big\\sub"}, false},         // sub's files went into big itself
      {whole, {100, "f", "C:\\Other\\big"}, false},
      {whole, {99, "f", "C:\\Data\\big"}, false},                 // another day
      {whole, {100, "af", "C:\\Data\\big"}, false},               // dates in the names
      {{{100, "-", "C:\\Data\\docs"}}, {100, "f", "C:\\Data\\big"}, false},  // the run left big alone
  };
  for (const auto& c : cases) EXPECT_EQ(RestoreRecord::Covers(c.own, c.line, below), c.covered) << c.line.path;
}

TEST(RestoreRecord, TextRoundTripAndDamagedRows) {
  const std::vector<Line> lines = {{45000, "-", "C:\\Data"}, {45001, "av", "C:\\Data\\a b\\c.txt"}};
  std::vector<std::string> unread;
  EXPECT_EQ(RestoreRecord::Parse(RestoreRecord::Format(lines), unread), lines);
  EXPECT_TRUE(unread.empty());
  // Rows cut or overwritten are kept apart, the readable ones still read; no header is no harm.
  const std::string damaged = "45000\t-\tC:\\Data\nx45\t-\tC:\\X\n45002\t-\n\n45003\t\tC:\\Y\n45004\t-\tC:\\Z";
  EXPECT_EQ(RestoreRecord::Parse(damaged, unread),
            (std::vector<Line>{{45000, "-", "C:\\Data"}, {45004, "-", "C:\\Z"}}));
  EXPECT_EQ(unread, (std::vector<std::string>{"x45\t-\tC:\\X", "45002\t-", "45003\t\tC:\\Y"}));
}

class RestoreRecordFolder : public ::testing::Test {
 protected:
  std::unique_ptr<FolderWriter> Writer() {
    return FileSystemFor(DriveForm(dir_.path())).OpenWrite(DriveForm(dir_.path()), WriteOptions::BelowFolder()).Take<FolderWriter>();
  }
  std::string Record() const { return dir_ / RestoreRecord::kName; }
  std::vector<Line> Lines() const {
    std::vector<std::string> unread;
    return RestoreRecord::Parse(TempDir::ReadFile(Record()), unread);
  }
  static RecoveryRequest Request(const char* folder, DayNumber date, std::vector<std::string> names = {}) {
    RecoveryRequest r;
    r.Folder = folder;
    r.Date = date;
    r.Names = std::move(names);
    return r;
  }

  TempDir dir_;
};

TEST_F(RestoreRecordFolder, ARunsLinesStandWhileItWritesAndGoAfterIt) {
  auto writer = Writer();
  ASSERT_TRUE(writer);
  RestoreRecord record;
  ASSERT_TRUE(record.Open(*writer, Request("C:\\Data", 100, {"a.txt", "docs"})));
  EXPECT_FALSE(record.Unfinished());
  EXPECT_EQ(Lines(), (std::vector<Line>{{100, "-", "C:\\Data\\a.txt"}, {100, "-", "C:\\Data\\docs"}}));
  // The program's own file, the user's alone: it names the folders restored.
  EXPECT_EQ(fs::status(Record()).permissions(), static_cast<fs::perms>(0600));
  // A stopped run's files are on the disk too: its lines go all the same.
  ASSERT_TRUE(record.Close(*writer, false));
  EXPECT_FALSE(fs::exists(Record()));
}

TEST_F(RestoreRecordFolder, OthersLinesStayUntilAWholeRunCoversThem) {
  dir_.WriteFile(RestoreRecord::kName, RestoreRecord::Format({{100, "-", "C:\\Data\\docs"}, {101, "-", "C:\\Data"}}) +
                                           "garbage row\n");
  auto writer = Writer();
  ASSERT_TRUE(writer);
  {
    RestoreRecord record;
    ASSERT_TRUE(record.Open(*writer, Request("C:\\Data", 100)));
    EXPECT_TRUE(record.Unfinished());
    EXPECT_EQ(Lines().size(), 3u);
    ASSERT_TRUE(record.Close(*writer, false));  // not whole: nothing of the others goes
    EXPECT_EQ(Lines(), (std::vector<Line>{{100, "-", "C:\\Data\\docs"}, {101, "-", "C:\\Data"}}));
    EXPECT_NE(TempDir::ReadFile(Record()).find("garbage row\n"), std::string::npos);
  }
  {
    RestoreRecord record;
    ASSERT_TRUE(record.Open(*writer, Request("C:\\Data", 100)));
    ASSERT_TRUE(record.Close(*writer, true));  // whole: the covered line and the damaged row go
    EXPECT_EQ(Lines(), (std::vector<Line>{{101, "-", "C:\\Data"}}));
    EXPECT_EQ(TempDir::ReadFile(Record()).find("garbage"), std::string::npos);
  }
  {
    RestoreRecord record;
    ASSERT_TRUE(record.Open(*writer, Request("C:\\Data", 101)));
    ASSERT_TRUE(record.Close(*writer, true));
    EXPECT_FALSE(fs::exists(Record()));
  }
}

TEST_F(RestoreRecordFolder, ALinkAtTheRecordsNameIsReplacedNeverFollowed) {
  const std::string elsewhere = dir_.WriteFile("elsewhere.txt", "keep me");
  ASSERT_EQ(::symlink(elsewhere.c_str(), Record().c_str()), 0);
  auto writer = Writer();
  ASSERT_TRUE(writer);
  RestoreRecord record;
  ASSERT_TRUE(record.Open(*writer, Request("C:\\Data", 100)));
  EXPECT_FALSE(record.Unfinished());
  EXPECT_FALSE(fs::is_symlink(Record()));
  ASSERT_TRUE(record.Close(*writer, true));
  EXPECT_EQ(TempDir::ReadFile(elsewhere), "keep me");
  EXPECT_FALSE(fs::exists(fs::symlink_status(Record())));
}
