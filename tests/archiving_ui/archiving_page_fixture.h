#pragma once
// Page 30 in a frame of its own over backup destinations written by the copy pipeline: message
// boxes answered by the test, the page's services pointed at the test's jobs, and a file hook
// that can hold a run at its first file.
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archiving/archiving_fixture.h"
#include "archiving_ui/archiving_source_page.h"
#include "base/message_box.h"
#include "interop/companion.h"
#include "interop/config_semaphore.h"
#include "platform/ui/input.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_messages.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"
#include "toolkit/progress_dialog.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace pagetest {

namespace fs = std::filesystem;
using archtest::D;
using fs::exists;

// Boxes answered by the test: each text is kept; `onBox` may act while the box is "open" and
// give the answer, else `answer` is given.
class ScriptedBoxes : public MessageBoxService {
 public:
  int answer = IDOK;
  std::function<int(const std::string&)> onBox;
  std::vector<std::string> texts;
  int Show(CWnd*, const MyCString& text, UINT, UINT, int) override {
    texts.push_back(text.str());
    return onBox ? onBox(text.str()) : answer;
  }
  int Count(const std::string& part) const {
    int n = 0;
    for (const std::string& t : texts) n += t.find(part) != std::string::npos;
    return n;
  }
};

// The Archiving Destination page as far as page 30 asks it.
class DestinationStandIn : public CArchivingSourcePage::DestinationPage {
 public:
  bool several = true;
  int oneMediumChosen = 0;
  MyCString path = "X:\\archive";
  bool DiscOrFtp() override { return false; }
  MyCString PathText() override { return path; }
  bool SeveralMediaChosen() override { return several; }
  void ChooseOneMedium() override {
    several = false;
    ++oneMediumChosen;
  }
};

inline const std::vector<DateValue> kDays = {D(2008, 11, 10), D(2008, 11, 12)};

class ArchivingPageTest : public archtest::ArchivingTest {
 protected:
  void SetUp() override {
    ArchivingTest::SetUp();
    ui_test::EnsureGui();
    platform::ui::ResetKeyState();
    SetMessageBoxService(&boxes_);
    ArchivingServices() = ArchivingPageServices();
    ArchivingServices().jobs = [this] { return Jobs(); };
    ArchivingServices().showResultLog = [this](const MyCString& path) { shownLogs_.push_back(path.str()); };
    ArchivingServices().takeArchiveRequest = [this] { return std::exchange(request_, 0); };
    ArchivingServices().backgroundWorkRunning = [this](bool) { return otherWork_.load(); };
    ArchivingServices().betweenFiles = [this](const MyCString& source) {
      ++filesSeen_;
      if (onFile_) onFile_(source);
      // Held at the first file until the test lets it go or the run is cancelled.
      while (hold_ && !page_->Run().Engine()->UserAbort()) std::this_thread::yield();
    };
    WriteParSetRegistryString(0, "Settings", "ArchPath", DriveForm(dir_ / "medium"), FALSE);
    SetGenFlags(0);
    RegisterArchivingPages();
  }
  void TearDown() override {
    hold_ = false;
    if (frame_) frame_->DestroyPages();
    frame_.reset();
    ui_test::ProcessEvents();
    platform::ui::SetTimerClock(nullptr);
    ArchivingServices() = ArchivingPageServices();
    SetMessageBoxService(nullptr);
    DeleteParSetRegistryValue(0, "Settings", "LastArchDay", FALSE);
  }
  static void SetGenFlags(unsigned raw) {
    WriteParSetRegistryInt(0, "Settings", "GenFlags", static_cast<int>(raw), FALSE);
    JobConfig().SetGenFlagOptions(JobConfiguration::OptionsFromGenFlags(raw));
  }
  static unsigned StoredGenFlags() { return static_cast<unsigned>(GetParSetRegistryInt(0, "Settings", "GenFlags", 0)); }
  CArchivingSourcePage* Open() {
    frame_ = std::make_unique<PageFrame>();
    frame_->shell = &shell_;
    CPageBase* main = nullptr;
    EXPECT_TRUE(CreatePage(&main, kJobListPage, frame_.get()));
    frame_->mainWindow = main;
    frame_->pages[kJobListPage] = main;
    main->SwitchToPage(30);
    ui_test::ProcessEvents();
    page_ = dynamic_cast<CArchivingSourcePage*>(frame_->pages[30]);
    EXPECT_NE(page_, nullptr);
    return page_;
  }
  void Command(int id) {
    page_->SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
    ui_test::ProcessEvents();
  }
  // Waits for `done` while the window's events run; a generous bound only against a hang.
  static bool WaitFor(const std::function<bool()>& done) {
    return platform::ui::PumpUntil(done, 120000) != FALSE;
  }
  bool WaitForRunEnd() {
    return WaitFor([this] { return !page_->RunActive() && !page_->Run().ProgressWindow() && !shownLogs_.empty(); });
  }
  // Two jobs of two days each, both ticked for archiving.
  void TwoJobs() {
    for (SourcePathRecord* job : {AddJob("Projects", kDays, {"a.txt", "sub\\b.txt"}), AddJob("Letters", kDays, {"c.txt"})})
      job->SelectedInDialog = 1;
  }
  bool Marked(const std::string& job) const {
    return Exists("dest/" + job + "/2008-11-10/CX_Archived.txt") || Exists("dest/" + job + "/2008-11-12/CX_Archived.txt");
  }

  ScriptedBoxes boxes_;
  ShellState shell_;
  std::unique_ptr<PageFrame> frame_;
  CArchivingSourcePage* page_ = nullptr;
  std::vector<std::string> shownLogs_;
  int request_ = 0;
  std::atomic<bool> otherWork_{false};
  std::atomic<bool> hold_{false};
  std::atomic<int> filesSeen_{0};
  std::function<void(const MyCString&)> onFile_;
};

}  // namespace pagetest
