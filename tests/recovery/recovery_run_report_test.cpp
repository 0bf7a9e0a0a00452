// The report of a run, written without a run: the kept tail, the list of files not recoverable,
// and the final message for each outcome.
#include "recovery/recovery_run_report.h"

#include <gtest/gtest.h>

#include "base/error_texts.h"
#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override { IsolateEnvironment(dir_); }

  // The lookup returns null for every number. A test that wants to see the text cut must pass a
  // small limit, as the default is 10,240,000 bytes.
  RecoveryRunReport Report(uint64_t limit = 10000ull * 1024) {
    ReportSettings settings;
    settings.LimitBytes = limit;
    return RecoveryRunReport(ui_, request_, [](int) { return nullptr; }, DriveForm(dir_ / "Recovery.Log"), settings);
  }

  TempDir dir_;
  HeadlessRecoveryUi ui_;
  RecoveryRequest request_;
  RecoverySelection selection_;
};

}  // namespace

TEST_F(RunReportTest, TheTextKeepsTheTailFromALineStartAndTheFailuresInAColumn) {
  RecoveryRunReport report = Report(1000);
  report.Open(selection_);
  ASSERT_TRUE(report.Enabled());
  // The loop logs 10 lines of 8 bytes, 90 of 9 and 400 of 10, together 4890 bytes. That is nearly
  // five times the limit of 1000, so the early lines must go while the end stays.
  for (int i = 0; i < 500; ++i) report.Log("line " + std::to_string(i) + "\r\n");
  report.ListFailure("/home/a.txt", 2);
  report.ListFailure("/home/some/longer/name.txt", 5);
  RecoveryOutcome out;
  out.Copied = 498;
  out.Failed = 2;
  PendingSet pending;
  VersionIndex index;
  report.LogEnd(out, false, pending, index.Read());
  report.WriteReport();
  const std::string text = TempDir::ReadFile(dir_ / "Recovery.Log");
  EXPECT_LE(text.size(), 1000u);
  EXPECT_EQ(text.find("Recovery "), std::string::npos) << "the header is cut away";
  // A match at position 0 means the tail begins with a whole line; a cut at a bare byte count
  // could leave half a line in front.
  EXPECT_EQ(text.rfind("line ", 0), 0u) << text;
  const std::string failures = "\r\n***  2 files could not be recovered:\r\n/home/a.txt" + std::string(8, ' ') +
                               GetErrorText(2).str() + "\r\n/home/some/longer/name.txt" + std::string(8, ' ') +
                               GetErrorText(5).str() + "\r\n\r\n";
  // The failures were listed before LogEnd, yet they belong after the total. Searching for the
  // joined text also proves that nothing stands between the last line, the total and the list.
  EXPECT_NE(text.find("line 499\r\n\r\n498 files copied\r\n" + failures), std::string::npos) << text;
}

TEST_F(RunReportTest, AReportThatCannotBeOpenedIsSaidAndNothingIsWritten) {
  dir_.WriteFile("plain", "a file, not a folder");
  // The parent of this path is a regular file, so opening fails even for root, whom permission
  // bits would not stop.
  RecoveryRunReport report(ui_, request_, [](int) { return nullptr; }, DriveForm(dir_ / "plain") + "\\Recovery.Log");
  report.Open(selection_);
  EXPECT_FALSE(report.Enabled());
  EXPECT_FALSE(report.VersionLists());
  report.Log("a line\r\n");
  // A single entry proves that Log stays silent after the failed Open.
  ASSERT_EQ(ui_.Log().size(), 1u);
  EXPECT_EQ(ui_.Log()[0].rfind("error The log file  ", 0), 0u) << ui_.Log()[0];
}

TEST_F(RunReportTest, TheFinalMessageSaysHowTheRunEnded) {
  struct Case {
    int copied, failed, selected;
    bool stopped, fatal;
    std::string text;
  } cases[] = {
      {0, 0, 0, false, false, "message No files have been recovered."},
      {1, 0, 1, false, false, "message 1 file has been recovered."},
      {3, 0, 3, false, false, "message 3 files have been recovered."},
      {0, 0, 3, true, false, "message Recovery aborted.\nNo files have been recovered."},
      {2, 0, 3, true, false, "message Recovery aborted.\nOnly 2 of 3 files have been recovered."},
      {2, 1, 3, false, false, "error Recovery error: 1 files could not be recovered."},
      {0, 1, 1, false, false, "error Recovery error: \n\n\n" + GetErrorText(5, TRUE).str() + "\n\nNo files have been copied."},
      {1, 0, 3, false, true, "error Recovery error: \n" + GetErrorText(5, TRUE).str()},
  };
  for (const Case& c : cases) {
    HeadlessRecoveryUi ui;
    RecoveryRunReport report(ui, request_, [](int) { return nullptr; }, DriveForm(dir_ / "Recovery.Log"));
    RecoveryOutcome out;
    out.Copied = c.copied;
    out.Failed = c.failed;
    out.Selected = c.selected;
    out.UserStopped = c.stopped;
    // Error 5 is set in every case, so the table also shows when its text is left out: 2 copied
    // and 1 failed tells only the count, while nothing copied or a fatal end brings the text.
    out.LastError = 5;
    report.FinalMessage(out, c.fatal);
    ASSERT_EQ(ui.Log().size(), 1u) << c.text;
    EXPECT_EQ(ui.Log()[0], c.text);
  }
}
