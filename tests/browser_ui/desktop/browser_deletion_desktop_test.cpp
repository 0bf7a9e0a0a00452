// Deleting stored versions on a desktop (Xvfb with openbox), the real programs: the copy program
// backs up a folder on five days (its file changes every day); Chronoarchive /B shows the folder,
// the file list's menu deletes its versions, "only some" opens the date choice, two dates are
// ticked and OK deletes them; the result is confirmed, the destination keeps the other three
// days and the maintenance program started by the browser works off its batch file. Then the
// oldest day left goes with Delete Backup and the database is repaired from the control files,
// each with its questions and result. Pictures of each step.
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
const char* const kDays[] = {"2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13", "2026-03-14"};

class BrowserDeletionDesktop : public ::testing::Test {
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
    Source("src/docs/report.txt", "day 0");
    Source("src/notes.txt", "notes");
    Put(MakePathName(0).str(), "SourcePath", DriveForm(dir_ / "src").str() + "\\");
    Put(MakePathName(0).str(), "DestPath", DriveForm(dir_ / "dest").str() + "\\");
    Put(MakePathName(0).str(), "Bezeichnung", "Job 0");
    Set(MakePathName(0).str(), "Flags", 0);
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
  // Waits until the client rectangle `area` of `window` shows a painted row with text: dark
  // text pixels on a white ground (an unpainted window is black).
  bool WaitForTextRow(unsigned long window, const QRect& area, int limitMs = 60000) {
    const QRect at = area.translated(Origin(window));
    const auto shows = [&](const QImage& screen) {
      return PixelsNear(screen, at, qRgb(0, 0, 0)) >= 20 && PixelsNear(screen, at, qRgb(255, 255, 255)) >= area.width() * area.height() / 2;
    };
    return shows(session_.WaitForScreen(shows, limitMs));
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

TEST_F(BrowserDeletionDesktop, TwoChosenDatesThenTheOldestDayAndARepair) {
  for (int d = 0; d < 5; ++d) {
    Put("Settings", "Testdatum", kDays[d]);
    if (d > 0) {
      dir_.WriteFile("src/docs/report.txt", "day " + std::to_string(d));
      struct timeval times[2] = {{1772366400 + 86400 * d, 0}, {1772366400 + 86400 * d, 0}};
      ::utimes((dir_ / "src/docs/report.txt").c_str(), times);
    }
    ASSERT_EQ(RunCopy(), 0) << kDays[d];
  }
  for (const char* day : kDays) ASSERT_TRUE(fs::exists(fs::path(dir_ / "dest") / day / "docs/report.txt")) << day;
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");

  std::string error;
  ASSERT_TRUE(session_.Start({}, &error)) << error;
  program_ = session_.StartProgram({kProgram, "/B"});
  ASSERT_GT(program_, 0);
  const std::optional<unsigned long> browser = session_.WaitForWindowNamed("^Backup-Browser $", 20000);
  ASSERT_TRUE(browser.has_value());
  // The source path's item opens its folder once the first scan lets the controls take clicks.
  const QRect firstFile(230, 114, 460, 16);
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    ASSERT_TRUE(WaitForBrowserActive(*browser));
    ClickAt(*browser, QPoint(40, 121));
    opened = WaitForTextRow(*browser, firstFile, 15000);
  }
  if (!opened) Picture("browser_desktop_delete_no_folder");
  ASSERT_TRUE(opened) << "no folder opened";
  ASSERT_TRUE(WaitForBrowserActive(*browser)) << "the browser's scan did not end";

  // The folder row "docs" is chosen; its menu's "Delete File" asks all or only some.
  Picture("browser_desktop_delete_folder");
  ClickAt(*browser, QPoint(300, 121));
  const bool chosen = WaitForPixels(*browser, firstFile, qRgb(49, 106, 197), 200);
  Picture("browser_desktop_delete_folder_chosen");
  ASSERT_TRUE(chosen) << "the folder row is not chosen";
  Click(*browser, 300 , 121, 3);
  Picture("browser_desktop_delete_menu");
  Keys("d");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$", 60000)) << "no question";
  Picture("browser_desktop_delete_question");
  Keys("s");  // only some
  const std::optional<unsigned long> dates = session_.WaitForWindowNamed("^Version Selection$", 60000);
  ASSERT_TRUE(dates.has_value()) << "no date choice";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Version Selection$"));
  Picture("browser_desktop_delete_dates");
  // Rows of 16 pixels below the header, newest first: the two newest days are ticked.
  const auto row = [](int n) { return 75 + 16 * n; };
  Click(*dates, 41, row(0));
  Click(*dates, 41, row(1));
  Picture("browser_desktop_delete_dates_ticked");
  Keys("alt+o");
  ASSERT_TRUE(ui_test::WaitFor([&] { return session_.WindowsNamed("^Version Selection$").empty(); }));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$", 60000)) << "no result";
  Picture("browser_desktop_delete_result");
  EXPECT_FALSE(fs::exists(fs::path(dir_ / "dest") / kDays[4] / "docs/report.txt"));
  EXPECT_FALSE(fs::exists(fs::path(dir_ / "dest") / kDays[3] / "docs/report.txt"));
  for (int d = 0; d < 3; ++d) EXPECT_TRUE(fs::exists(fs::path(dir_ / "dest") / kDays[d] / "docs/report.txt")) << kDays[d];
  Keys("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  Picture("browser_desktop_delete_done");
  // The maintenance program started by the browser works off the batch file.
  const fs::path batch = dir_ / "dest/CXMaintenanceBatch.dat";
  EXPECT_TRUE(ui_test::WaitFor([&] { return !fs::exists(batch) || fs::file_size(batch) == 0; }))
      << TempDir::ReadFile(batch.string());
  for (int d = 3; d < 5; ++d) {
    const std::string control = TempDir::ReadFile(fs::path(dir_ / "dest") / kDays[d] / "Chronoarchive.txt");
    EXPECT_EQ(control.find("X "), std::string::npos) << kDays[d] << " still marks a file stored:\n" << control;
  }

  // The oldest day left (the last of the three dates) goes with Delete Backup from the date
  // list's menu: the job choice, the question, the result.
  const QPoint oldest(758, 156);
  ClickAt(*browser, oldest);
  const bool picked = WaitForPixels(*browser, QRect(705, 148, 90, 16), qRgb(49, 106, 197), 200);
  Picture("browser_desktop_delete_day_chosen");
  ASSERT_TRUE(picked) << "the oldest date is not chosen";
  Click(*browser, oldest.x(), oldest.y(), 3);
  Keys("b");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup Job Selection$", 60000)) << "no job choice";
  Picture("browser_desktop_delete_day_jobs");
  Keys("alt+o");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$", 60000)) << "no question";
  Picture("browser_desktop_delete_day_question");
  Keys("y");
  ASSERT_TRUE(ui_test::WaitFor([&] { return !fs::exists(fs::path(dir_ / "dest") / kDays[0]); }, 60000))
      << "the oldest day is still there";
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$", 60000)) << "no result";
  Picture("browser_desktop_delete_day_result");
  Keys("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  EXPECT_TRUE(fs::exists(fs::path(dir_ / "dest") / kDays[1]));

  // The repair from the control files: Data Base, Repair Data Base, the mode as offered.
  Keys("alt+d");
  Keys("r");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Data Base Repair$", 60000)) << "no repair options";
  Picture("browser_desktop_repair_options");
  Keys("alt+o");
  ASSERT_TRUE(ui_test::WaitFor([&] { return session_.WindowsNamed("^Data Base Repair$").empty(); }));
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive$", 120000)) << "no repair result";
  Picture("browser_desktop_repair_result");
  Keys("Return");
  ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Backup-Browser $"));
  Picture("browser_desktop_repaired");
  for (int d = 1; d < 3; ++d) EXPECT_TRUE(fs::exists(fs::path(dir_ / "dest") / kDays[d] / "docs/report.txt")) << kDays[d];
}

}  // namespace
