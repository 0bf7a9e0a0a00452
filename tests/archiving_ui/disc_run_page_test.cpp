// CD/DVD runs started from the Archiving Run page, burned to a file pseudo-drive: the burner is
// opened, started and closed by the page's timers on the window thread; Break while the disc is
// written warns that the disc may be lost; Break while the run asks for the next disc answers
// only that question.
#include "archiving_page_fixture.h"
#include "support/run_tool.h"

namespace pagetest {
namespace {

class DiscPageTest : public ArchivingPageTest {
 protected:
  void SetUp() override {
    if (!HasTool("xorriso")) GTEST_SKIP() << "xorriso is needed";
    ArchivingPageTest::SetUp();
    image_ = dir_ / "disc.iso";
    WriteParSetRegistryString(0, "Settings", "BurnerDrive", ("stdio:" + image_).c_str(), FALSE);
    WriteParSetRegistryString(0, "Settings", "ExternMediaPath", "", FALSE);
    WriteParSetRegistryInt(0, "Settings", "ArchiveMediaPars", archiving::kMediaVerify, FALSE);
    SetGenFlags(archiving::kGenDiskDestination);
  }
  void TearDown() override {
    ArchivingPageTest::TearDown();
    for (const char* name : {"BurnerDrive", "ExternMediaPath", "ArchiveMediaPars", "ArchiveMediaSize"})
      DeleteParSetRegistryValue(0, "Settings", name, FALSE);
  }
  std::string image_;
};

TEST_F(DiscPageTest, ADiscRunUsesTheBurnerOnlyFromTheWindowThread) {
  TwoJobs();
  Open();
  Command(CArchivingSourcePage::kStart);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_FALSE(page_->Run().Engine()->ErrorAbort()) << Read("logs/CX_ArchiveResult.Log");
  EXPECT_TRUE(exists(image_));
  EXPECT_TRUE(Marked("Projects"));
  EXPECT_TRUE(Marked("Letters"));
  // Opened, burned and closed by timers 152, 607 and 151, in that order.
  const std::vector<int> expected = {CArchivingSourcePage::kOpenBurnerTimer, CArchivingSourcePage::kStartBurnTimer,
                                     CArchivingSourcePage::kCloseBurnerTimer};
  std::vector<int> seen;
  for (int id : page_->Run().WindowWorkDone())
    if (seen.empty() || seen.back() != id) seen.push_back(id);
  EXPECT_EQ(seen, expected);
}

TEST_F(DiscPageTest, BreakWhileTheDiscIsWrittenWarnsThatTheDiscMayBeLost) {
  TwoJobs();
  std::atomic<bool> burning{false}, release{false};
  ArchivingServices().burnEvent = [&](float) {
    burning = true;
    while (!release && !page_->Run().Engine()->UserAbort()) std::this_thread::yield();
  };
  boxes_.answer = IDCANCEL;
  Open();
  Command(CArchivingSourcePage::kStart);
  ASSERT_TRUE(WaitFor([&] { return burning.load() && page_->Run().ProgressWindow() != nullptr; }));
  QTest::mouseClick(page_->Run().ProgressWindow()->CancelButton().GetWidget(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([this] { return boxes_.Count("continue or cancel") == 1; }));
  release = true;
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(boxes_.Count("If you abort writing the disk, this disk will be no more usable"), 1);
  EXPECT_TRUE(page_->Run().Engine()->UserAbort());
  EXPECT_FALSE(Marked("Projects"));
  EXPECT_FALSE(Marked("Letters"));
}

TEST_F(DiscPageTest, BreakWhileTheNextDiscIsAskedForClosesOnlyThatQuestion) {
  AddJob("Projects", kDays, {"a.bin", "b.bin", "c.bin"}, 300 * 1024);
  WriteParSetRegistryInt(0, "Settings", "ArchiveMediaPars", archiving::kMediaVerify | archiving::kMediaManualSize, FALSE);
  WriteParSetRegistryInt(0, "Settings", "ArchiveMediaSize", 1, FALSE);
  SetGenFlags(archiving::kGenDiskDestination | archiving::kGenSeveralMedia);
  Open();
  bool progressShown = false;
  boxes_.onBox = [&](const std::string& text) {
    if (text.find("Please enter the next disk") == std::string::npos) return IDOK;
    // The run's own question keeps the progress dialog: Break there closes only the question.
    progressShown = page_->Run().ProgressWindow() && page_->Run().ProgressWindow()->IsWindowVisible();
    ui_test::SaveScreenshot(page_->Run().ProgressWindow()->GetWidget(), "archiving_run_progress_next_disc");
    page_->Run().ProgressWindow()->OnCancelAction();
    EXPECT_TRUE(platform::ui::FireTimer(page_, CArchivingSourcePage::kProgressTimer));
    return IDCANCEL;  // what the closed box answers
  };
  Command(CArchivingSourcePage::kStart);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(boxes_.Count("Please enter the next disk"), 1);
  EXPECT_EQ(boxes_.Count("continue or cancel"), 0);
  // The first disc stands: the run ended with it, not aborted.
  EXPECT_FALSE(page_->Run().Engine()->UserAbort()) << Read("logs/CX_ArchiveResult.Log");
  EXPECT_TRUE(Exists("dest/Projects/2008-11-10/CX_Archived.txt") || Exists("dest/Projects/2008-11-10/ArchivedFiles.txt"))
      << testing::PrintToString(Tree("dest"));
}

}  // namespace
}  // namespace pagetest
