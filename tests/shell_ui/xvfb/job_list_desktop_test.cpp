// The job list on a desktop (Xvfb with openbox), used as a user uses it in the real Chronoarchive:
// N makes a job in the program's job settings window, Enter names it, the arrow button moves it
// up, a check box switches another job off, Delete with Yes removes a third; closed and started
// again the list is as it was left, and the real copy program backs up exactly the active jobs.
// A picture of the screen after each step; every step waits for the active window it leads to.
//
// Beside it the main window's foreground request (timer 150) brings a minimised viewer window
// of the real log viewer to the front.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "base_ui/window_app.h"
#include "ui/host_app.h"
#include "interop/window_messages.h"
#include "platform/process/process.h"
#include "platform/ui/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/config_program_start.h"
#include "shell/registry_upgrade.h"
#include "shell_ui/main_dialog.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/page_numbers.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/program_message_box.h"
#include "ui/screenshot.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"
#include "ui/window_titles.h"

namespace {

namespace fs = std::filesystem;
using ui_test::XvfbSession;
const std::string kViewer = tree::Binary() + "/bin/ChronoLogView";

using ui_test::PageTitle;

// Places on the job list page (client pixels): the arrows between jobs, the button that moves
// a job up, the list's rows and the check box strip at their left.
constexpr int kArrowY = 79, kPreviousX = 640, kNextX = 659;
constexpr int kUpX = 633, kUpY = 165;
constexpr int kListLeft = 257, kFirstRowTop = 210, kRowHeight = 16;
int RowMiddle(int row) { return kFirstRowTop + kRowHeight * row + kRowHeight / 2; }
constexpr int kCheckX = kListLeft + 11, kRowTextX = kListLeft + 200;
// On the job settings window's paths page: the source and destination fields and OK.
constexpr int kSourceX = 340, kSourceY = 130, kDestinationY = 190, kOkX = 343, kOkY = 465;

class JobListDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().parSet = 0;
    JobConfig().DeleteJobs();
    JobConfig().SetGenFlagOptions(0);  // no tray icon: closing asks whether to end
    ASSERT_TRUE(JobConfig().WriteGenFlags(FALSE));
    WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
    WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
    WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
    for (const char* name : {"a", "b", "new"}) Source(name);
    fs::create_directories(dir_ / "dest");
    WriteAppProfileString("Settings", "CopyLogFilePath", DriveForm(dir_ / "copy.log"), FALSE);
    // Two jobs, kept by count: the new job takes the first one's options, so no question about
    // deleting old backups comes up.
    for (const char* name : {"a", "b"}) {
      auto* job = new SourcePathRecord;
      job->SourcePath = DriveForm(dir_ / ("src/" + std::string(name)));
      job->DestPath = DriveForm(dir_ / ("dest/" + std::string(name)));
      job->ZipPacking = 0;  // plain copies, found by their names
      job->DeleteEnabled = 1;
      job->DeleteOverCount = 1;
      job->JobNumber = JobConfig().GetJobCount();
      JobConfig().Lock().AddJob(job);
    }
    ASSERT_TRUE(JobConfig().SaveJobParameters());
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (pid_ > 0) KillChild(pid_);
    StopProgramsOfThisStore(tree::Binary() + "/bin");
  }
  void Source(const std::string& name) {
    const std::string path = dir_.WriteFile("src/" + name + "/" + name + ".txt", name);
    struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
    ::utimes(path.c_str(), times);
  }
  // Starts the program on the job list: the first start shows the start page, and Down leads to
  // the list; later starts come back to the page the program was left on. Its window.
  unsigned long StartOnTheJobList(bool first) {
    pid_ = session_.StartProgram({tree::kChronoarchive});
    EXPECT_GT(pid_, 0);
    if (first) {
      EXPECT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kStartPage))) << desktop_.ActiveName();
      desktop_.Key("Down");
    }
    EXPECT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << desktop_.ActiveName();
    const auto window = session_.ActiveWindow();
    return window ? *window : 0;
  }
  // Another window than `page` became the active one, named by `pattern`.
  bool OtherActive(unsigned long page, const std::string& pattern) {
    return desktop_.WaitForOtherActive({page}, pattern).has_value();
  }
  // The stored jobs, "source|identifier|off" each, until the first key without a source.
  std::vector<std::string> StoredJobs() const {
    std::vector<std::string> jobs;
    for (int i = 0;; ++i) {
      const MyCString source = GetAppRegistryString(MakePathName(i), "SourcePath", "");
      if (source.IsEmpty()) return jobs;
      const bool off = (GetAppRegistryInt(MakePathName(i), "Flags", 0) & 0x40) != 0;
      jobs.push_back(source.Mid(source.ReverseFind('\\') + 1).str() + "|" +
                     GetAppRegistryString(MakePathName(i), "Bezeichnung", "").str() + (off ? "|off" : ""));
    }
  }
  bool StoredJobsBecome(const std::vector<std::string>& expected) {
    return ui_test::WaitFor([&] { return StoredJobs() == expected; }, 30000);
  }
  // The files the copy program put below dest/<job>.
  std::vector<std::string> Copied(const std::string& job) const {
    std::vector<std::string> files;
    if (!fs::exists(dir_ / ("dest/" + job))) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / ("dest/" + job)))
      if (e.is_regular_file() && e.path().extension() == ".txt" && e.path().filename() != "Chronoarchive.txt")
        files.push_back(e.path().filename().string());
    return files;
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_, "desktop_job_list_"};
  pid_t pid_ = -1;
};

TEST_F(JobListDesktop, NewNameMoveSwitchOffDeleteThenTheCopyRunsTheActiveJobs) {
  unsigned long list = StartOnTheJobList(true);
  ASSERT_NE(list, 0u);
  desktop_.Picture("two_jobs");

  // The second job selected by the arrow to the next job; N opens the job settings window for a
  // new job, which takes its place.
  desktop_.Click(list, {kNextX, kArrowY});
  desktop_.Key("n");
  const std::optional<unsigned long> jobPage = desktop_.WaitForOtherActive({list}, PageTitle(kStartPage));
  ASSERT_TRUE(jobPage) << desktop_.ActiveName();
  const unsigned long jobWindow = *jobPage;
  desktop_.TypeInto(jobWindow, {kSourceX, kSourceY}, DriveForm(dir_ / "src/new").str());
  desktop_.TypeInto(jobWindow, {kSourceX, kDestinationY}, DriveForm(dir_ / "dest/new").str());
  desktop_.Picture("new_job_paths");
  desktop_.Click(jobWindow, {kOkX, kOkY});
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << desktop_.ActiveName();
  ASSERT_TRUE(StoredJobsBecome({"a|", "new|", "b|"}));
  desktop_.Picture("new_job_inserted");

  // Enter names the new job (it is selected after the save).
  desktop_.Key("Return");
  ASSERT_TRUE(OtherActive(list, "^Chronoarchive$")) << desktop_.ActiveName();
  desktop_.Key("ctrl+a");
  desktop_.Type("Nightly");
  desktop_.Picture("name_input");
  desktop_.Key("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << desktop_.ActiveName();
  ASSERT_TRUE(StoredJobsBecome({"a|", "new|Nightly", "b|"}));
  desktop_.Picture("named");

  // The arrow button moves it up to the first place. While the program's browser reads the
  // changed jobs the move is refused with a notice: closed, the user tries again.
  desktop_.Click(list, {kUpX, kUpY});
  for (int tries = 0; tries < 20 && !StoredJobsBecome({"new|Nightly", "a|", "b|"}); ++tries) {
    if (!session_.WaitForActiveWindowNamed("^Chronoarchive$", 0)) break;
    desktop_.Picture("move_refused");
    desktop_.Key("Return");
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << desktop_.ActiveName();
    desktop_.Click(list, {kUpX, kUpY});
  }
  ASSERT_TRUE(StoredJobsBecome({"new|Nightly", "a|", "b|"}));
  desktop_.Picture("moved_up");

  // The check box of the second row switches job a off.
  desktop_.Click(list, {kCheckX, RowMiddle(1)});
  ASSERT_TRUE(StoredJobsBecome({"new|Nightly", "a||off", "b|"}));
  desktop_.Picture("switched_off");

  // The third row selected, Delete asks, Yes removes it.
  desktop_.Click(list, {kRowTextX, RowMiddle(2)});
  desktop_.Key("Delete");
  ASSERT_TRUE(OtherActive(list, "^Chronoarchive$")) << desktop_.ActiveName();
  desktop_.Picture("delete_question");
  desktop_.Key("y");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(PageTitle(kJobListPage))) << desktop_.ActiveName();
  ASSERT_TRUE(StoredJobsBecome({"new|Nightly", "a||off"}));
  desktop_.Picture("deleted");

  // Closed (Yes to the quit question) and started again: the list as it was left.
  desktop_.Key("alt+F4");
  ASSERT_TRUE(OtherActive(list, "^Chronoarchive$")) << desktop_.ActiveName();
  desktop_.Key("Return");
  ASSERT_EQ(WaitForChild(pid_, 120000), 0);
  pid_ = -1;
  list = StartOnTheJobList(false);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(StoredJobs(), (std::vector<std::string>{"new|Nightly", "a||off"}));
  desktop_.Picture("after_restart");
  desktop_.Key("alt+F4");
  ASSERT_TRUE(OtherActive(list, "^Chronoarchive$")) << desktop_.ActiveName();
  desktop_.Key("Return");
  ASSERT_EQ(WaitForChild(pid_, 120000), 0);
  pid_ = -1;

  // The copy program backs up the active job only.
  pid_t copy = -1;
  ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &copy));
  ASSERT_EQ(WaitForChild(copy, 120000), 0);
  EXPECT_EQ(Copied("new"), (std::vector<std::string>{"new.txt"})) << TempDir::ReadFile(dir_ / "copy.log");
  EXPECT_TRUE(Copied("a").empty());
  EXPECT_TRUE(Copied("b").empty());
}

// ---- the foreground request

using ui_test::HostApp;

// The main window asked to bring the window titled args[0] to the front (as after starting a
// log viewer); ends when its tries are used up: 0 when it found the window.
TALVO_CHILD_MAIN(ForegroundHost) {
  int argc = 1;
  char name[] = "Chronoarchive";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  HostApp app;
  if (!app.InitApplication() || args.empty()) return 10;
  InstallProgramMessageBoxes();
  ConfigProgram program;
  PageFrame frame;
  frame.shell = &program.shell;
  auto* main = new CMainDialog(program, nullptr);
  main->frame = &frame;
  if (!main->Create(main->GetTemplateId(), nullptr)) return 11;
  program.shell.Windows().FollowViewerWindow(args[0].c_str(), 10);
  int lastTries = 10;
  bool found = false;
  platform::ui::PumpUntil(
      [&] {
        const int tries = main->Timers().ForegroundTries();
        // Found: the count drops to one more try at once.
        if (tries == 1 && lastTries > 2) found = true;
        lastTries = tries;
        return tries == 0 && main->Timers().ForegroundTitle().IsEmpty();
      },
      0xFFFFFFFFu);
  frame.DestroyPages();
  return found ? 0 : 1;
}

class ForegroundDesktop : public JobListDesktop {};

TEST_F(ForegroundDesktop, TheMainWindowBringsAMinimisedViewerToTheFront) {
  const std::string log = dir_.WriteFile("copy.log", "2026-12-14 10:00 copied C:\\Data\\file.txt\r\n");
  const std::string title = "copy.log - Chronoarchive File Viewer";
  pid_t viewer = session_.StartProgram({kViewer, log, "1268"});
  ASSERT_GT(viewer, 0);
  const std::optional<unsigned long> shown = session_.WaitForActiveWindowNamed("^copy\\.log - Chronoarchive File Viewer$");
  ASSERT_TRUE(shown) << desktop_.ActiveName();
  const unsigned long window = *shown;
  ASSERT_TRUE(desktop_.Minimize(window));
  ASSERT_TRUE(ui_test::WaitFor([&] { return session_.ActiveWindow() != window; }));
  ui_test::SaveScreenshot(session_.Screen(), "desktop_foreground_viewer_minimised");
  const pid_t host = session_.StartProgram({"/proc/self/exe", "--talvo-child", "ForegroundHost", title});
  ASSERT_GT(host, 0);
  EXPECT_TRUE(session_.WaitForActiveWindowNamed("^copy\\.log - Chronoarchive File Viewer$")) << desktop_.ActiveName();
  ui_test::SaveScreenshot(desktop_.WaitForPicture(ui_test::ShowsAWindow), "desktop_foreground_viewer_in_front");
  EXPECT_EQ(WaitForChild(host, 120000), 0);
  KillChild(viewer);
}

}  // namespace
