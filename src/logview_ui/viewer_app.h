#pragma once
// ChronoLogView's application object: the dialog fonts and text calibration of the window
// programs, the program's message boxes and button classes, then the frame over the file of
// the command line. A file that cannot be read ends the program after its message.
#include <memory>
#include <string>
#include <vector>

#include "base_ui/window_app.h"
#include "logview_ui/viewer_frame.h"

class CViewerApp : public CWindowApp {
 public:
  explicit CViewerApp(std::vector<std::string> arguments);
  ~CViewerApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  // The help page of the current help context (the frame's topic, 273 in the search dialog).
  void OnHelp() override;

 private:
  std::vector<std::string> arguments_;
  std::unique_ptr<CViewerFrame> frame_;
  bool started_ = false;
};
