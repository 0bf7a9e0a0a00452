#pragma once
// A Backup-Browser on an isolated registry, offscreen, with its timers fired by the test only,
// message boxes recorded instead of shown, and the program around it recorded.
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "browser_ui/backup_browser_window.h"
#include "recovery/backup_fixture.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_messages.h"
#include "support/temp_dir.h"
#include "ui/gui_test.h"

namespace browser_test {

class RecordedBoxes : public MessageBoxService {
 public:
  std::vector<std::string> texts;
  std::deque<int> replies;  // the next boxes' answers; then OK
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    if (replies.empty()) return IDOK;
    const int reply = replies.front();
    replies.pop_front();
    return reply;
  }
};

class RecordedFrame : public BrowserFrameHost {
 public:
  int helpOpened = 0, quitAsked = 0, closed = 0, configurations = 0;
  bool configurationShown = true;
  bool answerQuit = true;
  bool ConfigurationShown() override { return configurationShown; }
  bool ConfirmQuit() override {
    ++quitAsked;
    return answerQuit;
  }
  void CloseProgram() override { ++closed; }
  void ShowConfiguration() override { ++configurations; }
  void OpenHelp(int) override { ++helpOpened; }
};

// The jobs the drive watcher's message is checked against.
class TestHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> jobs;
  bool useJobs = false;
  bool archiving = false;
  std::atomic<bool> copyRunning{false};  // read by the scans
  // A copy run that shows up only while this holds (set before a scan may ask).
  std::function<bool()> copyRunningWhile;
  std::vector<SourcePathRecord*> Jobs() override { return useJobs ? jobs : BrowserHost::Jobs(); }
  bool IsCopyRunning() override {
    return copyRunning || (copyRunningWhile && copyRunningWhile()) || BrowserHost::IsCopyRunning();
  }
  bool IsArchivingRunning() override { return archiving; }
  // The scans' messages, as they would be appended to the copy log.
  std::vector<std::string> copyLog;
  void WriteToCopyLog(StringArray& lines) override {
    for (int i = 0; i < lines.GetCount(); ++i) copyLog.push_back(lines.GetAt(i).str());
    lines.RemoveAll();
  }
};

class BrowserWindowTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir);
    platform::ui::SetTimerClock([] { return std::uint64_t{0}; });
    SetMessageBoxService(&boxes);
  }
  void TearDown() override {
    window.reset();
    SetMessageBoxService(nullptr);
    platform::ui::SetTimerClock(nullptr);
    GuiTest::TearDown();
  }
  // Makes the window and waits for its first scan (no jobs: it reads nothing) to end.
  // `shown`: brought up at once (a scan of a hidden browser runs at the idle class).
  void Open(BrowserListsView* lists = nullptr, bool shown = false) {
    window = std::make_unique<BackupBrowserWindow>(host, frame, lists);
    ASSERT_TRUE(window->Create());
    if (shown) window->ShowBrowser();
    WaitForScan();
  }
  // Waits for the running scan and runs its finishing step. The index then counts as covering
  // every part, so that no background scan follows: one at the idle scheduling class may wait
  // long on a busy machine.
  void WaitForScan() {
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !window->Work().State().InternalScanRunning; }, 120000));
    window->Work().State().ScannedFirstPart = 0;
    window->Work().State().ScannedLastPart = 9999;
    ui_test::ProcessEvents();
    Fire(kTimerSupervision);
    ASSERT_FALSE(window->Work().State().InternalScanRunning);
  }
  // The three backup dates of the recovery fixture in `dir`/dest as `job`'s destination, the
  // clock after them (the caller resets it with SetClockSource(nullptr)).
  void UseWrittenBackups(SourcePathRecord& job) {
    SetClockSource([] { return TimeValue(2024, 5, 30, 12, 0, 0, -1).GetTime(); });
    std::filesystem::create_directories(dir / "tmp");
    WriteParSetRegistryString(0, "Settings", "TempDirPath", DriveForm(dir / "tmp") + "\\", FALSE);
    rectest::WriteBackups(dir / "dest", false);
    job.SourcePath = rectest::kSource;
    job.JobNumber = 0;
    job.DestPath = DriveForm(dir / "dest") + "\\";
    host.jobs = {&job};
    host.useJobs = true;
  }
  bool Armed(UINT id) const { return platform::ui::IsTimerArmed(window->GetSafeHwnd(), id); }
  void Fire(UINT id) { platform::ui::FireTimer(window.get(), id); }
  QWidget* Widget() const { return window->GetWidget(); }
  // Resizes the frame so that its client area is `width` x `height`.
  void SetClientSize(int width, int height) {
    CRect outer, inner;
    window->GetWindowRect(&outer);
    window->GetClientRect(&inner);
    window->MoveWindow(outer.left, outer.top, width + outer.Width() - inner.Width(), height + outer.Height() - inner.Height());
  }

  TempDir dir;
  RecordedBoxes boxes;
  RecordedFrame frame;
  TestHost host;
  std::unique_ptr<BackupBrowserWindow> window;
};

}  // namespace browser_test
