#pragma once
// The Backup-Browser: the frame window in which the user looks at the stored versions by source
// path, directory, file and date, and from which a restore starts. It owns the version index and
// the engines that fill it (scanner, database writer), the model of what is shown and chosen, and
// the supervision of long operations: one repeating timer shows a progress dialog for a worker
// that runs longer than one tick, feeds it, passes Cancel on and runs the finishing step when the
// worker has ended. Deferred work runs from numbered window timers.
//
// The window is made hidden; the first scan fills the index meanwhile. Closing hides it; only the
// end of the program destroys it, and then every worker is stopped and joined before the index
// goes.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/archived_media.h"
#include "browser/browser_state.h"
#include "browser/browser_ui.h"
#include "fileio/drive_watcher.h"
#include "browser/database_writer.h"
#include "browser/external_scan.h"
#include "browser/index_scanner.h"
#include "browser/primary_backups_rewrite.h"
#include "browser/stored_volume.h"
#include "browser/version_index.h"
#include "browser_ui/browser_dialogs.h"
#include "browser_ui/browser_display_controller.h"
#include "browser_ui/browser_engines.h"
#include "browser_ui/browser_frame_controls.h"
#include "browser_ui/browser_frame_paint.h"
#include "browser_ui/browser_headings.h"
#include "browser_ui/browser_ids.h"
#include "browser_ui/browser_requests.h"
#include "browser_ui/browser_scan_controller.h"
#include "browser_ui/browser_media_controller.h"
#include "browser_ui/browser_options.h"
#include "browser_ui/browser_operations_controller.h"
#include "browser_ui/browser_list_controls.h"
#include "browser_ui/browser_find_command.h"
#include "browser_ui/browser_help.h"
#include "browser_ui/browser_keys.h"
#include "browser_ui/browser_recover_controller.h"
#include "browser_ui/find_file_dialog.h"
#include "browser_ui/browser_model.h"
#include "browser_ui/browser_panes.h"
#include "browser_ui/data_lists_view.h"
#include "browser_ui/window_questions.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/wnd.h"
#include "recovery/recovery_request.h"
#include "recovery/recovery_selection.h"
#include "settings/window_placement.h"
#include "toolkit/drive_notices.h"
#include "toolkit/progress_dialog.h"

// What the program around the browser does for it: the main window's flags and commands. The
// defaults serve a program whose only window is the browser.
class BrowserFrameHost {
 public:
  virtual ~BrowserFrameHost() = default;
  // The configuration window is visible.
  virtual bool ConfigurationShown() { return false; }
  // Closing the browser while the configuration window is hidden: asks whether to quit.
  virtual bool ConfirmQuit() { return true; }
  // The browser closed while the configuration window is hidden: the program ends (or stays in
  // the tray).
  virtual void CloseProgram() {}
  virtual void ShowConfiguration() {}
  // The browser was closed (hidden): the program no longer counts it as shown.
  virtual void BrowserHidden() {}
  virtual void ShowAbout() {}
  // Opens the help at the context (50: the browser's page); FALSE while the help guard is set.
  virtual void OpenHelp(int context) { (void)context; }
  virtual bool PortableMode() { return false; }
};

class BackupBrowserWindow;

// The browser's commands that change backups or databases (delete a backup, files, a source
// path; repair; the statistics). Their windows sit above the browser's; the program installs them.
class BrowserMaintenanceCommands {
 public:
  virtual ~BrowserMaintenanceCommands() = default;
  // FALSE when `id` is not one of its commands.
  virtual bool OnCommand(BackupBrowserWindow& browser, UINT id) = 0;
};

// The browser window's side of its operations' supervision (browser_operations.cpp).
std::unique_ptr<BrowserOperationsView> MakeWindowOperationsView(BackupBrowserWindow& window);

class BackupBrowserWindow : public CWnd {
 public:
  BackupBrowserWindow(BrowserHost& host, BrowserFrameHost& frame, BrowserListsView* lists = nullptr);
  ~BackupBrowserWindow() override;

  // Makes the hidden frame and its children, reads the settings and starts the first scan.
  BOOL Create();
  // Brought up by the user: shown, checked for a copy run after the last scan.
  void ShowBrowser();
  void OnCloseBrowser();
  // The session ends: the running operation stops (an open question answers Cancel and closes)
  // and nothing more is asked or shown, so that no dialog holds the program's end up.
  void EndWithSession();
  std::atomic<bool> SessionEnded{false};
  void SetFocusPane(int pane);

  // ---- Operations and timers
  // The supervision of the long operations.
  BrowserOperationsController& Operations() { return operations_; }
  // A date field reports a change (3854, 3855 or 3863).
  void OnDateFieldChanged(int id);
  // When the index is read again.
  BrowserScanController& Scans() { return *scans_; }
  // The days and kinds shown.
  BrowserDisplayController& Display() { return *display_; }
  // Recover and File Properties.
  BrowserRecoverController& Recoverer() { return *recoverer_; }
  // The program's dialogs (not owned); null: the defaults.
  void SetDialogs(BrowserDialogs* dialogs) { dialogs_ = dialogs ? dialogs : &defaultDialogs_; }
  // The commands that change backups or databases (not owned); null: none.
  void SetMaintenanceCommands(BrowserMaintenanceCommands* commands) { maintenance_ = commands; }
  // ---- Find File (browser_find_window.cpp)
  BrowserFindCommand& Find() { return find_; }
  // Null until the dialog was first opened.
  FindFileDialog* FindDialog() const { return findDialog_.get(); }
  // The program's date order changed: the date fields, the date column and the lists follow it.
  void ApplyDateFormat();

  // ---- The engines' requests (BrowserUi); from another thread they are posted to the window.
  BrowserRequests& Ui() { return requests_; }

  // ---- The volume waiting for archiving (the program waits for the engines' DatabaseWork)
  StoredVolume& Volume() { return engines_.Volume(); }
  // -1 until the first computation has ended.
  long long ArchiveVolumeKB() const { return volumeComputed_ ? engines_.Volume().ArchiveVolumeKB() : -1; }
  // Told on the window thread with each new waiting volume (kB); empty: nobody shows it.
  void SetArchiveVolumeNotice(std::function<void(long long)> notice) { volumeNotice_ = std::move(notice); }

  // ---- External media (browser_media.cpp)
  BrowserMediaController& Media() { return *media_; }
  // The archiving run's side of this browser: the days it archives become versions on its
  // medium here, its marks go into the databases this index knows, its medium joins the media.
  ArchivedMediaLink& ArchivedMedia() { return engines_.ArchivedMedia(); }

  // ---- Shared with the workers
  VersionIndex& Index() { return index_; }
  BrowserState& State() { return state_; }
  // The engines: the writer, the scanners, the worker thread, the scans' temporary folders.
  BrowserEngines& Engines() { return engines_; }
  BrowserModel& Model() { return model_; }
  BrowserListsView& Lists() { return *lists_; }
  // The window's list controls; null when the lists were given from outside.
  BrowserListControls* ListControls() { return controls_.get(); }

  // ---- State the tests look at
  bool InUse = false;  // the user works in the browser (clicked into it or gave it the focus)
  ProgressDialog* Progress() const { return progress_.get(); }
  const BrowserPanes& Panes() const { return panes_; }
  int FocusPane() const { return focusPane_; }
  // The column headings, their sort order and the separators' drag.
  BrowserHeadings& Headings() { return headings_; }
  // The help line and the help pages.
  BrowserHelp& Help() { return help_; }
  // The filter row, the buttons, the help line and the menu bar.
  BrowserFrameControls& Controls() { return bar_; }
  const BrowserOptions& Options() const { return options_; }
  // Resizes the frame so that its client area is `width` x `height`.
  void SetClientSize(int width, int height);

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnClose();
  void OnPaint();
  void OnSize(UINT type, int cx, int cy);
  void OnTimer(UINT_PTR id);
  void OnSetFocus(CWnd* old);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  LRESULT OnElementHelp(WPARAM id, LPARAM);
  LRESULT OnDrivesChanged(WPARAM gone, LPARAM appeared);
  LRESULT OnWorkerRequest(WPARAM code, LPARAM);
  LRESULT OnNotifyMessage(WPARAM id, LPARAM notice);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

 private:
  friend class BrowserWindowTestAccess;
  friend class WindowRecoverView;
  friend class WindowOperationsView;
  friend class WindowMediaView;
  friend class WindowDisplayView;
  friend class WindowRequestsView;
  friend class WindowScanView;
  friend class WindowHeadingsView;
  friend class WindowHelpView;
  friend class WindowKeysView;
  friend class WindowFindView;
  // The steps of Create.
  bool CreateFrame(const WindowRect& placed);
  void CreateLists();
  BrowserDialogs defaultDialogs_;
  BrowserDialogs* dialogs_ = &defaultDialogs_;
  BrowserMaintenanceCommands* maintenance_ = nullptr;

  // The engines (made in this order, stopped and joined in reverse before the index goes).
  BrowserHost& host_;
  BrowserFrameHost& frame_;
  VersionIndex index_;
  BrowserState state_;
  std::unique_ptr<BrowserRequestsView> requestsView_;
  BrowserRequests requests_;
  BrowserEngines engines_;
  std::unique_ptr<WindowQuestions> questions_;
  std::atomic<bool> volumeComputed_{false};
  std::function<void(long long)> volumeNotice_;
  std::unique_ptr<BrowserListControls> controls_;
  BrowserListsView* lists_;
  BrowserModel model_;
  std::unique_ptr<FindFileDialog> findDialog_;
  std::unique_ptr<BrowserFindCommandView> findView_;
  BrowserFindCommand find_;
  std::unique_ptr<BrowserRecoverView> recoverView_;
  std::unique_ptr<BrowserRecoverController> recoverer_;
  std::unique_ptr<BrowserDisplayView> displayView_;
  std::unique_ptr<BrowserDisplayController> display_;
  std::unique_ptr<BrowserScanView> scanView_;
  std::unique_ptr<BrowserScanController> scans_;
  std::unique_ptr<BrowserMediaView> mediaView_;
  std::unique_ptr<BrowserMediaController> media_;

  // Supervision
  std::unique_ptr<BrowserOperationsView> operationsView_;
  BrowserOperationsController operations_;
  std::unique_ptr<ProgressDialog> progress_;

  // Frame
  bool created_ = false;
  std::atomic<bool> shown_{false};  // read by the scan
  bool closing_ = false;
  BrowserPanes panes_;
  int fontExtra_ = 0;
  BrowserOptions options_;
  CRect client_, pathBox_;
  int focusPane_ = 0;
  std::unique_ptr<BrowserHeadingsView> headingsView_;
  BrowserHeadings headings_;
  BrowserFramePainter painter_;
  // The drive watcher's WM_DRIVES_CHANGED (wParam the drives gone, lParam those that came).
  DriveChangeRegistration driveNotices_;

  BrowserFrameControls bar_;
  std::unique_ptr<BrowserHelpView> helpView_;
  BrowserHelp help_;
  std::unique_ptr<BrowserKeysView> keysView_;
  BrowserKeys keys_;
};

// Fallback of the browser's date fields and checks: the whole days from `from` to `to`.
int WholeDaysBetween(DayNumber from, DayNumber to);
// The browser window's side of its display window (browser_operations.cpp).
std::unique_ptr<BrowserDisplayView> MakeWindowDisplayView(BackupBrowserWindow& window);
// The browser window's side of the engines' requests (browser_operations.cpp).
std::unique_ptr<BrowserRequestsView> MakeWindowRequestsView(BackupBrowserWindow& window);
// The browser window's side of its scans (browser_operations.cpp).
std::unique_ptr<BrowserScanView> MakeWindowScanView(BackupBrowserWindow& window);
// The browser window's side of its external media (browser_media.cpp).
std::unique_ptr<BrowserMediaView> MakeWindowMediaView(BackupBrowserWindow& window);
// The frame's controls and lists enabled or disabled while an operation runs.
void EnableBrowserControls(BackupBrowserWindow& window, bool on);
// The browser window's side of Find File (browser_find_window.cpp).
std::unique_ptr<BrowserFindCommandView> MakeWindowFindView(BackupBrowserWindow& window);
// The browser window's side of its help and keys (backup_browser_window.cpp).
std::unique_ptr<BrowserHelpView> MakeWindowHelpView(BackupBrowserWindow& window);
std::unique_ptr<BrowserKeysView> MakeWindowKeysView(BackupBrowserWindow& window);
// The browser window's side of its headings (backup_browser_window.cpp).
std::unique_ptr<BrowserHeadingsView> MakeWindowHeadingsView(BackupBrowserWindow& window);
// The browser window's side of its restore controller (browser_recover.cpp).
std::unique_ptr<BrowserRecoverView> MakeWindowRecoverView(BackupBrowserWindow& window);
