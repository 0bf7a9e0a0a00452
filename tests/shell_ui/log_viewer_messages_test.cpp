// The log viewer control's two messages as the program's message box shows them: the log file
// that does not exist (6121, no icon) and the viewer that cannot be started (6122, stop icon).
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "base/text_width.h"
#include "base_ui/text_calibration.h"
#include "platform/ui/messages.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"
#include "shell/log_viewer_control.h"
#include "support/temp_dir.h"
#include "toolkit/box_settings.h"
#include "toolkit/message_box_dialog.h"
#include "toolkit/program_message_box.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

class RecordedBoxes : public MessageBoxService {
 public:
  struct Box {
    MyCString text;
    UINT type;
  };
  int Show(CWnd*, const MyCString& text, UINT type, UINT, int) override {
    shown.push_back({text, type});
    return IDOK;
  }
  std::vector<Box> shown;
};

class LogViewerMessagesTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    SetMessageBoxService(&boxes_);
    // Text widths as the program measures them at its start, so that the box fits its text.
    TextCalibration calibration;
    ASSERT_TRUE(CalibrateTextWidths(nullptr, &calibration));
  }
  void TearDown() override {
    SetTextScaleFactor(1.0);
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }
  TempDir dir_;
  RecordedBoxes boxes_;
};

TEST_F(LogViewerMessagesTest, PicturesOfTheMissingLogAndTheViewerThatDoesNotStart) {
  ShellState state;
  LogViewerControl control(state);
  control.start = [](const MyCString&, const std::vector<std::string>&) { return FALSE; };
  // Fixed paths below the root (a path in the home folder would name the test's folder), so that
  // the pictures do not depend on it.
  control.StartLogViewer(kCopyLogSlot, "Z:\\Chronoarchive\\Logs\\ChronoCopy.log", kLogHelpTopic, MyCString());
  std::ofstream(dir_ / "copy.log") << "line\r\n";
  std::string windowsPath;
  ASSERT_TRUE(platform::ToWindowsPath(dir_ / "copy.log", &windowsPath));
  WriteParSetRegistryString(0, "Settings", "ViewerPath", "Z:\\Tools\\viewer", FALSE);
  control.StartLogViewer(kCopyLogSlot, windowsPath.c_str(), kLogHelpTopic, MyCString());
  ASSERT_EQ(boxes_.shown.size(), 2u);
  const char* names[] = {"shell_log_viewer_6121", "shell_log_viewer_6122"};
  for (size_t i = 0; i < 2; ++i) {
    auto box = MakeMessageBox(nullptr, boxes_.shown[i].text, boxes_.shown[i].type, 0, 0, TakeNextBoxSettings());
    ASSERT_TRUE(box->Create(kMessageBoxTemplate, nullptr));
    box->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(box->GetWidget(), names[i]);
    EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << names[i] << ": " << shot.details;
    box->DestroyWindow();
  }
  EXPECT_EQ(boxes_.shown[0].type, 0u);
  EXPECT_EQ(boxes_.shown[1].type & MB_ICONMASK, static_cast<UINT>(MB_ICONHAND));
}

}  // namespace
