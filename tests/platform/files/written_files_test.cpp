// New files written in place and made durable together; existing files still replaced whole.
#include "platform/files/written_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/volumes/volumes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Drive C: is the isolated home folder; the test works in C:\w.
class WrittenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    platform::SetVolumeSource(nullptr);
    fs::create_directories(dir_ / "home/w");
    ASSERT_TRUE(platform::SyncWrittenFileSystems());
  }
  std::string L(const std::string& name) const { return dir_ / ("home/w/" + name); }
  static std::string W(const std::string& name) { return "C:\\w\\" + name; }
  // Names in the folder besides `name`: a sibling written instead of it shows up here.
  size_t Others(const std::string& name) const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "home/w")) n += e.path().filename() != name;
    return n;
  }
  TempDir dir_;
};

TEST_F(WrittenFilesTest, NewFileIsWrittenWhereItStandsAndSyncedWithItsFileSystem) {
  CFile f;
  ASSERT_TRUE(f.Open(W("new.dat").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeNewInPlace));
  EXPECT_TRUE(f.IsNewInPlace());
  ASSERT_TRUE(f.Write("fresh", 5));
  EXPECT_EQ(Others("new.dat"), 0u);  // no sibling: the data goes to the name itself
  EXPECT_EQ(TempDir::ReadFile(L("new.dat")), "fresh");
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);  // noted when its data is complete
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(platform::UnsyncedFileSystems(), 1u);
  EXPECT_TRUE(platform::SyncWrittenFileSystems());
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
}

TEST_F(WrittenFilesTest, TakenNamesAreReplacedWholeAsAlways) {
  dir_.WriteFile("home/w/old.dat", "old content");
  ASSERT_EQ(::symlink(L("old.dat").c_str(), L("link.dat").c_str()), 0);
  for (const char* name : {"old.dat", "link.dat"}) {
    SCOPED_TRACE(name);
    dir_.WriteFile("home/w/old.dat", "old content");
    CFile f;
    ASSERT_TRUE(f.Open(W(name).c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeNewInPlace));
    EXPECT_FALSE(f.IsNewInPlace());
    ASSERT_TRUE(f.Write("new", 3));
    EXPECT_EQ(TempDir::ReadFile(L("old.dat")), "old content");  // untouched until the new one is complete
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(TempDir::ReadFile(L(name)), "new");
    EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);  // flushed by its own close
  }
  EXPECT_FALSE(fs::is_symlink(L("link.dat")));  // the link was replaced, not written through
  EXPECT_EQ(TempDir::ReadFile(L("old.dat")), "old content");
}

// A sync started ahead counts as not done until it is waited for; files written after it
// started are synced by that wait as well.
TEST_F(WrittenFilesTest, ASyncStartedAheadIsWaitedForWithWhatWasWrittenSince) {
  auto writeNew = [&](const char* name) {
    CFile f;
    ASSERT_TRUE(f.Open(W(name).c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeNewInPlace));
    ASSERT_TRUE(f.Write("data", 4));
    ASSERT_TRUE(f.Close());
  };
  writeNew("first.dat");
  platform::StartSyncingWrittenFileSystems();
  EXPECT_EQ(platform::UnsyncedFileSystems(), 1u);
  platform::StartSyncingWrittenFileSystems();  // one at a time: a second start changes nothing
  writeNew("second.dat");
  EXPECT_EQ(platform::UnsyncedFileSystems(), 2u);  // the one in flight and the one noted since
  EXPECT_TRUE(platform::SyncWrittenFileSystems());
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
  platform::StartSyncingWrittenFileSystems();  // nothing noted: nothing to start
  EXPECT_EQ(platform::UnsyncedFileSystems(), 0u);
  EXPECT_TRUE(platform::SyncWrittenFileSystems());
}

}  // namespace
