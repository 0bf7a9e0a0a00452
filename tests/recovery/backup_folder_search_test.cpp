// The search for folders leading to backups: which folders the tree keeps, what the search never
// enters, and how far its progress goes.
#include <gtest/gtest.h>

#include <filesystem>

#include "recovery/backup_folder_search.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// "name(level)[children]" of the kept folders.
std::string Shape(const std::vector<BackupFolderNode>& nodes) {
  std::string out;
  for (const BackupFolderNode& n : nodes) {
    out += (out.empty() ? "" : " ") + n.Name.str() + "(" + std::to_string(n.Level) + ")";
    if (!n.Children.empty()) out += "[" + Shape(n.Children) + "]";
  }
  return out;
}

class BackupFolderSearchTest : public testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir); }
  // A backup folder: a date directory with its control file (or without, `info` false).
  void Backups(const std::string& folder, bool info = true) {
    fs::create_directories(dir / ("root/" + folder + "/2024-05-24"));
    if (info) dir.WriteFile("root/" + folder + "/2024-05-24/Chronoarchive.txt", "#\r\n");
  }
  std::string Search(bool* any = nullptr) {
    bool seen = false;
    const std::string shape = Shape(SearchBackupFolders(DriveForm(dir / "root"), search, &seen));
    if (any) *any = seen;
    return shape;
  }
  TempDir dir;
  BackupFolderSearch search;
};

TEST_F(BackupFolderSearchTest, TheTreeKeepsOnlyFoldersThatContainBackupFolders) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> backups;
    std::vector<std::string> plain;
    std::string shape;
    bool any;
  };
  const Case cases[] = {
      {"no subfolders", {}, {}, "", false},
      {"date directories only", {{"", true}}, {}, "", false},
      {"backup folders directly under the root", {{"A", true}, {"A2", true}}, {}, "", true},
      {"folders holding backup folders, deeper ones too",
       {{"A", true}, {"B/X", true}, {"B/Y", true}, {"C/D/E", true}},
       {"F/G"},
       "B(2) C(3)[D(2)]",
       true},
      {"date directories without an information file", {{"N/M", false}}, {}, "", true},
      {"six levels are searched, no more", {{"1/2/3/4/5/6", true}, {"a/b/c/d/e", true}}, {}, "a(5)[b(4)[c(3)[d(2)]]]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "root");
    fs::create_directories(dir / "root");
    for (const auto& [folder, info] : c.backups) Backups(folder, info);
    for (const std::string& folder : c.plain) fs::create_directories(dir / ("root/" + folder));
    search.Progress = 0;
    bool any = true;
    EXPECT_EQ(Search(&any), c.shape);
    EXPECT_EQ(any, c.any);
    EXPECT_LE(search.Progress.load(), 1.0);
    if (c.any) {
      EXPECT_DOUBLE_EQ(search.Progress.load(), 1.0);
    }
  }
}

TEST_F(BackupFolderSearchTest, LinksAreNotFollowedSoALoopEndsTheSearch) {
  Backups("B/X");
  Backups("Elsewhere/X");
  fs::create_directory_symlink(dir / "root", dir / "root/B/Loop");
  fs::create_directory_symlink(dir / "root/Elsewhere", dir / "root/Link");
  EXPECT_EQ(Search(), "B(2) Elsewhere(2)");
}

TEST_F(BackupFolderSearchTest, ACancelledSearchStopsAtOnce) {
  Backups("B/X");
  Backups("C/X");
  search.Cancel = true;
  EXPECT_EQ(Search(), "");
  EXPECT_EQ(search.Progress.load(), 0.0);
}

}  // namespace
