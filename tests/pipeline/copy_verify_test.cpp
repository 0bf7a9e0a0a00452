/*
 * Checks the verify pass that follows a copy run. SetUp first lets the real copy loop store two
 * small files, which leaves them flagged FR_TO_VERIFY, and each test then disturbs a copy or a
 * stop flag before calling VerifyFiles. The results are read from the shared run, application and
 * database state and from the control file the loop has written.
 */
#include "pipeline/copy_verify.h"

#include <gtest/gtest.h>

#include <string>

#include "copy_loop_fixture.h"
#include "copyrun/copy_messages.h"
#include "pipeline/retry_queue.h"

using dbtest::D;
using dbtest::T;

namespace {

class CopyVerifyTest : public CopyLoopTest {
 protected:
  void SetUp() override {
    CopyLoopTest::SetUp();
    // Set before RunLoop so that the loop's byte total already includes the verify; the first test
    // compares against that total at its end.
    run_.verify = true;
    good_ = Source("good.txt", "good", T(2024, 5, 17, 10, 0));
    bad_ = Source("bad.txt", "bad", T(2024, 5, 17, 10, 0));
    OpenControlFile();
    ASSERT_EQ(RunLoop(), 0);
  }
  // Counts messages and not occurrences: Find gives -1 when the text is missing, so each message
  // adds 0 or 1.
  int Count(const std::string& text) const {
    int n = 0;
    for (const MyCString& m : db_.Messages()) n += m.Find(text.c_str()) != -1;
    return n;
  }
  FileRecord* good_ = nullptr;
  FileRecord* bad_ = nullptr;
};

TEST_F(CopyVerifyTest, ACopyChangedAfterwardsIsAVerifyError) {
  // With the length unchanged, a comparison of sizes would pass; the content has to be read to
  // find the difference.
  dir_.WriteFile("dest/2024-05-17/bad.txt", "BAD");  // same size, other bytes
  CopyVerify verify(*app_, db_, run_);
  verify.VerifyFiles();

  EXPECT_FALSE(good_->flags & (FR_TO_VERIFY | FR_COPY_FAILED));
  EXPECT_EQ(bad_->flags & (FR_TO_VERIFY | FR_COPY_FAILED), FR_COPY_FAILED);
  EXPECT_EQ(run_.verifiedFiles, 2);
  EXPECT_EQ(run_.verifyErrors, 1);
  EXPECT_EQ(app_->Result().verifyError, 23u);
  EXPECT_EQ(Count("Verify Error - 23:"), 1);
  ASSERT_EQ(app_->Result().verifyFailed.GetCount(), 1);
  auto* message = static_cast<CopyMessage*>(app_->Result().verifyFailed.GetAt(0));
  EXPECT_EQ(message->error, 23u);
  EXPECT_EQ(message->flag, 1u);
  // The bad copy is no stored version any more, and waits for the retry pass once.
  EXPECT_EQ(bad_->GetVersion(0)->state, VS_FAILED);
  ASSERT_EQ(run_.retryPassFiles.GetCount(), 1);
  EXPECT_EQ(static_cast<RetryEntry*>(run_.retryPassFiles.GetAt(0))->backupDate, D(2024, 5, 17));
  // Reports the same file a second time by hand; the list must stay at one entry, or the retry
  // pass would handle the file twice.
  verify.RecordVerifyError(DriveForm(dir_ / "dest/2024-05-17/bad.txt"), 23, bad_, true);
  EXPECT_EQ(run_.retryPassFiles.GetCount(), 1);

  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 2), "X ");
  EXPECT_EQ(lines[1].substr(0, 2), "E ");  // patched in place, same length
  EXPECT_EQ(lines[1].substr(1), std::string(" 2024-05-17 10:00  ") + source_.str() + "\\bad.txt");
  EXPECT_FALSE(Mailbox().HasBits("Visible", display::kVerifying));
  // The rescaling undone, but for what the truncations lost.
  EXPECT_NEAR(app_->Bytes().ToProcess(), CopyBytesToProcess(2, 7, false, true), 1);
}

TEST_F(CopyVerifyTest, AStopDuringTheVerifyIsNotedOnce) {
  // Requested after SetUp, whose own copy run would otherwise have been stopped too.
  app_->Flags().SetStopRequest(true);
  CopyVerify verify(*app_, db_, run_);
  verify.VerifyFiles();
  EXPECT_EQ(Count("       Verify has been aborted by user."), 1);
  EXPECT_TRUE(app_->Result().verifyStop);
  EXPECT_EQ(app_->Result().verifyFailed.GetCount(), 0);  // a check cut short is no error
  EXPECT_EQ(run_.verifyErrors, 0);
}

TEST_F(CopyVerifyTest, NothingHappensOnceTheRunIsStopped) {
  // Unlike a stop request, which is noted as an abort, this flag makes VerifyFiles do no checking
  // at all, so the copies stay marked as still to be verified.
  app_->Flags().SetRunStopped(true);
  CopyVerify verify(*app_, db_, run_);
  verify.VerifyFiles();
  EXPECT_EQ(run_.verifiedFiles, 0);
  EXPECT_TRUE(good_->flags & FR_TO_VERIFY);
  EXPECT_FALSE(Mailbox().HasBits("Visible", display::kVerifying));
}

}  // namespace
