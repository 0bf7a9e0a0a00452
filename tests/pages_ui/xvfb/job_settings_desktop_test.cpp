// The job settings window on a desktop (Xvfb with openbox), used as a user uses it: a new job's
// source and destination typed, the exclusion page opened by its tab, "Temp" excluded as a
// subdirectory through the path wizard, OK; the real copy program then backs the job up
// without the Temp folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>

#include "base_ui/window_app.h"
#include "ui/host_app.h"
#include "pages_ui/job_paths_page.h"
#include "platform/process/process.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/winapp.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "shell/shell_state.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_frame.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "toolkit/program_message_box.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"

namespace {

namespace fs = std::filesystem;
using pages::CJobPathsPage;
using ui_test::XvfbSession;


using ui_test::HostApp;

// The job list's New: the window over a bare frame; the middle of its controls goes to
// <folder>/places.txt; the host ends when the window closes (0 after a save).
TALVO_CHILD_MAIN(JobWindowHost) {
  const std::string folder = args.empty() ? "." : args.back();
  int argc = 1;
  char name[] = "Chronoarchive";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  HostApp app;
  if (!app.InitApplication()) return 10;
  InstallProgramMessageBoxes();
  JobConfig().LoadParSets();
  ShellState shell;
  PageFrame frame;
  frame.shell = &shell;
  JobListStandIn list;
  list.templateRecord.SimpleMode = 0;
  list.templateRecord.ZipPacking = 0;
  list.templateRecord.DeleteEnabled = 1;
  list.templateRecord.DeleteOverAge = 1;
  int result = -1;
  list.closed = [&result](bool saved, int, bool) { result = saved ? 0 : 1; };
  CJobPathsPage* window = pages::OpenJobSettingsWindow(frame, list, -1, 11);
  if (!window) return 11;
  std::ofstream out(folder + "/places.txt.tmp");
  for (int id : std::initializer_list<int>{CJobPathsPage::kSource, CJobPathsPage::kDestination, 1123, 1}) {
    CRect r;
    window->GetDlgItem(id)->GetWindowRect(&r);
    window->ScreenToClient(&r);
    out << id << ' ' << (r.left + r.right) / 2 << ' ' << (r.top + r.bottom) / 2 << '\n';
  }
  out.close();
  fs::rename(folder + "/places.txt.tmp", folder + "/places.txt");
  platform::ui::PumpUntil([&result] { return result >= 0; }, 0xFFFFFFFFu);
  return result;
}

class JobSettingsDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    for (const char* f : {"src/keep.txt", "src/Temp/junk.txt", "src/Docs/Temp/old.txt", "src/Docs/letter.txt"}) {
      const std::string path = dir_.WriteFile(f, f);
      struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
      ::utimes(path.c_str(), times);
    }
    fs::create_directories(dir_ / "dest");
    WriteAppProfileString("Settings", "Testdatum", "2026-03-10", FALSE);
    // The backup day is the test date at any hour of the clock.
    WriteAppProfileString("Settings", "DayChangeTime", "00:00:00", FALSE);
    WriteAppProfileInt("Settings", "RunRetryCount", 0, FALSE);
    WriteAppProfileInt("Settings", "DateRule", 0, FALSE);
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
  }
  void TearDown() override {
    if (host_ > 0) KillChild(host_);
  }
  bool FileAppears(const std::string& name) {
    for (int i = 0; i < 6000 && !fs::exists(dir_ / name); ++i) ::usleep(20000);
    return fs::exists(dir_ / name);
  }
  std::map<int, QPoint> Places() {
    std::map<int, QPoint> places;
    std::ifstream in(dir_ / "places.txt");
    int id = 0, x = 0, y = 0;
    while (in >> id >> x >> y) places[id] = QPoint(x, y);
    return places;
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_, "pages_xvfb_"};
  pid_t host_ = -1;
};

TEST_F(JobSettingsDesktop, ANewJobWithTempExcludedByThePathWizardIsBackedUpWithoutIt) {
  host_ = session_.StartProgram({"/proc/self/exe", "--talvo-child", "JobWindowHost", dir_.path()});
  ASSERT_GT(host_, 0);
  ASSERT_TRUE(FileAppears("places.txt"));
  auto places = Places();
  std::optional<unsigned long> window = desktop_.WaitForActive("^Chronoarchive *$", 20000);
  ASSERT_TRUE(window);
  const std::string source = DriveForm(dir_ / "src").str();
  desktop_.TypeInto(*window, places[CJobPathsPage::kSource], source);
  desktop_.TypeInto(*window, places[CJobPathsPage::kDestination], DriveForm(dir_ / "dest").str() + "\\Job");
  desktop_.Picture("job_paths_page");
  // The exclusion page by its tab; New opens the path input, Alt+W its wizard.
  desktop_.Click(*window, places[1123]);
  desktop_.Picture("job_exclusion_page");
  desktop_.Key("alt+n");
  ASSERT_TRUE(desktop_.WaitForActive("^Path Input$", 20000));
  desktop_.Key("alt+w");
  const std::optional<unsigned long> wizard = desktop_.WaitForActive("^Path Wizard$", 20000);
  ASSERT_TRUE(wizard);
  // "the name of a subdirectory" (its radio stands at 150,130 26x15 on the page), Next.
  desktop_.Click(*wizard, {163, 137});
  desktop_.Picture("path_wizard_choice");
  desktop_.Key("Return");
  ASSERT_TRUE(desktop_.WaitForOtherActive({*wizard}, "^Path Wizard$"));
  desktop_.Type("Temp");
  desktop_.Picture("path_wizard_subdirectory");
  desktop_.Key("Return");
  // Finished from New: the path input closes with the pattern; the window is active again.
  window = desktop_.WaitForActive("^Chronoarchive *$", 20000);
  ASSERT_TRUE(window);
  desktop_.Picture("job_exclusion_added");
  desktop_.Click(*window, places[IDOK]);
  EXPECT_EQ(WaitForChild(host_, 120000), 0);
  host_ = -1;

  EXPECT_EQ(GetAppRegistryString("Path000", "Exclude000", "").str(), "*\\Temp\\*");
  pid_t copy = -1;
  ASSERT_TRUE(platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &copy));
  ASSERT_EQ(WaitForChild(copy, 120000), 0);
  std::set<std::string> saved;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "dest"))
    if (e.is_regular_file() && e.path().filename() != "Chronoarchive.txt" && e.path().extension() == ".txt")
      saved.insert(fs::relative(e.path(), dir_ / "dest").string());
  const std::set<std::string> expected = {"Job/2026-03-10/keep.txt", "Job/2026-03-10/Docs/letter.txt"};
  EXPECT_EQ(saved, expected);
}

}  // namespace
