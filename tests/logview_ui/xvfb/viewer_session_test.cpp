// ChronoLogView on a real X display with openbox, driven by keys as a user does: a copy log at
// its end, three lines marked and copied, "Error" searched upwards and downwards, the log grown
// by a copy run while the viewer is minimised, then re-read on the configuration program's
// request (the viewer back as the active window, the mark kept). A picture after each step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "interop/window_messages.h"
#include "platform/ipc/ipc.h"
#include "support/spawn_child.h"
#include "support/temp_dir.h"
#include "ui/desktop_driver.h"
#include "ui/screenshot.h"
#include "ui/xvfb_session.h"
#include "support/tree_paths.h"

namespace {

using ui_test::XvfbSession;

const std::string kViewerProgram = tree::Binary() + "/bin/ChronoLogView";
const std::string kTitle = "copy.log - Chronoarchive File Viewer (ParSet 2)";
const std::string kTitlePattern = "^copy\\.log - Chronoarchive File Viewer \\(ParSet 2\\)$";

// Child on the session's display: writes the clipboard's text to args[0].
TALVO_CHILD_MAIN(ReadClipboard) {
  int argc = 1;
  char name[] = "clipboard";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const std::string text = QApplication::clipboard()->text().toStdString();
  std::ofstream(args.at(0) + ".part", std::ios::binary) << text;
  return std::rename((args.at(0) + ".part").c_str(), args.at(0).c_str()) == 0 ? 0 : 1;
}

std::string SampleLog(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    text += "2026-12-14 10:" + std::to_string(10 + i % 50) + " copied C:\\Data\\file" + std::to_string(i) + ".txt";
    if (i % 9 == 0) text += "  Error 5: access denied";
    text += "\r\n";
  }
  return text;
}

class ViewerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!XvfbSession::ToolsInstalled(false, &missing)) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
    IsolateEnvironment(dir_);
    std::string why;
    ASSERT_TRUE(session_.Start({}, &why)) << why;
  }
  void TearDown() override {
    if (viewer_ > 0) KillChild(viewer_);
  }
  void Keys(const std::string& keys) { ASSERT_TRUE(desktop_.Key(keys)); }
  std::string Clipboard() {
    const std::string out = dir_ / ("clipboard" + std::to_string(++reads_));
    const pid_t pid = session_.StartProgram({"/proc/self/exe", "--talvo-child", "ReadClipboard", out});
    EXPECT_EQ(WaitForChild(pid, 120000), 0);
    return TempDir::ReadFile(out);
  }
  // A picture of the screen, once it shows what `shows` looks for.
  void Picture(const std::string& name, const std::function<bool(const QImage&)>& shows = {}) {
    ui_test::SaveScreenshot(shows ? desktop_.WaitForPicture(shows) : session_.Screen(), name);
  }
  // F3 brings up the dialog titled "Find" active; the text typed, the direction chosen, it finds.
  void SearchFor(const std::string& text, bool downwards) {
    Keys("F3");
    ASSERT_TRUE(session_.WaitForActiveWindowNamed("^Find$"));
    std::optional<unsigned long> dialog = session_.ActiveWindow();
    ASSERT_TRUE(dialog.has_value());
    ASSERT_TRUE(desktop_.Type(text, 0));
    if (downwards) {
      // The radio button "downwards" of the layout row, clicked with the mouse.
      ASSERT_TRUE(desktop_.Click(*dialog, {205, 131}));
    }
    Picture(downwards ? "logview_xvfb_find_downwards" : "logview_xvfb_find_upwards");
    // Enter from the search field; after the click the radio button holds the focus, and the
    // Find button's hot key runs the search.
    Keys(downwards ? "alt+f" : "Return");
    ASSERT_TRUE(session_.WaitForActiveWindowNamed(kTitlePattern));
  }

  TempDir dir_;
  XvfbSession session_;
  ui_test::DesktopDriver desktop_{session_};
  pid_t viewer_ = -1;
  int reads_ = 0;
};

TEST_F(ViewerSessionTest, AUserReadsMarksSearchesAndFollowsTheLog) {
  const std::string path = dir_.WriteFile("copy.log", SampleLog(60));
  viewer_ = session_.StartProgram({kViewerProgram, path, "1268", "/2"});
  ASSERT_GT(viewer_, 0);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(kTitlePattern)) << "the viewer did not come up active";
  ASSERT_TRUE(WaitForFile(platform::ipc::EndpointPathFor(kTitle), 120000));
  // It opens in the middle of the screen, not in a corner.
  const std::optional<unsigned long> frame = session_.ActiveWindow();
  ASSERT_TRUE(frame.has_value());
  const QRect placed = ui_test::DesktopDriver(session_).Geometry(*frame);
  const XvfbSession::Options screen;
  EXPECT_LE(std::abs(placed.center().x() - screen.width / 2), 40) << placed.x() << "," << placed.y();
  EXPECT_LE(std::abs(placed.center().y() - screen.height / 2), 40) << placed.x() << "," << placed.y();
  // The text area painted white (right of the lines, which end before x = 600).
  Picture("logview_xvfb_at_end", [](const QImage& screen) { return screen.pixel(800, 300) == qRgb(255, 255, 255); });

  // From the end: up to the start of line 55, then three lines marked and copied.
  Keys("Home");
  for (int i = 0; i < 6; ++i) Keys("Up");
  Keys("shift+Down shift+Down shift+Down");
  Keys("ctrl+c");
  std::string marked = "2026-12-14 10:15 copied C:\\Data\\file55.txt\n"
                       "2026-12-14 10:16 copied C:\\Data\\file56.txt\n"
                       "2026-12-14 10:17 copied C:\\Data\\file57.txt\n";
  EXPECT_EQ(Clipboard(), marked);
  Picture("logview_xvfb_marked");

  // Typing and Delete change nothing: the same lines copy again.
  Keys("x BackSpace Delete");
  Keys("ctrl+c");
  EXPECT_EQ(Clipboard(), marked);

  // A copy run appends to the log while the user has minimised the viewer; the configuration
  // program asks the viewer to re-read it. The viewer answers at once and re-reads a moment
  // later, then comes back as the active window: that is the sign the new line is in.
  std::ofstream(path, std::ios::app) << "2026-12-14 11:00 copied C:\\Data\\late.txt  Error 32\r\n";
  platform::ipc::WindowPtr window = platform::ipc::FindWindow(kTitle);
  ASSERT_TRUE(window);
  const std::optional<unsigned long> id = session_.ActiveWindow();
  ASSERT_TRUE(id.has_value());
  ASSERT_TRUE(desktop_.Minimize(*id));
  ASSERT_TRUE(ui_test::WaitFor([&] { return session_.ActiveWindow() != id; })) << "the viewer stayed active";
  LRESULT reply = 0;
  ASSERT_TRUE(window->Send(kViewerReloadRequest, 0, kViewerRequestGuard, &reply, 3000 * 40));
  EXPECT_EQ(reply, kViewerReply);
  ASSERT_TRUE(session_.WaitForActiveWindowNamed(kTitlePattern)) << "the minimised viewer did not come back";
  Picture("logview_xvfb_restored");
  Keys("ctrl+c");
  EXPECT_EQ(Clipboard(), marked) << "the mark stays over the re-read";

  // "Error" upwards from the end of the log: the line the copy run added.
  Keys("ctrl+End");
  SearchFor("Error", false);
  Keys("ctrl+c");
  EXPECT_EQ(Clipboard(), "Error");
  Keys("shift+End");
  Keys("ctrl+c");
  EXPECT_EQ(Clipboard(), "Error 32");
  Picture("logview_xvfb_found_upwards");

  // Downwards from the start: the first one.
  Keys("ctrl+Home");
  SearchFor("error 5", true);
  Keys("shift+End");
  Keys("ctrl+c");
  EXPECT_EQ(Clipboard(), "Error 5: access denied");
  Picture("logview_xvfb_found_downwards");

  // The quit request ends it.
  ASSERT_TRUE(window->Send(kViewerQuitRequest, static_cast<WPARAM>(kViewerRequestGuard), 0, &reply, 3000 * 40));
  EXPECT_EQ(reply, kViewerReply);
  EXPECT_EQ(WaitForChild(viewer_, 120000), 0);
  viewer_ = -1;
}

}  // namespace
