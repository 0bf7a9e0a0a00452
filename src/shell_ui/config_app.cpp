/*
 * Connects the framework's start, help and exit calls to the program object, whose Run does the
 * actual work inside InitInstance; its status is kept for ExitInstance.
 */
#include "shell_ui/config_app.h"

#include "shell/program_end.h"
#include "toolkit/control_notify.h"
#include "toolkit/help_topics.h"
#include "toolkit/program_message_box.h"

namespace {
C_CXConfigApp* g_configApp = nullptr;
}  // namespace

C_CXConfigApp::C_CXConfigApp(std::vector<std::string> arguments, StartupWindows windows)
    : CWindowApp("Chronoarchive"), arguments_(std::move(arguments)), windows_(std::move(windows)) {
  g_configApp = this;
}

C_CXConfigApp::~C_CXConfigApp() {
  // The route's lambda holds this, so it is taken down before the object goes.
  SetControlNotifyRoute(nullptr);
  if (g_configApp == this) g_configApp = nullptr;
}

C_CXConfigApp* C_CXConfigApp::Get() { return g_configApp; }

ControlNoticeReceivers* ProgramControlNotices() { return g_configApp ? &g_configApp->Shell().controlNotices : nullptr; }

BOOL C_CXConfigApp::InitApplication() {
  if (!CWindowApp::InitApplication()) return FALSE;
  InstallProgramMessageBoxes();
  SetControlNotifyRoute([this](int controlId, int wParam, int lParam) { OnControlNotify(controlId, wParam, lParam); });
  return TRUE;
}

BOOL C_CXConfigApp::InitInstance() {
  status_ = program.Run(arguments_, windows_);
  m_pMainWnd = nullptr;
  // FALSE means no message loop follows: the program has already run to its end in Run.
  return FALSE;
}

// The :: picks the global function; the bare name would find this method.
int C_CXConfigApp::ExitInstance() { return ::ExitInstance(Shell(), status_); }

void C_CXConfigApp::OnHelp() { ShowHelp(AppHelpContexts()); }

void C_CXConfigApp::OnControlNotify(int controlId, int wParam, int lParam) {
  Shell().controlNotices.Deliver(controlId, wParam, lParam);
}
