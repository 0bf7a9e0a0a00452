// The run settings on a desktop (Xvfb with openbox), with the real Chronoarchive and ChronoRun in
// user mode: the program opened on stored jobs without schedule keys shows the copy start of
// those settings, a click on "Daily at" reaches the stored main copy record at once, and the
// running scheduler is woken.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "interop/companion.h"
#include "interop/window_messages.h"
#include "pages_ui/shutdown_page.h"
#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/page_numbers.h"
#include "support/drive_form.h"
#include "support/registry_dump.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"
#include "ui/window_titles.h"

namespace {

namespace fs = std::filesystem;
using ui_test::XvfbSession;
const std::string kBinFolder = tree::Binary() + "/bin/";

using ui_test::PageTitle;

class RunSettingsDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().parSet = 0;
    App().profileName = "Chronoarchive";
    WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
    WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
    WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
    WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
    WriteAppProfileInt("Settings", "DoRunDebugLogging", 1, FALSE);
    for (int n = 0; n < 3; ++n) {
      const std::string src = "src/j" + std::to_string(n);
      for (const char* name : {"/one.txt", "/two.txt"}) dir_.WriteFile(src + name, name);
      WriteAppProfileString(MakePathName(n), "SourcePath", DriveForm(dir_ / src) + "\\", FALSE);
      WriteAppProfileString(MakePathName(n), "DestPath", DriveForm(dir_ / ("dest/j" + std::to_string(n))) + "\\", FALSE);
      WriteAppProfileInt(MakePathName(n), "Flags", 0, FALSE);
    }
    session_file_ = dir_ / "session.txt";
    const std::string recorder = dir_.WriteRecorder("recorder", session_file_);
    const MyCString machine = "Software\\Talvo\\Chronoarchive\\Settings\\";
    for (const char* kind : {"LogOff", "Shutdown", "PowerOff", "Reboot"})
      WriteRegistryString(HKEY_LOCAL_MACHINE, machine + "Session" + kind + "Command", MyCString(recorder.c_str()) + " " + kind);
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (pid_ > 0) KillChild(pid_);
    if (scheduler_ > 0) {
      SendSchedulerEvent(SC_USER_STOP, SCHEDULER_ROUTE_BOTH);
      if (WaitForChild(scheduler_, 20000) != 0) KillChild(scheduler_);
    }
    StopProgramsOfThisStore(kBinFolder);
  }
  unsigned long Active() const { return session_.ActiveWindow().value_or(0); }
  void KeyTo(const std::string& key, int page) {
    ASSERT_TRUE(desktop_.Key(key));
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(page))) << key;
  }
  // The program started (with the real scheduler before it when asked) and Down, Down to the
  // copy start page. Gives the program's window.
  unsigned long CopyStartPage(bool withScheduler) {
    unsigned long main = 0;
    [&] {
      if (withScheduler) {
        ASSERT_TRUE(platform::SpawnProgram(kBinFolder + "ChronoRun", {"/C"}, &scheduler_));
        ASSERT_TRUE(ui_test::WaitFor([] { return IsSchedulerRunning() != FALSE; }));
      }
      pid_ = session_.StartProgram({kBinFolder + "Chronoarchive"});
      ASSERT_GT(pid_, 0);
      const bool started = session_.WaitForActiveWindowNamed(PageTitle(kStartPage)).has_value();
      if (!started) desktop_.Picture("no_start_page");
      ASSERT_TRUE(started) << "the start page is not the active window";
      KeyTo("Down", 10);
      if (HasFatalFailure()) return;
      KeyTo("Down", 20);
      if (HasFatalFailure()) return;
      main = Active();
    }();
    return main;
  }
  // The copy start page with the real scheduler, a click on "Daily at":
  // the main copy record's time rule is the clock time. Gives the program's window.
  unsigned long DailyClockTimeWithTheScheduler() {
    const unsigned long main = CopyStartPage(true);
    [&] {
      if (HasFatalFailure()) return;
      desktop_.Click(main, {266, 175});
      ASSERT_TRUE(ui_test::WaitFor([] { return GetAppRegistryInt("Schedule000", "TimeSelection", -1) == TIME_CLOCK; }))
          << DumpStore();
    }();
    return main;
  }
  // The main copy record's clock time as stored.
  static std::string StoredTime() { return std::string(GetAppRegistryString("Schedule000", "Time", "").str()); }
  // The page shows 18:00 (a picture), the main copy record holds it as the daily clock time, and
  // the wake-up made the scheduler's loader read it: its next start is today (the stored test
  // date) at 18:00; once the real day has passed 18:00 only the hour is looked at.
  void DailyAt1800StoredAndScheduled(const std::string& picture) {
    desktop_.MoveAway();
    desktop_.Picture(picture);
    ASSERT_EQ(StoredTime(), "18:00:00");
    EXPECT_EQ(GetAppRegistryInt("Schedule000", "TimeSelection", -1), TIME_CLOCK);
    EXPECT_EQ(GetAppRegistryInt("Schedule000", "Active", -1), 1);
    const bool evening = TimeValue(time(nullptr)).GetHour() >= 18;
    ASSERT_TRUE(ui_test::WaitFor([&] {
      const auto starts = NextStarts();
      return !starts.empty() && starts.back().substr(11) == "18:00:00";
    })) << SchedulerDebugLog();
    EXPECT_GE(WakeUps(), 1u);
    if (!evening) {
      EXPECT_EQ(NextStarts().back(), "2026-03-10 18:00:00") << SchedulerDebugLog();
    }
  }
  // The scheduler's next starts as it logged them, in order.
  std::vector<std::string> NextStarts() const {
    std::vector<std::string> starts;
    std::istringstream log(SchedulerDebugLog());
    const std::string mark = "NextStartTime: ";
    for (std::string line; std::getline(log, line);)
      if (const size_t at = line.find(mark); at != std::string::npos) starts.push_back(line.substr(at + mark.size(), 19));
    return starts;
  }
  std::string SchedulerDebugLog() const {
    const fs::path path = dir_ / "xdg/state/talvo/Chronoarchive/CX_SchedulerDebug.log";
    return fs::exists(path) ? TempDir::ReadFile(path.string()) : std::string();
  }
  size_t WakeUps() const {
    const std::string log = SchedulerDebugLog(), line = "===  Wakeup message received from Config Application";
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  size_t Copied(int n) {
    size_t files = 0;
    const fs::path folder = dir_ / ("dest/j" + std::to_string(n));
    if (fs::exists(folder))
      for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt") ++files;
    return files;
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_, "desktop_run_settings_"};
  std::string session_file_;
  pid_t pid_ = -1;
  pid_t scheduler_ = -1;
};

TEST_F(RunSettingsDesktop, ADailyClockTimeIsStoredAndWakesTheScheduler) {
  const unsigned long main = CopyStartPage(true);
  if (HasFatalFailure()) return;
  // Nothing has woken the scheduler yet: the program opened without a change.
  const size_t before = WakeUps();
  EXPECT_EQ(before, 0u) << SchedulerDebugLog();
  // Daily at a clock time, clicked: the main copy record follows at once, and the running
  // scheduler is woken once the page's timers have passed.
  desktop_.Click(main, {266, 175});
  ASSERT_TRUE(ui_test::WaitFor([] { return GetAppRegistryInt("Schedule000", "TimeSelection", -1) == TIME_CLOCK; }))
      << DumpStore();
  EXPECT_EQ(GetAppRegistryInt("Schedule000", "Target", -1), TARGET_COPY);
  EXPECT_EQ(GetAppRegistryInt("Schedule000", "Active", -1), 1);
  desktop_.Picture("20_daily");
  EXPECT_TRUE(ui_test::WaitFor([&] { return WakeUps() == before + 1; })) << SchedulerDebugLog();
}

// The dating back and the retry pages on the desktop, reached by their group tabs from the copy
// start page.
TEST_F(RunSettingsDesktop, TheDatingBackAndRetryPagesFollowTheirGroupTabs) {
  const unsigned long main = CopyStartPage(false);
  if (HasFatalFailure()) return;
  desktop_.MoveAway();
  const QImage copyStart = desktop_.WaitForPicture(ui_test::ShowsAWindow);
  desktop_.Click(main, {399, 35});
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(21)));
  desktop_.MoveAway();
  const QImage dating = desktop_.PictureAfter(copyStart, "21");
  desktop_.Click(main, {514, 35});
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(22)));
  desktop_.MoveAway();
  desktop_.PictureAfter(dating, "22");
}

// The clock time set in the page's field: the main copy record takes 18:00, the scheduler is woken
// and its next start is today at 18:00.
TEST_F(RunSettingsDesktop, ADailyClockTimeOf1800IsTheSchedulersNextStart) {
  // The hint about the date rule following the copy time is not what this road looks at.
  SetDialogHidden(CShutdownPage::kDateRuleHintHide);
  const unsigned long main = DailyClockTimeWithTheScheduler();
  if (HasFatalFailure()) return;
  // The field beside "Daily at" (page layout 360,166 80x21; its arrows at the right end) is
  // stepped by the hour with its arrow buttons: every step is stored at once. A press held
  // beyond the repeat delay on a busy machine steps more than once; the loop corrects that.
  for (int clicks = 0; StoredTime() != "18:00:00" && clicks < 40; ++clicks) {
    const std::string before = StoredTime();
    // Two corners of the arrow in turn: clicks on one spot in quick succession are a double click.
    const int side = clicks % 2 == 0 ? -3 : 3;
    desktop_.Click(main, {411 + side, before < "18:00:00" ? 169 : 180});
    ASSERT_TRUE(ui_test::WaitFor([&] { return StoredTime() != before; })) << "the arrow did not step the time: " << before;
  }
  DailyAt1800StoredAndScheduled("20_daily_1800");
}

// "Start Backup Creation" opened twice from the start page (T) and twice from the copy start
// page (Alt+T), closed with Escape each time: it opens over the page it was asked from every time,
// also once its list has stored a size of its own.
TEST_F(RunSettingsDesktop, StartBackupCreationOpensOverThePageEachTime) {
  WriteAppProfileInt("Settings", "NoAutomaticRun", 1, FALSE);
  pid_ = session_.StartProgram({kBinFolder + "Chronoarchive"});
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage))) << "the start page is not the active window";
  const char* selection = "^Start Backup Creation$";
  const auto centre = [&](unsigned long window) {
    const QRect geometry = desktop_.Geometry(window);
    return desktop_.Origin(window) + QPoint(geometry.width() / 2, geometry.height() / 2);
  };
  const auto opensOver = [&](const std::string& key, int page, const std::string& name) {
    const unsigned long owner = Active();
    ASSERT_TRUE(desktop_.Key(key));
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(selection)) << name << ": " << key << " opened no job selection";
    const unsigned long dialog = Active();
    const QPoint at = centre(dialog), over = centre(owner);
    desktop_.MoveAway();
    desktop_.Picture(name);
    // The window manager frames the dialog after it is placed: half a title bar lower.
    EXPECT_LE((at - over).manhattanLength(), 12) << name << ": the dialog's centre (" << at.x() << "," << at.y()
                                                << ") is not the page's (" << over.x() << "," << over.y() << ")";
    ASSERT_TRUE(desktop_.Key("Escape"));
    ASSERT_TRUE(desktop_.WaitUntilGone(selection)) << name << ": Escape left the job selection open";
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(page))) << name << ": the page did not come back";
  };
  for (const char* name : {"30_start_page_first", "31_start_page_second"}) {
    opensOver("t", kStartPage, name);
    if (HasFatalFailure()) return;
  }
  KeyTo("Down", 10);
  if (HasFatalFailure()) return;
  KeyTo("Down", 20);
  if (HasFatalFailure()) return;
  for (const char* name : {"32_run_page_first", "33_run_page_second"}) {
    opensOver("alt+t", 20, name);
    if (HasFatalFailure()) return;
  }
}

// S&tart on the copy start page: the job selection with two of the three jobs ticked and the
// log-out box, OK; the running scheduler has the copy program run exactly those two, and at the
// end of the series the machine's log-off command (a recorder here) is run.
TEST_F(RunSettingsDesktop, StartForTwoJobsWithLogOutEndsInTheLogOffCommand) {
  WriteAppProfileInt("Settings", "NoAutomaticRun", 1, FALSE);
  const fs::path displayLog = dir_ / "display.log";
  WriteRegistryString(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\ChronoDisplay\\LogFile",
                      MyCString(displayLog.c_str()));
  const auto logs = [&] {
    return SchedulerDebugLog() + (fs::exists(displayLog) ? TempDir::ReadFile(displayLog.string()) : std::string());
  };
  CopyStartPage(true);
  if (HasFatalFailure()) return;
  desktop_.MoveAway();
  desktop_.Picture("20_before_start");

  const char* selection = "^Start Backup Creation$";
  desktop_.Key("alt+t");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(selection)) << "S&tart opened no job selection";
  const unsigned long dialog = Active();
  const QRect geometry = desktop_.Geometry(dialog);
  const int width = geometry.width(), height = geometry.height();
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  // Clicks only: a key sent just before clicks has been seen to reach the dialog after them. The
  // buttons' row lies 74 pixels above the bottom, spread by the width; the log-out box 38 above
  // the bottom at x 221; the run boxes in rows of 46 pixels below the header at x 41.
  const int spread = std::min(60, (width - 419) / 6), buttons = height - 64;
  const QPoint origin = desktop_.Origin(dialog);
  desktop_.Click(dialog, {2 * spread + 135, buttons});  // Deselect all: every job is ticked at first
  // The first job's box is empty before the rows are clicked: a tick set before the list has
  // taken Deselect all would go with it.
  const QRect firstBox = QRect(38, 82, 7, 7).translated(origin);
  const auto firstBoxEmpty = [&](const QImage& screen) {
    return ui_test::PixelsNear(screen, firstBox, qRgb(255, 255, 255)) == firstBox.width() * firstBox.height();
  };
  ASSERT_TRUE(firstBoxEmpty(desktop_.WaitForPicture(firstBoxEmpty))) << "Deselect all left the first job ticked";
  for (int job : {0, 2}) desktop_.Click(dialog, {41, 85 + 46 * job});
  const QImage jobsTicked = desktop_.WaitForPicture(ui_test::ShowsAWindow);
  desktop_.Click(dialog, {233, height - 28});
  desktop_.MoveAway();
  desktop_.PictureAfter(jobsTicked, "start_two_jobs_log_out");
  desktop_.Click(dialog, {5 * spread + 378, buttons});  // OK
  // The page comes back, but the copy program's window may come to the front at once.
  ASSERT_TRUE(desktop_.WaitUntilGone(selection))
      << "the job selection stayed open";

  ASSERT_TRUE(ui_test::WaitFor([&] { return fs::exists(session_file_); }, 180000)) << logs() << DumpStore();
  EXPECT_TRUE(ui_test::WaitFor([&] { return TempDir::ReadFile(session_file_) == "LogOff\n"; }))
      << TempDir::ReadFile(session_file_);
  EXPECT_EQ(Copied(0), 2u) << logs();
  EXPECT_EQ(Copied(1), 0u) << "not ticked";
  EXPECT_EQ(Copied(2), 2u) << logs();
  // The log-out went with the series that asked for it: a later run logs nobody out.
  EXPECT_TRUE(ui_test::WaitFor([] { return GetParSetRegistryInt(0, "DynData", "CurrentShutdownPar", -1) == 0; }));
}

// The clock time typed into the page's field after reaching the page with Down: the digits are the
// field's (a Tab whose release the program never saw no longer turns them into plain text), the
// main copy record takes 18:00 and the woken scheduler's next start is today at 18:00. A double
// click on an arrow steps twice, as two clicks do.
TEST_F(RunSettingsDesktop, ATypedClockTimeOf1800IsStoredAndTheSchedulersNextStart) {
  SetDialogHidden(CShutdownPage::kDateRuleHintHide);
  const unsigned long main = DailyClockTimeWithTheScheduler();
  if (HasFatalFailure()) return;
  ASSERT_EQ(StoredTime(), "07:00:00");
  // The hour part of the field (page layout 360,166 80x21), then the digits. The page's window is
  // made the active one first: a window that came up meanwhile (the display program's) leaves it
  // without the focus, and a window manager hands a click on such a window on after keys sent
  // behind it. Should a digit still go astray (the hour 08), the focus goes back to "Daily at"
  // and the field is clicked and typed into once more, as at first; a field that loses a digit
  // every time still fails.
  for (int attempt = 0; StoredTime() != "18:00:00" && attempt < 3; ++attempt) {
    const std::string before = StoredTime();
    ASSERT_TRUE(desktop_.Activate(main) && desktop_.WaitUntilActive(main)) << desktop_.ActiveName();
    if (attempt > 0) desktop_.Click(main, {266, 175});
    desktop_.Click(main, {366, 176});
    desktop_.Type("18", 12);
    // Both digits taken (01, the first digit alone, is passed by), or one of them lost.
    ASSERT_TRUE(ui_test::WaitFor([&] {
      const std::string now = StoredTime();
      return now != before && now != "01:00:00";
    })) << "the typed hour was not stored: " << StoredTime();
  }
  ASSERT_EQ(StoredTime(), "18:00:00") << "the typed hour was not stored";
  // A double click on the up arrow, then one on the down arrow.
  const struct {
    int y;
    const char* stored;
  } doubleClicks[] = {{169, "20:00:00"}, {180, "18:00:00"}};
  for (const auto& d : doubleClicks) {
    desktop_.DoubleClick(main, {411, d.y}, 40);
    EXPECT_TRUE(ui_test::WaitFor([&] { return StoredTime() == d.stored; })) << d.stored << ": " << StoredTime();
  }
  DailyAt1800StoredAndScheduled("desktop_run_settings_20_typed_1800");
}

}  // namespace
