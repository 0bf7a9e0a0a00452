// The disc session alone, without a run: its burner, image and read-back together. The files
// handed to it are burnt through the burner's file pseudo-drive and read back against the CRC
// taken when they were added; a file that changed in between fails the verify.
#include <gtest/gtest.h>

#include <algorithm>

#include "archiving/disc_session.h"
#include "disc_fixture.h"

namespace archtest {
namespace {

using DiscSessionTest = DiscTest;

TEST_F(DiscSessionTest, AddedFilesAreBurntAndReadBackAgainstTheirCrc) {
  struct Case {
    bool changedAfterAdd;
    const char* result;  // in the result log
  };
  for (const Case& c : {Case{false, "successfully checked"}, Case{true, "an error has been found"}}) {
    SCOPED_TRACE(c.result);
    TempDir other;
    image_ = other / "disc.iso";
    run_->options.disc.burner = "stdio:" + image_;
    run_->report.results.clear();
    run_->report.summary.clear();
    archiving::DiscSession disc(*run_);
    ASSERT_TRUE(disc.CheckBurner()) << testing::PrintToString(ui_.Lines());
    run_->dest = disc.Destination();
    long long base = 0;
    MyCString shown;
    ASSERT_TRUE(disc.StartMedium(base, shown)) << testing::PrintToString(run_->report.results);
    EXPECT_GT(base, 0);
    archiving::MediumRoom room;
    room.capacity = room.remaining = base;
    for (const char* name : {"a.txt", "b.txt"}) {
      const std::string source = dir_.WriteFile(std::string("src/") + name, std::string(3000, name[0]));
      ASSERT_TRUE(disc.AddFileToDisk(DriveForm(source), run_->dest + "Job\\" + name, room));
    }
    disc.CommitPendingFiles();
    if (c.changedAfterAdd) dir_.WriteFile("src/b.txt", std::string(3000, 'z'));

    EXPECT_EQ(disc.FinishMedium(2), !c.changedAfterAdd);
    EXPECT_TRUE(disc.Checked());
    disc.DiscResultTexts();
    disc.AppendVerifyLines();
    disc.CloseAfterMedium();
    run_->report.WriteLog(false, false);
    const std::string log = Read("logs/CX_ArchiveResult.Log");
    EXPECT_NE(log.find(c.result), std::string::npos) << log;
    std::string summary;
    for (const MyCString& l : run_->report.summary) summary += l.str() + "\n";
    EXPECT_EQ(summary.find("File: Job\\b.txt") != std::string::npos, c.changedAfterAdd) << summary;

    std::string out;
    ASSERT_EQ(RunTool({"xorriso", "-indev", image_, "-find", "/", "-type", "f"}, "", &out), 0) << out;
    EXPECT_NE(out.find("'/Job/a.txt'"), std::string::npos) << out;
    EXPECT_NE(out.find("'/Job/b.txt'"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace archtest
