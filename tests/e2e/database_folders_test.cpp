// The database folder of a node found on external media: the job's own folder when free, else a
// numbered folder below the central data path; two nodes never share one.
#include "browser/database_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fileio/program_paths.h"
#include "settings/source_path_record.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class JobsHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override { return jobs; }
  std::vector<SourcePathRecord*> jobs;
};

class DatabaseFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }
  // Nodes that use the given folders (relative names below the central data path when
  // `central`, else as they stand).
  std::vector<std::unique_ptr<SourcePathIndexRecord>> Users(const std::vector<std::string>& dirs, bool central) {
    std::vector<std::unique_ptr<SourcePathIndexRecord>> nodes;
    for (const auto& d : dirs) {
      nodes.push_back(std::make_unique<SourcePathIndexRecord>());
      nodes.back()->DataBaseDir = central ? GetCentralDataPath() + d.c_str() : MyCString(d.c_str());
    }
    return nodes;
  }
  static std::vector<const SourcePathIndexRecord*> View(const std::vector<std::unique_ptr<SourcePathIndexRecord>>& nodes) {
    std::vector<const SourcePathIndexRecord*> v;
    for (const auto& n : nodes) v.push_back(n.get());
    return v;
  }

  TempDir dir_;
  JobsHost host_;
  BrowserState state_{host_};
};

TEST_F(DatabaseFoldersTest, CentralFoldersAreNumberedWhenTaken) {
  std::vector<std::string> taken400 = {"Backup"};
  for (int i = 1; i < kCentralCandidates + 1; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Backup%02d", i);
    taken400.push_back(name);
  }
  struct Case {
    const char* name;
    std::vector<std::string> taken;
    const char* expected;  // null: no folder, the node stays external
  } cases[] = {
      {"free", {}, "Backup"},
      {"taken once", {"Backup"}, "Backup01"},
      {"the first free number", {"Backup", "Backup01", "Backup03"}, "Backup02"},
      {"carry", {"Backup", "Backup01", "Backup02", "Backup03", "Backup04", "Backup05", "Backup06", "Backup07", "Backup08", "Backup09"}, "Backup10"},
      {"other letter case is another folder", {"backup"}, "Backup"},
      {"every candidate taken", taken400, nullptr},
  };
  for (const Case& c : cases) {
    SourcePathIndexRecord node;
    node.IsExternal = 1;
    node.DataBaseDir = "Backup";
    auto users = Users(c.taken, true);
    const BOOL assigned = AssignDataBaseDir(state_, node, View(users));
    EXPECT_EQ(assigned != FALSE, c.expected != nullptr) << c.name;
    if (c.expected) {
      EXPECT_EQ(node.DataBaseDir.str(), (GetCentralDataPath() + c.expected).str()) << c.name;
      EXPECT_EQ(node.IsExternal, 0) << c.name;
    } else {
      EXPECT_EQ(node.IsExternal, 1) << c.name;
    }
  }
}

// A job of the same source path lends its folder unless another node uses it already.
TEST_F(DatabaseFoldersTest, TheJobsFolderUnlessUsedTwice) {
  fs::create_directories(dir_ / "dest");
  SourcePathRecord job;
  job.SourcePath = "C:\\Data";
  job.DestPath = DriveForm(dir_ / "dest");
  host_.jobs = {&job};
  for (bool used : {false, true}) {
    SourcePathIndexRecord node;
    node.IsExternal = 1;
    node.DataBaseDir = "Backup";
    node.SourcePaths.AddTail(MyCString("C:\\Data"));
    auto users = Users(used ? std::vector<std::string>{DriveForm(dir_ / "dest").str() + "\\"} : std::vector<std::string>{}, false);
    state_.TakeScanMessages();
    ASSERT_TRUE(AssignDataBaseDir(state_, node, View(users)));
    const std::string expected = used ? (GetCentralDataPath() + "Backup").str() : DriveForm(dir_ / "dest").str();
    EXPECT_EQ(node.DataBaseDir.str(), expected) << used;
    bool reported = false;
    for (const std::string& m : state_.ScanMessagesCopy())
      reported |= m.find("Double Use of Destination Path >" + DriveForm(dir_ / "dest").str() + "<") != std::string::npos;
    EXPECT_EQ(reported, used);
  }
}

}  // namespace
