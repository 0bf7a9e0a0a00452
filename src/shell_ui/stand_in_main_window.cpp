/*
 * Runs the program's main window from its creation to its end and answers what other processes ask
 * of it. RunMainWindow fills a PageFrame with hooks, creates the window, opens its endpoint,
 * switches to the first page and pumps messages until the frame reports its end. Requests arriving
 * at the endpoint pass through a handler to OnRequest, which acts on the pages through the shared
 * frame pointer. The frame, the job list and the service object are locals captured by reference,
 * so the pages must be destroyed and the shell's window service taken back before that function
 * returns.
 */
#include "shell_ui/stand_in_main_window.h"

#include <cstdio>

#include "interop/companion.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/winapp.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell/config_reload.h"
#include "shell/logon_start.h"
#include "shell/single_instance.h"
#include "shell_ui/about_dialog.h"
#include "shell_ui/job_list_link.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/start_page.h"
#include "shell_ui/update_check_dialog.h"
#include "shell/automatic_save.h"

CStandInMainWindow::CStandInMainWindow(ConfigProgram& program)
    : CPageBase(CPlaceholderPage::kTemplate, kJobListPage), program_(program) {}

CStandInMainWindow::~CStandInMainWindow() { endpoint_.Close(); }

BOOL CStandInMainWindow::OnInitDialog() {
  CPageBase::OnInitDialog();
  MyCString text = program_.productDisplayName;
  if (program_.options.parSet != 0)
    text.Format("%s, parameter set %d", static_cast<LPCTSTR>(program_.productDisplayName), program_.options.parSet);
  if (CWnd* name = GetDlgItem(CPlaceholderPage::kNameId)) name->SetWindowText(text);
  LoadPageData();
  return TRUE;
}

// FALSE is returned only together with *otherInstance = true. When the endpoint cannot be opened
// for another reason, a line goes to stderr and the start continues, just without being reachable
// by other programs.
BOOL CStandInMainWindow::OpenEndpoint(bool* otherInstance) {
  *otherInstance = false;
  const int parSet = program_.options.parSet;
  const std::string name = GetConfigWindowTitle(parSet, kConfigMainWindowFiller).str();
  auto handler = [this](UINT msg, WPARAM wParam, LPARAM lParam) { return OnRequest(msg, wParam, lParam); };
  if (endpoint_.Open(name, handler)) return TRUE;
  // The error code decides between two cases: a name already taken leads to the attempt to wake
  // its holder, anything else is only reported.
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

void CStandInMainWindow::ComeToFront() {
  // Falls back to this window while there is no frame or no page has become current yet.
  CPageBase* shown = frame && frame->currentPageWindow ? frame->currentPageWindow : this;
  if (frame) frame->pageWindowPlaced = TRUE;
  shown->ShowWindow(SW_SHOWNORMAL);
  shown->SetForegroundWindow();
}

LRESULT CStandInMainWindow::OnRequest(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kConfigInstanceRequest:
      // Only a start of the same parameter set is recognised: an instance running set 1 answers a
      // question about set 2 with 0, so both can run side by side.
      return static_cast<int>(wParam) == program_.options.parSet ? kConfigInstanceReply : 0;
    case kConfigPageRequest:
      ComeToFront();
      return frame ? GetPageIndex(frame->currentPage, FALSE, frame->portable) : 1;
    case kConfigArchiveHandlingRequest: {
      // An lParam that is neither the run nor the message request gives type 0, and the request is
      // then refused with 0 before any state changes.
      const int type = lParam == kConfigArchiveRunRequest       ? kArchHandlingRun
                       : lParam == kConfigArchiveMessageRequest ? kArchHandlingMessage
                                                                : 0;
      if (!type || !frame) return 0;
      // A page made now takes the request at its start; one that exists is told.
      program_.options.archiveHandling = type;
      if (frame->hooks.archiveHandling) frame->hooks.archiveHandling(type);
      else SwitchToPage(30);
      return kConfigCommonReply;
    }
    case kConfigReloadRequest:
      if (lParam == kConfigReloadRequestValue) ReLoadAfterLoad(program_.shell);
      return 0;
    case platform::ipc::kShowWindowRequest:
      // Minimising needs a current page. Every other show value, and a minimise request without a
      // page, brings the window to the front instead.
      if (static_cast<int>(wParam) == platform::ipc::SW_MINIMIZE && frame && frame->currentPageWindow) {
        frame->currentPageWindow->ShowWindow(SW_MINIMIZE);
      } else {
        ComeToFront();
      }
      return 0;
    case WM_COMMAND:
      // The tray menu's "Shutdown Chronoarchive", as other instances and the update ask for it.
      if ((wParam & 0xFFFF) == kShutdownCommand) QuitProgram(TRUE, TRUE);
      return 0;
    default:
      return 0;
  }
}

namespace {

// What the shell's services ask of the main window: it exists while the frame runs, and its
// timers are page 10's.
class MainWindowServices : public ShellWindowService {
 public:
  explicit MainWindowServices(PageFrame& frame) : frame_(frame) {}
  bool MainWindowExists() override { return frame_.mainWindow != nullptr; }
  void ArmTimer(int id, int milliseconds) override {
    // A timer asked for while there is no main window is dropped. One that is set arrives in
    // CStandInMainWindow::OnTimer.
    if (frame_.mainWindow) frame_.mainWindow->SetTimer(static_cast<UINT_PTR>(id), static_cast<UINT>(milliseconds));
  }
  void RefreshExclusionPage() override { NotifyJobWindowExclusionsReloaded(); }
  void ShowAbout() override {
    if (frame_.hooks.showAbout) frame_.hooks.showAbout(frame_.currentPageWindow);
  }

 private:
  PageFrame& frame_;
};

}  // namespace

BEGIN_MESSAGE_MAP(CStandInMainWindow, CPageBase)
  ON_WM_TIMER()
END_MESSAGE_MAP()

void CStandInMainWindow::OnTimer(UINT_PTR id) {
  // A window timer repeats until it is killed, so killing it first makes each arming lead to a
  // single save, even if the save pumps messages.
  if (id == kAutoSaveTimer) {
    KillTimer(kAutoSaveTimer);
    RunAutomaticSave(program_.shell);
    return;
  }
  CPageBase::OnTimer(id);
}

int RunMainWindow(ConfigProgram& program) {
  RegisterStartPage();
  PageFrame frame;
  frame.shell = &program.shell;
  frame.portable = program.options.portableMode;
  frame.parSet = program.options.parSet;
  frame.startHidden = program.startHidden;
  frame.noJobsDefined = program.noJobsDefined;
  // The option is read at each call, so a changed setting takes effect without rebuilding the
  // hook.
  frame.hooks.trayIconOn = [] { return JobConfig().GetGenFlagOption(kOptionTrayIcon) ? TRUE : FALSE; };
  frame.hooks.showAbout = [&program](CWnd* parent) { ShowAboutDialog(parent, program.productDisplayName, App().portable); };
  frame.hooks.updateCheck = [](CWnd* parent) {
    CUpdateCheckDialog dialog(parent);
    dialog.DoModal();
  };
  // Until the job list is built, the jobs group opens the first job (a new one when there is
  // none) in the job settings window, and the start page shows again after it.
  JobListStandIn jobList;
  frame.lastJobPage = 11;
  jobList.closed = [&frame](bool, int mainPage, bool endProgram) {
    if (!frame.mainWindow) return;
    // Ending the program takes precedence over the page asked for, so mainPage is not looked at in
    // that case.
    if (endProgram) {
      frame.mainWindow->QuitProgram(FALSE, TRUE);
      return;
    }
    frame.lastJobPage = 11;
    // The job list page is this very window, so a wish to go there is turned into the start page.
    // Other page numbers pass through unchanged.
    frame.mainWindow->SwitchToPage(mainPage == kJobListPage ? kStartPage : mainPage);
    if (frame.currentPageWindow) frame.currentPageWindow->ShowWindow(SW_SHOWNORMAL);
  };
  frame.hooks.openJobSettings = [&frame, &jobList](int jobPage) {
    // Index 0 is the first job and -1 stands for none: with three jobs the window opens job 0,
    // with an empty list it gets -1.
    jobList.selected = JobConfig().GetJobCount() > 0 ? 0 : -1;
    OpenJobWindow(frame, jobList, jobList.selected, jobPage);
  };
  MainWindowServices services(frame);
  program.shell.SetWindows(&services);
  auto* main = new CStandInMainWindow(program);
  main->frame = &frame;
  // The frame pointer is set before Create, so OnInitDialog already finds it. If Create fails the
  // window is deleted here; once it is stored in frame.pages, DestroyPages takes care of it.
  if (!main->Create(main->GetTemplateId(), nullptr)) {
    delete main;
    // The service object is a local while the shell belongs to the caller, so each way out from
    // here on has to unhook it.
    program.shell.SetWindows(nullptr);
    return kStartConfigNotLoaded;
  }
  frame.mainWindow = main;
  frame.pages[kJobListPage] = main;
  bool otherInstance = false;
  if (!main->OpenEndpoint(&otherInstance) && otherInstance) {
    frame.DestroyPages();
    program.shell.SetWindows(nullptr);
    return kStartDone;
  }
  // Set only after the exit for another instance, so a start that ends there leaves the flag as it
  // was.
  program.shell.saveStateAtEnd = true;
  CWinApp* app = AfxGetApp();
  if (app) app->m_pMainWnd = main;
  frame.pageIsAppWindow = TRUE;
  main->SwitchToPage(program.currentPage);
  platform::ui::PumpUntil([&frame] { return frame.ended == TRUE; }, 0xFFFFFFFFu);
  // Cleared before the pages go, so the application object does not keep a pointer to a destroyed
  // window.
  if (app) app->m_pMainWnd = nullptr;
  frame.DestroyPages();
  program.shell.SetWindows(nullptr);
  return kStartDone;
}
