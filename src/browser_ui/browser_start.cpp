#include "browser_ui/browser_start.h"

#include "platform/ui/winapp.h"

namespace {

// The program around a browser that was opened before the main window: the main window is the
// application's, shown or not.
class MainWindowFrame : public BrowserFrameHost {
 public:
  bool ConfigurationShown() override {
    CWnd* main = MainWindow();
    return main && main->IsWindowVisible();
  }
  void CloseProgram() override {
    if (CWnd* main = MainWindow()) main->PostMessage(WM_CLOSE);
  }
  void ShowConfiguration() override {
    if (CWnd* main = MainWindow()) {
      main->ShowWindow(SW_SHOW);
      main->SetForegroundWindow();
    }
  }
  void OpenHelp(int) override {
    if (CWinApp* app = AfxGetApp()) app->OnHelp();
  }

 private:
  static CWnd* MainWindow() {
    CWinApp* app = AfxGetApp();
    return app && IsValidWindow(app->m_pMainWnd) ? app->m_pMainWnd : nullptr;
  }
};

class Alone : public BrowserAlone {
 public:
  Alone() : window(host, frame) {}
  BackupBrowserWindow& Window() override { return window; }
  BrowserHost host;
  MainWindowFrame frame;
  BackupBrowserWindow window;
};

}  // namespace

std::shared_ptr<BrowserAlone> OpenBrowserAlone() {
  auto alone = std::make_shared<Alone>();
  if (!alone->window.Create()) return nullptr;
  alone->window.ShowBrowser();
  return alone;
}
