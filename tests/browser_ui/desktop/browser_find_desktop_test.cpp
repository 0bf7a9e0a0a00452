// The restore road on a desktop (Xvfb with openbox), the real programs: the copy program backs up
// three jobs on three days (a file changed, one added and changed again, one deleted);
// Chronoarchive /B shows their folders; a click opens a folder with its dates, F3 opens Find
// File, the typed pattern finds the added file, Select shows it in the browser, and the file
// comes back into another folder as it was on the day it was added. Pictures of each step.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <map>

#include <QImage>
#include <QRect>
#include <filesystem>
#include <sstream>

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
    // The program starts the display and the scheduler for its jobs.
    StopProgramsOfThisStore(std::string(TALVO_BINARY_DIR) + "/bin");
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
  // Where the window's point (0, 0) lies on the screen, as the mouse finds it (xdotool's own
  // geometry counts the frame's title twice).
  QPoint Origin(unsigned long window) {
    Run({"xdotool", "mousemove", "--window", std::to_string(window), "0", "0"});
    std::string out;
    Run({"xdotool", "getmouselocation", "--shell"}, &out);
    std::istringstream lines(out);
    std::map<std::string, int> v;
    for (std::string line; std::getline(lines, line);)
      if (const size_t eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    return QPoint(v["X"], v["Y"]);
  }
  // How many pixels near `colour` the screen shows in `area` (screen coordinates).
  static int PixelsNear(const QImage& screen, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(screen.height() - 1, area.bottom()); ++y)
      for (int x = std::max(0, area.left()); x <= std::min(screen.width() - 1, area.right()); ++x) {
        const QRgb p = screen.pixel(x, y);
        n += std::abs(qRed(p) - qRed(colour)) < 12 && std::abs(qGreen(p) - qGreen(colour)) < 12 &&
             std::abs(qBlue(p) - qBlue(colour)) < 12;
      }
    return n;
  }
  // Waits until `area` (client coordinates of `window`) holds at least `count` pixels near `colour`.
  bool WaitForPixels(unsigned long window, const QRect& area, QRgb colour, int count, int limitMs = 60000) {
    const QRect at = area.translated(Origin(window));
    const auto shows = [&](const QImage& screen) { return PixelsNear(screen, at, colour) >= count; };
    return shows(session_.WaitForScreen(shows, limitMs));
  }
  // Waits until no progress window (the product name as caption) is up and the browser is the
  // active window: a progress window has the keys while it shows.
  bool WaitForBrowserActive(unsigned long browser) {
    return ui_test::WaitFor([&] {
      return session_.WindowsNamed("^Chronoarchive$").empty() && session_.ActiveWindow() == browser;
    }, 60000);
  }
  // A click at the client point `p` of `window`.
  void ClickAt(unsigned long window, QPoint p, bool twice = false) {
    p += Origin(window);
    std::vector<std::string> args{"xdotool", "mousemove", std::to_string(p.x()), std::to_string(p.y()), "click"};
    if (twice) args.insert(args.end(), {"--repeat", "2"});
    args.push_back("1");
    Run(args);
  }
  void Run(std::vector<std::string> args, std::string* out) { EXPECT_EQ(session_.RunClient(args, out), 0) << args[1]; }
  // The files below `folder` with their contents, by path relative to it.
  static std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
      if (e.is_regular_file()) files[fs::relative(e.path(), folder).generic_string()] = TempDir::ReadFile(e.path());
    return files;
  }

  TempDir dir_;
  XvfbSession session_;
  pid_t program_ = -1;
};

TEST_F(BrowserFindDesktop, FindAFileAndRestoreItAsOfADay) {
  ASSERT_EQ(RunCopy(), 0);  // every job's first backup
  Put("Settings", "Testdatum", "2026-03-11");
  for (int n = 0; n < kJobs; ++n) {
    const std::string src = "src/j" + std::to_string(n);
    dir_.WriteFile(src + "/docs/report1.txt", "changed");
    if (n == 1) dir_.WriteFile(src + "/docs/report2.txt", "added");
    fs::remove(dir_ / (src + "/docs/plan.doc"));
  }
  ASSERT_EQ(RunCopy(), 0);
  Put("Settings", "Testdatum", "2026-03-12");
  dir_.WriteFile("src/j1/docs/report2.txt", "added, then changed");
  ASSERT_EQ(RunCopy(), 0);
  // The runs' notices for the display program are not this road's matter.
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");

  std::string error;
  ASSERT_TRUE(session_.Start({}, &error)) << error;
  program_ = session_.StartProgram({kProgram, "/B"});
  ASSERT_GT(program_, 0);
  const std::optional<unsigned long> browser = session_.WaitForWindowNamed("^Backup-Browser $", 20000);
  ASSERT_TRUE(browser.has_value());
  // The browser shows before its first scan ends, with the source paths in its tree; a click
  // that comes while the scan keeps the controls off is lost, so the user clicks again. The
  // folder's files show once the scan has read them.
  const QRect firstFile(230, 114, 460, 16);
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    ASSERT_TRUE(WaitForBrowserActive(*browser));
    if (attempt == 0) Picture("browser_desktop_tree");
    // The first source path's item (the tree's first row) opens its folder.
    ClickAt(*browser, QPoint(40, 121));
    opened = WaitForPixels(*browser, firstFile, qRgb(0, 0, 0), 20, 15000);
  }
  if (!opened) Picture("browser_desktop_no_folder");
  ASSERT_TRUE(opened) << "no folder opened";
  ASSERT_TRUE(WaitForBrowserActive(*browser)) << "the browser's scan did not end";
  Picture("browser_desktop_folder");

  // F3 opens Find File over the browser; the pattern typed is the dialog's own (the browser's
  // letter keys do not take it); Enter searches, and the one hit comes selected.
  Keys("F3");
  const std::optional<unsigned long> find = session_.WaitForWindowNamed("^Find File$", 20000);
  ASSERT_TRUE(find.has_value()) << "F3 opened no Find File";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Find File$"));
  Run({"xdotool", "type", "--delay", "30", "report2*"});
  Keys("Return");
  const bool ended = WaitForPixels(*find, QRect(360, 25, 420, 45), qRgb(49, 106, 197), 3000);
  Picture("browser_desktop_find_file");
  ASSERT_TRUE(ended) << "the search did not end";

  // Select shows the file in the browser: the dialog hides, the folder of the hit is open with
  // the file's two backup dates, the newest first.
  Keys("alt+e");
  ASSERT_TRUE(ui_test::WaitFor([&] { return session_.WindowsNamed("^Find File$").empty(); }));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  Picture("browser_desktop_found_file");

  // The older date (the day the file was added) is chosen, and Recover restores the file as of
  // that day into another folder.
  ClickAt(*browser, QPoint(740, 140));
  ASSERT_TRUE(WaitForPixels(*browser, QRect(705, 132, 90, 16), qRgb(49, 106, 197), 200)) << "the older date is not chosen";
  Picture("browser_desktop_older_date");
  Keys("alt+r");
  const std::optional<unsigned long> settings = session_.WaitForWindowNamed("^Recovery$", 20000);
  ASSERT_TRUE(settings.has_value()) << "Recover asked nothing";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Recovery$"));
  const fs::path restored = dir_ / "restored";
  fs::create_directories(restored);
  ClickAt(*settings, QPoint(57, 74));
  ClickAt(*settings, QPoint(300, 75));
  Keys("ctrl+a");
  Run({"xdotool", "type", "--delay", "10", DriveForm(restored).str()});
  Picture("browser_desktop_recovery_settings");
  ClickAt(*settings, QPoint(414, 183));
  ASSERT_TRUE(ui_test::WaitFor([&] { return !Files(restored).empty(); }, 60000)) << "nothing restored";
  const std::map<std::string, std::string> files = Files(restored);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(files.begin()->first).filename(), "report2.txt");
  EXPECT_EQ(files.begin()->second, "added");
  // The progress window goes and the closing message says what came back; Enter closes it.
  ASSERT_TRUE(ui_test::WaitFor([&] { return session_.WindowsNamed("^Recovery$").empty(); }));
  const std::optional<unsigned long> message = session_.WaitForWindowNamed("^Chronoarchive", 20000);
  ASSERT_TRUE(message.has_value()) << "no closing message";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive"));
  Picture("browser_desktop_recovered");
  Keys("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  // Backspace goes up a folder.
  Keys("BackSpace");
  Picture("browser_desktop_folder_up");
}

}  // namespace
