// The disc image alone, on the library's project without a burn: a day's files wait until the
// day is kept and go with a dropped day; each keeps the CRC of what goes onto the disc, buffered
// through the private folder or straight from the backups; and the room left is measured on the
// image once the estimate runs low.
#include <gtest/gtest.h>

#include "archiving/disc_image.h"
#include "disc_fixture.h"
#include "fileio/crc_copy.h"
#include "fileio/system_paths.h"

namespace archtest {
namespace {

class DiscImageTest : public OpenBurnerTest {
 protected:
  void SetUp() override {
    OpenBurnerTest::SetUp();
    if (IsSkipped()) return;
    OpenBurner();
  }
};

TEST_F(DiscImageTest, ADaysFilesAreKeptWithTheirCrcOrDroppedWithTheDay) {
  struct Case {
    bool buffered;
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.buffered ? "buffered" : "straight");
    run_->options.disc.pars = archiving::kMediaVerify | (c.buffered ? 0 : static_cast<int>(archiving::kMediaNoBuffering));
    archiving::DiscImage image(*run_, burner_);
    ASSERT_TRUE(image.PrepareStaging());
  run_->dest = image.Destination();
    run_->dest = image.Destination();
    image.StartMedium();
    image.DiscReady(700000000);
    const std::string a = dir_.WriteFile("src/a.txt", std::string(3000, 'a'));
    const std::string b = dir_.WriteFile("src/b.txt", std::string(2000, 'b'));
    ASSERT_TRUE(image.AddFileToDisk(DriveForm(a), run_->dest + "Job\\a.txt"));
    image.CommitPendingFiles();
    ASSERT_TRUE(image.AddFileToDisk(DriveForm(b), run_->dest + "Job\\b.txt"));
    image.DropPendingFiles();
    image.CommitPendingFiles();  // nothing left to keep

    ASSERT_EQ(image.Committed().size(), 1u);
    const archiving::DiscItem& item = image.Committed()[0];
    EXPECT_EQ(item.target, MyCString("Job\\a.txt"));
    EXPECT_EQ(item.crc, Crc(a));
    EXPECT_EQ(image.DiscPathOf(item.target), "/Job/a.txt");
    // A buffered file is a copy in the private folder; a straight one is read from the backup.
    std::string copy;
    ASSERT_TRUE(SystemPathOf(run_->dest + "Job\\a.txt", &copy));
    EXPECT_EQ(fs::exists(copy), c.buffered);
    EXPECT_EQ(item.source, c.buffered ? run_->dest + "Job\\a.txt" : MyCString(DriveForm(a)));
    EXPECT_FALSE(image.Restarted());
    image.Clear();
    EXPECT_TRUE(image.Committed().empty());
  }
}

TEST_F(DiscImageTest, TheRoomLeftIsMeasuredOnTheImageOnceTheEstimateRunsLow) {
  archiving::DiscImage image(*run_, burner_);
  ASSERT_TRUE(image.PrepareStaging());
  run_->dest = image.Destination();
  archiving::MediumRoom room;
  room.capacity = room.remaining = 100000000;
  image.StartMedium();
  image.DiscReady(room.capacity);
  const std::string a = dir_.WriteFile("src/a.txt", std::string(300000, 'a'));
  ASSERT_TRUE(image.AddFileToDisk(DriveForm(a), run_->dest + "Job\\a.txt"));

  // Above a tenth of the disc the estimate stands.
  room.remaining = 50000000;
  EXPECT_TRUE(image.ImageSizeCheck(room));
  EXPECT_EQ(room.remaining, 50000000);
  // Below it the image is measured: the disc less the image and a reserve of 20 MB.
  room.remaining = 1000;
  EXPECT_TRUE(image.ImageSizeCheck(room));
  EXPECT_LT(room.remaining, 100000000 - 20000000 - 300000);
  EXPECT_GT(room.remaining, 100000000 - 20000000 - 2000000);
}

}  // namespace
}  // namespace archtest
