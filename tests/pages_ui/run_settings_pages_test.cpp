// The run settings pages 20-22 on the main window's frame, offscreen, on registry files of the
// test: the start modes by keys onto the stored copy schedules, the date rule that follows a
// changed copy time, log-out or shut-down after a run, S&tart with its hand-over, the day change
// time, the date rule's conversion and warning, and the retry sliders.
#include <gtest/gtest.h>

#include <QTest>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "copyrun/display_mailbox.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "pages/run_masks.h"
#include "pages/run_settings.h"
#include "pages_ui/date_rule_page.h"
#include "pages_ui/run_retry_page.h"
#include "pages_ui/run_settings_pages.h"
#include "pages_ui/shutdown_page.h"
#include "platform/ipc/ipc.h"
#include "platform/process/process.h"
#include "platform/ui/timers.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/control_notify.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"
#include "support/tree_paths.h"
#include "support/wait_until.h"

namespace {

// Message boxes answered from a script; every text is kept.
class RunPageBoxes : public MessageBoxService {
 public:
  std::deque<int> answers;
  std::vector<std::string> texts;
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    texts.push_back(text.str());
    if (answers.empty()) return HeadlessMessageBoxAnswer(type);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool Saw(UINT id) const {
    const std::string wanted = LoadStr(id).str();
    for (const std::string& t : texts)
      if (t.find(wanted) != std::string::npos) return true;
    return false;
  }
};

class RunSettingsPagesTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    App().parSet = 0;
    App().portable = false;
    App().windowsStart = true;  // no first wake-up timer of its own
    SetMessageBoxService(&boxes_);
    SetControlNotifyRoute([this](int id, int w, int l) { shell_.controlNotices.Deliver(id, w, l); });
    CDateTimeEdit::digitPauseMs = 0;
    pages::ResetSchedulerWakeState();
    services_.scheduler.sendWakeUp = [this] {
      ++wakeUps_;
      return TRUE;
    };
    services_.startCopy = [this](const MyCString& arguments) {
      started_.push_back(arguments.str() + "|" + std::to_string(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1)));
      return TRUE;
    };
    JobConfig().DeleteJobs();
    // The options as the program loads them at its start, whatever an earlier test left.
    JobConfig().SetGenFlagOptions(JobConfiguration::ReadStoredGenFlagOptions());
    JobConfig().AllowScheduleReload();
    JobConfig().LoadScheduleRecords();
  }
  void TearDown() override {
    frame_.reset();
    ui_test::ProcessEvents();
    RegisterRunSettingsPages({});
    SetControlNotifyRoute(nullptr);
    SetMessageBoxService(nullptr);
    App().windowsStart = false;
    JobConfig().DeleteJobs();
    pages::ResetSchedulerWakeState();
    GuiTest::TearDown();
  }
  // The frame with page 10 as its main window and pages 20 and 21 made as the program makes
  // them, showing `page`.
  void Open(int page) {
    RegisterRunSettingsPages(services_);
    frame_ = std::make_unique<PageFrame>();
    frame_->shell = &shell_;
    CPageBase* main = nullptr;
    ASSERT_TRUE(CreatePage(&main, kJobListPage, frame_.get()));
    frame_->mainWindow = main;
    frame_->pages[kJobListPage] = main;
    for (int kept : {kShutdownPage, kDateRulePage}) {
      CPageBase* made = nullptr;
      ASSERT_TRUE(CreatePage(&made, kept, frame_.get()));
      frame_->pages[static_cast<size_t>(kept)] = made;
    }
    main->SwitchToPage(page);
    ui_test::ProcessEvents();
    ASSERT_EQ(frame_->currentPage, page);
  }
  CShutdownPage* CopyStart() const { return dynamic_cast<CShutdownPage*>(frame_->pages[kShutdownPage]); }
  CDateRulePage* DateRule() const { return dynamic_cast<CDateRulePage*>(frame_->pages[kDateRulePage]); }
  CRunRetryPage* Retries() const { return dynamic_cast<CRunRetryPage*>(frame_->currentPageWindow); }
  CWnd* Control(int id) const { return frame_->currentPageWindow->GetDlgItem(id); }
  void Key(char letter) {
    QWidget* target = Control(CShutdownPage::kStartButton)->GetWidget();
    QTest::keyClick(target, letter);
    ui_test::ProcessEvents();
  }
  void Click(int id) { ui_test::Click(*frame_->currentPageWindow, id); }
  // Types "hh:mm:ss" into a time field part by part (Right moves on).
  static void TypeTime(CTimeEdit& field, const std::string& time) {
    field.SetFocus();
    field.selectedPart = 0;
    for (char c : time) {
      if (c == ':')
        QTest::keyClick(field.GetWidget(), Qt::Key_Right);
      else
        QTest::keyClicks(field.GetWidget(), QString(QChar(c)));
    }
    ui_test::ProcessEvents();
    platform::ui::FireTimer(&field, kParseTimerId);
  }
  // A detailed copy record besides the main one (Schedule001).
  static void AddPlannedRecord() {
    JobConfiguration::View view = JobConfig().Lock();
    TargetRecord* planned = JobConfig().NewScheduleRecord(TARGET_COPY, 0);
    planned->TimeSelection = TIME_CLOCK;
    planned->Time = AtClockTime(GetCurrentDateTime(), 10, 0, 0);
    planned->Active = 0;
    view.Schedules().Add(planned);
    ASSERT_TRUE(JobConfig().SaveScheduleRecords(FALSE, FALSE));
  }
  // The main copy record as stored: starting at `hour` by a clock time.
  static void StoreClockTime(int hour) {
    {
      JobConfiguration::View view = JobConfig().Lock();
      view.MainRule()->TimeSelection = TIME_CLOCK;
      view.MainRule()->Time = AtClockTime(GetCurrentDateTime(), hour, 0, 0);
      view.MainRule()->Active = 1;
    }
    ASSERT_TRUE(JobConfig().SaveScheduleRecords(FALSE, FALSE));
  }
  static int Stored(const char* key, const char* name) { return GetAppRegistryInt(key, name, -1); }
  static std::string StoredText(const char* key, const char* name) {
    return GetAppRegistryString(key, name, "<none>").str();
  }

  TempDir dir_;
  RunPageBoxes boxes_;
  ShellState shell_;
  RunSettingsServices services_;
  std::unique_ptr<PageFrame> frame_;
  int wakeUps_ = 0;
  std::vector<std::string> started_;
};

// ---- page 20

TEST_F(RunSettingsPagesTest, KeysChooseEachStartModeAndTheStoredRecordsFollow) {
  AddPlannedRecord();
  Open(kShutdownPage);
  const struct {
    char key;
    const char* name;
    int mainActive, mainTimeSelection, plannedActive;
    bool timeEnabled;
  } cases[] = {
      {'S', "every_logon", 1, TIME_EVERY_START, 0, false}, {'A', "at_time", 1, TIME_CLOCK, 0, true},
      {'U', "usb_drive", 1, TIME_DRIVE, 0, false},         {'L', "at_shutdown", 1, TIME_SHUTDOWN, 0, false},
      {'D', "detailed", 0, TIME_SHUTDOWN, 1, false},       {'N', "none", 0, TIME_SHUTDOWN, 0, false},
      {'O', "first_logon", 1, TIME_FIRST_START, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.answers = {IDYES};
    Key(c.key);
    EXPECT_EQ(Stored("Schedule000", "Active"), c.mainActive);
    EXPECT_EQ(Stored("Schedule000", "TimeSelection"), c.mainTimeSelection);
    EXPECT_EQ(Stored("Schedule001", "Active"), c.plannedActive);
    EXPECT_EQ(CopyStart()->TimeField().IsWindowEnabled() != FALSE, c.timeEnabled);
    ui_test::SaveScreenshot(CopyStart()->GetWidget(), std::string("pages_run_settings_20_") + c.name);
  }
  EXPECT_TRUE(boxes_.Saw(CShutdownPage::kNoAutomaticCopyText));
  EXPECT_FALSE(Control(CShutdownPage::kPlanButton)->IsWindowEnabled()) << "only for the detailed plan";
}

TEST_F(RunSettingsPagesTest, NoToTheCautionChangesNothing) {
  StoreClockTime(7);
  Open(kShutdownPage);
  boxes_.answers = {IDNO};
  Key('N');
  EXPECT_TRUE(boxes_.Saw(CShutdownPage::kNoAutomaticCopyText));
  EXPECT_EQ(CopyStart()->SelectedMode(), pages::kStartAtTime);
  EXPECT_EQ(Stored("Schedule000", "Active"), 1);
  EXPECT_EQ(Stored("Schedule000", "TimeSelection"), TIME_CLOCK);
  EXPECT_FALSE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kDateRuleTimer));
}

// Detailed planning without any planned record opens the editor; its Cancel brings the simple
// mode back, stored as before.
TEST_F(RunSettingsPagesTest, DetailedWithoutAPlanOpensTheEditorAndCancelKeepsTheSimpleMode) {
  StoreClockTime(7);
  int plans = 0;
  services_.planCopyRuns = [&](CWnd*) {
    ++plans;
    return FALSE;
  };
  Open(kShutdownPage);
  Key('D');
  EXPECT_EQ(plans, 1);
  EXPECT_EQ(CopyStart()->SelectedMode(), pages::kStartAtTime);
  EXPECT_EQ(Stored("Schedule000", "Active"), 1);
  EXPECT_EQ(Stored("Schedule000", "TimeSelection"), TIME_CLOCK);
}

// The wizard's start-time pages ask for the schedule editor through timer 108: the window
// switches to the copy start, and the editor opens although detailed records exist; after its OK
// a later Detailed only activates the records again.
TEST_F(RunSettingsPagesTest, TheWizardsPlanTimerShowsTheCopyStartAndOpensTheEditor) {
  StoreClockTime(7);
  AddPlannedRecord();
  int plans = 0;
  services_.planCopyRuns = [&](CWnd*) {
    ++plans;
    return TRUE;
  };
  Open(kDateRulePage);
  CopyStart()->suppressDateRuleHint = TRUE;
  CopyStart()->SetTimer(CShutdownPage::kPlanTimer, 300);
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kPlanTimer));
  ui_test::ProcessEvents();
  EXPECT_EQ(frame_->currentPage, kShutdownPage);
  EXPECT_EQ(plans, 1);
  EXPECT_EQ(CopyStart()->SelectedMode(), pages::kStartDetailed);
  EXPECT_FALSE(CopyStart()->forcePlanning);
  EXPECT_FALSE(CopyStart()->suppressDateRuleHint);
  EXPECT_FALSE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kPlanTimer)) << "once";
  Key('A');
  Key('D');
  EXPECT_EQ(plans, 1);
  EXPECT_EQ(CopyStart()->SelectedMode(), pages::kStartDetailed);
}

// 07:00 to 18:00: the copy time turns from morning to evening; the date rule follows 6 s later
// with its notice, and the scheduler is woken 10 s after that.
TEST_F(RunSettingsPagesTest, AnEveningClockTimeMovesTheDateRuleToTodaysDate) {
  StoreClockTime(7);
  WriteAppProfileInt("Settings", "DateRule", 2, FALSE);
  Open(kShutdownPage);
  EXPECT_EQ(CopyStart()->LastCopyTimeClass(), 1);
  CTimeEdit& field = CopyStart()->TimeField();
  TypeTime(field, "18");
  EXPECT_EQ(StoredText("Schedule000", "Time"), "18:00:00");
  EXPECT_EQ(Stored("Settings", "DateRule"), 2) << "not yet";
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kDateRuleTimer));
  EXPECT_EQ(Stored("Settings", "DateRule"), 0);
  EXPECT_EQ(DateRule()->SelectedRule(), 0);
  EXPECT_TRUE(boxes_.Saw(CShutdownPage::kEveningChangeText));
  EXPECT_TRUE(boxes_.Saw(CShutdownPage::kDateRuleChangedText));
  EXPECT_EQ(wakeUps_, 0);
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kWakeUpTimer));
  EXPECT_EQ(wakeUps_, 1);
  // 19:00 is evening too: the rule stays and nothing is said.
  boxes_.texts.clear();
  TypeTime(field, "19");
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kDateRuleTimer));
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_EQ(Stored("Settings", "DateRule"), 0);
}

TEST_F(RunSettingsPagesTest, LogOutAndShutDownExcludeEachOtherUnlessTheMachineForbidsThem) {
  StoreClockTime(18);
  Open(kShutdownPage);
  const struct {
    char key;
    int stored;
    bool logOut, shutDown;
  } steps[] = {{'G', 2, true, false}, {'T', 3, false, true}, {'T', 0, false, false}, {'G', 2, true, false}};
  for (const auto& s : steps) {
    Key(s.key);
    EXPECT_EQ(Stored("Settings", "ShutdownPar"), s.stored) << s.key;
    EXPECT_EQ(CopyStart()->Box(CShutdownPage::kLogOutBox).checked != FALSE, s.logOut);
    EXPECT_EQ(CopyStart()->Box(CShutdownPage::kShutDownBox).checked != FALSE, s.shutDown);
  }
  // At the first log-in nobody waits for the run: the choices go (the stored value stays).
  Key('O');
  EXPECT_FALSE(CopyStart()->Box(CShutdownPage::kLogOutBox).IsWindowEnabled());
  EXPECT_FALSE(CopyStart()->Box(CShutdownPage::kLogOutBox).checked);
  Key('G');
  EXPECT_EQ(Stored("Settings", "ShutdownPar"), 2);

  // The machine's policy: unchecked, disabled and nothing written.
  frame_.reset();
  ASSERT_TRUE(WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ShutdownForbidden", 1));
  WriteAppProfileInt("Settings", "ShutdownPar", 3, FALSE);
  StoreClockTime(18);
  Open(kShutdownPage);
  EXPECT_FALSE(CopyStart()->Box(CShutdownPage::kShutDownBox).checked);
  EXPECT_FALSE(CopyStart()->Box(CShutdownPage::kShutDownBox).IsWindowEnabled());
  Key('G');
  Key('T');
  EXPECT_EQ(Stored("Settings", "ShutdownPar"), 3);
}

// S&tart: the chosen after-run action only raises CurrentShutdownPar; while the browser rewrites
// its databases the run waits behind its notice; a run still pending when the window closes
// gets the same hand-over.
TEST_F(RunSettingsPagesTest, StartHandsTheRunOverAfterTheBrowsersDatabaseWork) {
  WriteAppProfileString("Path000", "SourcePath", "C:\\src\\", FALSE);
  WriteAppProfileString("Path000", "DestPath", "C:\\dest\\", FALSE);
  JobConfig().LoadParSets();
  BOOL logOut = TRUE;
  services_.chooseRunJobs = [&](CWnd*, BOOL* out, BOOL* down) {
    *out = logOut;
    *down = !logOut;
    return TRUE;
  };
  WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 3, FALSE);
  Open(kShutdownPage);
  Click(CShutdownPage::kStartButton);
  EXPECT_TRUE(started_.empty());
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kCopyStartTimer));
  EXPECT_EQ(started_, (std::vector<std::string>{"|3"})) << "3 stays: the value is only raised";

  WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 0, FALSE);
  frame_->browserBusy = true;
  boxes_.answers = {IDOK};
  Click(CShutdownPage::kStartButton);
  EXPECT_TRUE(boxes_.Saw(CShutdownPage::kWaitForDatabaseText));
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kCopyStartTimer));
  EXPECT_EQ(started_.size(), 1u) << "not while the browser is busy";
  EXPECT_TRUE(CopyStart()->CopyStartPending());
  frame_->browserBusy = false;
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kCopyStartTimer));
  EXPECT_EQ(started_.back(), "|2");

  // Cancel on the notice drops the run.
  frame_->browserBusy = true;
  boxes_.answers = {IDCANCEL};
  Click(CShutdownPage::kStartButton);
  EXPECT_FALSE(CopyStart()->CopyStartPending());
  EXPECT_FALSE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kCopyStartTimer));

  // Pending when the window closes: handed over then, with its after-run action.
  frame_->browserBusy = false;
  logOut = FALSE;
  WriteParSetRegistryInt(0, "DynData", "CurrentShutdownPar", 0, FALSE);
  Click(CShutdownPage::kStartButton);
  EXPECT_EQ(started_.size(), 2u);
  frame_.reset();
  EXPECT_EQ(started_.size(), 3u);
  EXPECT_EQ(started_.back(), "|3");
}

// ---- page 21

TEST_F(RunSettingsPagesTest, TheDateRuleOfOlderConfigurationsIsTakenOver) {
  const struct {
    int vortagsdatum;  // -1: absent
    int rule;
  } cases[] = {{-1, 2}, {0, 0}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vortagsdatum);
    frame_.reset();
    DeleteAppRegistryValue("Settings", "DateRule", FALSE);
    if (c.vortagsdatum >= 0) WriteAppProfileInt("Settings", "Vortagsdatum", c.vortagsdatum, FALSE);
    Open(kDateRulePage);
    EXPECT_EQ(DateRule()->SelectedRule(), c.rule);
    EXPECT_EQ(Stored("Settings", "DateRule"), c.rule);
    EXPECT_EQ(Stored("Settings", "Vortagsdatum"), -1);
  }
  ui_test::SaveScreenshot(DateRule()->GetWidget(), "pages_run_settings_21");
}

TEST_F(RunSettingsPagesTest, ARuleAgainstTheCopyTimeIsPointedOutOnce) {
  WriteAppProfileInt("Settings", "DateRule", 2, FALSE);  // the main record starts at the first log-in
  Open(kDateRulePage);
  ASSERT_EQ(CopyStart()->LastCopyTimeClass(), 1);
  boxes_.answers = {IDCANCEL, IDYES};
  Click(CDateRulePage::kCurrentDateRadio);
  EXPECT_EQ(Stored("Settings", "DateRule"), 0);
  ASSERT_TRUE(platform::ui::FireTimer(DateRule(), CDateRulePage::kRuleCheckTimer));
  EXPECT_TRUE(boxes_.Saw(CDateRulePage::kMorningMismatchText));
  EXPECT_TRUE(boxes_.Saw(CDateRulePage::kMismatchTailText));
  EXPECT_EQ(Stored("Settings", "DateRule"), 2) << "Yes took the recommended rule";
  EXPECT_EQ(DateRule()->SelectedRule(), 2);
  boxes_.texts.clear();
  ASSERT_TRUE(platform::ui::FireTimer(DateRule(), CDateRulePage::kRuleCheckTimer));
  EXPECT_TRUE(boxes_.texts.empty()) << "no second warning";
}

TEST_F(RunSettingsPagesTest, ALateDayChangeTimeFallsBack) {
  Open(kDateRulePage);
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {{"08:00:01", "08:00:00"}, {"15:59:59", "08:00:00"}, {"16:00:00", "00:00:00"},
               {"04:15:00", "04:15:00"},  {"08:00:00", "08:00:00"}};
  CTimeEdit& field = DateRule()->DayChangeField();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeTime(field, c.typed);
    ASSERT_TRUE(platform::ui::FireTimer(DateRule(), CDateRulePage::kDayChangeTimer));
    EXPECT_EQ(StoredText("Settings", "DayChangeTime"), c.stored);
    EXPECT_EQ(field.DisplayText(), c.stored);
  }
}

// ---- page 22

TEST_F(RunSettingsPagesTest, RetryValuesAreKeptInRangeAndDefaultsDeleted) {
  Open(kRunRetryPage);
  CRunRetryPage* page = Retries();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->RetriesChecked());
  ui_test::SaveScreenshot(page->GetWidget(), "pages_run_settings_22");
  const struct {
    int slider;
    const char* typed;
    const char* name;
    int stored;  // -1: deleted
  } cases[] = {{CRunRetryPage::kCountSlider, "150", "RunRetryCount", 99},
               {CRunRetryPage::kDelaySlider, "0", "RunRetryDelay", 1},
               {CRunRetryPage::kCountSlider, "3", "RunRetryCount", -1},
               {CRunRetryPage::kDelaySlider, "60", "RunRetryDelay", -1},
               {CRunRetryPage::kDelaySlider, "9000", "RunRetryDelay", 9000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.typed);
    CSliderBar& slider = page->Slider(c.slider);
    slider.ValueBox().SetFocus();
    slider.ValueBox().SetSel(0, -1);
    QTest::keyClicks(slider.ValueBox().GetWidget(), c.typed);
    ASSERT_TRUE(platform::ui::FireTimer(&slider, kSliderTypedTimerId));
    ASSERT_TRUE(platform::ui::FireTimer(&slider, kSliderNotifyTimerId));
    EXPECT_EQ(Stored("Settings", c.name), c.stored);
  }
  // No tries left: leaving switches the retries off; switching them on starts with one try.
  CSliderBar& count = page->Slider(CRunRetryPage::kCountSlider);
  count.SetValue(0, TRUE);
  frame_->currentPageWindow->SwitchToPage(kDateRulePage);
  ui_test::ProcessEvents();
  EXPECT_EQ(GetAppRegistryInt("Settings", "GenFlags", 0) & 0x10, 0x10);
  EXPECT_EQ(Stored("Settings", "RunRetryCount"), 0);
  DateRule()->SwitchToPage(kRunRetryPage);
  ui_test::ProcessEvents();
  page = Retries();
  EXPECT_FALSE(page->RetriesChecked());
  Click(CRunRetryPage::kRetryBox);
  EXPECT_TRUE(page->RetriesChecked());
  EXPECT_EQ(GetAppRegistryInt("Settings", "GenFlags", 0) & 0x10, 0);
  EXPECT_EQ(Stored("Settings", "RunRetryCount"), 1);
}

// ---- with the real programs

namespace fs = std::filesystem;

const std::string kBin = tree::Binary() + "/bin/";

using support::WaitUntil;

// A hand-started run with log-out goes to the copy program's window when that is open: the
// window is asked to the front at once and, after the hand-over's own focus changes, once more
// by timer 143.
TEST_F(RunSettingsPagesTest, AStartHandedToTheCopyWindowBringsItToTheFrontOnceMore) {
  WriteAppProfileString("Path000", "SourcePath", "C:\\src\\", FALSE);
  WriteAppProfileString("Path000", "DestPath", "C:\\dest\\", FALSE);
  JobConfig().LoadParSets();
  services_.startCopy = {};
  services_.chooseRunJobs = [](CWnd*, BOOL* logOut, BOOL* shutDown) {
    *logOut = TRUE;
    *shutDown = FALSE;
    return TRUE;
  };
  std::atomic<int> shown{0};
  std::atomic<bool> stop{false};
  platform::ipc::Endpoint window;
  ASSERT_TRUE(window.Create(GetCopyWindowTitle().str(), [&](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg == platform::ipc::kShowWindowRequest && static_cast<int>(wParam) == platform::ipc::SW_SHOWNORMAL) ++shown;
    return 0;
  }));
  std::thread loop([&] {
    while (!stop) {
      pollfd request{window.fd(), POLLIN, 0};
      if (::poll(&request, 1, 50) > 0) window.Dispatch();
    }
  });
  Open(kShutdownPage);
  Click(CShutdownPage::kStartButton);
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kCopyStartTimer));
  EXPECT_EQ(GetRegistryInt(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display\\Command", 0), 30);
  EXPECT_TRUE(WaitUntil([&] { return shown == 1; }));
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kCopyWindowTimer));
  EXPECT_TRUE(WaitUntil([&] { return shown == 2; }));
  EXPECT_FALSE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kCopyWindowTimer)) << "once";
  stop = true;
  loop.join();
}

class RunSettingsRunTest : public RunSettingsPagesTest {
 protected:
  void SetUp() override {
    RunSettingsPagesTest::SetUp();
    WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
    WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
    for (int n = 0; n < 3; ++n) {
      const std::string src = "src/j" + std::to_string(n);
      for (const char* name : {"/one.txt", "/two.txt"}) {
        const std::string path = dir_.WriteFile(src + name, name);
        const time_t written = 1772366400;  // 2026-03-01
        struct timeval times[2] = {{written, 0}, {written, 0}};
        ::utimes(path.c_str(), times);
      }
      WriteAppProfileString(MakePathName(n), "SourcePath", DriveForm(dir_ / src) + "\\", FALSE);
      WriteAppProfileString(MakePathName(n), "DestPath", DriveForm(dir_ / ("dest/j" + std::to_string(n))) + "\\", FALSE);
      WriteAppProfileInt(MakePathName(n), "Flags", 0, FALSE);
    }
    JobConfig().LoadParSets();
  }
  void TearDown() override {
    if (scheduler_ > 0) {
      SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH);
      if (WaitForChild(scheduler_, 20000) != 0) KillChild(scheduler_);
    }
    // The display program the copy program started waits for further runs.
    StopProgramsOfThisStore(kBin);
    RunSettingsPagesTest::TearDown();
  }
  // The files the job's run stored under `day`.
  size_t Copied(int n, const std::string& day) {
    const fs::path folder = dir_ / ("dest/j" + std::to_string(n) + "/" + day);
    size_t files = 0;
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt") ++files;
    return files;
  }
  std::string SchedulerDebugLog() const {
    const fs::path path = dir_ / "xdg/state/talvo/Chronoarchive/CX_SchedulerDebug.log";
    return fs::exists(path) ? TempDir::ReadFile(path.string()) : std::string();
  }
  size_t WakeUpsLogged() const {
    const std::string log = SchedulerDebugLog(), line = "===  Wakeup message received from Config Application";
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  void StartWithLogOut(bool displayRunning);
  std::string DisplayLog() const {
    const fs::path path = dir_ / "display.log";
    return fs::exists(path) ? TempDir::ReadFile(path.string()) : std::string();
  }
  pid_t scheduler_ = -1;
};

// S&tart for two of three jobs with log-out afterwards, and the date rule of page 21: the real
// copy program runs exactly those two and files them under the newest change's day.
TEST_F(RunSettingsRunTest, StartRunsTheChosenJobsUnderThePagesDateRule) {
  services_.chooseRunJobs = [](CWnd*, BOOL* logOut, BOOL* shutDown) {
    std::vector<pages::RunMaskJob> jobs(3);
    jobs[0].run = jobs[2].run = true;
    *logOut = TRUE;
    *shutDown = FALSE;
    return pages::WriteRunMasks(jobs) == pages::RunMasksResult::kWritten ? TRUE : FALSE;
  };
  int exitCode = -1;
  services_.startCopy = [&](const MyCString& arguments) {
    std::vector<std::string> args = CopyProgramArguments(arguments);
    args.push_back("/V");
    started_.push_back(arguments.str() + "|" + std::to_string(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1)));
    pid_t pid = -1;
    if (!platform::SpawnProgram(kBin + "ChronoCopy", args, &pid)) return FALSE;
    exitCode = WaitForChild(pid, 120000);
    return TRUE;
  };
  WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
  Open(kDateRulePage);
  Click(CDateRulePage::kBackdatingRadio);
  ASSERT_EQ(GetAppRegistryInt("Settings", "DateRule", -1), 2);
  DateRule()->SwitchToPage(kShutdownPage);
  ui_test::ProcessEvents();
  Click(CShutdownPage::kStartButton);
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kCopyStartTimer));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(started_, (std::vector<std::string>{"|2"}));
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 2);
  EXPECT_EQ(Copied(0, "2026-03-01"), 2u);
  EXPECT_EQ(Copied(1, "2026-03-01") + Copied(1, "2026-03-10"), 0u) << "not chosen";
  EXPECT_EQ(Copied(2, "2026-03-01"), 2u);
  EXPECT_EQ(Copied(0, "2026-03-10"), 0u);
}

// S&tart for two of three jobs with log-out afterwards, as the program hands it over: the running
// scheduler takes the request (from the page itself, or through the display program when that
// runs already), the real copy program copies exactly those two, and at the end of the series
// the display program logs the user out through the machine's log-off command (a recorder
// here). The plan stays 2 until the next log-in.
void RunSettingsRunTest::StartWithLogOut(bool displayRunning) {
  services_.startCopy = {};
  services_.chooseRunJobs = [](CWnd*, BOOL* logOut, BOOL* shutDown) {
    std::vector<pages::RunMaskJob> jobs(3);
    jobs[0].run = jobs[2].run = true;
    *logOut = TRUE;
    *shutDown = FALSE;
    return pages::WriteRunMasks(jobs) == pages::RunMasksResult::kWritten ? TRUE : FALSE;
  };
  const std::string session = dir_ / "session.txt";
  const std::string recorder = dir_.WriteRecorder("recorder", session);
  const MyCString machine = "Software\\Talvo\\Chronoarchive\\Settings\\";
  for (const char* kind : {"LogOff", "Shutdown", "PowerOff", "Reboot"})
    WriteRegistryString(HKEY_LOCAL_MACHINE, machine + "Session" + kind + "Command", MyCString(recorder.c_str()) + " " + kind);
  WriteRegistryString(HKEY_CURRENT_USER, DisplayMailbox::SettingsKeyPath() + "\\LogFile",
                      MyCString((dir_ / "display.log").c_str()));
  WriteAppProfileInt("Settings", "DoRunDebugLogging", 1, FALSE);
  WriteAppProfileInt("Settings", "NoAutomaticRun", 1, FALSE);
  ASSERT_TRUE(platform::SpawnProgram(kBin + "ChronoRun", {"/C"}, &scheduler_));
  ASSERT_TRUE(WaitUntil([] { return IsSchedulerRunning() != FALSE; }));
  if (displayRunning) {
    pid_t display = -1;
    ASSERT_TRUE(platform::SpawnProgram(kBin + "ChronoDisplay", {}, &display));
    ASSERT_TRUE(WaitUntil([] { return platform::ipc::FindWindow(GetCopyWindowTitle().str()) != nullptr; }));
  }

  Open(kShutdownPage);
  Click(CShutdownPage::kStartButton);
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kCopyStartTimer));
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 2);
  ASSERT_TRUE(WaitForFile(session, 120000)) << SchedulerDebugLog() << DisplayLog();
  EXPECT_TRUE(WaitUntil([&] { return TempDir::ReadFile(session) == "LogOff\n"; })) << TempDir::ReadFile(session);
  for (int n : {0, 2}) EXPECT_EQ(Copied(n, "2026-03-01") + Copied(n, "2026-03-10"), 2u) << n;
  EXPECT_EQ(Copied(1, "2026-03-01") + Copied(1, "2026-03-10"), 0u) << "not chosen";
  EXPECT_NE(SchedulerDebugLog().find("Sending DM_COPY_SERIES_FINISHED to Display"), std::string::npos) << SchedulerDebugLog();
  EXPECT_TRUE(WaitUntil([&] { return DisplayLog().find("logging the user out") != std::string::npos; })) << DisplayLog();
  EXPECT_EQ(DisplayLog().find("The hand-started run went to the scheduler.") != std::string::npos, displayRunning) << DisplayLog();
  // The log-off was tried: the plan is spent, so a later run does not log the user off again.
  EXPECT_EQ(GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1), 0);
}

TEST_F(RunSettingsRunTest, StartWithLogOutRunsThroughTheSchedulerAndEndsInTheLogOffCommand) {
  StartWithLogOut(false);
}

TEST_F(RunSettingsRunTest, StartWithLogOutWhileTheDisplayRunsGoesThroughItToTheScheduler) {
  StartWithLogOut(true);
}

// A clock time wakes the running scheduler; removing the last timed start wakes it once more.
TEST_F(RunSettingsRunTest, TheSchedulerIsWokenForAClockTimeAndOnceAfterIt) {
  services_.scheduler = {};
  WriteAppProfileInt("Settings", "DoRunDebugLogging", 1, FALSE);
  WriteAppProfileInt("Settings", "NoAutomaticRun", 1, FALSE);
  ASSERT_TRUE(platform::SpawnProgram(kBin + "ChronoRun", {"/C"}, &scheduler_));
  ASSERT_TRUE(WaitUntil([] { return IsSchedulerRunning() != FALSE; }));
  Open(kShutdownPage);
  Key('A');
  TypeTime(CopyStart()->TimeField(), "18:00:00");
  EXPECT_EQ(Stored("Schedule000", "TimeSelection"), TIME_CLOCK);
  EXPECT_EQ(StoredText("Schedule000", "Time"), "18:00:00");
  EXPECT_EQ(Stored("Schedule000", "Active"), 1);
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kDateRuleTimer));
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kWakeUpTimer));
  ASSERT_TRUE(WaitUntil([&] { return WakeUpsLogged() == 1; })) << SchedulerDebugLog();
  Key('O');
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kDateRuleTimer));
  ASSERT_TRUE(platform::ui::FireTimer(CopyStart(), CShutdownPage::kWakeUpTimer));
  ASSERT_TRUE(WaitUntil([&] { return WakeUpsLogged() == 2; })) << SchedulerDebugLog();
}

}  // namespace
