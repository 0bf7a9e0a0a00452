#include "shell_ui/stand_in_main_window.h"

#include <cstdio>

#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/winapp.h"
#include "shell/config_reload.h"
#include "shell/single_instance.h"

CStandInMainWindow::CStandInMainWindow(ConfigProgram& program) : program_(program) {}

CStandInMainWindow::~CStandInMainWindow() {
  endpoint_.Close();
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CStandInMainWindow::Open(bool* otherInstance) {
  *otherInstance = false;
  const int parSet = program_.options.parSet;
  const MyCString title = GetConfigWindowTitle(parSet, kConfigMainWindowFiller);
  const int offset = 40 * parSet;  // the windows of several sets side by side
  const RECT frame{100 + offset, 100 + offset, 520 + offset, 260 + offset};
  if (!CreateEx(0, nullptr, title, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, frame, nullptr, 0)) return FALSE;
  MyCString text = program_.productDisplayName;
  if (parSet != 0) text.Format("%s, parameter set %d", static_cast<LPCTSTR>(program_.productDisplayName), parSet);
  const RECT textFrame{20, 20, 400, 60};
  label_.Create("STATIC", text, WS_CHILD | WS_VISIBLE, textFrame, this, 0xFFFF);

  auto handler = [this](UINT msg, WPARAM wParam, LPARAM lParam) { return OnRequest(msg, wParam, lParam); };
  const std::string name = title.str();
  if (!endpoint_.Open(name, handler)) {
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      std::fprintf(stderr, "Chronoarchive: the main window cannot be reached by other programs (error %lu).\n",
                   static_cast<unsigned long>(GetLastError()));
    } else if (ActivateRunningInstance(parSet, program_.options.openBrowserAtStart ? TRUE : FALSE)) {
      // Another start of this set came up between the handshake and here: it stays.
      *otherInstance = true;
      return FALSE;
    } else if (!endpoint_.Replace(name, handler)) {
      // The title is held by an endpoint that does not answer as this set's instance of this
      // user (a stopped program, another user's): this instance takes the title over.
      std::fprintf(stderr, "Chronoarchive: the main window cannot be reached by other programs (error %lu).\n",
                   static_cast<unsigned long>(GetLastError()));
    }
  }
  if (!program_.startHidden) {
    ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
  }
  return TRUE;
}

void CStandInMainWindow::ComeToFront() {
  ShowWindow(SW_SHOWNORMAL);
  SetForegroundWindow();
}

LRESULT CStandInMainWindow::OnRequest(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kConfigInstanceRequest:
      return static_cast<int>(wParam) == program_.options.parSet ? kConfigInstanceReply : 0;
    case kConfigPageRequest:
      ComeToFront();
      return kPageIndex;
    case kConfigReloadRequest:
      if (lParam == kConfigReloadRequestValue) ReLoadAfterLoad(program_.shell);
      return 0;
    case platform::ipc::kShowWindowRequest:
      if (static_cast<int>(wParam) == platform::ipc::SW_MINIMIZE) {
        ShowWindow(SW_MINIMIZE);
      } else {
        ComeToFront();
      }
      return 0;
    case WM_COMMAND:
      // The tray menu's "Shutdown Chronoarchive", as other instances and the update ask for it.
      if ((wParam & 0xFFFF) == kShutdownCommand) PostMessage(WM_CLOSE);
      return 0;
    default:
      return 0;
  }
}

int RunStandInMainWindow(ConfigProgram& program) {
  CStandInMainWindow window(program);
  bool otherInstance = false;
  if (!window.Open(&otherInstance)) return otherInstance ? kStartDone : kStartConfigNotLoaded;
  if (CWinApp* app = AfxGetApp()) app->m_pMainWnd = &window;
  platform::ui::PumpUntil([&] { return window.GetSafeHwnd() == nullptr; }, 0xFFFFFFFFu);
  if (CWinApp* app = AfxGetApp()) app->m_pMainWnd = nullptr;
  return kStartDone;
}
