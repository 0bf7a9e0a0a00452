// The real copy program reads its source as it scanned it: stopped right after the scan, the
// test swaps a source folder, a file or the source folder itself for a symbolic link to another
// folder holding files of the same names, or deletes a file; the run then stores nothing of the
// other folder (plain copies and ZIP parts), says in its copy log which files it left out, and
// a file deleted after the scan is named too.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "backup_run_fixture.h"

using namespace backup_run;

namespace {

enum class Swap { kFolderForLink, kFileForLink, kRootForLink, kFileDeleted };

struct SwapCase {
  const char* name;
  Swap swap;
  bool zip;
};

class SourceReadAsScannedTest : public BackupRunTest, public ::testing::WithParamInterface<SwapCase> {
 protected:
  // ChronoCopy stopped right after its scan while `change` runs, then let go; its exit code.
  int RunChangedAfterScan(const std::function<void()>& change) { return RunChangedAt("scanned", change); }
  std::map<std::string, std::string> Stored(const std::string& date) {
    return GetParam().zip ? RestoreZipParts(dir_ / "dest", date) : Copies(date);
  }
};

TEST_P(SourceReadAsScannedTest, NothingOfTheOtherFolderIsStoredAndTheLogNamesWhatWasLeftOut) {
  const SwapCase& c = GetParam();
  if (c.zip) {
    if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    Job(kZipFlags);
    SetText("Settings\\VP", EncodeStoredPassword(kZipPassword, TRUE).str());
  }
  Source("docs/a.txt", "mine a");
  Source("docs/b.txt", "mine b");
  Source("g.txt", "mine g");
  Source("h.txt", "mine h");
  ASSERT_EQ(Run(), 0) << LogText();
  // The first run may have handed work to the maintenance program, which holds the job until
  // it is done: the stopped run below would otherwise be put off to later.
  WaitForMaintenanceBatch(dir_ / "dest");
  // Another folder with the same names, bytes the job must never store.
  const std::string other = dir_ / "other";
  fs::create_directories(other + "/docs");
  for (const char* name : {"a.txt", "b.txt", "g.txt", "h.txt", "docs/a.txt", "docs/b.txt"})
    dir_.WriteFile(std::string("other/") + name, std::string("OTHER ") + name);

  Today("2026-03-11");
  for (const char* name : {"docs/a.txt", "docs/b.txt", "g.txt", "h.txt"})
    Source(name, std::string("changed ") + name, Noon(2026, 3, 11));
  const std::string src = dir_ / "src";
  const int code = RunChangedAfterScan([&] {
    switch (c.swap) {
      case Swap::kFolderForLink:
        fs::rename(src + "/docs", src + "/docs.away");
        fs::create_directory_symlink(other + "/docs", src + "/docs");
        break;
      case Swap::kFileForLink:
        fs::remove(src + "/g.txt");
        fs::create_symlink(other + "/g.txt", src + "/g.txt");
        break;
      case Swap::kRootForLink:
        fs::rename(src, dir_ / "src.away");
        fs::create_directory_symlink(other, src);
        break;
      case Swap::kFileDeleted:
        fs::remove(src + "/h.txt");
        break;
    }
  });
  EXPECT_EQ(code, 0) << LogText();
  const std::map<std::string, std::string> stored = Stored("2026-03-11");
  for (const auto& [name, content] : stored) EXPECT_EQ(content.find("OTHER"), std::string::npos) << name;
  const std::string log = LogText();
  switch (c.swap) {
    case Swap::kFolderForLink:
      EXPECT_FALSE(stored.count("docs/a.txt")) << LogText();
      EXPECT_EQ(stored.at("g.txt"), "changed g.txt");
      EXPECT_NE(log.find("docs/a.txt"), std::string::npos) << log;
      EXPECT_NE(log.find("is a symbolic link now: not followed"), std::string::npos) << log;
      break;
    case Swap::kFileForLink:
      EXPECT_FALSE(stored.count("g.txt")) << LogText();
      EXPECT_EQ(stored.at("docs/a.txt"), "changed docs/a.txt");
      EXPECT_NE(log.find("g.txt"), std::string::npos) << log;
      EXPECT_NE(log.find("is a symbolic link now: not followed"), std::string::npos) << log;
      break;
    case Swap::kRootForLink:
      // The folder the scan walked is read, wherever it was moved.
      EXPECT_EQ(stored.at("docs/a.txt"), "changed docs/a.txt") << LogText();
      EXPECT_EQ(stored.at("g.txt"), "changed g.txt");
      break;
    case Swap::kFileDeleted:
      EXPECT_FALSE(stored.count("h.txt"));
      EXPECT_EQ(stored.at("g.txt"), "changed g.txt");
      EXPECT_NE(log.find("h.txt"), std::string::npos) << log;
      EXPECT_NE(log.find("Scanned file no more exists"), std::string::npos) << log;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SourceReadAsScannedTest,
    ::testing::Values(SwapCase{"FolderSwappedForLink", Swap::kFolderForLink, false},
                      SwapCase{"FileSwappedForLink", Swap::kFileForLink, false},
                      SwapCase{"SourceFolderSwappedForLink", Swap::kRootForLink, false},
                      SwapCase{"FileDeletedAfterScan", Swap::kFileDeleted, false},
                      SwapCase{"ZipFolderSwappedForLink", Swap::kFolderForLink, true},
                      SwapCase{"ZipFileSwappedForLink", Swap::kFileForLink, true},
                      SwapCase{"ZipFileDeletedAfterScan", Swap::kFileDeleted, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
