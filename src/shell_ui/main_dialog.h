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
#include "shell_ui/job_window_controller.h"
#include "shell_ui/main_window_requests.h"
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

class CMainDialog : public CPageBase {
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
    kUpId = JobWindowController::kUpId,
    kDownId = JobWindowController::kDownId,
    kExtendId = 5021,
    kCollapseId = 5022,
    kWidePictureId = 5020,
    kPageLeftId = JobWindowController::kPageLeftId,
    kPageRightId = JobWindowController::kPageRightId,
    kPrevJobId = JobWindowController::kPrevJobId,
    kNextJobId = JobWindowController::kNextJobId,
    kJobListTabId = 1171,
    kSimpleDeletionTabId = JobWindowController::kSimpleDeletionTabId,
    // Messages
    kNoJobsText = JobWindowController::kNoJobsText,
    kNoSelectionText = JobWindowController::kNoSelectionText,
    kCopyRunningText = kJobListCopyRunningText,
    kBackgroundWorkText = kJobListBackgroundWorkText,
    kRenamePrompt = 3046,
    kNameClashText = kJobListNameClashText,
    kDeleteQuestion = kJobListDeleteQuestion,
    kPortableChangeText = JobWindowController::kPortableChangeText,
    kPortableChangeHide = JobWindowController::kPortableChangeHide,
    kStoreRefusedText = kJobListStoreRefusedText,
    kColumnTitles = 5025,
    kNameInputHelp = 463,
    // Timers
    kBrowserAtStartTimer = 14,
    kHiddenFlagTimer = 15,
    kExclusionsTimer = MainWindowRequests::kExclusionsTimer,
    kPageFocusTimer = 102,
    kStartChecksTimer = 107,
    kKeepHiddenTimer = kMainKeepHiddenTimer,
    kListPaintTimer = 112,
    kPasswordCheck1Timer = 130,
    kPasswordCheck2Timer = 131,
    kPasswordTimer = kMainPasswordTimer,
    kFtpCloseTimer = 134,
    kScheduleSaveTimer = 144,
    kReloadTimer = MainWindowRequests::kReloadTimer,
    kHiddenPageTimer = 148,
    kForegroundTimer = kMainForegroundTimer,
    kColumnLayoutTimer = 153,
  };
  // The tray menu's "Shutdown Chronoarchive" (WM_COMMAND from the update and other instances).
  static constexpr UINT kShutdownCommand = MainWindowRequests::kShutdownCommand;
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

  void FillJobList();
  void UpdateJobButtons();
  void UpdateJobTabs();
  void RefreshJobControls();
  // Enter and a double click: the settings of the selected job, or its name until a job's
  // settings were opened once.
  void OnOpenJob();
  void OnRenameJob();
  void OnDeleteJob();
  void OnRestoreJobOrder();

  // ---- the central window
  // Opens the endpoint other programs reach the main window by; FALSE when another instance of
  // the set took the title meanwhile (`otherInstance`, this start ends) or none could be made.
  BOOL OpenEndpoint(bool* otherInstance);
  // The answer to one request of another program.
  LRESULT OnRequest(UINT msg, WPARAM wParam, LPARAM lParam) { return requests_.OnRequest(msg, wParam, lParam); }
  void ShowMainWindow();
  // End of the desktop session: FALSE refuses it (the job settings window refused); TRUE after
  // its data were committed.
  BOOL OnQueryEndSession();
  void OnEndSession(BOOL ending);

  // ---- what tests and the pages read
  CJobListBox& JobList() { return list_; }
  // The job settings window's hand-over (the JobListLink of the program's job settings window).
  JobWindowController& Jobs() { return jobs_; }
  BOOL StoredOrder() const { return orderButton_.latched != 0; }
  const MainWindowTimers& Timers() const { return timers_; }
  CImageButton& Button(int id);
  // Started by the dialog's opening (not in portable mode); tests set its clock first.
  DriveWatcher driveWatcher;
  // Page 40 and job page 13 disable their password button while the five-minute period runs.
  std::function<void(BOOL enable)> enablePasswordButtons;
  // The password manager's keep-active mode is set to 0 when the five-minute period ends.
  std::function<void()> endPasswordPeriod;
  // Timer 107's check of the installed ZIP library: empty when it is the required version, else
  // the text the copy log gets.
  std::function<MyCString()> checkZipLibrary = [] { return CheckZipLibraryVersion(); };

 protected:
  void OnTimer(UINT_PTR id);
  // Extend and Collapse: the wide list reaches over the picture (a stored option).
  void OnListWidth(UINT id);
  LRESULT OnListSelection(WPARAM, LPARAM);
  LRESULT OnJobListSorted(WPARAM sorted, LPARAM);
  LRESULT OnJobWindowClosedMessage(WPARAM, LPARAM commit);
  // The tray menu's commands (also "Shutdown Chronoarchive" from the update and other instances).
  void OnTrayCommand(UINT id);
  LRESULT OnTrayNotify(WPARAM id, LPARAM mouseMessage) { return trayIcon_.OnTrayNotification(id, mouseMessage); }
  DECLARE_MESSAGE_MAP()

 private:
  // The steps of the opening.
  void ConnectServices();
  void PlaceControls();
  void LabelControls();
  void StartChecks();
  void CreateKeptPages();
  // The tray icon and the status watcher that blinks it end with the window.
  void EndTrayIcon();
  // The list narrow or wide, its buttons and picture as they belong to it.
  void ShowListWidth(bool wide, bool picture);

  ConfigProgram& program_;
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

  BOOL simpleDeletionTabs_ = TRUE;
  ControlNoticeReceivers::Registration checkNotices_;
  friend class MainDialogTimersView;
  friend class MainDialogServices;
  friend class MainDialogRequestsView;
  friend class MainDialogJobWindowView;
  std::unique_ptr<ShellWindowService> services_;
  std::unique_ptr<MainWindowTimersView> timersView_;
  MainWindowTimers timers_;
  std::unique_ptr<MainWindowRequestsView> requestsView_;
  MainWindowRequests requests_;
  std::unique_ptr<JobListCommandsView> jobCommandsView_;
  JobListCommands jobCommands_;
  std::unique_ptr<JobWindowView> jobWindowView_;
  JobWindowController jobs_;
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
// The main window's side of its rounds, of the requests of other programs and of the shell's
// services (main_window_messages.cpp).
std::unique_ptr<MainWindowTimersView> MakeMainDialogTimersView(CMainDialog& dialog);
std::unique_ptr<MainWindowRequestsView> MakeMainDialogRequestsView(CMainDialog& dialog);
std::unique_ptr<ShellWindowService> MakeMainDialogServices(CMainDialog& dialog);
// The job list's side of its commands and of the job settings window (main_dialog.cpp).
std::unique_ptr<JobListCommandsView> MakeJobListCommandsView(CMainDialog& dialog);
std::unique_ptr<JobWindowView> MakeJobWindowView(CMainDialog& dialog);
