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
#include "browser_ui/browser_list_controls.h"
#include "browser_ui/browser_find_controller.h"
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
#include "toolkit/button_catalogue.h"
#include "toolkit/check_buttons.h"
#include "toolkit/date_time_edit.h"
#include "toolkit/drive_notices.h"
#include "toolkit/hot_spots.h"
#include "toolkit/menu_bar.h"
#include "toolkit/progress_dialog.h"

// Types of the supervised operations.
enum BrowserOperationType : int {
  kOpNone = 0,
  kOpInternalScan = 1,
  kOpExternalScan = 2,
  kOpPreparation = 3,
  kOpRecovery = 4,
  kOpRepair = 7,
  kOpBackupDelete = 8,
  kOpFileDelete = 9,
  kOpPathDelete = 10,
  kOpStatistics = 11,  // the index extended to every part, then the statistics report
};

// Timers of the window.
enum BrowserTimer : UINT {
  kTimerSettle = 1,
  kTimerSupervision = 2,
  kTimerRedraw = 8,
  kTimerRestartScan = 13,
  kTimerHelpKey = 14,
  kTimerScanKey = 15,
  kTimerRecoverKey = 16,
  kTimerCloseKey = 17,
  kTimerApplyWindow = 18,
  kTimerDeleteMedia = 19,
  kTimerStatistics = 20,
  kTimerRecoverForced = 22,
  kTimerFindFiles = 23,
  kTimerRecoverySettings = 24,
  kTimerShowFound = 25,
  kTimerHelpGuard = 27,
  kTimerDayChange = 28,
  kTimerDrivesRescan = 29,
};

// Child ids.
enum BrowserControl : UINT {
  kIdPathBox = 51,
  kIdTree = 52,
  kIdFileList = 53,
  kIdVersionList = 54,
  kIdScan = 55,
  kIdRecover = 56,
  kIdClose = 57,
  kIdHelpLine = 1155,
  kIdConfiguration = 1256,
  kIdPrimary = 3861,
  kIdExternal = 3862,
  kIdOneDay = 3870,
  kIdFrom = 3854,
  kIdUntil = 3855,
  kIdUntilOneDay = 3863,
  kIdUp = 3977,
  kIdFind = 3980,
  kIdHelp = 57670,
};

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

class BackupBrowserWindow : public CWnd, public BrowserUi {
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
  void CheckLastCopyTime();
  void ShowElementHelp(int id);
  void SetFocusPane(int pane);

  // ---- Operations and timers
  // `raiseFlag` FALSE: the operation's running flag is left to the one who runs it.
  void StartOperation(int type, bool raiseFlag = true);
  // The same for a scan the scanner has already started: its running flag is the scanner's
  // (raised before its thread started); raised again here, it could outlive a scan that has
  // already ended, and the browser would wait for it for ever.
  void StartedScanOperation() { StartOperation(kOpInternalScan, false); }
  void ApplyDisplayWindow(bool fromChanged);
  void ArmDayChangeTimer();
  void RescanAndRefresh();
  // A configuration was loaded: the selected folder is forgotten and the index, its database
  // nodes and media dropped and read again for the jobs now configured.
  void ResetIndexAfterConfigurationLoad();
  void ShowHelp();
  // TRUE when a foreground scan was started.
  bool StartInternalScan(bool extend, bool full);
  // A date field reports a change (3854, 3855 or 3863).
  void OnDateFieldChanged(int id);
  // The filter's check boxes.
  void OnOneDayClicked();
  void OnKindClicked(UINT id);
  void SortByColumn(int column);
  void OnRecover();
  // File Properties of the first chosen file of the shown folder.
  void OnFileProperties();
  // One version chosen in File Properties: restored alone once the dialog has closed.
  void RecoverVersionLater(const std::string& filePath, VersionHandle version) {
    recoverer_->RecoverVersionLater(filePath, version);
  }
  BrowserRecoverController& Recoverer() { return *recoverer_; }
  // The program's dialogs (not owned); null: the defaults.
  void SetDialogs(BrowserDialogs* dialogs) { dialogs_ = dialogs ? dialogs : &defaultDialogs_; }
  RecoveryOutcome LastRecoveryOutcome() const { return recoverer_->LastOutcome(); }
  // The commands that change backups or databases (not owned); null: none.
  void SetMaintenanceCommands(BrowserMaintenanceCommands* commands) { maintenance_ = commands; }
  // The cancel button of the progress dialog follows this flag while it is set (not owned).
  void SetCancelSource(const std::atomic<bool>* enabled) { cancelSource_ = enabled; }
  // Runs `work` on the window thread soon; from any thread.
  void RunOnWindow(std::function<void()> work);
  // ---- Find File (browser_find_window.cpp)
  // Opens the dialog, or shows it again; a start text selects that source path in it.
  void OpenFindFileDialog(const std::string& startText);
  // Shows the hit the dialog's Select chose.
  void ShowFoundFile();
  FindFileDialog* FindDialog() const { return findDialog_.get(); }
  // The search; null until the dialog was first opened.
  BrowserFindController* Finder() const { return finder_.get(); }
  // The program's date order changed: the date fields, the date column and the lists follow it.
  void ApplyDateFormat();
  // Runs `work` on the browser's worker thread (one at a time); the window stops and joins it
  // before it goes.
  void StartWorker(std::function<void()> work);

  // ---- BrowserUi: the engines' requests; from another thread they are posted to the window.
  void ShowMessage(const MyCString& text, Icon icon) override;
  void SetWaitCursor(bool on) override;
  void EnableControls(bool on) override;
  void RefreshLists() override;
  void SetStatusText(const MyCString& text) override;
  bool IsShown() const override { return shown_; }
  void ArmTimer(int id, int ms) override;
  void KillTimer(int id) override;
  void ClearCurrentSelection() override;
  bool AskRescanKnownMedium(const ArchiveMediumRecord& medium) override;
  bool AskStoreDuplicateMedium(const MyCString& text) override;
  MediumChoice ConfirmScannedMedium(ArchiveMediumRecord& medium, int mode, int directoryCount, bool presetNo) override;
  std::vector<int> ChooseMediaToDelete(const std::vector<const ArchiveMediumRecord*>& media) override;
  void Beep() override;
  using CWnd::KillTimer;
  // The computation runs on its own thread; its result reaches the notice on the window thread.
  void RequestStoredVolumeUpdate(bool archive, bool primary) override;
  void ArchiveVolumeChanged(long long kilobytes) override;

  // ---- The volume waiting for archiving and the archive marks of the databases
  StoredVolume& Volume() { return *storedVolume_; }
  // -1 until the first computation has ended.
  long long ArchiveVolumeKB() const { return volumeComputed_ ? storedVolume_->ArchiveVolumeKB() : -1; }
  PrimaryBackupsUpdate& PrimaryUpdate() { return *primaryUpdate_; }
  // Told on the window thread with each new waiting volume (kB); empty: nobody shows it.
  void SetArchiveVolumeNotice(std::function<void(long long)> notice) { volumeNotice_ = std::move(notice); }
  // The browser scans, writes databases or their archive marks, or computes the volume: what
  // changes databases or paths waits for it.
  bool DatabaseWork() const {
    return Scanning() || storedVolume_->Running() || primaryUpdate_->Running() || (writer_ && writer_->Running());
  }

  // ---- External media (browser_media.cpp)
  // Scan External Media: the path, then the scan on its own thread.
  void OnExternalScan();
  // Manage External Media: the stored media list; the media deleted there go after a full scan.
  void OnManageMedia();
  ExternalScan& ExternalMediaScan() { return *externalScan_; }
  // The archiving run's side of this browser: the days it archives become versions on its
  // medium here, its marks go into the databases this index knows, its medium joins the media.
  ArchivedMediaLink& ArchivedMedia() { return *archivedMedia_; }
  WindowQuestions& Questions() { return *questions_; }

  // ---- Shared with the workers
  VersionIndex& Index() { return index_; }
  BrowserState& State() { return state_; }
  IndexScanner& Scanner() { return *scanner_; }
  DatabaseWriter& Writer() { return *writer_; }
  BrowserModel& Model() { return model_; }
  BrowserListsView& Lists() { return *lists_; }
  // The window's list controls; null when the lists were given from outside.
  BrowserListControls* ListControls() { return controls_.get(); }
  std::atomic<bool> PreparationRunning{false};
  std::atomic<bool> RecoveryRunning{false};
  std::atomic<bool> WorkerDialogOpen{false};
  std::atomic<bool> MediumDialogShown{false};
  std::atomic<long long> SelectionTotalBytes{0};
  std::atomic<long long> BytesDone{0};
  std::atomic<double> ProgressTarget{0};
  void SetOperationTitle(const MyCString& text);
  void SetOperationStatus(const MyCString& text);
  // Temporary folders of the scans, deleted with the window when they lie below the local data
  // folder.
  void AddTempPath(const MyCString& path);

  // ---- State the tests look at
  bool WindowChangePending = false;
  bool RefreshAfterScan = false;
  bool ForegroundScanStarted = false;
  bool InUse = false;  // the user works in the browser (clicked into it or gave it the focus)
  int OperationType() const { return operationType_; }
  // What the program waits for before it reloads its jobs or ends: a restore, repair, deletion or
  // statistics run (the main window refuses to quit meanwhile); a scan of the index or of
  // external media (waited for, not refused).
  bool Busy() const {
    return (operationType_ != kOpNone && operationType_ != kOpInternalScan && operationType_ != kOpExternalScan) ||
           PreparationRunning || RecoveryRunning;
  }
  bool Scanning() const { return state_.InternalScanRunning || state_.ExternalScanRunning; }
  ProgressDialog* Progress() const { return progress_.get(); }
  const BrowserPanes& Panes() const { return panes_; }
  int DisplayInterval() const { return displayInterval_; }
  bool ButtonsShown() const { return buttonsShown_; }
  bool FilterRowShown() const { return filterRowShown_; }
  bool MenuBarShown() const { return menuBarShown_; }
  int FocusPane() const { return focusPane_; }
  const CRect& HeadingRect(int i) const { return headingRects_[static_cast<size_t>(i)]; }
  bool SortAscending(int c) const { return sortAscending_[static_cast<size_t>(c)]; }
  bool SortDescending(int c) const { return sortDescending_[static_cast<size_t>(c)]; }
  int HelpElementShown() const { return helpElementShown_; }
  CMyMenuBar& MenuBar() { return menu_; }
  CDateEdit& FromField() { return from_; }
  CDateEdit& UntilField() { return until_; }
  CCheckButton& OneDayBox() { return oneDay_; }
  CCheckButton& PrimaryBox() { return primary_; }
  CCheckButton& ExternalBox() { return external_; }
  CImageButton& Button(UINT id);
  int RescanCount() const { return rescans_; }
  bool NoManualFileDelete() const { return noManualFileDelete_; }
  bool NoManualBackupDelete() const { return noManualBackupDelete_; }
  // Resizes the frame so that its client area is `width` x `height`.
  void SetClientSize(int width, int height);
  std::vector<MyCString> TempPaths() const;

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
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
  void Supervise();
  void FinishOperation(int type);
  bool RunningFlag(int type) const;
  void EnableChildControls(bool on);
  // The menu entries that follow the file list's rows.
  void SetFileMenuStates(const BrowserFileList::MenuStates& states);
  void ApplyIndexWindow();
  void OnDayChange();
  void OnInternalScanFinished();
  void LayoutButtons();
  void InvalidatePaneFrames();
  void PaintHeadings(CDC& dc);
  void ComputeHeadingRects();
  void LayoutLists();
  bool OnWorkerThread() const;
  void Post(int code);
  void DeleteTempPaths();
  void StopWorkers();
  void SaveSettings();
  bool HandleKey(MSG* msg);
  void RestartScan();
  void DeleteChosenMedia();
  TimeValue lastScanTime_ = MinimumTime;
  TimeValue dayChangeDue_ = MinimumTime, dayChangeArmedAt_ = MinimumTime;
  std::unique_ptr<CWaitCursor> waitCursor_;
  BrowserDialogs defaultDialogs_;
  BrowserDialogs* dialogs_ = &defaultDialogs_;
  BrowserMaintenanceCommands* maintenance_ = nullptr;
  const std::atomic<bool>* cancelSource_ = nullptr;
  std::vector<std::function<void()>> windowCalls_;

  // The engines (made in this order, stopped and joined in reverse before the index goes).
  BrowserHost& host_;
  BrowserFrameHost& frame_;
  VersionIndex index_;
  BrowserState state_;
  std::unique_ptr<DatabaseWriter> writer_;
  std::unique_ptr<IndexScanner> scanner_;
  std::unique_ptr<ExternalScan> externalScan_;
  std::unique_ptr<WindowQuestions> questions_;
  std::unique_ptr<PrimaryBackupsUpdate> primaryUpdate_;
  std::unique_ptr<StoredVolume> storedVolume_;
  // After the volume computation, which a run's end asks for.
  std::unique_ptr<ArchivedMediaLink> archivedMedia_;
  std::atomic<bool> volumeComputed_{false};
  std::function<void(long long)> volumeNotice_;
  std::vector<int> mediaToDelete_;
  std::unique_ptr<BrowserListControls> controls_;
  BrowserListsView* lists_;
  BrowserModel model_;
  std::thread worker_;  // the preparation and the recovery run
  std::unique_ptr<FindFileDialog> findDialog_;
  std::unique_ptr<BrowserFindView> findView_;
  std::unique_ptr<BrowserFindController> finder_;
  std::unique_ptr<BrowserRecoverView> recoverView_;
  std::unique_ptr<BrowserRecoverController> recoverer_;

  // Supervision
  int operationType_ = kOpNone;
  bool dialogShown_ = false;
  std::unique_ptr<ProgressDialog> progress_;
  double progressShown_ = 0;
  std::mutex textMutex_;
  MyCString operationTitle_, operationStatus_;
  std::vector<MyCString> pendingMessages_;
  std::vector<MyCString> tempPaths_;
  std::vector<std::pair<int, int>> pendingTimers_;  // id, ms (negative: kill)
  bool pendingEnable_ = true;

  // Frame
  bool created_ = false;
  std::atomic<bool> shown_{false};  // read by the scan
  bool closing_ = false;
  BrowserPanes panes_;
  int fontExtra_ = 0;
  int displayInterval_ = 183;
  CRect client_, pathBox_;
  bool buttonsShown_ = true, filterRowShown_ = true, menuBarShown_ = true;
  int focusPane_ = 0;
  int helpElementShown_ = 0;
  std::array<CRect, 6> headingRects_{};
  std::array<bool, 6> headingHover_{}, headingPressed_{};
  std::array<bool, 6> sortAscending_{}, sortDescending_{};
  std::array<bool, 3> separatorHover_{}, separatorDrag_{};
  int lastDragX_ = 0;
  bool helpGuard_ = false;
  // The drive watcher's WM_DRIVES_CHANGED (wParam the drives gone, lParam those that came).
  DriveChangeRegistration driveNotices_;
  bool noManualFileDelete_ = false, noManualBackupDelete_ = false;
  int rescans_ = 0;

  CMyMenuBar menu_;
  FrameHelpButton help_;
  ScannenButton scan_;
  FrameWiederherstellenButton recover_;
  FrameCloseButton close_;
  CImageSetButton configuration_, up_, find_;
  CCheckButton oneDay_, primary_, external_;
  CDateEdit from_, until_;
  CStatic helpLine_;
  CHotSpotList hotSpots_;
  CPen framePen_, shadowPen_, headingLinePen_, arrowPen_, blueLinePen_, lightLinePen_;
};

// Fallback of the browser's date fields and checks: the whole days from `from` to `to`.
int WholeDaysBetween(DayNumber from, DayNumber to);
// The browser window's side of its restore controller (browser_recover.cpp).
std::unique_ptr<BrowserRecoverView> MakeWindowRecoverView(BackupBrowserWindow& window);
