#pragma once
// The Backup-Browser on a desktop as a person works it through the desktop driver: its rows on the
// screen, the waits for what they show, a source folder opened by clicks and a restore through
// Recover. Every wait is for something the screen shows (a painted row, a window), never a time.
// Shared by the browser's own roads and by a user's road that ends in a restore.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/xvfb_session.h"

namespace ui_test {

class BrowserScreen {
 public:
  explicit BrowserScreen(const DesktopDriver& desktop) : driver_(desktop) {}

  // The browser's window as Chronoarchive /B or the start page's button opens it.
  static constexpr const char* kBrowserTitle = "^Backup-Browser $";

  // The browser's lists in client coordinates: row `n` of the file list (name to size) and of the
  // date list, rows of the lists' row height (BrowserFileList's and BrowserVersionList's
  // kRowHeight) below the lists' tops.
  static constexpr int kRowHeight = 17;
  static QRect FileRow(int n) { return QRect(230, 114 + kRowHeight * n, 460, kRowHeight - 1); }
  static QRect DateRow(int n) { return QRect(687, 116 + kRowHeight * n, 90, kRowHeight - 1); }
  // The colour of a chosen row.
  static constexpr QRgb kChosen = qRgb(49, 106, 197);

  // Waits until the client rectangle `area` of `window` shows a painted row with text: dark
  // text pixels on a white ground (an unpainted window is black).
  bool WaitForTextRow(unsigned long window, const QRect& area, int limitMs = 60000) const {
    const QRect at = area.translated(driver_.Origin(window));
    const auto shows = [&](const QImage& screen) { return ShowsTextRow(screen, at); };
    return shows(driver_.WaitForPicture(shows, limitMs));
  }
  // A row of text on white at `at` (screen coordinates).
  static bool ShowsTextRow(const QImage& screen, const QRect& at) {
    return InkPixels(screen, at) >= 20 && PixelsNear(screen, at, qRgb(255, 255, 255)) >= at.width() * at.height() / 2;
  }
  // Waits until no progress window (the product name as caption) is up and the browser is the
  // active window: a progress window has the keys while it shows.
  bool WaitForBrowserActive(unsigned long browser) const {
    return WaitFor([&] { return Session().WindowsNamed("^Chronoarchive$").empty() && Session().ActiveWindow() == browser; },
                   60000);
  }
  // Clicks the first source path's item (the tree's first row) until its folder's files show:
  // the browser shows before its first scan ends, and a click that comes while the scan keeps
  // the controls off is lost, so the user clicks again. A picture of the tree before the first
  // click when `treePicture` is named, and one named `noFolderPicture` when no folder opened.
  ::testing::AssertionResult OpenFirstSourceFolder(unsigned long browser, const std::string& noFolderPicture,
                                                   const std::string& treePicture = {}) const {
    if (!WaitForBrowserActive(browser)) return ::testing::AssertionFailure() << "the browser's scan did not end";
    if (!treePicture.empty()) driver_.Picture(treePicture);
    const QRect firstFile = FileRow(0).translated(driver_.Origin(browser));
    if (driver_.ClickUntil(browser, {40, 121}, [&] { return ShowsTextRow(Session().Screen(), firstFile); }, 60000))
      return ::testing::AssertionSuccess();
    driver_.Picture(noFolderPicture);
    return ::testing::AssertionFailure() << "no folder opened";
  }
  // Clicks `row` (a file's or a date's, in client coordinates) and waits until it shows chosen; a
  // picture named `picture` either way.
  ::testing::AssertionResult ChooseRow(unsigned long browser, const QRect& row, const std::string& picture) const {
    driver_.Click(browser, row.center());
    const bool chosen = driver_.WaitForPixels(browser, row, kChosen, 200);
    driver_.Picture(picture);
    if (chosen) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the row is not chosen";
  }
  // Recover (Alt+R) with the date chosen: the settings' target "another folder" with `folder`
  // typed as the user knows it (made first when it is missing), a picture, OK.
  void RecoverInto(const std::filesystem::path& folder, const std::string& picture) const {
    driver_.Key("alt+r");
    const std::optional<unsigned long> settings = Session().WaitForWindowNamed("^Recovery$", 20000);
    ASSERT_TRUE(settings.has_value()) << "Recover asked nothing";
    ASSERT_TRUE(Session().WaitForActiveWindowNamed("^Recovery$"));
    std::filesystem::create_directories(folder);
    driver_.Click(*settings, {57, 74});
    driver_.TypeInto(*settings, {300, 75}, folder.string());
    driver_.Picture(picture);
    driver_.Key("alt+o");  // OK
  }
  // Recover into `folder` as above, then waits for the dialog to go and the closing message to
  // come up active (left open for the test to read the result and answer).
  void RecoverAndWaitForTheEnd(const std::filesystem::path& folder, const std::string& settingsPicture,
                               const std::string& endPicture) const {
    ASSERT_NO_FATAL_FAILURE(RecoverInto(folder, settingsPicture));
    ASSERT_TRUE(driver_.WaitUntilGone("^Recovery$", 60000));
    ASSERT_TRUE(Session().WaitForActiveMessageBox("^Chronoarchive", 60000).has_value()) << "no closing message";
    driver_.Picture(endPicture);
  }
  // The files below `folder` with their contents, by path relative to it.
  static std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
      if (e.is_regular_file()) files[std::filesystem::relative(e.path(), folder).generic_string()] = TempDir::ReadFile(e.path());
    return files;
  }

 private:
  const XvfbSession& Session() const { return driver_.Session(); }

  const DesktopDriver& driver_;
};

}  // namespace ui_test
