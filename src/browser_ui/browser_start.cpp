#include "browser_ui/browser_start.h"

#include "platform/ui/winapp.h"

namespace {

CWnd* MainWindow() {
  CWinApp* app = AfxGetApp();
  return app && IsValidWindow(app->m_pMainWnd) ? app->m_pMainWnd : nullptr;
}

class Alone : public BrowserAlone {
 public:
  Alone() : window(host, frame) {}
  BackupBrowserWindow& Window() override { return window; }
  ApplicationFrame& Frame() override { return frame; }
  BrowserHost host;
  ApplicationFrame frame;
  BackupBrowserWindow window;
};

}  // namespace

bool ApplicationFrame::ConfigurationShown() {
  CWnd* main = MainWindow();
  return main && main->IsWindowVisible();
}

void ApplicationFrame::CloseProgram() {
  if (CWnd* main = MainWindow()) main->PostMessage(WM_CLOSE);
}

void ApplicationFrame::ShowConfiguration() {
  if (showConfiguration) {
    showConfiguration();
  } else if (CWnd* main = MainWindow()) {
    main->ShowWindow(SW_SHOW);
    main->SetForegroundWindow();
  }
}

void ApplicationFrame::OpenHelp(int) {
  if (CWinApp* app = AfxGetApp()) app->OnHelp();
}

std::shared_ptr<BrowserAlone> OpenBrowserAlone(bool show) {
  auto alone = std::make_shared<Alone>();
  if (!alone->window.Create()) return nullptr;
  if (show) alone->window.ShowBrowser();
  return alone;
}
