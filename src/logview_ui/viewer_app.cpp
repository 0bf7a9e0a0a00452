/*
 * Starts and ends the log viewer: InitInstance opens the frame for the command line's file and
 * makes it the main window, and ExitInstance releases it.
 */
#include "logview_ui/viewer_app.h"

#include "logview/command_line.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/help_topics.h"
#include "toolkit/program_message_box.h"

CViewerApp::CViewerApp(std::vector<std::string> arguments)
    : CWindowApp("ChronoLogView"), arguments_(std::move(arguments)) {}

CViewerApp::~CViewerApp() = default;

BOOL CViewerApp::InitInstance() {
  InstallProgramMessageBoxes();
  RegisterButtonClasses();
  frame_ = std::make_unique<CViewerFrame>();
  if (!frame_->Open(ParseViewerCommandLine(JoinCommandLine(arguments_)))) return FALSE;
  // Set only after Open succeeded, since the frame that is the main window posts the quit message
  // when destroyed.
  m_pMainWnd = frame_.get();
  frame_->ShowWindow(SW_SHOW);
  frame_->UpdateWindow();
  started_ = true;
  return TRUE;
}

int CViewerApp::ExitInstance() {
  m_pMainWnd = nullptr;
  frame_.reset();
  const int code = CWindowApp::ExitInstance();
  // A start that failed gives exit code 1, whatever the base class returns.
  return started_ ? code : 1;
}

void CViewerApp::OnHelp() { ShowHelp(AppHelpContexts()); }
