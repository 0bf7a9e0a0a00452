// The disc burner alone: a burner that cannot be opened refuses the run naming its address; a
// ready disc takes a prepared project, the burn's events carry the run's progress to the burn's
// end, and the next disc in the same drive finds the earlier session's label.
#include <gtest/gtest.h>
#include <unistd.h>

#include "archiving/disc_burner.h"
#include "disc_fixture.h"

namespace archtest {
namespace {

using DiscBurnerTest = DiscTest;

TEST_F(DiscBurnerTest, ABurnerThatCannotBeOpenedRefusesTheRun) {
  struct Case {
    std::string address;
    std::string shown;  // in the message or refusal shown
  };
  const std::string missing = "/dev/no-such-burner-" + std::to_string(::getpid());
  for (const Case& c : {Case{missing, missing}, Case{"", ""}}) {
    SCOPED_TRACE(c.address);
    run_->options.disc.burner = c.address;
    const size_t before = ui_.Lines().size();
    archiving::DiscBurner burner(*run_);
    EXPECT_FALSE(burner.Check());
    const std::vector<MyCString> lines = ui_.Lines();
    ASSERT_GT(lines.size(), before) << "nothing was shown";
    EXPECT_NE(lines.back().str().find(c.shown), std::string::npos) << lines.back().str();
  }
}

TEST_F(DiscBurnerTest, AReadyDiscIsBurntAndTheNextDiscFindsItsLabel) {
  run_->options.disc.pars |= archiving::kMediaMultiSession;
  const std::string label = dir_.WriteFile("src/ArchMark.dat", "label");
  archiving::DiscBurner burner(*run_);
  ASSERT_TRUE(burner.Check()) << testing::PrintToString(ui_.Lines());

  burner.StartMedium();
  ASSERT_TRUE(burner.DiscReady()) << testing::PrintToString(run_->report.results);
  EXPECT_GT(burner.DiscFree(), 500000);
  bool existed = true;
  EXPECT_EQ(burner.LabelName("", existed), MyCString("ArchMark.dat"));
  EXPECT_FALSE(existed);
  ASSERT_EQ(burner.Device().AddFile(label, "/", "ArchMark.dat"), 0);
  ASSERT_EQ(burner.Device().Prepare(), 0);
  EXPECT_TRUE(burner.Burn(false)) << testing::PrintToString(run_->report.results);
  EXPECT_TRUE(burner.Closed());
  // The events moved the progress most of the way to where the burn's share ends.
  EXPECT_GT(run_->progress.fraction.load(), burner.BurnEnd() / 2);
  burner.CloseAfterMedium();
  EXPECT_NE(FilesOnDisc().find("'/ArchMark.dat'"), std::string::npos);

  // The next disc in the drive is the same image, appendable: its label name is taken.
  burner.StartMedium();
  ASSERT_TRUE(burner.DiscReady()) << testing::PrintToString(run_->report.results);
  EXPECT_EQ(burner.LabelName("", existed), MyCString("ArchMark001.dat"));
  EXPECT_TRUE(existed);
  burner.CloseAfterMedium();
}

}  // namespace
}  // namespace archtest
