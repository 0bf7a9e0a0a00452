#pragma once
// The Backup-Browser: the frame window in which the user looks at the stored versions by source
// path, directory, file and date, and from which a restore starts. The frame owns the browser's
// work (the version index, the engines that fill it and the supervision of long operations: one
// repeating timer shows a progress dialog for a worker that runs longer than one tick, feeds it,
// passes Cancel on and runs the finishing step when the worker has ended), the model of what is
// shown and chosen, and the controllers of its command families; its message handlers forward to
// them. Deferred work runs from numbered window timers.
//
// The window is made hidden; the first scan fills the index meanwhile. Closing hides it; only the
// end of the program destroys it, and then every worker is stopped and joined before the index
// goes.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser_ui/browser_commands.h"
#include "browser_ui/browser_dialogs.h"
#include "browser_ui/browser_frame_controls.h"
#include "browser_ui/browser_frame_paint.h"
#include "browser_ui/browser_ids.h"
#include "browser_ui/browser_list_controls.h"
#include "browser_ui/browser_options.h"
#include "browser_ui/browser_timers.h"
#include "browser_ui/browser_work.h"
#include "browser_ui/data_lists_view.h"
#include "browser_ui/find_file_dialog.h"
#include "browser_ui/window_questions.h"
#include "fileio/drive_watcher.h"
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

class BackupBrowserWindow : public CWnd {
 public:
  BackupBrowserWindow(BrowserHost& host, BrowserFrameHost& frame, BrowserListsView* lists = nullptr);
  ~BackupBrowserWindow() override;

  // ---- Lifecycle
  // Makes the hidden frame and its children, reads the settings and starts the first scan.
  using CWnd::Create;
  BOOL Create();
  // Brought up by the user: shown, checked for a copy run after the last scan.
  void ShowBrowser();
  void OnCloseBrowser();
  // The session ends: the running operation stops (an open question answers Cancel and closes)
  // and nothing more is asked or shown, so that no dialog holds the program's end up.
  void EndWithSession();
  std::atomic<bool> SessionEnded{false};

  // ---- What the program's other parts use: the index, the engines and the operations' supervision
  BrowserWork& Work() { return work_; }
  // The command families behind the frame.
  BrowserCommands& Commands() { return commands_; }
  // The program's dialogs (not owned); null: the defaults.
  void SetDialogs(BrowserDialogs* dialogs) { dialogs_ = dialogs ? dialogs : &defaultDialogs_; }
  // The commands that change backups or databases (not owned); null: none.
  void SetMaintenanceCommands(BrowserMaintenanceCommands* commands) { maintenance_ = commands; }
  // A date field reports a change (3854, 3855 or 3863, or one of Find File's).
  void OnDateFieldChanged(int id);
  // The program's date order changed: the date fields, the date column and the lists follow it.
  void ApplyDateFormat();

  // ---- What is shown
  BrowserModel& Model() { return model_; }
  BrowserListsView& Lists() { return *lists_; }
  // The window's list controls; null when the lists were given from outside.
  BrowserListControls* ListControls() { return controls_.get(); }
  // Find File's dialog; null until it was first opened.
  FindFileDialog* FindDialog() const { return findDialog_.get(); }
  bool InUse = false;  // the user works in the browser (clicked into it or gave it the focus)
  ProgressDialog* Progress() const { return progress_.get(); }
  const BrowserPanes& Panes() const { return panes_; }
  int FocusPane() const { return focusPane_; }
  void SetFocusPane(int pane);
  // The filter row, the buttons, the help line and the menu bar.
  BrowserFrameControls& Controls() { return bar_; }
  const BrowserOptions& Options() const { return options_; }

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
  // The steps of the window's numbered timers (browser_operations.cpp).
  void AddTimerSteps();

  BrowserHost& host_;
  BrowserFrameHost& frame_;
  BrowserDialogs defaultDialogs_;
  BrowserDialogs* dialogs_ = &defaultDialogs_;
  BrowserMaintenanceCommands* maintenance_ = nullptr;
  // Its engines are stopped and joined (in the destructor) before anything else goes.
  BrowserWork work_;
  std::unique_ptr<WindowQuestions> questions_;
  std::unique_ptr<BrowserListControls> controls_;
  BrowserListsView* lists_;
  BrowserModel model_;
  BrowserPanes panes_;
  BrowserCommands commands_;
  BrowserTimers timers_;
  std::unique_ptr<FindFileDialog> findDialog_;
  std::unique_ptr<ProgressDialog> progress_;

  // Frame
  bool created_ = false;
  std::atomic<bool> shown_{false};  // read by the scan
  int fontExtra_ = 0;
  BrowserOptions options_;
  CRect client_, pathBox_;
  int focusPane_ = 0;
  BrowserFramePainter painter_;
  // The drive watcher's WM_DRIVES_CHANGED (wParam the drives gone, lParam those that came).
  DriveChangeRegistration driveNotices_;
  BrowserFrameControls bar_;
};
