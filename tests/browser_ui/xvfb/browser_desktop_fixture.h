#pragma once
// What the Backup-Browser's desktop roads share: an isolated store for the real programs (no
// retries, the day changing at midnight, a test date), the copy program run as a child, and
// the browser's rows on the screen with the waits for what they show (the desktop driver clicks).
#include <gtest/gtest.h>
#include <sys/time.h>

#include <QImage>
#include <QRect>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/registry_upgrade.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/desktop_store.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"

namespace browser_desktop {

namespace fs = std::filesystem;
using ui_test::InkPixels;
using ui_test::PixelsNear;
using ui_test::XvfbSession;

class BrowserDesktopTest : public ::testing::Test, protected ui_test::DesktopStore {
 protected:
  // Derived fixtures add their jobs after this, unless the road is skipped.
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    if (!fs::exists(tree::kChronoCopy)) GTEST_SKIP() << "ChronoCopy is not built";
    IsolateStore();
    WriteRegistryInt(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\LastProgramVersion", kProgramVersion);
  }
  void TearDown() override {
    if (program_ > 0) KillChild(program_);
    // The program starts the display and the scheduler for its jobs.
    StopProgramsOfThisStore(tree::Binary() + "/bin");
  }
  // The browser's lists in client coordinates: row `n` of the file list (name to size) and of the
  // date list, rows of the lists' row height (BrowserFileList's and BrowserVersionList's
  // kRowHeight) below the lists' tops.
  static constexpr int kRowHeight = 17;
  static QRect FileRow(int n) { return QRect(230, 114 + kRowHeight * n, 460, kRowHeight - 1); }
  static QRect DateRow(int n) { return QRect(687, 116 + kRowHeight * n, 90, kRowHeight - 1); }
  // Waits until the client rectangle `area` of `window` shows a painted row with text: dark
  // text pixels on a white ground (an unpainted window is black).
  bool WaitForTextRow(unsigned long window, const QRect& area, int limitMs = 60000) {
    const QRect at = area.translated(desktop_.Origin(window));
    const auto shows = [&](const QImage& screen) { return ShowsTextRow(screen, at); };
    return shows(desktop_.WaitForPicture(shows, limitMs));
  }
  // A row of text on white at `at` (screen coordinates).
  static bool ShowsTextRow(const QImage& screen, const QRect& at) {
    return InkPixels(screen, at) >= 20 && PixelsNear(screen, at, qRgb(255, 255, 255)) >= at.width() * at.height() / 2;
  }
  // Waits until no progress window (the product name as caption) is up and the browser is the
  // active window: a progress window has the keys while it shows.
  bool WaitForBrowserActive(unsigned long browser) {
    return ui_test::WaitFor([&] {
      return session_.WindowsNamed("^Chronoarchive$").empty() && session_.ActiveWindow() == browser;
    }, 60000);
  }
  // The desktop and Chronoarchive /B on it: the Backup-Browser's window in `browser`. The copy
  // runs' notices for the display program are dropped first: they are not these roads' matter.
  void StartTheBrowser(unsigned long* browser) {
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, "Software\\Talvo\\Chronoarchive\\Display");
    std::string error;
    ASSERT_TRUE(session_.Start({}, &error)) << error;
    program_ = session_.StartProgram({tree::kChronoarchive, "/B"});
    ASSERT_GT(program_, 0);
    const std::optional<unsigned long> shown = desktop_.WaitForWindow("^Backup-Browser $", 20000);
    ASSERT_TRUE(shown.has_value());
    *browser = *shown;
  }
  // Clicks the first source path's item (the tree's first row) until its folder's files show:
  // the browser shows before its first scan ends, and a click that comes while the scan keeps
  // the controls off is lost, so the user clicks again. A picture of the tree before the first
  // click when `treePicture` is named, and one named `noFolderPicture` when no folder opened.
  ::testing::AssertionResult OpenFirstSourceFolder(unsigned long browser, const std::string& noFolderPicture,
                                                   const std::string& treePicture = {}) {
    if (!WaitForBrowserActive(browser)) return ::testing::AssertionFailure() << "the browser's scan did not end";
    if (!treePicture.empty()) desktop_.Picture(treePicture);
    const QRect firstFile = FileRow(0).translated(desktop_.Origin(browser));
    if (desktop_.ClickUntil(browser, {40, 121}, [&] { return ShowsTextRow(session_.Screen(), firstFile); }, 60000))
      return ::testing::AssertionSuccess();
    desktop_.Picture(noFolderPicture);
    return ::testing::AssertionFailure() << "no folder opened";
  }
  // Recover (Alt+R) with the date chosen: the settings' target "another folder" with `folder`
  // typed as the user knows it, a picture, OK.
  void RecoverInto(const fs::path& folder, const std::string& picture) {
    desktop_.Key("alt+r");
    const std::optional<unsigned long> settings = session_.WaitForWindowNamed("^Recovery$", 20000);
    ASSERT_TRUE(settings.has_value()) << "Recover asked nothing";
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Recovery$"));
    fs::create_directories(folder);
    desktop_.Click(*settings, {57, 74});
    desktop_.TypeInto(*settings, {300, 75}, folder.string());
    desktop_.Picture(picture);
    desktop_.Key("alt+o");  // OK
  }
  // Recover into `folder` as above, then waits for the dialog to go and the closing message to
  // come up active (left open for the test to read the result and answer).
  void RecoverAndWaitForTheEnd(const fs::path& folder, const std::string& settingsPicture,
                               const std::string& endPicture) {
    ASSERT_NO_FATAL_FAILURE(RecoverInto(folder, settingsPicture));
    ASSERT_TRUE(desktop_.WaitUntilGone("^Recovery$", 60000));
    ASSERT_TRUE(session_.WaitForWindowNamed("^Chronoarchive", 60000).has_value()) << "no closing message";
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Chronoarchive"));
    desktop_.Picture(endPicture);
  }
  // The files below `folder` with their contents, by path relative to it.
  static std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
      if (e.is_regular_file()) files[fs::relative(e.path(), folder).generic_string()] = TempDir::ReadFile(e.path());
    return files;
  }

  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_};
  pid_t program_ = -1;
};

}  // namespace browser_desktop
