/*
 * Builds the browser with its host and frame as one object and connects the frame to the
 * application's main window. OpenBrowserAlone creates the window and hands out shared ownership of
 * all three. The frame's actions go through optional callbacks; where one is empty, the frame
 * falls back on the main window or reports the missing hook.
 */
#include "browser_ui/browser_start.h"

#include "base/missing_hook.h"
#include "platform/ui/winapp.h"
#include "settings/app_context.h"
#include "toolkit/help_topics.h"

namespace {

CWnd* MainWindow() {
  CWinApp* app = AfxGetApp();
  // Callers get null both before a main window exists and when its handle is no longer valid, so
  // each of them tests the result.
  return app && IsValidWindow(app->m_pMainWnd) ? app->m_pMainWnd : nullptr;
}

class Alone : public BrowserAlone {
 public:
  explicit Alone(std::unique_ptr<BrowserHost> own)
      : host(own ? std::move(own) : std::make_unique<BrowserHost>()), window(*host, frame) {}
  BackupBrowserWindow& Window() override { return window; }
  ApplicationFrame& Frame() override { return frame; }
  // The order of these members matters: the window is built from the host and the frame, so it
  // comes last and is destroyed first.
  std::unique_ptr<BrowserHost> host;
  ApplicationFrame frame;
  BackupBrowserWindow window;
};

}  // namespace

bool ApplicationFrame::ConfigurationShown() {
  CWnd* main = MainWindow();
  return main && main->IsWindowVisible();
}

void ApplicationFrame::CloseProgram() {
  // Posted, not sent, so the caller returns before the main window handles the close.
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

bool ApplicationFrame::ConfirmQuit() {
  if (confirmQuit) return confirmQuit();
  ReportMissingHook("the browser's quit question", "closing the browser ends the program without asking");
  return true;
}

void ApplicationFrame::ShowAbout() {
  if (showAbout)
    showAbout();
  else
    ReportMissingHook("the browser's About dialog", "Help - About shows nothing");
}

bool ApplicationFrame::PortableMode() { return App().portable; }

void ApplicationFrame::OpenHelp(int context) {
  // The browser's page (or Find File's) is current for this one call; the page under it (the
  // main window's) comes back afterwards.
  AppHelpContexts().PushHelpContext(context, FALSE);
  if (CWinApp* app = AfxGetApp()) app->OnHelp();
  AppHelpContexts().PopHelpContext();
}

std::shared_ptr<BrowserAlone> OpenBrowserAlone(std::unique_ptr<BrowserHost> host, bool show) {
  auto alone = std::make_shared<Alone>(std::move(host));
  // On failure the host passed in is destroyed together with the object.
  if (!alone->window.Create()) return nullptr;
  if (show) alone->window.ShowBrowser();
  return alone;
}
