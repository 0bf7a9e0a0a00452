#pragma once
// What the viewer's window tests share: an isolated environment (its own runtime folder for
// the endpoints), recorded message boxes, a sample copy log and a viewer frame over a file.
#include <memory>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "logview/command_line.h"
#include "logview_ui/log_text_view.h"
#include "logview_ui/viewer_frame.h"
#include "platform/ui/timers.h"
#include "support/temp_dir.h"
#include "toolkit/button_catalogue.h"
#include "ui/gui_test.h"
#include "support/recording_boxes.h"

namespace viewer_test {

// A copy log of `lines` lines, CR LF ended, with "Error" in some of them.
inline std::string SampleLog(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    text += "2026-12-14 10:" + std::to_string(10 + i % 50) + " line " + std::to_string(i);
    if (i % 7 == 0) text += " Error 5: access denied";
    text += "\r\n";
  }
  return text;
}

class ViewerTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    IsolateEnvironment(dir_);
    RegisterButtonClasses();
    SetMessageBoxService(&boxes_);
  }
  void TearDown() override {
    if (frame_ && frame_->m_hWnd) frame_->DestroyWindow();
    frame_.reset();
    SetMessageBoxService(nullptr);
    GuiTest::TearDown();
  }
  // Opens a viewer as the configuration program starts it, and runs its first update.
  BOOL Open(const std::string& path, const std::vector<std::string>& more = {"1268", "/2"}) {
    std::vector<std::string> args{path};
    args.insert(args.end(), more.begin(), more.end());
    frame_ = std::make_unique<CViewerFrame>();
    if (!frame_->Open(ParseViewerCommandLine(JoinCommandLine(args)))) return FALSE;
    frame_->ShowWindow(SW_SHOW);
    platform::ui::FireTimer(&frame_->View(), 0);
    ui_test::ProcessEvents();
    return TRUE;
  }
  CViewerView& View() { return frame_->View(); }
  LogTextView* Edit() { return frame_->View().Edit(); }
  const QString& Shown() { return frame_->View().Text(); }
  long Size() { return static_cast<long>(View().Text().size()); }

  TempDir dir_;
  RecordingBoxes boxes_;
  std::unique_ptr<CViewerFrame> frame_;
};

}  // namespace viewer_test
