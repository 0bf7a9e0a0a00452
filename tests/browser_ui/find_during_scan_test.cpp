// Find File on real backups while the index scans, with the browser's own timers running: a
// search never waits for a scan that adds nothing it needs (a background scan that yields to a
// copy run), and backup dates older than the index hold are read at normal priority first.
#include <gtest/gtest.h>

#include "browser/reader_support.h"
#include "browser_window_fixture.h"
#include "recovery/backup_fixture.h"

namespace {

using browser_test::BrowserWindowTest;
namespace fs = std::filesystem;

class FindDuringScanTest : public BrowserWindowTest {
 protected:
  void SetUp() override {
    BrowserWindowTest::SetUp();
    SetClockSource([] { return TimeValue(2024, 5, 30, 12, 0, 0, -1).GetTime(); });
    fs::create_directories(dir / "tmp");
    WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(dir / "tmp") + "\\", FALSE);
    rectest::WriteBackups(dir / "dest", false);
    job.SourcePath = rectest::kSource;
    job.JobNumber = 0;
    job.DestPath = DriveForm(dir / "dest") + "\\";
    host.jobs = {&job};
    host.useJobs = true;
    // The program's own timers: the scans end and start as they do for a user.
    platform::ui::SetTimerClock(nullptr);
  }
  void TearDown() override {
    BrowserWindowTest::TearDown();
    SetClockSource(nullptr);
  }
  void Start(bool shown) {
    window = std::make_unique<BackupBrowserWindow>(host, frame, nullptr);
    ASSERT_TRUE(window->Create());
    if (shown) window->ShowBrowser();
    window->InUse = shown;
    // The first scan has ended once no scan runs or the background scan that follows it began.
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] { return !window->Work().State().InternalScanRunning || window->Work().Engines().Scanner().BackgroundScan; },
        60000));
  }
  // Searches `text` from `from` on; the status once the search has ended.
  std::string Search(const std::string& text, DayNumber from) {
    window->Commands().find.Open("");
    FindFileDialog& dialog = *window->FindDialog();
    dialog.Field(FindFileDialog::kBackupFrom).value = DateFromDay(from);
    dialog.SetText(text);
    dialog.StartFind();
    EXPECT_TRUE(dialog.Searching());
    if (!platform::ui::PumpUntil([&] { return !dialog.Searching(); }, 30000)) return "still searching";
    return dialog.StatusText();
  }
  SourcePathRecord job;
};

TEST_F(FindDuringScanTest, ASearchDoesNotWaitForAScanThatYieldsToACopyRun) {
  host.copyRunning = true;
  Start(true);
  // After the first scan the browser extends its index in the background.
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return window->Work().Engines().Scanner().BackgroundScan.load(); }, 30000));
  EXPECT_EQ(Search("a.txt", window->Model().Filter.From), "One file found");
  // The background scan did not wait for the copy run either: the browser is shown.
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().InternalScanRunning; }, 30000));
  EXPECT_FALSE(window->Work().Engines().Scanner().CopyWaiting.load());
}

TEST_F(FindDuringScanTest, OlderBackupDatesAreReadBeforeTheSearchWhileABackgroundScanWaits) {
  // Hidden, the background scan yields to a copy run. The run shows up for the background scan
  // only: the first scan reads on, and the background scan cannot end before it asks.
  host.copyRunningWhile = [&] { return window && window->Work().Engines().Scanner().BackgroundScan.load(); };
  Start(false);
  ASSERT_TRUE(platform::ui::PumpUntil([&] { return window->Work().Engines().Scanner().CopyWaiting.load(); }, 30000));
  const DayNumber from = DayFromTime(rectest::Dates()[0]) - 3 * 365;
  EXPECT_EQ(Search("*.txt", from), "6 files found");
  EXPECT_LE(window->Work().State().ScannedFirstPart.load(), PartOfDay(from));
  EXPECT_FALSE(window->Work().State().BackgroundStopRequest.load());
}

}  // namespace
