#pragma once
// C_CXConfigApp: Chronoarchive's application object. It owns the program's start-up state
// (ConfigProgram, with the ShellState of the services) and hooks the window layer to the
// program: the program's message box answers the libraries' boxes, the help call opens the
// page of the current help context, and the value changes of the toolkit's fields reach
// OnControlNotify. InitInstance runs the start-up and answers FALSE: the process ends when it
// returns, with the start-up's exit status.
#include <functional>
#include <string>
#include <vector>

#include "base_ui/window_app.h"
#include "shell/config_program_start.h"
#include "shell/control_notices.h"

class C_CXConfigApp : public CWindowApp {
 public:
  C_CXConfigApp(std::vector<std::string> arguments, StartupWindows windows);
  ~C_CXConfigApp() override;

  ConfigProgram program;
  ShellState& Shell() { return program.shell; }

  BOOL InitApplication() override;
  BOOL InitInstance() override;
  // The end of the program (the program state, a pending automatic save, the FTP sessions);
  // answers the start-up's status.
  int ExitInstance() override;
  void OnHelp() override;
  void OnControlNotify(int controlId, int wParam, int lParam);

  // The running program's application object (null in other programs).
  static C_CXConfigApp* Get();

 private:
  std::vector<std::string> arguments_;
  StartupWindows windows_;
  int status_ = kStartDone;
};

// The running program's table of field notices, where a window registers for its fields while it
// is open whoever opened it; null outside the configuration program.
ControlNoticeReceivers* ProgramControlNotices();
