// The frame of the Backup-Browser: creation, settings, layout, closing and destruction; painting,
// the mouse, the help line and the keys go to the painter, the headings, the help and the key
// map. Operations, timers and commands: browser_operations.cpp.
#include "browser_ui/backup_browser_window.h"

#include <algorithm>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "base_ui/window_app.h"
#include "base/text_width.h"
#include "browser/reader_support.h"
#include "browser_ui/browser_settings.h"
#include "browser_ui/browser_window_views.h"
#include "fileio/program_paths.h"
#include "platform/ui/input.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/wait_cursor.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/machine_policy.h"
#include "settings/browser_values.h"
#include "settings/source_path_record.h"
#include "settings/window_placement.h"

namespace {

// The visible bit is not part of the style, so the frame is created hidden and stays so until
// ShowBrowser shows it.
constexpr DWORD kFrameStyle = 0x80CF0000;  // pop-up, caption, system menu, sizing border, min/max boxes

}  // namespace

BEGIN_MESSAGE_MAP(BackupBrowserWindow, CWnd)
ON_WM_CLOSE()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_SETFOCUS()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_USER, OnElementHelp)
ON_MESSAGE(WM_DRIVES_CHANGED, OnDrivesChanged)
ON_MESSAGE(kMsgBrowserRequest, OnWorkerRequest)
ON_MESSAGE(WM_NOTIFY, OnNotifyMessage)
END_MESSAGE_MAP()

BackupBrowserWindow::BackupBrowserWindow(BrowserHost& host, BrowserFrameHost& frame, BrowserListsView* lists)
    : host_(host),
      frame_(frame),
      work_(host, MakeWindowRequestsView(*this), MakeWindowOperationsView(*this)),
      controls_(lists ? nullptr : std::make_unique<BrowserListControls>(work_.Index(), work_.State())),
      lists_(lists ? lists : controls_.get()),
      model_(work_.Index(), *lists_, work_.State().ScannedFirstPart),
      commands_(work_, model_, *lists_, panes_, host, MakeWindowCommandViews(*this)),
      timers_([this](int id) { CWnd::KillTimer(static_cast<UINT_PTR>(id)); }),
      painter_(panes_, commands_.headings) {
  AddTimerSteps();
  // controls_ exists only when the caller passed no list view of its own. With an outside view it
  // stays null, which is why the code that uses it checks it first.
  if (controls_) controls_->model = &model_;
  // The model keeps a pointer into work_'s state, so it must not be used once work_ is gone.
  model_.VersionsPending = &work_.State().VersionsPending;
  // Setting a timer again under the same id restarts it, so repeated calls put the settle step off
  // until 200 ms after the last one. Before the window exists the call does nothing.
  model_.ArmSettleTimer = [this] {
    if (m_hWnd) CWnd::SetTimer(kTimerSettle, 200);
  };
}

// The order matters: the window is hidden, the workers are stopped, then the dialogs, the
// temporary paths and the questions go, and the frame itself comes last.
BackupBrowserWindow::~BackupBrowserWindow() {
  shown_ = false;
  if (m_hWnd) ShowWindow(SW_HIDE);
  // Every worker is stopped and joined before the index and the state go with this object.
  work_.Engines().Stop();
  // The dialog is owned by this window, so it is taken down while its owner still exists and
  // before its object is released.
  if (findDialog_ && findDialog_->GetSafeHwnd()) findDialog_->DestroyWindow();
  findDialog_.reset();
  if (progress_) {
    if (progress_->GetSafeHwnd()) progress_->DestroyWindow();
    progress_.reset();
  }
  // Only after Stop has joined the workers, so that none of them still has one of these paths in
  // use.
  work_.Engines().DeleteTempPaths();
  questions_.reset();
  // Destroyed here in the body, while the members are still alive for the messages that the
  // destruction sends to this window.
  if (m_hWnd) DestroyWindow();
}

// Called from the window's constructor while its members are still being initialised. The view
// factories may therefore only store the reference and must not use the window yet; those in this
// file do just that.
BrowserCommandViews MakeWindowCommandViews(BackupBrowserWindow& window) {
  return {.find = MakeWindowFindView(window),
          .recover = MakeWindowRecoverView(window),
          .display = MakeWindowDisplayView(window),
          .scans = MakeWindowScanView(window),
          .media = MakeWindowMediaView(window),
          .headings = MakeWindowHeadingsView(window),
          .help = MakeWindowHelpView(window),
          .keys = MakeWindowKeysView(window)};
}

// Only marks the end and asks the running work to stop. It does not wait for the workers; the
// destructor does the joining.
void BackupBrowserWindow::EndWithSession() {
  SessionEnded = true;
  work_.State().RequestUserStop();
}

// The frame comes first because it supplies the parent window, client_ and fontExtra_ that the
// controls are placed by. FALSE is returned only when the frame cannot be created, before a
// control or a scan has been started.
BOOL BackupBrowserWindow::Create() {
  const WindowRect placed = StoredBrowserPlacement();
  if (!CreateFrame(placed)) return FALSE;
  options_.ReadDisplayInterval();
  commands_.display.Start(options_.DisplayInterval());
  bar_.CreateFilterRow(this, model_.Filter.From, model_.Filter.To);
  bar_.CreateButtons(this, client_, fontExtra_, kBrowserTopBand);
  CreateLists();
  // No folder is shown yet.
  options_.ShowFileMenu(FileMenuStates{false, !options_.NoManualFileDelete(), false}, bar_);
  bar_.LayoutButtons(client_.Width(), client_.Height());
  // The same limit as in OnSize: 143 pixels hide the buttons, 144 show them. The flag has to match
  // what is on screen, because OnSize acts only when the two differ.
  bar_.buttonsShown = client_.bottom > 143;
  if (!bar_.buttonsShown) bar_.ShowButtons(false);
  SetFocusPane(0);
  // Until here OnSize stops after the headings and panes, and focus and date format changes skip
  // the controls. The flag is set just before the explicit OnSize so that this call does the first
  // full layout.
  created_ = true;
  OnSize(0, client_.Width(), client_.Height());
  commands_.display.ArmDayChange();
  work_.State().StoredVolumeUpdateNeeded = true;
  commands_.scans.Start(false, false);
  return TRUE;
}

// Makes the window and the measures the controls depend on: the extra font height, the path box,
// the client area and the pane widths. On failure nothing after the window itself has been set up.
bool BackupBrowserWindow::CreateFrame(const WindowRect& placed) {
  MyCString title = "Backup-Browser ";
  // Parameter set 0 adds nothing to the title; set 2 gives "Backup-Browser - ParSet 2".
  if (App().parSet != 0) title += MyCString("- ParSet ") + MyCString(std::to_string(App().parSet));
  if (!CWnd::Create(nullptr, title, kFrameStyle, CRect(placed.left, placed.top, placed.right, placed.bottom), nullptr, 0))
    return false;
  // The program's dialog font: the top row, headings and lists are laid out for it.
  if (auto* app = dynamic_cast<CWindowApp*>(AfxGetApp()); app && app->FontNormal) SetFont(app->FontNormal, FALSE);
  questions_ = std::make_unique<WindowQuestions>(*this);
  driveNotices_ = RegisterDriveChangeReceiver(this);
  // How many pixels a size of 9 grows by under scaling, never negative: if ScaleSize(9) gives 11,
  // this is 2. The path box, the buttons, the headings and the menu bar limit are adjusted by it.
  fontExtra_ = std::max(0, ScaleSize(9) - 9);
  const int pathLeft = GetTextWidth(LoadStr(1049)) + 87;
  // The box grows upwards and downwards by the extra font height: with 0 it spans 61 to 77, with 2
  // it spans 59 to 79. The right edge is held at or beyond the left one, so a narrow stored
  // placement cannot turn the box inside out.
  pathBox_ = CRect(pathLeft, 61 - fontExtra_, std::max(pathLeft, placed.right - placed.left - 35), fontExtra_ + 77);
  commands_.headings.SetFontExtra(fontExtra_);
  GetClientRect(&client_);
  panes_.Start(client_.right, IsGermanDateDisplay());
  return true;
}

void BackupBrowserWindow::CreateLists() {
  // With an outside list view there are no controls to wire or create.
  if (!controls_) return;
  controls_->onRecover = [this] {
    InUse = true;
    commands_.recover.RecoverCommand();
  };
  controls_->onHelp = [this] { commands_.help.ShowHelp(); };
  controls_->onFindFile = [this](const std::string& text) { commands_.find.Open(text); };
  controls_->onMenuStates = [this](const FileMenuStates& states) { options_.ShowFileMenu(states, bar_); };
  // The bubble over a source path names the jobs that back it up.
  controls_->Tree().jobNamesOf = [this](const std::string& path) {
    std::vector<std::string> names;
    // Goes through the jobs at each call, so the bubble follows later changes to them. Null
    // entries, nameless jobs and records with a SecondNumber of 0 or more are left out; jobs
    // sharing a name are each listed.
    for (SourcePathRecord* job : host_.Jobs())
      if (job && job->SecondNumber < 0 && !job->Bezeichnung.IsEmpty() && IsSamePath(job->SourcePath, MyCString(path)))
        names.emplace_back(job->Bezeichnung.str());
    return names;
  };
  controls_->onFocusPane = [this](int pane) {
    InUse = true;
    SetFocusPane(pane);
  };
  // Created last, so the callbacks above are in place before the lists can send their first
  // notice.
  controls_->Create(this, pathBox_, options_.NoManualFileDelete(), options_.NoManualBackupDelete());
}

void BackupBrowserWindow::ShowBrowser() {
  commands_.scans.CheckLastCopyTime();
  // Sets the flag and fetches its former value in one step; the former value decides below whether
  // a background scan is promoted.
  const bool wasShown = shown_.exchange(true);
  // A minimized browser comes back as it was; a shown one only comes to the front.
  ShowWindow(IsIconic() ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow();
  SetFocus();
  // A scan the hidden browser began is the person's now. A background scan of a browser already
  // shown stays one, so that what stops background scans still stops it: a promoted scan keeps
  // its idle class and on a busy machine would hold off every other operation.
  if (!wasShown) work_.Engines().Scanner().PromoteBackgroundScan();
  // From the event loop: whoever showed the browser has finished making what the scan reads
  // (the program's companions of the browser are wired after it is shown).
  work_.Ui().RunOnWindow([this] { work_.Engines().Scanner().EndStartUpPause(); });
}

// Replaces the default handling, which would destroy the window: closing the browser saves and
// hides it, and the object lives on.
void BackupBrowserWindow::OnClose() { OnCloseBrowser(); }

// Returns early, with the browser still open, while a recovery or external scan runs or when the
// question about quitting is declined. Otherwise it saves the settings, hides the browser, tells
// the frame and, if the configuration is not on screen, has the program closed.
void BackupBrowserWindow::OnCloseBrowser() {
  const BrowserOperationsController& operations = work_.Operations();
  const int type = operations.Type();
  // Both the operation type and its running flag must agree; a finished recovery that is still the
  // current type does not block closing.
  if ((type == kOpRecovery && operations.RecoveryRunning) ||
      (type == kOpExternalScan && work_.State().ExternalScanRunning))
    return;
  // The scan is stopped before the wait, so that it does not keep giving the writer new work.
  work_.Engines().Scanner().StopBackgroundScan();
  work_.Engines().Writer().WaitIdle();
  const bool configShown = frame_.ConfigurationShown();
  // The question is asked only when the configuration is hidden and the tray icon option is off.
  // The tests run left to right, so in the other cases ConfirmQuit is not called at all.
  if (!configShown && !StoredTrayIconOption() && !frame_.ConfirmQuit()) return;
  CRect frame;
  GetWindowRect(&frame);
  options_.Save(WindowRect{frame.left, frame.top, frame.right, frame.bottom}, panes_);
  if (findDialog_ && findDialog_->GetSafeHwnd()) {
    findDialog_->ShowWindow(SW_HIDE);
    findDialog_->Results().SaveFormat();
  }
  // In portable mode without the configuration the window is left on screen here, as CloseProgram
  // follows below.
  if (configShown || !frame_.PortableMode()) ShowWindow(SW_HIDE);
  shown_ = false;
  InUse = false;
  frame_.BrowserHidden();
  if (!configShown) frame_.CloseProgram();
}

LRESULT BackupBrowserWindow::OnElementHelp(WPARAM id, LPARAM) {
  commands_.help.ShowElementHelp(static_cast<int>(id));
  return 0;
}

// The three panes form a ring: 3 becomes 0 and -1 becomes 2, so callers can pass the current pane
// plus or minus one without checking.
void BackupBrowserWindow::SetFocusPane(int pane) {
  if (pane > 2) pane = 0;
  if (pane < 0) pane = 2;
  focusPane_ = pane;
  // The version list gets a caret on its first line if it has none, so the keys have a line to
  // start from. An empty list is left alone.
  if (pane == 2 && lists_->VersionCaret() < 0 && lists_->VersionCount() > 0) lists_->SetVersionCaret(0);
  if (!m_hWnd) return;
  // Only the frame strips around the panes are repainted, not the lists inside them.
  for (const CRect& strip : BrowserFramePainter::PaneFrameStrips(client_, panes_)) InvalidateRect(&strip, TRUE);
}

void BackupBrowserWindow::OnSetFocus(CWnd* old) {
  (void)old;
  // Focus can arrive while the window is still being built, before the lists exist.
  if (!created_) return;
  InUse = true;
  commands_.scans.CheckLastCopyTime();
  // Sets the same pane again to repaint its frame, and to give the version list a caret if
  // versions have arrived meanwhile.
  SetFocusPane(focusPane_);
}

// ---- Size and layout

void BackupBrowserWindow::ApplyDateFormat() {
  panes_.SetDateFormat(IsGermanDateDisplay());
  // The panes take the format even before creation is finished; the date fields and lists below
  // exist only afterwards.
  if (!created_) return;
  bar_.from.ApplyDateOrder();
  bar_.until.ApplyDateOrder();
  if (findDialog_ && findDialog_->GetSafeHwnd())
    for (int id : {FindFileDialog::kBackupFrom, FindFileDialog::kBackupTo, FindFileDialog::kChangeFrom, FindFileDialog::kChangeTo})
      findDialog_->Field(id).ApplyDateOrder();
  panes_.KeepDateColumn(client_.right);
  work_.Ui().RefreshLists();
  Invalidate(FALSE);
}

// Runs for size messages and once directly from Create. Headings and panes are resized even during
// creation, while the controls wait for created_.
void BackupBrowserWindow::OnSize(UINT, int cx, int cy) {
  GetClientRect(&client_);
  commands_.headings.Resize(client_.right, client_.bottom);
  panes_.Resize(client_.right);
  if (!created_) return;
  pathBox_.right = std::max(pathBox_.left + 2, cx - 17);
  // Parts disappear one by one as the window gets lower. With no extra font height, a client
  // height of 100 keeps the filter row and the menu bar but hides the buttons; at 69 the filter
  // row goes too, and at 31 the menu bar.
  const bool buttons = cy > 143, filter = cy > 69, bar = cy > fontExtra_ + 20 + 11;
  // Controls are shown or hidden only when a limit is crossed, not at each step while the frame is
  // being dragged.
  if (buttons != bar_.buttonsShown) {
    bar_.buttonsShown = buttons;
    bar_.ShowButtons(buttons);
  }
  if (filter != bar_.filterRowShown) {
    bar_.filterRowShown = filter;
    bar_.ShowFilterRow(filter, model_.Filter.OneDayOnly);
  }
  if (bar != bar_.menuBarShown) {
    bar_.menuBarShown = bar;
    bar_.menu.ShowBar(bar);
  }
  bar_.LayoutButtons(client_.Width(), client_.Height());
  bar_.helpLine.MoveWindow(15, client_.bottom - 16, std::max(0, static_cast<int>(client_.right) - 30), 16);
  // The columns are balanced before the headings and the lists are placed, since the lists are
  // laid out from the pane widths. Placing them earlier would use the widths of the old size.
  panes_.BalanceFileColumns();
  commands_.headings.Layout();
  commands_.views.headings->LayoutLists();
  Invalidate(TRUE);
}

LRESULT BackupBrowserWindow::OnNotifyMessage(WPARAM id, LPARAM notice) {
  const auto* n = reinterpret_cast<const NMTREEVIEW*>(notice);
  // The structure is relied on only for the tree's id; notices of other controls can carry other
  // structures behind the same pointer.
  if (controls_ && n && id == kIdTree) controls_->Tree().OnNotice(n->hdr.code, n->itemNew);
  return 0;
}

// ---- Painting and mouse

void BackupBrowserWindow::OnPaint() {
  CPaintDC dc(this);
  // Null when the list view is of another kind; the painter is then given no path.
  const auto* own = dynamic_cast<const DataListsView*>(lists_);
  painter_.Paint(dc, GetFont(),
                 {client_, pathBox_, fontExtra_, own ? &own->path : nullptr, focusPane_, bar_.menuBarShown,
                  model_.Filter.OneDayOnly});
}

void BackupBrowserWindow::OnMouseMove(UINT, CPoint point) {
  commands_.headings.DragSeparators(point);
  // Clears the element help before the hot spots and headings see the move, so that help they ask
  // for in the same move is not wiped out again.
  commands_.help.ShowElementHelp(0);
  bar_.hotSpots.OnMouseMove(point.x, point.y);
  commands_.headings.HoverHeadings(point);
}

void BackupBrowserWindow::OnLButtonDown(UINT, CPoint point) {
  InUse = true;
  // A press on a separator starts a drag and goes no further; otherwise it could also press a
  // heading or hot spot at the same place.
  if (commands_.headings.StartDrag(point.x)) return;
  bar_.hotSpots.OnLButtonDown(point.x, point.y);
  commands_.headings.PressHeading(point);
}

void BackupBrowserWindow::OnLButtonUp(UINT, CPoint point) {
  // The release goes to all three receivers, whichever of them took the press, so none is left in
  // a pressed or dragging state.
  commands_.headings.EndDrag();
  bar_.hotSpots.OnLButtonUp(point.x, point.y);
  commands_.headings.ReleaseHeading(point);
}

// The headings' requests carried out by the browser window.
class WindowHeadingsView : public BrowserHeadingsView {
 public:
  explicit WindowHeadingsView(BackupBrowserWindow& window) : window_(window) {}
  void InvalidateHeading(const CRect& heading) override { window_.InvalidateRect(&heading, FALSE); }
  void InvalidateFrame(bool erase) override { window_.Invalidate(erase ? TRUE : FALSE); }
  void CaptureMouse() override { window_.SetCapture(); }
  void ReleaseMouse() override { ReleaseCapture(); }
  void SetSizingCursor(bool sizing) override { SetCursor(LoadStandardCursor(sizing ? IDC_SIZEWE : IDC_ARROW)); }
  void LayoutLists() override {
    const BrowserPanes& panes = window_.panes_;
    // An outside list view has no windows here to place.
    if (window_.controls_)
      window_.controls_->Layout(window_.client_, window_.pathBox_, panes.SepLeft, panes.SepRight, panes.TimeWidth,
                                panes.SizeWidth);
  }
  void ShowElementHelp(int id) override { window_.commands_.help.ShowElementHelp(id); }
  void SortFiles(int column, bool ascending) override {
    // Only columns 1 to 4 change the file order; another number leaves it as it is, and the lists
    // are refreshed either way.
    if (window_.controls_ && column >= 1 && column <= 4) window_.controls_->SetFileSort(column, ascending);
    window_.model_.RefreshLists();
  }
  void SortVersions(bool ascending) override { window_.model_.ReverseVersionList(ascending); }

 private:
  BackupBrowserWindow& window_;
};

std::unique_ptr<BrowserHeadingsView> MakeWindowHeadingsView(BackupBrowserWindow& window) {
  return std::make_unique<WindowHeadingsView>(window);
}

// ---- Keys

BOOL BackupBrowserWindow::PreTranslateMessage(MSG* msg) {
  // A dialog over the browser (Find File, the recovery questions, a progress window, a message
  // box) has its keys to itself: its owner is this window, but letters typed into its fields and
  // F3 or F5 pressed there are not the browser's.
  for (CWnd* w = CWnd::FromHandle(msg->hwnd); w && w != this; w = w->GetParent())
    if (dynamic_cast<CDialog*>(w)) return CWnd::PreTranslateMessage(msg);
  // Read before the message type is known, but used only for the two key messages below, where it
  // is the key code.
  const int key = static_cast<int>(msg->wParam);
  // Enter and letters belong to the lists themselves (opening a folder, the tree's type-ahead).
  const bool toLists = controls_ && (msg->hwnd == controls_->Tree().m_hWnd || msg->hwnd == controls_->Files().m_hWnd ||
                                     msg->hwnd == controls_->Versions().m_hWnd);
  // The high bit says the key is down; the low bit would only tell its toggle state.
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  // Returning TRUE swallows the key, so the focused control does not get it as well. Keys the map
  // declines go on to the normal handling.
  if ((msg->message == WM_SYSKEYDOWN && commands_.keys.SystemKey(key, shift, toLists)) ||
      (msg->message == WM_KEYDOWN && commands_.keys.Key(key, shift, toLists)))
    return TRUE;
  return CWnd::PreTranslateMessage(msg);
}

// The keys' and the help's requests carried out by the browser window.
class WindowKeysView : public BrowserKeysView {
 public:
  explicit WindowKeysView(BackupBrowserWindow& window) : window_(window) {}
  bool MenuKey(int key, bool plain) override { return window_.bar_.menu.HandleKey(key, plain ? TRUE : FALSE); }
  void CloseMenu() override {
    if (window_.bar_.menu.Popup()) window_.bar_.menu.ClosePopup(TRUE);
  }
  // Finds the first button whose hot key matches and starts its timer; the button's own step
  // follows when the timer fires, not inside the key handling. False leaves the key to others.
  bool PressHotButton(int key) override {
    BrowserFrameControls& bar = window_.bar_;
    const struct {
      CImageButton* button;
      UINT timer;
    } hot[] = {{&bar.help, kTimerHelpKey}, {&bar.recover, kTimerRecoverKey}, {&bar.close, kTimerCloseKey}, {&bar.scan, kTimerScanKey}};
    for (const auto& h : hot)
      if (h.button->IsHotkey(key)) {
        window_.CWnd::SetTimer(h.timer, 100);
        return true;
      }
    return false;
  }
  // May step past either end, as SetFocusPane wraps around: from pane 2, a step of 1 leads to pane
  // 0.
  void MovePane(int step) override { window_.SetFocusPane(window_.focusPane_ + step); }
  void ShowHelp() override { window_.commands_.help.ShowHelp(); }
  void FindFile() override { window_.commands_.find.Open(""); }
  void Rescan() override { window_.commands_.scans.RescanAndRefresh(); }
  // Opens the menu of whichever list has the focus. False means that no list has it, so the caller
  // can tell that nothing was opened.
  bool OpenListMenu() override {
    if (!window_.controls_) return false;
    BrowserListControls& lists = *window_.controls_;
    const CWnd* focus = CWnd::GetFocus();
    if (!focus) return false;
    if (focus->m_hWnd == lists.Tree().m_hWnd) {
      lists.Tree().OpenMenuAtSelection();
    } else if (focus->m_hWnd == lists.Files().m_hWnd) {
      lists.Files().OpenMenuAtCaret();
    } else if (focus->m_hWnd == lists.Versions().m_hWnd) {
      lists.Versions().OpenMenuAtSelection();
    } else {
      return false;
    }
    return true;
  }

 private:
  BackupBrowserWindow& window_;
};

std::unique_ptr<BrowserKeysView> MakeWindowKeysView(BackupBrowserWindow& window) {
  return std::make_unique<WindowKeysView>(window);
}

class WindowHelpView : public BrowserHelpView {
 public:
  explicit WindowHelpView(BackupBrowserWindow& window) : window_(window) {}
  void SetHelpLine(const MyCString& text) override {
    // Help can be requested before the help line has been created, for instance by an early mouse
    // move; the text is then dropped.
    if (window_.bar_.helpLine.GetSafeHwnd()) window_.bar_.helpLine.SetWindowText(text);
  }
  void OpenHelp(int context) override { window_.frame_.OpenHelp(context); }
  // Arming it again restarts the 300 ms, so the guard runs from the latest request.
  void ArmGuardTimer() override { window_.CWnd::SetTimer(kTimerHelpGuard, 300); }

 private:
  BackupBrowserWindow& window_;
};

std::unique_ptr<BrowserHelpView> MakeWindowHelpView(BackupBrowserWindow& window) {
  return std::make_unique<WindowHelpView>(window);
}
