// The restore road on a desktop (Xvfb with openbox), the real programs: the copy program backs up
// three jobs on two days (a file changed, one added, one deleted); Chronoarchive /B shows their
// folders; a click opens a folder with its dates, F3 opens Find File and takes the typed pattern.
// Pictures of each step.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <QImage>
#include <filesystem>

#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "support/drive_form.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using ui_test::XvfbSession;
const std::string kProgram = std::string(TALVO_BINARY_DIR) + "/bin/Chronoarchive";
const std::string kCopy = std::string(TALVO_BINARY_DIR) + "/bin/ChronoCopy";
constexpr int kJobs = 3;

class BrowserFindDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    if (!fs::exists(kCopy)) GTEST_SKIP() << "ChronoCopy is not built";
    IsolateEnvironment(dir_);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().profileName = "Chronoarchive";
    Set("Settings", "RunRetryDelay", 0);
    Set("Settings", "RunRetryCount", 0);
    Put("Settings", "DayChangeTime", "00:00:00");
    Set("Settings", "DateRule", 0);
    Put("Settings", "Testdatum", "2026-03-10");
    for (int n = 0; n < kJobs; ++n) {
      const std::string src = "src/j" + std::to_string(n);
      Source(src + "/docs/report1.txt", "first");
      Source(src + "/docs/plan.doc", "plan");
      Source(src + "/notes.txt", "notes");
      Put(MakePathName(n).str(), "SourcePath", DriveForm(dir_ / src).str() + "\\");
      Put(MakePathName(n).str(), "DestPath", DriveForm(dir_ / ("dest/j" + std::to_string(n))).str() + "\\");
      Put(MakePathName(n).str(), "Bezeichnung", "Job " + std::to_string(n));
      Set(MakePathName(n).str(), "Flags", 0);
    }
  }
  void TearDown() override {
    if (program_ > 0) KillChild(program_);
  }
  static void Set(const std::string& s, const char* v, int n) { WriteAppProfileInt(s.c_str(), v, n, FALSE); }
  static void Put(const std::string& s, const char* v, const std::string& t) {
    WriteAppProfileString(s.c_str(), v, t.c_str(), FALSE);
  }
  void Source(const std::string& name, const std::string& content) {
    const std::string path = dir_.WriteFile(name, content);
    struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
    ::utimes(path.c_str(), times);
  }
  int RunCopy() {
    pid_t pid = -1;
    if (!platform::SpawnProgram(kCopy, {"/V"}, &pid)) return -1;
    return WaitForChild(pid, 120000);
  }
  void Run(std::vector<std::string> args) { EXPECT_EQ(session_.RunClient(args), 0) << args[1]; }
  void Click(unsigned long window, int x, int y, int button = 1, bool twice = false) {
    std::vector<std::string> args{"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
                                  std::to_string(y), "click"};
    if (twice) args.insert(args.end(), {"--repeat", "2"});
    args.push_back(std::to_string(button));
    Run(args);
  }
  void Keys(const std::string& keys) { Run({"xdotool", "key", "--delay", "50", keys}); }
  void Picture(const std::string& name) { ui_test::SaveScreenshot(session_.WaitForScreen(ui_test::ShowsAWindow), name); }

  TempDir dir_;
  XvfbSession session_;
  pid_t program_ = -1;
};

TEST_F(BrowserFindDesktop, FindAFileAndShowItInTheBrowser) {
  ASSERT_EQ(RunCopy(), 0);  // every job's first backup
  Put("Settings", "Testdatum", "2026-03-11");
  for (int n = 0; n < kJobs; ++n) {
    const std::string src = "src/j" + std::to_string(n);
    dir_.WriteFile(src + "/docs/report1.txt", "changed");
    if (n == 1) dir_.WriteFile(src + "/docs/report2.txt", "added");
    fs::remove(dir_ / (src + "/docs/plan.doc"));
  }
  ASSERT_EQ(RunCopy(), 0);
  // The runs' notices for the display program are not this road's matter.
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");

  std::string error;
  ASSERT_TRUE(session_.Start({}, &error)) << error;
  program_ = session_.StartProgram({kProgram, "/B"});
  ASSERT_GT(program_, 0);
  if (!session_.WaitForActiveWindowNamed("^Backup-Browser $", 20000)) {
    std::string names;
    session_.RunClient({"xdotool", "search", "--onlyvisible", "--name", "."}, &names);
    for (unsigned long w : session_.WindowsNamed(".")) fprintf(stderr, "window %s\n", session_.WindowName(w).c_str());
    ui_test::SaveScreenshot(session_.Screen(), "debug_road");
    FAIL();
  }
  // The first scan's progress (the product name as caption) comes and goes.
  ASSERT_TRUE(ui_test::WaitFor([&] { return session_.WindowsNamed("^Chronoarchive$").empty(); }));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  const std::optional<unsigned long> browser = session_.WaitForWindowNamed("^Backup-Browser $");
  ASSERT_TRUE(browser.has_value());
  Picture("browser_desktop_tree");

  // The first source path's item (the tree's first row) opens its folder.
  Click(*browser, 40, 121);
  Picture("browser_desktop_folder");

  // F3 opens Find File over the browser; the pattern typed is the dialog's own (the browser's
  // letter keys do not take it); Esc hides the dialog again.
  Keys("F3");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Find File$"));
  Run({"xdotool", "type", "--delay", "30", "report2*"});
  Picture("browser_desktop_find_file");
  Keys("Escape");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
}

}  // namespace
