// The source folder a good run read is the job's source folder: when, between runs, the folder
// (or one above it) is renamed away and a link to another folder put at its path, the next run
// stores nothing of the other folder, says so in the copy log and ends with an error. A folder
// made anew at the path without a link is taken, and so is a path that was a link all along.
#include "backup_run_fixture.h"

using namespace backup_run;

namespace {

struct SourceSwapCase {
  const char* name;
  const char* source;    // the job's source folder, below the test folder
  const char* renamed;   // the folder renamed away (the source or one above it)
  bool link;             // a link to another folder is put at its path; else a new folder
  bool linkedFromStart;  // the source path led through a link at the good run already
  bool refused;
};

class SourceFolderIdentityTest : public BackupRunTest, public ::testing::WithParamInterface<SourceSwapCase> {};

TEST_P(SourceFolderIdentityTest, AnotherFolderBehindALinkIsNotStoredAsTheSource) {
  const SourceSwapCase& c = GetParam();
  const std::string source = dir_ / c.source, renamed = dir_ / c.renamed;
  if (c.linkedFromStart) {
    fs::create_directories(dir_ / "real");
    fs::create_symlink(dir_ / "real", renamed);
  }
  dir_.WriteFile(std::string(c.source) + "/mine.txt", "the job's own file");
  SetText("Path000\\SourcePath", DriveForm(source).str() + "\\");
  ASSERT_EQ(Run(), 0) << LogText();
  ASSERT_EQ(TempDir::ReadFile(DateDir("2026-03-10") + "/mine.txt"), "the job's own file");

  // Between the runs: the folder goes, another one takes its path.
  fs::rename(renamed, renamed + ".away");
  const std::string other = dir_ / "other";
  const std::string otherSource = other + source.substr(renamed.size());
  fs::create_directories(otherSource);
  dir_.WriteFile(fs::relative(otherSource, dir_.path()).string() + "/foreign.txt", "not the job's");
  if (c.link)
    fs::create_symlink(other, renamed);
  else
    fs::rename(other, renamed);
  Today("2026-03-11");
  const size_t logBefore = LogText().size();
  const int code = Run();
  const std::string log = LogText().substr(logBefore);
  if (!c.refused) {
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(TempDir::ReadFile(DateDir("2026-03-11") + "/foreign.txt"), "not the job's") << log;
    return;
  }
  EXPECT_EQ(code, 1) << log;
  EXPECT_FALSE(fs::exists(DateDir("2026-03-11"))) << log;
  EXPECT_NE(log.find("** Source Path >" + source + "< now leads through a link to another folder"), std::string::npos)
      << log;
  // The database still lists the job's own file as present: no run saw it gone.
  EXPECT_EQ(Database().find("foreign.txt"), std::string::npos);
  // Set back in its place, the folder is backed up again.
  fs::remove(renamed);
  fs::rename(renamed + ".away", renamed);
  dir_.WriteFile(std::string(c.source) + "/mine.txt", "the job's own file, changed");
  Today("2026-03-12");
  EXPECT_EQ(Run(), 0) << LogText().substr(logBefore);
  EXPECT_EQ(TempDir::ReadFile(DateDir("2026-03-12") + "/mine.txt"), "the job's own file, changed");
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SourceFolderIdentityTest,
    ::testing::Values(SourceSwapCase{"TheFolderSwappedForALink", "src", "src", true, false, true},
                      SourceSwapCase{"AFolderAboveSwappedForALink", "top/src", "top", true, false, true},
                      SourceSwapCase{"ALinkedPathPointedElsewhere", "top/src", "top", true, true, true},
                      SourceSwapCase{"AFolderMadeAnewWithoutALink", "src", "src", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
