/*
 * Runs the main dialog as the program's central window, from its creation to the end of the event
 * loop. RunMainWindow fills the frame's hooks, creates the dialog, opens its endpoint and handles
 * events until the frame has ended. Requests of other programs, timer rounds and calls of the
 * shell each come in through a small view class that holds a reference to the dialog and passes
 * the work to it, to its frame or to a frame hook. Hooks can be empty and are tested before a
 * call. DestroyWindow takes the connections down again while the window still exists.
 */
#include "shell_ui/main_dialog.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "base/date_time.h"
#include "base/message_box.h"
#include "base/missing_hook.h"
#include "config_io/config_file.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/ui/session_end.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/winapp.h"
#include "settings/window_values.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/window_placement.h"
#include "shell/automatic_save.h"
#include "shell/config_reload.h"
#include "shell/log_lines.h"
#include "shell/logon_start.h"
#include "shell/program_end.h"
#include "shell/single_instance.h"
#include "shell/standard_exclusions.h"
#include "shell_ui/about_dialog.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/start_page.h"
#include "shell_ui/update_check_dialog.h"
#include "toolkit/help_topics.h"

// The main dialog as the program's central window: the requests of other programs, the
// timers, the end of the session and the program's main loop.

namespace {

constexpr int kRunSettingsPage = 20;  // its Copy Now is the tray menu's Start Copy
constexpr int kArchivingPage = 30;  // takes an archive handling at its start

}  // namespace

// ---- the central window: requests of other programs

BOOL CMainDialog::OpenEndpoint(bool* otherInstance) {
  *otherInstance = false;
  const int parSet = program_.options.parSet;
  const std::string name = GetConfigWindowTitle(parSet, kConfigMainWindowFiller).str();
  // The handler keeps a plain pointer to the dialog, so the endpoint must be closed before the
  // dialog goes; DestroyWindow does that.
  auto handler = [this](UINT msg, WPARAM wParam, LPARAM lParam) { return OnRequest(msg, wParam, lParam); };
  // A free name opens at once. A taken name is first asked for a running instance and replaced
  // only when none answers. Any other error, like a failed replacement, is only reported: the
  // result is still TRUE and the program runs on without being reachable.
  if (endpoint_.Open(name, handler)) return TRUE;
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
  return TRUE;
}

// The main window's side of the requests of other programs.
class MainDialogRequestsView : public MainWindowRequestsView {
 public:
  explicit MainDialogRequestsView(CMainDialog& dialog) : dialog_(dialog) {}
  // A zero timer fires only when control is back in the event loop, so the handler has returned
  // its answer before the step runs.
  void AfterReply(std::function<void()> step) override { QTimer::singleShot(0, std::move(step)); }
  void ArmTimer(int id, int milliseconds) override {
    dialog_.SetTimer(static_cast<UINT_PTR>(id), static_cast<UINT>(milliseconds));
  }
  void ShowMainWindow() override { dialog_.ShowMainWindow(); }
  bool MinimizeShownPage() override {
    if (!dialog_.frame || !dialog_.frame->currentPageWindow) return false;
    dialog_.frame->currentPageWindow->ShowWindow(SW_MINIMIZE);
    return true;
  }
  int ShownPageIndex() override {
    const int jobPage = dialog_.jobs_.ShownJobPage();
    // An open job page comes before the frame's page and is shifted by 3: job page 0 gives 3, job
    // page 5 gives 8. A negative number means that no job page is shown.
    if (jobPage >= 0) return jobPage + 3;
    PageFrame* frame = dialog_.frame;
    return frame ? GetPageIndex(frame->currentPage, FALSE, frame->portable) : 1;
  }
  bool BrowserShown() override { return dialog_.frame && dialog_.frame->browserShown; }
  void ShowBrowser() override {
    if (dialog_.frame && dialog_.frame->hooks.showBackupBrowser) dialog_.frame->hooks.showBackupBrowser();
  }
  void ReloadJobPaths() override {
    JobConfiguration::View view = JobConfig().Lock();
    for (int i = 0; i < view.JobCount(); ++i) {
      SourcePathRecord* job = view.Job(i);
      // The stored values are read and written by job number, so a record with a negative number
      // has none to take over.
      if (job->JobNumber < 0) continue;
      const StoredRunValues stored = JobConfiguration::ReadStoredRunValues(job->JobNumber);
      // Only these two fields of the record are replaced; its other settings stay as they are in
      // memory.
      job->LocalDBPath = stored.localDBPath;
      job->FullBackupNext = stored.fullBackupNext;
      JobConfig().SetStoredRunValues(job->JobNumber, stored);
    }
    dialog_.jobs_.RefreshDataPath();
  }
  void ReloadBrowserData() override {
    PageFrame* frame = dialog_.frame;
    if (!frame) return;
    // A missing hook is reported here, while the other requests pass over theirs silently, because
    // the browser would go on showing old data.
    if (frame->hooks.reloadBrowserData)
      frame->hooks.reloadBrowserData();
    else
      ReportMissingHook("the browser's reload", "the Backup-Browser keeps the data it read before");
  }
  void RequestStoredVolume() override {
    if (dialog_.frame && dialog_.frame->hooks.requestStoredVolume) dialog_.frame->hooks.requestStoredVolume();
  }
  bool TellArchivingPage(int handling) override {
    if (!dialog_.frame || !dialog_.frame->hooks.archiveHandling) return false;
    dialog_.frame->hooks.archiveHandling(handling);
    return true;
  }
  void ShowArchivingPage() override { dialog_.SwitchToPage(kArchivingPage); }
  // Takes the way of the tray command, which clears the tray icon's activity bit before it ends
  // the program. Shutdown below goes straight to QuitProgram.
  void Quit() override { dialog_.OnTrayCommand(CMainDialog::kShutdownCommand); }
  void Shutdown() override { dialog_.QuitProgram(TRUE, TRUE); }

 private:
  CMainDialog& dialog_;
};

std::unique_ptr<MainWindowRequestsView> MakeMainDialogRequestsView(CMainDialog& dialog) {
  return std::make_unique<MainDialogRequestsView>(dialog);
}

void CMainDialog::ShowMainWindow() {
  if (!frame) return;
  if (frame->startHidden) SwitchToPage(frame->currentPage);
  // Read after the switch above, which can change the frame's current page window.
  CPageBase* shown = frame->currentPageWindow ? frame->currentPageWindow : this;
  // An open job settings window is shown in place of the page, and the page is then left unplaced
  // and untouched.
  if (jobs_.ShowOpenWindow()) return;
  if (!frame->pageWindowPlaced) {
    const WindowRect placed = LoadWindowPlacement(kMainWindowPlacementName, frame->pageWidth, frame->pageHeight, FALSE);
    // A start in the tray made the page without a size: it gets the page's size back.
    shown->SetWindowPos(nullptr, placed.left, placed.top, frame->pageWidth, frame->pageHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // The stored placement is applied once; later calls keep the place the user gave the window.
    frame->pageWindowPlaced = TRUE;
  }
  shown->ShowWindow(SW_SHOWNORMAL);
  shown->SetForegroundWindow();
}

void CMainDialog::OnTrayCommand(UINT id) {
  switch (id) {
    case kTrayRestoreCommand:
      // Has to come before ShowMainWindow, which can set pageWindowPlaced and so make this test
      // fail.
      if (frame && !frame->pageWindowPlaced) KillTimer(kKeepHiddenTimer);
      ShowMainWindow();
      if (frame) frame->configurationOpened = TRUE;
      break;
    case kTrayBrowserCommand:
      if (!frame) return;
      frame->configurationOpened = TRUE;
      if (frame->hooks.showBackupBrowser) frame->hooks.showBackupBrowser();
      break;
    case kTrayStartCopyCommand:
      // Copy Now needs the run settings page to have been made; without it the command does
      // nothing.
      if (frame && frame->pages[kRunSettingsPage] && frame->hooks.copyNow) frame->hooks.copyNow();
      break;
    case kTrayHelpCommand:
      // Every push needs its pop: the topic is meant for this one OnHelp call and must not stay on
      // the stack for later help requests.
      AppHelpContexts().PushHelpContext(kTrayHelpContext, TRUE);
      if (CWinApp* app = AfxGetApp()) app->OnHelp();
      AppHelpContexts().PopHelpContext();
      break;
    case kTrayAboutCommand:
      if (frame && frame->hooks.showAbout) frame->hooks.showAbout(frame->currentPageWindow);
      break;
    case kShutdownCommand:
      // Also the quit request of another program: the tray icon goes and the program ends.
      program_.activity.SetActivityBits(ACTIVITY_TRAY_ICON, FALSE);
      QuitProgram(TRUE, TRUE);
      break;
    default: break;
  }
}

void CMainDialog::EndTrayIcon() {
  trayArea_.reset();
  // The status watcher may be waiting for this thread to set the icon: it is stopped while this
  // thread keeps handling events.
  program_.activity.closing = true;
  // Written by the helper thread and read by this one, hence atomic. It lives on this stack, so
  // the thread must be joined before the method returns.
  std::atomic<bool> stopped{false};
  std::thread stopper([this, &stopped] {
    program_.activity.StopStatusWatcher();
    stopped = true;
  });
  platform::ui::PumpUntil([&stopped] { return stopped.load(); }, 0xFFFFFFFFu);
  stopper.join();
  // Another tray that has been set in the meantime stays with the shell.
  if (&program_.shell.Tray() == &trayIcon_) program_.shell.SetTray(nullptr);
  // Comes last: with the watcher stopped, it can no longer set an icon after this one is cleared.
  trayIcon_.SetIcon(0, nullptr);
}

// ---- the end of the session

BOOL CMainDialog::OnQueryEndSession() {
  // The result is not used: only the job settings window can refuse the end of the session.
  if (frame && frame->currentPageWindow) frame->currentPageWindow->CheckLeavePage(FALSE);
  return jobs_.CommitForSessionEnd();
}

void CMainDialog::OnEndSession(BOOL ending) {
  // FALSE means that the session goes on after all, so nothing is saved.
  if (!ending || !frame) return;
  CPageBase* shown = frame->currentPageWindow ? frame->currentPageWindow : this;
  // Portable mode keeps no window placement, but the program state below is saved in both modes.
  if (!frame->portable && shown->GetSafeHwnd()) {
    CRect rect;
    shown->GetWindowRect(&rect);
    SaveWindowPlacement(WindowRect{rect.left, rect.top, rect.right, rect.bottom}, kMainWindowPlacementName);
  }
  SaveProgramState(program_.shell);
}

// ---- the shell's services

// What the shell's services ask of the program's windows while the main window runs.
class MainDialogServices : public ShellWindowService {
 public:
  explicit MainDialogServices(CMainDialog& dialog) : dialog_(dialog) {}
  void RequestReload(const std::function<void()>& reload) override { dialog_.timers_.RequestReload(reload); }
  void ArmTimer(int id, int milliseconds) override {
    dialog_.SetTimer(static_cast<UINT_PTR>(id), static_cast<UINT>(milliseconds));
  }
  void ReloadPages() override {
    // The dialog is itself one of the frame's pages. It loads first, also without a frame, and the
    // loop leaves it out so that it does not load twice. Pages not made yet are null.
    dialog_.LoadPageData();
    if (!dialog_.frame) return;
    for (CPageBase* page : dialog_.frame->pages)
      if (page && page != &dialog_) page->LoadPageData();
  }
  void FillJobList() override { dialog_.FillJobList(); }
  int ChosenJob() override { return dialog_.jobs_.SelectedJob(); }
  void RefreshExclusionPage() override { NotifyJobWindowExclusionsReloaded(); }
  bool MainWindowExists() override { return true; }
  // The wakeScheduler hook doubles as the sign that the shutdown page exists, so WakeScheduler
  // needs no test of its own.
  bool HasShutdownPage() override { return Hooks() && Hooks()->wakeScheduler; }
  bool HasShutdownSchedule() override { return Hooks() && Hooks()->hasShutdownSchedule && Hooks()->hasShutdownSchedule(FALSE); }
  void ShowShutdownIconNotice() override {
    if (Hooks() && Hooks()->showShutdownIconNotice) Hooks()->showShutdownIconNotice();
  }
  void WakeScheduler() override {
    if (HasShutdownPage()) Hooks()->wakeScheduler();
  }
  void FollowViewerWindow(const MyCString& title, int ticks) override { dialog_.timers_.FollowViewerWindow(title, ticks); }
  void ShowAbout() override { dialog_.OnTrayCommand(CMainDialog::kTrayAboutCommand); }

 private:
  FrameHooks* Hooks() { return dialog_.frame ? &dialog_.frame->hooks : nullptr; }
  CMainDialog& dialog_;
};

std::unique_ptr<ShellWindowService> MakeMainDialogServices(CMainDialog& dialog) {
  return std::make_unique<MainDialogServices>(dialog);
}

// ---- timers

// The main window's side of its rounds.
class MainDialogTimersView : public MainWindowTimersView {
 public:
  explicit MainDialogTimersView(CMainDialog& dialog) : dialog_(dialog) {}
  void ArmTimer(int id, int milliseconds) override {
    dialog_.SetTimer(static_cast<UINT_PTR>(id), static_cast<UINT>(milliseconds));
  }
  void StopTimer(int id) override { dialog_.KillTimer(static_cast<UINT_PTR>(id)); }
  bool HideMainWindow() override {
    // Must be read before the hiding, which would make the answer false each time.
    const bool wasVisible = dialog_.IsWindowVisible();
    dialog_.ShowWindow(SW_HIDE);
    return wasVisible;
  }
  bool RaiseWindow(const MyCString& title) override {
    // Looks first among the windows reachable through the interprocess layer, then among the
    // program's own. False means that neither has the title now.
    if (WindowObject window = platform::ipc::FindWindow(title.str())) {
      window->ShowWindow(platform::ipc::SW_SHOWNORMAL);
      return true;
    }
    if (CWnd* local = CWnd::FindWindow(nullptr, title)) {
      local->ShowWindow(SW_SHOWNORMAL);
      local->SetForegroundWindow();
      return true;
    }
    return false;
  }
  bool ConfigurationInUse() override {
    // The browser and the recoveries and archiving runs read the configuration.
    PageFrame* frame = dialog_.frame;
    return frame && frame->hooks.showBackupBrowser &&
           (frame->BrowserBusy() || frame->BrowserScanning() || frame->operationRunning);
  }
  void ReloadLoadedConfiguration() override {
    ReLoadAfterLoad(dialog_.program_.shell);
    dialog_.program_.shell.MarkConfigurationChanged();
  }
  void PasswordPeriod(bool running) override {
    // The end of the period is passed on before the password buttons are enabled again. Either
    // function may be unset.
    if (!running && dialog_.endPasswordPeriod) dialog_.endPasswordPeriod();
    if (dialog_.enablePasswordButtons) dialog_.enablePasswordButtons(running ? FALSE : TRUE);
  }

 private:
  CMainDialog& dialog_;
};

std::unique_ptr<MainWindowTimersView> MakeMainDialogTimersView(CMainDialog& dialog) {
  return std::make_unique<MainDialogTimersView>(dialog);
}

// The log lines are written before the start message is shown, since the message box holds this
// method until the user closes it. An empty text from either source means that there is nothing to
// tell.
void CMainDialog::StartChecks() {
  // Backups written with another ZIP library version may not open in the restore: the copy log
  // says so where the user looks for the runs' problems.
  const MyCString zipProblem = checkZipLibrary ? checkZipLibrary() : MyCString();
  if (!zipProblem.IsEmpty()) {
    StringArray lines;
    lines.Add("\r\n" + MyCString('=', 67));
    lines.Add(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S") + " Chronoarchive.exe:");
    lines.Add("***** Wrong Version of ZipArchive.dll and zlib.dll - " + zipProblem);
    WriteToCopyLog(&lines, nullptr, kCopyLogAlways);
  }
  const MyCString message = TakeStartMessage();
  if (message.IsEmpty()) return;
  ShowMessageBox(this, message, MB_OK | MB_ICONINFORMATION);
}

void CMainDialog::OnTimer(UINT_PTR id) {
  // The shared timer logic goes first. An id it handles is not stopped here, so it can keep
  // repeating until that logic calls StopTimer.
  if (timers_.OnTimer(static_cast<int>(id))) return;
  // The remaining timers run once. Stopping comes before the work because a message box opened
  // below handles events itself and would otherwise let the same timer fire again.
  KillTimer(id);
  switch (id) {
    case kBrowserAtStartTimer:
      if (frame && frame->hooks.showBackupBrowser) frame->hooks.showBackupBrowser();
      break;
    case kHiddenFlagTimer:
      if (frame) frame->mainVisible = FALSE;
      break;
    case kExclusionsTimer: ReloadExcludeLists(program_.shell); break;
    case kPageFocusTimer:
      // Only when another page is shown does the focus go there and this window hide; with the job
      // list as the current page, hiding would take away the window in use.
      if (frame && frame->currentPage != kJobListPage && frame->currentPageWindow && frame->currentPageWindow != this) {
        frame->currentPageWindow->SetFocus();
        ShowWindow(SW_HIDE);
      }
      break;
    case kStartChecksTimer: StartChecks(); break;
    case kListPaintTimer: list_.Invalidate(FALSE); break;
    case kScheduleSaveTimer:
      JobConfig().SaveScheduleRecords(FALSE, FALSE);
      program_.shell.schedulesChanged = false;
      break;
    case kColumnLayoutTimer: list_.SetColumnWidthAndLayout(0, -1); break;
    case kAutoSaveTimer: RunAutomaticSave(program_.shell); break;
    default:
      // The timer is already stopped at this point, so a page timer that should repeat has to be
      // armed again.
      CPageBase::OnTimer(id);
      break;
  }
}

BOOL CMainDialog::DestroyWindow() {
  // Goes first, so that no drive change is reported to windows that are being taken down.
  driveWatcher.Stop();
  // This handles events while it waits, so it runs while the services, the endpoint and the job
  // window are still in place.
  EndTrayIcon();
  // The shell may have been given other services since; then neither they nor the configuration's
  // callbacks are touched.
  if (&program_.shell.Windows() == services_.get()) {
    program_.shell.SetWindows(nullptr);
    ConfigFile().reloadAfterLoad = nullptr;
    ConfigFile().jobSettingsDialogOpen = nullptr;
    ConfigFile().hasShutdownSchedule = nullptr;
  }
  checkNotices_.Release();
  endpoint_.Close();
  jobs_.DestroyWindow();
  return CPageBase::DestroyWindow();
}

// ---- the program's main window

int RunMainWindow(ConfigProgram& program, const JobSettingsWindowMaker& makeJobWindow, const BrowserHooksInstaller& installBrowser) {
  RegisterStartPage();
  // Lives on this stack and is held by reference in the hooks and by pointer in the dialog, so the
  // pages must be destroyed before the function returns.
  PageFrame frame;
  frame.shell = &program.shell;
  frame.portable = program.options.portableMode;
  frame.parSet = program.options.parSet;
  frame.startHidden = program.startHidden;
  frame.noJobsDefined = program.noJobsDefined;
  // Without a notification area the window never hides out of reach.
  frame.hooks.trayIconOn = TrayIconReachable;
  // A start that opens the browser may stay hidden without a notification area, as the user then
  // has that window.
  if (frame.startHidden && !program.options.openBrowserAtStart && !platform::ui::TrayAreaPresent()) frame.startHidden = FALSE;
  frame.hooks.showAbout = [&program](CWnd* parent) { ShowAboutDialog(parent, program.productDisplayName, App().portable); };
  frame.hooks.updateCheck = [](CWnd* parent) {
    CUpdateCheckDialog dialog(parent);
    dialog.DoModal();
  };
  // Before the window is made: its start (/B) and the start page ask for the browser.
  std::shared_ptr<void> browser = installBrowser ? installBrowser(frame) : nullptr;
  auto* main = new CMainDialog(program, makeJobWindow);
  // Has to be set before Create, because OnCreate reads the frame for the portable layout.
  main->frame = &frame;
  frame.hooks.openJobSettings = [main](int jobPage) { main->Jobs().OpenOnPage(jobPage); };
  frame.hooks.selectJob = [main](int job) { main->JobList().SelectNumber(job); };
  // Without an installed opener the hook stays empty, which shows callers that there is no wizard.
  if (InstalledWizardOpener())
    frame.hooks.startWizard = [main, &frame](CWnd* owner, BOOL fromSelection) {
      InstalledWizardOpener()(frame, main->Jobs(), owner, fromSelection);
    };
  if (!main->Create(main->GetTemplateId(), nullptr)) {
    // The frame must not keep pointers to the dialog that is deleted here.
    frame.pages[kJobListPage] = nullptr;
    frame.mainWindow = nullptr;
    delete main;
    return kStartConfigNotLoaded;
  }
  bool otherInstance = false;
  // Only a running instance ends this start. A failure to open the endpoint alone does not.
  if (!main->OpenEndpoint(&otherInstance) && otherInstance) {
    frame.DestroyPages();
    return kStartDone;
  }
  // Set only now that this start is sure to stay; the two early returns above leave it as it was.
  program.shell.saveStateAtEnd = true;
  CWinApp* app = AfxGetApp();
  if (app) app->m_pMainWnd = main;
  frame.pageIsAppWindow = TRUE;
  // Declared after the frame and so destroyed before it, which keeps the captured reference valid.
  platform::ui::SessionEndWatch sessionEnd(main, [&frame] { frame.EndSession(); });
  main->SwitchToPage(program.currentPage);
  // The main loop: events are handled here until something sets frame.ended.
  platform::ui::PumpUntil([&frame] { return frame.ended == TRUE; }, 0xFFFFFFFFu);
  // Cleared before the pages are destroyed, so that the application does not point to a deleted
  // window.
  if (app) app->m_pMainWnd = nullptr;
  browser.reset();
  frame.DestroyPages();
  return kStartDone;
}
