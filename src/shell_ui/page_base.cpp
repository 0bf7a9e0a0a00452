#include "shell_ui/page_base.h"

#include <QTimer>

#include "base/message_box.h"
#include "config_io/config_file.h"
#include "fileio/file_queries.h"
#include "fileio/program_paths.h"
#include "fileio/screen_paths.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/ui/input.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/winapp.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/window_placement.h"
#include "shell/automatic_save.h"
#include "shell/program_end.h"
#include "shell/shell_state.h"
#include "shell_ui/page_frame.h"
#include "toolkit/bubble_help.h"
#include "toolkit/help_topics.h"
#include "toolkit/message_beep.h"

namespace {

constexpr int kPortableSaveFailedText = 2590;
constexpr int kBrowserScanWaits = 20;

}  // namespace

BEGIN_MESSAGE_MAP(CPageBase, CMainWindowBase)
  ON_WM_LBUTTONDOWN()
  ON_COMMAND_RANGE(1012, 1017, OnGroupCommand)
  ON_COMMAND(kBrowserButtonId, OnBrowserCommand)
  ON_COMMAND_RANGE(kFirstGroupTab, kFirstGroupTab + 4, OnGroupTab)
  ON_COMMAND(kCloseButtonId, OnCloseCommand)
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CPageBase::CPageBase(UINT templateId, int page) : CMainWindowBase(templateId, page) {}

CPageBase::~CPageBase() = default;

int CPageBase::JobCount() { return JobConfig().GetJobCount(); }

BOOL CPageBase::OnInitDialog() {
  CMainWindowBase::OnInitDialog();
  if (!frame) return TRUE;
  SetWindowText(GetConfigWindowTitle(frame->parSet, GetPageIndex(pageNumber, FALSE, frame->portable)));
  const WindowRect placed = LoadWindowPlacement(kMainWindowPlacementName, frame->pageWidth, frame->pageHeight, FALSE);
  if (frame->startHidden) {
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    frame->pageWindowPlaced = TRUE;
  }
  if (pageNumber >= 0 && pageNumber < kPageTableSize) frame->records[static_cast<size_t>(pageNumber)].window = this;
  return TRUE;
}

BOOL RefuseInputWhileBusy(const PageFrame* frame, const MSG* msg) {
  if (!frame || !frame->busyLock) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MessageBeep(0);
      return TRUE;
    case WM_MOUSEMOVE:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CPageBase::PreTranslateMessage(MSG* msg) {
  if (!frame || !IsOwnWindow(msg->hwnd)) return CMainWindowBase::PreTranslateMessage(msg);
  if (RefuseInputWhileBusy(frame, msg)) return TRUE;
  if (msg->message == WM_RBUTTONDOWN) {
    // The pictures carry what the system menu would: About and the Backup-Browser.
    // (the page's title band above the group column counts as its picture)
    CWnd* target = CWnd::FromHandle(msg->hwnd);
    const int id = target ? target->GetDlgCtrlID() : 0;
    const bool titleBand = target == this && static_cast<short>(HIWORD(msg->lParam)) < groupColumnTop;
    if (titleBand || (target != this && (id == kPagePictureId || id == kTitlePictureId))) {
      ShowFrameMenu(CPoint(msg->pt.x, msg->pt.y));
      return TRUE;
    }
  }
  if (msg->message == WM_KEYDOWN && HandleKey(msg)) return TRUE;
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP ||
      msg->message == WM_LBUTTONDBLCLK) {
    // The pictures are part of the page's face: their clicks and moves are the page's (a drag
    // along the group column starts on the page picture), as the pointer sees through them.
    CWnd* target = CWnd::FromHandle(msg->hwnd);
    const int id = target && target != this ? target->GetDlgCtrlID() : 0;
    if (id == kPagePictureId || id == kTitlePictureId) {
      CPoint point(msg->pt.x, msg->pt.y);
      ScreenToClient(&point);
      SendMessage(msg->message, msg->wParam, MAKELPARAM(point.x, point.y));
      return TRUE;
    }
  }
  return CMainWindowBase::PreTranslateMessage(msg);
}

BOOL CPageBase::HandleKey(MSG* msg) {
  HideBubbleHelp();
  UINT key = static_cast<UINT>(msg->wParam);
  switch (key) {
    case VK_ESCAPE:
      MessageBeep(0);
      return TRUE;
    case VK_TAB:
      // Tab walks the page's own controls (the dialog moves the focus): a person tabbing from a
      // field to the next is never taken to another page. Up and Down change the group.
      return FALSE;
    case VK_UP:
    case VK_DOWN: {
      if ((frame->browserShown && frame->browserActive) || !frame->groupKeysEnabled) return FALSE;
      int group = frame->currentPage / 10;
      group = key == VK_UP ? (group + kGroupCount - 1) % kGroupCount : (group + 1) % kGroupCount;
      SwitchToPage(frame->GroupPage(group));
      return TRUE;
    }
    case VK_LEFT:
      if (!frame->pageKeysEnabled || pageNumber % 10 <= 0) return FALSE;
      SwitchToPage(pageNumber - 1);
      return TRUE;
    case VK_RIGHT:
      if (!frame->pageKeysEnabled || pageNumber % 10 >= tabCount_ - 1) return FALSE;
      SwitchToPage(pageNumber + 1);
      return TRUE;
    default:
      return FALSE;
  }
}

void CPageBase::SwitchToGroup(int group) {
  if (frame && group >= 0 && group < kGroupCount) SwitchToPage(frame->GroupPage(group));
}

void CPageBase::SwitchToPage(int page) {
  if (!frame) return;
  PageFrame& f = *frame;
  // 1. - 2. Only the main window and the page shown switch.
  f.browserActive = false;
  if (this != f.mainWindow && this != f.currentPageWindow) return;
  // 3. A page that does not exist falls back to its group's first page, then to the start page.
  if (GetPageIndex(page, FALSE, f.portable) < 0) {
    if (page >= 0 && page / 10 < kGroupCount) f.groupLastIndex[static_cast<size_t>(page / 10)] = 0;
    page = page / 10 * 10;
    if (GetPageIndex(page, FALSE, f.portable) < 0) page = kStartPage;
  }
  // 4. - 5. Nothing to do, or the page shown refuses to be left.
  if (page == f.shownPage) return;
  CPageBase* leaving = f.currentPageWindow ? f.currentPageWindow : this;
  if (!leaving->CheckLeavePage(TRUE)) return;
  // 6. - 7.
  HideBubbleHelp();
  f.groupLastIndex[static_cast<size_t>(page / 10)] = page % 10;
  CPageBase* next = f.pages[static_cast<size_t>(page)];
  if (!next) {
    if (!CreatePage(&next, page, &f)) return;
    f.pages[static_cast<size_t>(page)] = next;
  }
  // 8. The new page takes the place of the one left.
  CRect place;
  leaving->GetWindowRect(&place);
  if (next != leaving && f.pageWindowPlaced)
    next->SetWindowPos(nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // 9. - 10.
  f.startHidden = FALSE;
  f.pageKeysEnabled = TRUE;
  f.groupKeysEnabled = TRUE;
  f.records[static_cast<size_t>(page)].shown = TRUE;
  next->GroupButtonOf(page / 10).Refresh(TRUE, TRUE, FALSE);
  // 11. The current page, its help context, and the job settings the job list reopens.
  f.currentPage = page;
  if (f.shell) f.shell->currentMainPage = page;
  ConfigFile().mainPage = page;
  AppHelpContexts().HelpStack.clear();
  AppHelpContexts().HelpDialogId = GetPageDialogId(page);
  if (page == kJobListPage && f.lastJobPage > 10 && f.hooks.openJobSettings) f.hooks.openJobSettings(f.lastJobPage);
  // 12. (What other windows of the program address as the main window is the page shown.)
  f.currentPageWindow = next;
  if (CWinApp* app = AfxGetApp(); app && f.pageIsAppWindow) app->m_pMainWnd = next;
  if (f.pageWindowPlaced) {
    next->ShowWindow(SW_SHOWNORMAL);
    next->SetForegroundWindow();
  }
  // 14. The page left: a drag goes on on the new page; kept hidden or destroyed.
  const int oldPage = f.shownPage;
  f.shownPage = page;
  CPageBase* old = oldPage >= 0 ? f.pages[static_cast<size_t>(oldPage)] : nullptr;
  if (!old || old == next) return;
  next->SetDragging(old->Dragging());
  // The pointer goes with the drag: the page it started on is going away.
  if (old->Dragging()) next->SetCapture();
  old->SetDragging(FALSE);
  if (KeepPageWhenLeft(oldPage, f.portable) || old == f.mainWindow) {
    old->ShowWindow(SW_HIDE);
    f.hiddenPage = old;
    return;
  }
  f.pages[static_cast<size_t>(oldPage)] = nullptr;
  old->DestroyWindow();
  // The page may be the one whose handler runs now: the object goes once the handler is done.
  QTimer::singleShot(0, [old] { delete old; });
}

BOOL CPageBase::CheckLeavePage(BOOL) {
  UpdateData(TRUE);
  KillTimer(kCommitTimer);
  return TRUE;
}

void CPageBase::StartCommitTimer() { SetTimer(kCommitTimer, kCommitDelayMs); }

void CPageBase::CreateGroupTabs(int count, int baseWidth, UINT firstBitmap, const std::array<int, 5>& extraWidth) {
  tabCount_ = count < 5 ? count : 5;
  int x = 230;
  for (int i = 0; i < tabCount_; ++i) {
    const int width = baseWidth + extraWidth[static_cast<size_t>(i)];
    const UINT first = firstBitmap + 3 * static_cast<UINT>(i);
    tabs_[static_cast<size_t>(i)].Create(this, x, width, first, first + 1, first + 2, static_cast<UINT>(kFirstGroupTab + i));
    tabs_[static_cast<size_t>(i)].SetText(0);
    x += width;
  }
}

BOOL CPageBase::RequireBackupJobs() {
  if (JobCount() > 0) return TRUE;
  if (ShowMessageBox(this, LoadStr(kNoJobsQuestion), MB_OKCANCEL | MB_ICONQUESTION) == IDOK) SetTimer(kNoJobsTimer, 200);
  return FALSE;
}

BOOL CPageBase::ConfirmQuit() {
  if (!frame || frame->busyLock || frame->BrowserBusy()) return FALSE;
  if (IsDialogHidden(kQuitHideNumber)) return TRUE;
  return ShowMessageBox(this, LoadStr(kQuitQuestion), MB_YESNO | MB_ICONQUESTION, 0, kQuitHideNumber) != IDNO;
}

void CPageBase::OnLButtonDown(UINT flags, CPoint point) {
  if (frame && frame->mainWindow) frame->browserActive = false;
  CMainWindowBase::OnLButtonDown(flags, point);
}

void CPageBase::OnGroupCommand(UINT id) {
  if (!frame) return;
  switch (id) {
    case 1012: SwitchToPage(frame->GroupPage(0)); break;
    case 1014: SwitchToPage(kJobListPage); break;
    case 1015: SwitchToPage(frame->GroupPage(2)); break;
    case 1016: SwitchToPage(frame->GroupPage(3)); break;
    case 1017: SwitchToPage(frame->GroupPage(4)); break;
    default: break;
  }
}

void CPageBase::OnBrowserCommand() {
  if (frame && frame->hooks.showBackupBrowser) frame->hooks.showBackupBrowser();
}

void CPageBase::OnGroupTab(UINT id) {
  switch (static_cast<int>(id) - kFirstGroupTab) {
    case 0: OnGroupTab0(); break;
    case 1: OnGroupTab1(); break;
    case 2: OnGroupTab2(); break;
    case 3: OnGroupTab3(); break;
    case 4: OnGroupTab4(); break;
    default: break;
  }
}

void CPageBase::OnCloseCommand() {
  if (frame && IsValidWindow(frame->mainWindow)) QuitProgram(FALSE, FALSE);
}

void CPageBase::OnCancel() { QuitProgram(FALSE, FALSE); }

void CPageBase::OnClose() {
  // A close request while the window is hidden comes from the Backup-Browser closing: with no
  // window of the configuration shown the program ends without asking.
  if (!IsWindowVisible()) {
    QuitProgram(TRUE, TRUE);
    return;
  }
  OnCancel();
}

void CPageBase::OnTimer(UINT_PTR id) {
  if (id == kCommitTimer) {
    KillTimer(kCommitTimer);
    CheckLeavePage(TRUE);
    return;
  }
  if (id == kNoJobsTimer) {
    KillTimer(kNoJobsTimer);
    SwitchToPage(kStartPage);
    if (frame && frame->pages[kStartPage]) frame->pages[kStartPage]->SetTimer(kNewJobTimer, 100);
    return;
  }
  Default();
}

void CPageBase::OnDestroy() {
  if (frame) {
    if (frame->currentPageWindow == this && !frame->portable && !frame->startHidden) {
      CRect rect;
      GetWindowRect(&rect);
      SaveWindowPlacement(WindowRect{rect.left, rect.top, rect.right, rect.bottom}, kMainWindowPlacementName);
    }
    if (pageNumber >= 0 && pageNumber < kPageTableSize) frame->records[static_cast<size_t>(pageNumber)].window = nullptr;
  }
  Default();
}

BOOL CPageBase::QuitProgram(BOOL force, BOOL noConfirm) {
  if (!frame) return FALSE;
  PageFrame& f = *frame;
  // 1. Ctrl held (as the last input left the keys) ends without tray and question.
  f.configurationOpened = FALSE;
  if (GetKeyState(VK_CONTROL) < 0) force = TRUE;
  // 2. Every page agrees to be left.
  for (CPageBase* page : f.pages)
    if (page && !page->CheckLeavePage(TRUE)) return FALSE;
  // 3. With the browser shown or the tray icon, the window only hides.
  const bool tray = f.hooks.trayIconOn && f.hooks.trayIconOn();
  if ((f.browserShown || tray) && !force) {
    if (f.hooks.closeLogViewers) f.hooks.closeLogViewers();
    ShowWindow(SW_HIDE);
    f.mainVisible = FALSE;
    if (!f.browserShown && f.hooks.forgetPasswords) f.hooks.forgetPasswords();
    return TRUE;
  }
  // 4.
  if (!force && !noConfirm && !ConfirmQuit()) return FALSE;
  // 5. The automatic save that is still due.
  if (f.shell) RunAutomaticSave(*f.shell);
  // 6. Portable mode: the configuration goes back into its file beside the program, and only
  // when it is there are the keys removed at the end.
  if (f.portable) {
    CWaitCursor wait;
    const MyCString path = GetRunDirectory() + PortableConfigFileName(f.parSet);
    ConfigFileState& state = ConfigFile();
    const int included = state.includePasswords.exchange(state.portablePasswords ? 1 : 0);
    BOOL saved = SaveRegistryConfiguration(path + ".new", FALSE);
    if (saved) saved = RenameReplacing(path + ".new", path);
    const DWORD error = GetLastError();
    state.includePasswords = included;
    if (saved) {
      f.removeRegistryAtEnd = TRUE;
      if (f.shell) f.shell->removeRegistryAtEnd = true;
    } else {
      MyCString text;
      text.Format(LoadStr(kPortableSaveFailedText), static_cast<LPCTSTR>(ScreenPathOf(path)), static_cast<unsigned long>(error));
      ShowMessageBox(this, text, MB_OK | MB_ICONSTOP);
    }
  }
  // 7.
  f.quitting = true;
  if (f.hooks.closeLogViewers) f.hooks.closeLogViewers();
  if (f.mainWindow) f.mainWindow->UpdateData(TRUE);
  // 8. The browser's scan may end first; the window keeps handling events meanwhile.
  if (f.hooks.hideBrowser) f.hooks.hideBrowser();
  for (int i = 0; i < kBrowserScanWaits && f.BrowserScanning(); ++i)
    platform::ui::PumpUntil([&f] { return !f.BrowserScanning(); }, 1000);
  // 9.
  f.ended = TRUE;
  return TRUE;
}

// ---- the placeholder

CPlaceholderPage::CPlaceholderPage(int page) : CPageBase(kTemplate, page) {}

MyCString CPlaceholderPage::PageName(int page) {
  static const char* const kGroups[] = {"Start", "Backup Jobs", "Backup Scheduling", "Archiving", "Program Settings"};
  MyCString name;
  name.Format("%s - page %d", page >= 0 && page / 10 < kGroupCount ? kGroups[page / 10] : "", page);
  return name;
}

BOOL CPlaceholderPage::OnInitDialog() {
  CPageBase::OnInitDialog();
  if (CWnd* name = GetDlgItem(kNameId)) name->SetWindowText(PageName(pageNumber));
  LoadPageData();
  return TRUE;
}
