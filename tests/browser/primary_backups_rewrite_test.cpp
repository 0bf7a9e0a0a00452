// The primary-backup section of a node's newest database part written anew from the node's list:
// the rest of the part byte for byte, the old last day kept when the list does not end with it,
// and a part that is no database, an abort or a missing part leaving everything as it was.
#include "browser/primary_backups_rewrite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPartName = "ChronarkData-24-2.dat";

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A part with the given primary-backup section between the header and the entries.
std::string Part(const std::vector<std::string>& section) {
  std::vector<std::string> lines{"#2 Chronoarchive Database", "# Job: C:\\Data", "# Primary Backups:"};
  lines.insert(lines.end(), section.begin(), section.end());
  for (const char* rest : {"# Files:", "a.txt|0|100|*240510:0800>240517", "docs\\b.txt|0|8|*240517:0900",
                           "# Presence:", "# <EOF>"})
    lines.push_back(rest);
  return Join(lines);
}

class PrimaryBackupsRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    fs::create_directories(dir_ / "db");
    node_.DataBaseDir = DriveForm(dir_ / "db");
  }
  void List(const std::vector<std::string>& lines) {
    node_.PrimaryBackupLines.RemoveAll();
    for (const std::string& line : lines) node_.PrimaryBackupLines.AddTail(MyCString(line.c_str()));
  }
  std::string PartPath() const { return dir_ / ("db/" + std::string(kPartName)); }
  std::string Read() const { return TempDir::ReadFile(PartPath()); }

  TempDir dir_;
  SourcePathIndexRecord node_;
  std::atomic<bool> abort_{false};
};

TEST_F(PrimaryBackupsRewriteTest, TheSectionTakesTheNodesListAndKeepsANewerLastDay) {
  struct Case {
    const char* name;
    std::vector<std::string> old;
    std::vector<std::string> list;
    std::vector<std::string> written;
  } cases[] = {
      {"marks changed, same days",
       {"2024-05-10 0 A", "2024-05-17 0 A"},
       {"2024-05-10", "2024-05-17 0 A"},
       {"2024-05-10", "2024-05-17 0 A"}},
      {"a day backed up meanwhile stays behind the list",
       {"2024-05-10 0 A", "2024-05-17 0 A", "2024-05-24 0 A"},
       {"2024-05-10", "2024-05-17"},
       {"2024-05-10", "2024-05-17", "2024-05-24 0 A"}},
      {"an empty old section adds nothing", {}, {"2024-05-10"}, {"2024-05-10"}},
      {"an empty list keeps the old last day", {"2024-05-10 0 A", "2024-05-17 0 A"}, {}, {"2024-05-17 0 A"}},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("db/" + std::string(kPartName), Part(c.old));
    List(c.list);
    EXPECT_TRUE(RewritePrimaryBackups(node_, abort_)) << c.name;
    EXPECT_EQ(Read(), Part(c.written)) << c.name;
    for (const auto& e : fs::directory_iterator(dir_ / "db"))
      EXPECT_EQ(e.path().filename().string(), kPartName) << c.name << ": nothing left beside the part";
  }
}

TEST_F(PrimaryBackupsRewriteTest, WhatCannotBeRewrittenStaysAsItWas) {
  List({"2024-05-10"});
  // No part at all.
  EXPECT_FALSE(RewritePrimaryBackups(node_, abort_));

  // A file of the part's name that is no database.
  const std::string foreign = "not a database\r\n# Primary Backups:\r\n2024-05-10 0 A\r\n# <EOF>\r\n";
  dir_.WriteFile("db/" + std::string(kPartName), foreign);
  EXPECT_FALSE(RewritePrimaryBackups(node_, abort_));
  EXPECT_EQ(Read(), foreign);

  // An abort before the copy ends keeps the old part.
  const std::string part = Part({"2024-05-10 0 A"});
  dir_.WriteFile("db/" + std::string(kPartName), part);
  abort_ = true;
  EXPECT_FALSE(RewritePrimaryBackups(node_, abort_));
  EXPECT_EQ(Read(), part);
}

}  // namespace
