#pragma once
// What the Backup-Browser's desktop roads share: an isolated store for the real programs (no
// retries, the day changing at midnight, a test date), the copy program run as a child, and
// xdotool keys and clicks on the Xvfb session with waits for what the screen shows.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <QImage>
#include <QRect>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"

namespace browser_desktop {

namespace fs = std::filesystem;
using ui_test::XvfbSession;

class BrowserDesktopTest : public ::testing::Test {
 protected:
  // Derived fixtures add their jobs after this, unless the road is skipped.
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    if (!fs::exists(tree::kChronoCopy)) GTEST_SKIP() << "ChronoCopy is not built";
    IsolateEnvironment(dir_);
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
    App().profileName = "Chronoarchive";
    Set("Settings", "RunRetryDelay", 0);
    Set("Settings", "RunRetryCount", 0);
    Put("Settings", "DayChangeTime", "00:00:00");
    Set("Settings", "DateRule", 0);
    Put("Settings", "Testdatum", "2026-03-10");
  }
  void TearDown() override {
    if (program_ > 0) KillChild(program_);
    // The program starts the display and the scheduler for its jobs.
    StopProgramsOfThisStore(tree::Binary() + "/bin");
  }
  static void Set(const std::string& s, const char* v, int n) { WriteAppProfileInt(s.c_str(), v, n, FALSE); }
  static void Put(const std::string& s, const char* v, const std::string& t) {
    WriteAppProfileString(s.c_str(), v, t.c_str(), FALSE);
  }
  // A source file with a fixed modification time.
  void Source(const std::string& name, const std::string& content) {
    const std::string path = dir_.WriteFile(name, content);
    struct timeval times[2] = {{1772366400, 0}, {1772366400, 0}};
    ::utimes(path.c_str(), times);
  }
  int RunCopy() {
    pid_t pid = -1;
    if (!platform::SpawnProgram(tree::kChronoCopy, {"/V"}, &pid)) return -1;
    return WaitForChild(pid, 120000);
  }
  void Run(std::vector<std::string> args, std::string* out = nullptr) {
    EXPECT_EQ(session_.RunClient(args, out), 0) << args[1];
  }
  void Click(unsigned long window, int x, int y, int button = 1, bool twice = false) {
    std::vector<std::string> args{"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
                                  std::to_string(y), "click"};
    if (twice) args.insert(args.end(), {"--repeat", "2"});
    args.push_back(std::to_string(button));
    Run(args);
  }
  void Keys(const std::string& keys) { Run({"xdotool", "key", "--delay", "50", keys}); }
  void Type(const std::string& text) { Run({"xdotool", "type", "--delay", "20", text}); }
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
  // A click at the client point `p` of `window`.
  void ClickAt(unsigned long window, QPoint p, bool twice = false) {
    p += Origin(window);
    std::vector<std::string> args{"xdotool", "mousemove", std::to_string(p.x()), std::to_string(p.y()), "click"};
    if (twice) args.insert(args.end(), {"--repeat", "2"});
    args.push_back("1");
    Run(args);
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
  // How many pixels of text ink the screen shows in `area` (screen coordinates): the program's
  // dialog font is smoothed, so its strokes are dark greys rather than black.
  static int InkPixels(const QImage& screen, const QRect& area) {
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(screen.height() - 1, area.bottom()); ++y)
      for (int x = std::max(0, area.left()); x <= std::min(screen.width() - 1, area.right()); ++x) {
        const QRgb p = screen.pixel(x, y);
        n += std::max({qRed(p), qGreen(p), qBlue(p)}) < 100;
      }
    return n;
  }
  // The browser's lists in client coordinates: row `n` of the file list (name to size) and of the
  // date list, rows of the lists' row height (BrowserFileList's and BrowserVersionList's
  // kRowHeight) below the lists' tops.
  static constexpr int kRowHeight = 17;
  static QRect FileRow(int n) { return QRect(230, 114 + kRowHeight * n, 460, kRowHeight - 1); }
  static QRect DateRow(int n) { return QRect(705, 116 + kRowHeight * n, 90, kRowHeight - 1); }
  // Waits until `area` (client coordinates of `window`) holds at least `count` pixels near `colour`.
  bool WaitForPixels(unsigned long window, const QRect& area, QRgb colour, int count, int limitMs = 60000) {
    const QRect at = area.translated(Origin(window));
    const auto shows = [&](const QImage& screen) { return PixelsNear(screen, at, colour) >= count; };
    return shows(session_.WaitForScreen(shows, limitMs));
  }
  // Waits until the client rectangle `area` of `window` shows a painted row with text: dark
  // text pixels on a white ground (an unpainted window is black).
  bool WaitForTextRow(unsigned long window, const QRect& area, int limitMs = 60000) {
    const QRect at = area.translated(Origin(window));
    const auto shows = [&](const QImage& screen) {
      return InkPixels(screen, at) >= 20 && PixelsNear(screen, at, qRgb(255, 255, 255)) >= area.width() * area.height() / 2;
    };
    return shows(session_.WaitForScreen(shows, limitMs));
  }
  // Waits until no progress window (the product name as caption) is up and the browser is the
  // active window: a progress window has the keys while it shows.
  bool WaitForBrowserActive(unsigned long browser) {
    return ui_test::WaitFor([&] {
      return session_.WindowsNamed("^Chronoarchive$").empty() && session_.ActiveWindow() == browser;
    }, 60000);
  }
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

}  // namespace browser_desktop
