#pragma once
// What the main window answers the other programs on its endpoint, without windows: the
// single-instance and page requests, the reloads, the archive handling, the quit and shut-down
// requests. Each request is answered by its value alone (a wrong value is refused and changes
// nothing); what it does to windows goes through MainWindowRequestsView, and what must not run
// inside the answer (a quit ends the loop that delivers it) waits until the answer is sent.
#include <functional>

#include "platform/errors/wintypes.h"
#include "shell_ui/main_window_timers.h"

struct StartupOptions;

class MainWindowRequestsView {
 public:
  virtual ~MainWindowRequestsView() = default;
  // Runs `step` once the answer is sent.
  virtual void AfterReply(std::function<void()> step) = 0;
  virtual void ArmTimer(int id, int milliseconds) = 0;
  // The page shown (or the job settings window) comes to the front.
  virtual void ShowMainWindow() = 0;
  // Minimizes the page shown; FALSE when no page is shown.
  virtual bool MinimizeShownPage() = 0;
  // The index other programs know the shown page by (the job settings window's pages too).
  virtual int ShownPageIndex() = 0;
  virtual bool BrowserShown() = 0;
  // Brings the Backup-Browser to the front (nothing without one).
  virtual void ShowBrowser() = 0;
  // The jobs' database paths and full-backup marks are read again from the store.
  virtual void ReloadJobPaths() = 0;
  // The browser, when it exists, reads its data again.
  virtual void ReloadBrowserData() = 0;
  // The volume waiting for archiving follows the databases (nothing without a browser side).
  virtual void RequestStoredVolume() = 0;
  // An archiving page that exists takes the handling (TRUE); else FALSE.
  virtual bool TellArchivingPage(int handling) = 0;
  virtual void ShowArchivingPage() = 0;
  // The quit request: the tray icon goes and the program ends.
  virtual void Quit() = 0;
  // The tray menu's shut-down as other instances and the update ask for it.
  virtual void Shutdown() = 0;
};

class MainWindowRequests {
 public:
  // The timers a request arms on the main window.
  enum : int { kExclusionsTimer = 16, kReloadTimer = kMainReloadTimer };
  // The tray menu's "Shutdown Chronoarchive", also a command on the endpoint.
  static constexpr UINT kShutdownCommand = 2261;

  // `options`: the program's start options (its parameter set; the archive handling a request
  // sets is kept there for the pages made later).
  MainWindowRequests(StartupOptions& options, MainWindowRequestsView& view) : options_(options), view_(view) {}

  // The answer to one request.
  LRESULT OnRequest(UINT msg, WPARAM wParam, LPARAM lParam);
  // The archive handling the start or a request set (0: none).
  int ArchiveHandling() const;

 private:
  LRESULT PageQuery(WPARAM wParam);
  LRESULT ArchiveHandlingRequest(LPARAM lParam);

  StartupOptions& options_;
  MainWindowRequestsView& view_;
};
