#pragma once
// The window that stands in for the main dialog until it is built: titled as the main window of
// the parameter set (page 10), it answers what other Chronoarchive starts and the scheduler ask
// of the main window: the single-instance request, the page request (bringing itself to the
// front), the reload request after a configuration load, and the show requests.
#include "platform/ui/endpoint_watch.h"
#include "platform/ui/controls.h"
#include "shell/config_program_start.h"

class CStandInMainWindow : public CWnd {
 public:
  explicit CStandInMainWindow(ConfigProgram& program);
  ~CStandInMainWindow() override;

  // Makes the window (hidden with startHidden) and opens its endpoint. FALSE when it could not;
  // `otherInstance` is set when another instance of the set took the title meanwhile and came
  // to the front (this start then ends).
  BOOL Open(bool* otherInstance);
  // The answer to one request of another program.
  LRESULT OnRequest(UINT msg, WPARAM wParam, LPARAM lParam);
  // The page the window shows (the page index of page 10).
  static constexpr int kPageIndex = 1;
  // The command that ends the program (WM_COMMAND from another program).
  static constexpr UINT kShutdownCommand = 2261;

 private:
  void ComeToFront();
  ConfigProgram& program_;
  platform::ui::GuiEndpoint endpoint_;
  CStatic label_;
};

// Shows the stand-in until it is closed; the exit status (StartupWindows::runMainWindow).
int RunStandInMainWindow(ConfigProgram& program);
