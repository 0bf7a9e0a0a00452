#pragma once
// CMainDialog: page 10 of the main window, the list of the backup jobs, and the window that
// lives as long as the program's main loop.
//
// The list shows the jobs in their stored order (the order the copy runs take them) or sorted
// by a column, and a last row ".." that stands for "no job". New, Name, Delete and the two
// arrows create, rename, delete and move jobs; every change of the order renames the job keys
// and moves the job masks in one store transaction (shell/job_keys.h), and each is refused with
// its message while a copy run of the parameter set holds the copy semaphore or, for the
// arrows, while the old destinations load or the browser scans. A check box switches a job on
// or off (bit 0x40 of its Flags). Enter and a double click rename until a job's settings were
// opened once, then open them.
//
// As the program's central window it answers the other programs on its endpoint (the
// single-instance and page requests, the reloads, the archive handling, the quit request),
// carries the program's timers (the ShellWindowService of the shell's services) and commits an
// open job settings window when the desktop session ends. It owns the tray icon, whose menu
// commands it carries out, and the drive watcher, whose changes go to the windows that show
// drives. Where the desktop has no notification area, or loses it, the program acts as with
// the tray icon switched off: a window hidden into the tray comes back and closing ends it.
#include <array>
#include <functional>
#include <memory>

#include "fileio/drive_watcher.h"
#include "platform/ui/endpoint_watch.h"
#include "platform/ui/tray_icon.h"
#include "settings/source_path_record.h"
#include "shell/config_program_start.h"
#include "shell/control_notices.h"
#include "shell_ui/job_list_commands.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/job_settings_window.h"
#include "shell_ui/main_window_timers.h"
#include "shell_ui/page_base.h"
#include "shell_ui/tray_icon.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/data_list_box.h"
#include "zipfile/zip_archive_interface.h"

class CMainDialog;

// The job list: a data list box whose last row ".." stays last and has no check box.
class CJobListBox : public WDataListBox {
 public:
  CJobListBox();
  // Settings, column titles, the identifier column hidden while no job has an identifier; then
  // the data list's own set-up with the dialog as owner.
  void Init(CMainDialog* dialog);
};

class CMainDialog : public CPageBase, public ShellWindowService, public JobListLink {
 public:
  enum : int {
    kTemplate = 102,
    kTitleBitmap = 4018,
    kPageBitmap = 120,
    kListId = 1000,
    kNewId = 1002,
    kRenameId = 1003,
    kDeleteId = 1005,
    kOrderId = 1239,
    kUpId = 1241,
    kDownId = 1242,
    kExtendId = 5021,
    kCollapseId = 5022,
    kWidePictureId = 5020,
    kPageLeftId = 1271,
    kPageRightId = 1274,
    kPrevJobId = 1277,
    kNextJobId = 1280,
    kJobListTabId = 1171,
    kSimpleDeletionTabId = 4891,
    // Messages
    kNoJobsText = 2486,
    kNoSelectionText = 2487,
    kCopyRunningText = kJobListCopyRunningText,
    kBackgroundWorkText = kJobListBackgroundWorkText,
    kRenamePrompt = 3046,
    kNameClashText = kJobListNameClashText,
    kDeleteQuestion = kJobListDeleteQuestion,
    kPortableChangeText = 5024,
    kPortableChangeHide = 37,
    kStoreRefusedText = kJobListStoreRefusedText,
    kColumnTitles = 5025,
    kNameInputHelp = 463,
    // Timers
    kBrowserAtStartTimer = 14,
    kHiddenFlagTimer = 15,
    kExclusionsTimer = 16,
    kPageFocusTimer = 102,
    kStartChecksTimer = 107,
    kKeepHiddenTimer = kMainKeepHiddenTimer,
    kListPaintTimer = 112,
    kPasswordCheck1Timer = 130,
    kPasswordCheck2Timer = 131,
    kPasswordTimer = kMainPasswordTimer,
    kFtpCloseTimer = 134,
    kScheduleSaveTimer = 144,
    kReloadTimer = kMainReloadTimer,
    kHiddenPageTimer = 148,
    kForegroundTimer = kMainForegroundTimer,
    kColumnLayoutTimer = 153,
  };
  // The tray menu's "Shutdown Chronoarchive" (WM_COMMAND from the update and other instances).
  static constexpr UINT kShutdownCommand = 2261;
  static constexpr UINT kTrayRestoreCommand = 2256;
  // The tray icon: its id (also its menu), the message its mouse events arrive as, the menu's
  // other commands and the help page of its Help.
  static constexpr UINT kTrayId = 2262;
  static constexpr UINT kTrayNotifyMessage = WM_USER + 5;
  static constexpr UINT kTrayBrowserCommand = 2257;
  static constexpr UINT kTrayStartCopyCommand = 2258;
  static constexpr UINT kTrayHelpCommand = 2259;
  static constexpr UINT kTrayAboutCommand = 2260;
  static constexpr int kTrayHelpContext = 4566;

  CMainDialog(ConfigProgram& program, JobSettingsWindowMaker makeJobWindow);
  ~CMainDialog() override;

  // ---- the page
  int OnCreate(LPCREATESTRUCT cs) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void LoadPageData() override;
  BOOL DestroyWindow() override;

  void FillJobList() override;
  int ChosenJob() override { return SelectedJob(); }
  void UpdateJobButtons();
  void UpdateJobTabs();
  void RefreshJobControls();
  void OpenJobSettings(BOOL report);
  void OnOpenJob();
  void OnNewJob();
  void OnRenameJob();
  void OnDeleteJob();
  void OnJobUp();
  void OnJobDown();
  void OnJobWindowClosed(BOOL commit);
  void OnPrevJob();
  void OnNextJob();
  void OnJobPageTab(int page);
  void OnRestoreJobOrder();
  void OnExtendList();
  void OnCollapseList();

  // ---- the central window
  // Opens the endpoint other programs reach the main window by; FALSE when another instance of
  // the set took the title meanwhile (`otherInstance`, this start ends) or none could be made.
  BOOL OpenEndpoint(bool* otherInstance);
  // The answer to one request of another program.
  LRESULT OnRequest(UINT msg, WPARAM wParam, LPARAM lParam);
  void ShowMainWindow();
  int OnPageQuery(WPARAM wParam);
  // Requests +9 and +14: the browser, when it exists, reads its data again in 2 s.
  void ReloadBrowserData();
  // End of the desktop session: FALSE refuses it (the job settings window refused); TRUE after
  // its data were committed.
  BOOL OnQueryEndSession();
  void OnEndSession(BOOL ending);
  void OnQuitRequest();
  // The notification area came or went; gone, a window hidden into the tray is shown again.
  void OnTrayAreaChanged(bool present);

  // ---- ShellWindowService
  void RequestReload(const std::function<void()>& reload) override { timers_.RequestReload(reload); }
  void ArmTimer(int id, int milliseconds) override;
  void ReloadPages() override;
  void RefreshExclusionPage() override;
  bool MainWindowExists() override { return true; }
  bool HasShutdownPage() override;
  bool HasShutdownSchedule() override;
  void ShowShutdownIconNotice() override;
  void WakeScheduler() override;
  void FollowViewerWindow(const MyCString& title, int ticks) override { timers_.FollowViewerWindow(title, ticks); }
  void ShowAbout() override;

  // ---- JobListLink: what the program's job settings window asks of the list
  int SelectedRow() const override { return list_.GetCurSel(); }
  int RowCount() const override { return list_.GetCount(); }
  bool CopyOrder() const override { return StoredOrder() != 0; }
  void SelectRow(int row) override;
  int JobAtRow(int row) const override;
  SourcePathRecord& TemplateRecord() override { return newJobTemplate_; }
  PointerArray& TemplateSchedules() override { return templateSchedules_; }
  int RememberedDetailedPage() const override { return rememberedDetailedPage_; }
  void SetRememberedDetailedPage(int page) override { rememberedDetailedPage_ = page; }
  bool MayInsertJob() override;
  void JobSaved(int index, const SourcePathRecord& working, const PointerArray& schedules) override;
  void JobWindowClosed(bool saved, int mainPage, bool endProgram) override;

  // ---- what tests and the pages read
  CJobListBox& JobList() { return list_; }
  JobSettingsWindow* OpenJobWindow() const { return jobWindow_.get(); }
  bool JobWindowOpen() const { return jobWindow_ || linkedWindowOpen_; }
  BOOL StoredOrder() const { return orderButton_.latched != 0; }
  BOOL RenameOnEnter() const { return renameOnEnter_; }
  const MainWindowTimers& Timers() const { return timers_; }
  CImageButton& Button(int id);
  CTrayIcon& TrayIcon() { return trayIcon_; }
  // Started by the dialog's opening (not in portable mode); tests set its clock first.
  DriveWatcher driveWatcher;
  // Page 40 and job page 13 disable their password button while the five-minute period runs.
  std::function<void(BOOL enable)> enablePasswordButtons;
  // The password manager's keep-active mode is set to 0 when the five-minute period ends.
  std::function<void()> endPasswordPeriod;
  // Timer 107's check of the installed ZIP library: empty when it is the required version, else
  // the text the copy log gets.
  std::function<MyCString()> checkZipLibrary = [] { return CheckZipLibraryVersion(); };
  // The archive handling a request set (2 or 3; the start-up's /A before).
  int archiveHandling = 0;
  // Set by the job settings window's Close command: the program ends when the window closes.
  BOOL quitAfterJobWindow = FALSE;
  // A new or edited job was committed into the job list (the wizard reads it).
  BOOL jobAdded = FALSE;

 protected:
  void OnTimer(UINT_PTR id);
  void OnCommandNew() { OnNewJob(); }
  void OnCommandRename() { OnRenameJob(); }
  void OnCommandDelete() { OnDeleteJob(); }
  void OnTab(UINT id);
  void OnTab4891();
  void OnPageLeft() { OnJobPageTab(15); }
  void OnPageRight() { OnJobPageTab(11); }
  void OnListDoubleClick();
  LRESULT OnListSelection(WPARAM, LPARAM);
  LRESULT OnJobListSorted(WPARAM sorted, LPARAM);
  LRESULT OnJobWindowClosedMessage(WPARAM, LPARAM commit);
  LRESULT OnSessionQuery(WPARAM, LPARAM) { return OnQueryEndSession(); }
  LRESULT OnSessionEnd(WPARAM ending, LPARAM) {
    OnEndSession(ending != 0 ? TRUE : FALSE);
    return 0;
  }
  void OnCommandShutdown() { OnQuitRequest(); }
  void OnTrayRestore();
  LRESULT OnTrayNotify(WPARAM id, LPARAM mouseMessage) { return trayIcon_.OnTrayNotification(id, mouseMessage); }
  void OnTrayBrowser();
  void OnTrayStartCopy();
  void OnTrayHelp();
  void OnTrayAbout() { ShowAbout(); }
  DECLARE_MESSAGE_MAP()

 private:
  // The message box at the list's place.
  int Box(int textId, UINT flags, int hideNumber = 0);
  int SelectedJob() const;
  // Commits the job settings window's data; for a new job the record is inserted at `place`.
  // `full`: as on OK; at the end of a session the job-added mark and the backups check are left
  // out (the simple mode's deletion values are set in both).
  enum : int { kCommitted, kCommitUnchanged, kCommitRefused };
  int CommitJobWindow(int place, BOOL full);
  // After a job was saved: the list refilled with it selected, the template takes its options
  // and rules, the buttons follow, the portable notice.
  void AfterJobSaved(int index, const SourcePathRecord& working, const PointerArray& schedules);
  // The job settings window has closed: the list or `mainPage` shows again, or the program ends.
  void AfterJobWindow(int mainPage, bool endProgram);
  void StartChecks();
  void CreateKeptPages();
  // The tray icon and the status watcher that blinks it end with the window.
  void EndTrayIcon();

  ConfigProgram& program_;
  JobSettingsWindowMaker makeJobWindow_;
  std::unique_ptr<JobSettingsWindow> jobWindow_;
  platform::ui::GuiEndpoint endpoint_;

  std::array<CImageButton*, 7> tabButtons_{};
  JobListTabButton jobListTab_;
  PathsTabButton pathsTab_;
  ExclusionTabButton exclusionTab_;
  JobOptionsTabButton optionsTab_;
  FullBackupTabButton fullBackupTab_;
  DeletionTabButton deletionTab_;
  SimpleDeletionTabButton simpleDeletionTab_;
  PageLeftButton pageLeft_;
  PrevJobButton prevJob_;
  NextJobButton nextJob_;
  PageRightButton pageRight_;
  JobUpButton upButton_;
  JobDownButton downButton_;
  ExtendListButton extendButton_;
  CollapseListButton collapseButton_;
  CStatic widePicture_;
  CBitmap wideBitmap_;
  JobOrderButton orderButton_;
  NeuButton newButton_;
  BezeichnungButton renameButton_;
  LoeschenButton deleteButton_;
  CJobListBox list_;

  SourcePathRecord newJobTemplate_;
  PointerArray templateSchedules_;  // TargetRecord*, owned
  int editedJob_ = -1;  // the job the job settings window edits; -1: a new job
  bool linkedWindowOpen_ = false;  // the program's job settings window is open
  int rememberedDetailedPage_ = 15;
  BOOL renameOnEnter_ = TRUE;
  BOOL simpleDeletionTabs_ = TRUE;
  ControlNoticeReceivers::Registration checkNotices_;
  friend class MainDialogTimersView;
  std::unique_ptr<MainWindowTimersView> timersView_;
  MainWindowTimers timers_;
  std::unique_ptr<JobListCommandsView> jobCommandsView_;
  JobListCommands jobCommands_;
  CTrayIcon trayIcon_{kTrayId};
  std::unique_ptr<platform::ui::TrayAreaWatch> trayArea_;
};

// Fills the frame's Backup-Browser hooks (the browser lives in a library above this one); what it
// answers is kept while the main window runs and released before the frame goes.
using BrowserHooksInstaller = std::function<std::shared_ptr<void>(PageFrame& frame)>;

// The main window: the frame with the job list as page 10, on the start-up's page (hidden when
// it says so), until the program's end; the exit status (StartupWindows::runMainWindow).
int RunMainWindow(ConfigProgram& program, const JobSettingsWindowMaker& makeJobWindow,
                  const BrowserHooksInstaller& installBrowser = {});
// The main window's side of its rounds (main_window_messages.cpp).
std::unique_ptr<MainWindowTimersView> MakeMainDialogTimersView(CMainDialog& dialog);
// The job list's side of its commands (main_dialog.cpp).
std::unique_ptr<JobListCommandsView> MakeJobListCommandsView(CMainDialog& dialog);
