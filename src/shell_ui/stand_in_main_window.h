#pragma once
// Page 10, the job list, until it is built: the page frame with the product's name. As the main
// window it answers what other Chronoarchive starts and the scheduler ask of it: the
// single-instance request, the page request (bringing the page shown to the front), the reload
// request after a configuration load, the show requests and the shutdown command.
#include "platform/ui/endpoint_watch.h"
#include "shell/config_program_start.h"
#include "shell_ui/page_base.h"

class CStandInMainWindow : public CPageBase {
 public:
  explicit CStandInMainWindow(ConfigProgram& program);
  ~CStandInMainWindow() override;

  BOOL OnInitDialog() override;
  // Opens the endpoint other programs reach the main window by. FALSE when it could not;
  // `otherInstance` is set when another instance of the set took the title meanwhile and came
  // to the front (this start then ends).
  BOOL OpenEndpoint(bool* otherInstance);
  // The answer to one request of another program.
  LRESULT OnRequest(UINT msg, WPARAM wParam, LPARAM lParam);
  // The command that ends the program (WM_COMMAND from another program).
  static constexpr UINT kShutdownCommand = 2261;

 protected:
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void ComeToFront();
  ConfigProgram& program_;
  platform::ui::GuiEndpoint endpoint_;
};

// The main window: the frame with page 10 as its main window, on the start-up's page (hidden
// when it says so), until the program's end; the exit status (StartupWindows::runMainWindow).
int RunMainWindow(ConfigProgram& program);
