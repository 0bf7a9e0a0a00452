// The frame of the Backup-Browser: creation, settings, layout, painting, mouse and keys, closing
// and destruction. Operations, timers and the filter controls: browser_operations.cpp.
#include "browser_ui/backup_browser_window.h"

#include <algorithm>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "base_ui/window_app.h"
#include "base/text_width.h"
#include "browser/reader_support.h"
#include "browser_ui/browser_settings.h"
#include "fileio/program_paths.h"
#include "platform/ui/input.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/wait_cursor.h"
#include "platform/volumes/volumes.h"
#include "settings/app_context.h"
#include "settings/machine_policy.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"
#include "settings/window_placement.h"

namespace {

// Palette (0x00BBGGRR).
constexpr COLORREF kBackground = 0xF7C6AD;
constexpr COLORREF kTopBand = 0xFFE7DE;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kHeading = 0xEFAC8C;
constexpr COLORREF kHeadingFace = 0xFFE7DE;
constexpr COLORREF kHoverFace = 0xFFEFEF;
constexpr COLORREF kArrow = 0xC6ADAD;
constexpr COLORREF kDarkLine = 0x845231;
constexpr COLORREF kShadow = 0x8C6363;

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
      state_(host),
      requestsView_(MakeWindowRequestsView(*this)),
      requests_(*requestsView_),
      engines_(index_, state_, requests_),
      controls_(lists ? nullptr : std::make_unique<BrowserListControls>(index_, state_)),
      lists_(lists ? lists : controls_.get()),
      model_(index_, *lists_, state_.ScannedFirstPart),
      operationsView_(MakeWindowOperationsView(*this)),
      operations_(state_, *operationsView_) {
  if (controls_) controls_->model = &model_;
  sortAscending_[1] = true;
  sortDescending_[5] = true;
  model_.ArmSettleTimer = [this] {
    if (m_hWnd) CWnd::SetTimer(kTimerSettle, 200);
  };
  recoverView_ = MakeWindowRecoverView(*this);
  recoverer_ = std::make_unique<BrowserRecoverController>(
      index_, state_, [this](int part) { return engines_.Scanner().ScanNextOlderPart(part); }, model_, *lists_, host_,
      *recoverView_);
  displayView_ = MakeWindowDisplayView(*this);
  display_ = std::make_unique<BrowserDisplayController>(state_, model_, *displayView_);
  scanView_ = MakeWindowScanView(*this);
  scans_ = std::make_unique<BrowserScanController>(state_, engines_.Scanner(), model_, *display_, *scanView_);
  mediaView_ = MakeWindowMediaView(*this);
  media_ = std::make_unique<BrowserMediaController>(state_, engines_.Scanner(), operations_, *mediaView_);
}

BackupBrowserWindow::~BackupBrowserWindow() {
  shown_ = false;
  if (m_hWnd) ShowWindow(SW_HIDE);
  // The controllers that use the scanner go first; every worker is stopped and joined before the
  // index and the state go with this object.
  media_.reset();
  scans_.reset();
  engines_.Stop();
  if (findDialog_ && findDialog_->GetSafeHwnd()) findDialog_->DestroyWindow();
  findDialog_.reset();
  if (progress_) {
    if (progress_->GetSafeHwnd()) progress_->DestroyWindow();
    progress_.reset();
  }
  engines_.DeleteTempPaths();
  questions_.reset();
  if (m_hWnd) DestroyWindow();
}

void BackupBrowserWindow::EndWithSession() {
  SessionEnded = true;
  state_.RequestUserStop();
}

BOOL BackupBrowserWindow::Create() {
  const WindowRect placed = LoadWindowPlacement("BrowseViewPos", 800, 600, FALSE);
  if (!CreateFrame(placed)) return FALSE;
  options_.ReadDisplayInterval();
  display_->Start(options_.DisplayInterval());
  bar_.CreateFilterRow(this, model_.Filter.From, model_.Filter.To);
  bar_.CreateButtons(this, client_, fontExtra_, kTopBand);
  CreateLists();
  // No folder is shown yet.
  options_.ShowFileMenu(FileMenuStates{false, !options_.NoManualFileDelete(), false}, bar_);
  bar_.LayoutButtons(client_.Width(), client_.Height());
  bar_.buttonsShown = client_.bottom > 143;
  if (!bar_.buttonsShown) bar_.ShowButtons(false);
  SetFocusPane(0);
  helpElementShown_ = 0;
  created_ = true;
  OnSize(0, client_.Width(), client_.Height());
  display_->ArmDayChange();
  state_.StoredVolumeUpdateNeeded = true;
  scans_->Start(false, false);
  return TRUE;
}

bool BackupBrowserWindow::CreateFrame(const WindowRect& placed) {
  MyCString title = "Backup-Browser ";
  if (App().parSet != 0) title += MyCString("- ParSet ") + MyCString(std::to_string(App().parSet));
  if (!CWnd::Create(nullptr, title, kFrameStyle, CRect(placed.left, placed.top, placed.right, placed.bottom), nullptr, 0))
    return false;
  // The program's dialog font: the top row, headings and lists are laid out for it.
  if (auto* app = dynamic_cast<CWindowApp*>(AfxGetApp()); app && app->FontNormal) SetFont(app->FontNormal, FALSE);
  questions_ = std::make_unique<WindowQuestions>(*this);
  driveNotices_ = RegisterDriveChangeReceiver(this);
  fontExtra_ = std::max(0, ScaleSize(9) - 9);
  const int pathLeft = GetTextWidth(LoadStr(1049)) + 87;
  pathBox_ = CRect(pathLeft, 61 - fontExtra_, std::max(pathLeft, placed.right - placed.left - 35), fontExtra_ + 77);
  framePen_.CreatePen(PS_SOLID, 1, RGB(115, 107, 99));
  shadowPen_.CreatePen(PS_SOLID, 1, kShadow);
  headingLinePen_.CreatePen(PS_SOLID, 1, RGB(127, 157, 185));
  arrowPen_.CreatePen(PS_SOLID, 1, kArrow);
  blueLinePen_.CreatePen(PS_SOLID, 2, RGB(74, 82, 206));
  lightLinePen_.CreatePen(PS_SOLID, 3, RGB(214, 222, 247));
  GetClientRect(&client_);
  panes_.Start(client_.right, IsGermanDateDisplay());
  return true;
}

void BackupBrowserWindow::CreateLists() {
  if (!controls_) return;
  controls_->onRecover = [this] {
    InUse = true;
    OnRecover();
  };
  controls_->onHelp = [this] { ShowHelp(); };
  controls_->onFindFile = [this](const std::string& text) { OpenFindFileDialog(text); };
  controls_->onMenuStates = [this](const FileMenuStates& states) { options_.ShowFileMenu(states, bar_); };
  // The bubble over a source path names the jobs that back it up.
  controls_->Tree().jobNamesOf = [this](const std::string& path) {
    std::vector<std::string> names;
    for (SourcePathRecord* job : host_.Jobs())
      if (job && job->SecondNumber < 0 && !job->Bezeichnung.IsEmpty() && IsSamePath(job->SourcePath, MyCString(path)))
        names.emplace_back(job->Bezeichnung.str());
    return names;
  };
  controls_->onFocusPane = [this](int pane) {
    InUse = true;
    SetFocusPane(pane);
  };
  controls_->Create(this, pathBox_, options_.NoManualFileDelete(), options_.NoManualBackupDelete());
}

void BackupBrowserWindow::ShowBrowser() {
  scans_->CheckLastCopyTime();
  shown_ = true;
  // A minimized browser comes back as it was; a shown one only comes to the front.
  ShowWindow(IsIconic() ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow();
  SetFocus();
  engines_.Scanner().PromoteBackgroundScan();
}

void BackupBrowserWindow::OnClose() { OnCloseBrowser(); }

void BackupBrowserWindow::OnCloseBrowser() {
  const int type = operations_.Type();
  if ((type == kOpRecovery && operations_.RecoveryRunning) || (type == kOpExternalScan && state_.ExternalScanRunning))
    return;
  engines_.Scanner().StopBackgroundScan();
  engines_.Writer().WaitIdle();
  const bool configShown = frame_.ConfigurationShown();
  if (!configShown && (GetAppRegistryInt("Settings", "GenFlags", 0) & 0x02) == 0 && !frame_.ConfirmQuit()) return;
  CRect frame;
  GetWindowRect(&frame);
  options_.Save(WindowRect{frame.left, frame.top, frame.right, frame.bottom}, panes_);
  if (findDialog_ && findDialog_->GetSafeHwnd()) {
    findDialog_->ShowWindow(SW_HIDE);
    findDialog_->Results().SaveFormat();
  }
  if (configShown || !frame_.PortableMode()) ShowWindow(SW_HIDE);
  shown_ = false;
  InUse = false;
  frame_.BrowserHidden();
  if (!configShown) frame_.CloseProgram();
}

void BackupBrowserWindow::ShowElementHelp(int id) {
  if (id == helpElementShown_) return;
  helpElementShown_ = id;
  if (!bar_.helpLine.GetSafeHwnd()) return;
  if (id == 0) {
    bar_.helpLine.SetWindowText("");
    return;
  }
  MyCString text;
  if (!text.LoadString(static_cast<UINT>(id), TRUE)) text.Format("***** Help for element %d missing.", id);
  bar_.helpLine.SetWindowText(text);
}

LRESULT BackupBrowserWindow::OnElementHelp(WPARAM id, LPARAM) {
  ShowElementHelp(static_cast<int>(id));
  return 0;
}

void BackupBrowserWindow::SetFocusPane(int pane) {
  if (pane > 2) pane = 0;
  if (pane < 0) pane = 2;
  focusPane_ = pane;
  if (pane == 2 && lists_->VersionCaret() < 0 && lists_->VersionCount() > 0) lists_->SetVersionCaret(0);
  InvalidatePaneFrames();
}

void BackupBrowserWindow::InvalidatePaneFrames() {
  if (!m_hWnd) return;
  const int r = client_.right, b = client_.bottom;
  const CRect strips[] = {CRect(12, 89, r + 2, 95), CRect(12, b - 59, r + 2, b - 55), CRect(12, 90, 16, b - 55),
                          CRect(r - 2, 90, r + 2, b - 55), CRect(panes_.SepLeft - 3, 90, panes_.SepLeft + 3, b - 55),
                          CRect(panes_.SepRight - 3, 90, panes_.SepRight + 3, b - 55)};
  for (const CRect& s : strips) InvalidateRect(&s, TRUE);
}

void BackupBrowserWindow::OnSetFocus(CWnd* old) {
  (void)old;
  if (!created_) return;
  InUse = true;
  scans_->CheckLastCopyTime();
  SetFocusPane(focusPane_);
}

// ---- Size and layout

void BackupBrowserWindow::ApplyDateFormat() {
  panes_.SetDateFormat(IsGermanDateDisplay());
  if (!created_) return;
  bar_.from.ApplyDateOrder();
  bar_.until.ApplyDateOrder();
  if (findDialog_ && findDialog_->GetSafeHwnd())
    for (int id : {FindFileDialog::kBackupFrom, FindFileDialog::kBackupTo, FindFileDialog::kChangeFrom, FindFileDialog::kChangeTo})
      findDialog_->Field(id).ApplyDateOrder();
  panes_.KeepDateColumn(client_.right);
  requests_.RefreshLists();
  Invalidate(FALSE);
}

void BackupBrowserWindow::OnSize(UINT, int cx, int cy) {
  GetClientRect(&client_);
  panes_.Resize(client_.right);
  if (!created_) return;
  pathBox_.right = std::max(pathBox_.left + 2, cx - 17);
  const bool buttons = cy > 143, filter = cy > 69, bar = cy > fontExtra_ + 20 + 11;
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
  panes_.BalanceFileColumns();
  ComputeHeadingRects();
  LayoutLists();
  Invalidate(TRUE);
}

void BackupBrowserWindow::LayoutLists() {
  if (controls_) controls_->Layout(client_, pathBox_, panes_.SepLeft, panes_.SepRight, panes_.TimeWidth, panes_.SizeWidth);
}

LRESULT BackupBrowserWindow::OnNotifyMessage(WPARAM id, LPARAM notice) {
  const auto* n = reinterpret_cast<const NMTREEVIEW*>(notice);
  if (controls_ && n && id == kIdTree) controls_->Tree().OnNotice(n->hdr.code, n->itemNew);
  return 0;
}

void BackupBrowserWindow::SetClientSize(int width, int height) {
  CRect outer, inner;
  GetWindowRect(&outer);
  GetClientRect(&inner);
  MoveWindow(outer.left, outer.top, width + outer.Width() - inner.Width(), height + outer.Height() - inner.Height());
}

// ---- Painting

void BackupBrowserWindow::OnPaint() {
  CPaintDC dc(this);
  const int right = client_.right, bottom = client_.bottom, h = client_.Height();
  const int band = fontExtra_ + 20;
  dc.FillSolidRect(0, 0, right, band, kTopBand);
  dc.FillSolidRect(0, band, right, 54 - band, kBackground);
  dc.FillSolidRect(0, band, 75, 81 - band, kBackground);
  dc.FillSolidRect(right - 5, 53, 5, 28, kBackground);
  dc.FillSolidRect(75, 54, right - 80, 27, kBackground);
  if (h > 81) {
    dc.FillSolidRect(0, 81, right, 30, kBackground);
    dc.FillSolidRect(0, 111, 14, std::max(0, bottom - 57 - 111), kBackground);
    const int top = std::max(bottom - 57, 81);
    dc.FillSolidRect(0, top, right, std::max(0, bottom - fontExtra_ - 20 - top), kBackground);
    dc.FillSolidRect(0, bottom - fontExtra_ - 20, right, fontExtra_ + 20, kBackground);
  }
  // The path box and the panes (white until their list controls cover them).
  dc.FillSolidRect(&pathBox_, kWhite);
  dc.SelectObject(&shadowPen_);
  dc.SelectStockObject(NULL_BRUSH);
  dc.Rectangle(pathBox_.left - 1, pathBox_.top - 1, pathBox_.right + 1, pathBox_.bottom + 1);
  CFont* font = GetFont();
  if (font) dc.SelectObject(font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kBlack);
  if (const auto* own = dynamic_cast<const DataListsView*>(lists_)) dc.TextOut(pathBox_.left + 4, pathBox_.top + 1, own->path);
  if (h > 166) {
    const int paneBottom = bottom - 57;
    dc.FillSolidRect(15, 111, panes_.SepLeft - 17, paneBottom - 111, kWhite);
    dc.FillSolidRect(panes_.SepLeft + 3, 111, panes_.SepRight - panes_.SepLeft - 4, paneBottom - 111, kWhite);
    dc.FillSolidRect(panes_.SepRight + 2, 111, right - panes_.SepRight - 4, paneBottom - 111, kWhite);
    PaintHeadings(dc);
    if (h > 143) {
      dc.SelectObject(&shadowPen_);
      for (int x : {panes_.SepLeft, panes_.SepRight}) {
        dc.MoveTo(x, 111);
        dc.LineTo(x, paneBottom);
      }
      const int c = 96 - fontExtra_;
      const CRect frames[] = {CRect(12, c - 4, panes_.SepLeft - 2, bottom - 56), CRect(panes_.SepLeft + 2, c - 4, panes_.SepRight - 1, bottom - 56),
                              CRect(panes_.SepRight + 1, c - 4, right, bottom - 56)};
      dc.SelectStockObject(NULL_BRUSH);
      dc.Rectangle(&frames[focusPane_]);
    }
  }
  if (bar_.menuBarShown) {
    dc.SelectStockObject(BLACK_PEN);
    dc.MoveTo(0, band - 1);
    dc.LineTo(right, band - 1);
  }
  if (h > 81) {
    const int y = bottom - fontExtra_ - 19;
    dc.SelectObject(&blueLinePen_);
    dc.MoveTo(0, y);
    dc.LineTo(right, y);
    dc.SelectObject(&lightLinePen_);
    dc.MoveTo(0, y + 2);
    dc.LineTo(right, y + 2);
  }
  if (h > 69) {
    dc.SelectObject(&shadowPen_);
    dc.MoveTo(ScaleSize(338) + 14, band);
    dc.LineTo(ScaleSize(338) + 14, 53);
  }
  dc.TextOut(81, 61 - fontExtra_, LoadStr(1049));
  if (h > 69) {
    if (model_.Filter.OneDayOnly) {
      dc.TextOut(136, 29, LoadStr(2354));
    } else {
      dc.TextOut(18, 29, LoadStr(2355));
      dc.TextOut(ScaleSize(140) + 14, 29, LoadStr(2356));
    }
    dc.TextOut(ScaleSize(268) + 14, 29, LoadStr(2357));
    dc.TextOut(ScaleSize(365) + 14, 29, LoadStr(2358));
    dc.TextOut(ScaleSize(432) + 14, 29, LoadStr(2359));
  }
}

void BackupBrowserWindow::ComputeHeadingRects() {
  const int c = 96 - fontExtra_, right = client_.right;
  const int t = panes_.SepRight - panes_.SizeWidth - panes_.TimeWidth - 4, s = panes_.SepRight - panes_.SizeWidth - 4;
  const int nameRight = std::max(t - 45, panes_.SepLeft + 50);
  headingRects_ = {CRect(15, c, panes_.SepLeft - 4, 110),    CRect(panes_.SepLeft + 5, c, nameRight, 110),
                   CRect(nameRight + 1, c, t, 110),     CRect(t + 2, c, s, 110),
                   CRect(s + 2, c, panes_.SepRight - 2, 110), CRect(panes_.SepRight + 2, c, right + 1, 110)};
}

void BackupBrowserWindow::PaintHeadings(CDC& dc) {
  const int c = 96 - fontExtra_, right = client_.right;
  dc.FillSolidRect(13, c - 3, right - 13, 110 - (c - 3), kHeading);
  ComputeHeadingRects();
  const UINT titles[] = {1050, 1051, 1052, 2352, 4203, 2353};
  for (size_t i = 0; i < 6; ++i) {
    const CRect& r = headingRects_[i];
    if (r.right <= r.left) continue;
    const bool hover = headingHover_[i];
    dc.FillSolidRect(&r, hover ? kHoverFace : kHeadingFace);
    dc.SelectObject(&framePen_);
    dc.MoveTo(r.left, r.bottom);
    dc.LineTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
    dc.LineTo(r.right, r.bottom);
    dc.SetTextColor(hover ? kDarkLine : kBlack);
    const MyCString title = LoadStr(titles[i]);
    dc.TextOut(r.left + 4, c, title);
    if (sortAscending_[i] || sortDescending_[i]) {
      const int x = r.left + 4 + dc.GetTextExtent(title).cx + 10, y = c + 6;
      dc.SelectObject(&arrowPen_);
      for (int k = 0; k < 4; ++k) {  // a small triangle, its point up for ascending
        const int row = sortAscending_[i] ? y + k : y + 3 - k;
        dc.MoveTo(x - k, row);
        dc.LineTo(x + k + 1, row);
      }
    }
  }
  dc.SelectObject(&headingLinePen_);
  dc.MoveTo(13, 110);
  dc.LineTo(right, 110);
  dc.MoveTo(13, 111);
  dc.LineTo(right, 111);
  dc.SetTextColor(kBlack);
}

// ---- Mouse

void BackupBrowserWindow::OnMouseMove(UINT flags, CPoint point) {
  (void)flags;
  const int x = point.x, y = point.y, bottom = client_.bottom;
  if (separatorDrag_[0] && x != lastDragX_) {
    const int next = std::min(std::max(x, 34), panes_.SepRight - 55);
    panes_.SepLeft += next - lastDragX_;
    panes_.BalanceFileColumns();
    lastDragX_ = next;
    ComputeHeadingRects();
    LayoutLists();
    Invalidate(TRUE);
  }
  separatorHover_[0] = (panes_.SepLeft - 5 < x && x < panes_.SepLeft + 5 && 96 < y && y < bottom - 57) || separatorDrag_[0];
  const int t = panes_.SepRight - panes_.SizeWidth - panes_.TimeWidth - 4;
  if (separatorDrag_[1] && x != lastDragX_) {
    const int next = std::min(std::max(x, panes_.SepLeft + 40), panes_.SepRight - panes_.SizeWidth - 15);
    panes_.TimeWidth += lastDragX_ - next;
    lastDragX_ = next;
    headingPressed_.fill(false);
    ComputeHeadingRects();
    LayoutLists();
    Invalidate(TRUE);
  }
  separatorHover_[1] = (t - 5 < x && x < t + 5 && 96 < y && y <= 111) || separatorDrag_[1];
  const int s = panes_.SepRight - panes_.SizeWidth - 4;
  if (separatorDrag_[2] && x != lastDragX_) {
    const int next = std::min(std::max(x, panes_.SepRight - panes_.TimeWidth - panes_.SizeWidth + 15), panes_.SepRight - 30);
    panes_.SizeWidth += lastDragX_ - next;
    panes_.TimeWidth += next - lastDragX_;
    lastDragX_ = next;
    headingPressed_.fill(false);
    ComputeHeadingRects();
    LayoutLists();
    Invalidate(TRUE);
  }
  separatorHover_[2] = (s - 5 < x && x < s + 5 && 96 < y && y <= 111) || separatorDrag_[2];
  SetCursor(LoadStandardCursor(separatorHover_[0] || separatorHover_[1] || separatorHover_[2] ? IDC_SIZEWE : IDC_ARROW));
  ShowElementHelp(0);
  bar_.hotSpots.OnMouseMove(x, y);
  for (int i = 1; i <= 5; ++i) {
    const bool inside = headingRects_[static_cast<size_t>(i)].PtInRect(point);
    const bool hover = inside && !headingPressed_[static_cast<size_t>(i)];
    if (hover != headingHover_[static_cast<size_t>(i)]) {
      headingHover_[static_cast<size_t>(i)] = hover;
      InvalidateRect(&headingRects_[static_cast<size_t>(i)], FALSE);
    }
    if (!inside && headingPressed_[static_cast<size_t>(i)]) {
      headingPressed_[static_cast<size_t>(i)] = false;
      ReleaseCapture();
    }
    if (hover) ShowElementHelp(2320 + i);
  }
}

void BackupBrowserWindow::OnLButtonDown(UINT flags, CPoint point) {
  (void)flags;
  InUse = true;
  for (size_t i = 0; i < 3; ++i)
    if (separatorHover_[i]) {
      separatorDrag_[i] = true;
      lastDragX_ = point.x;
      SetCapture();
      return;
    }
  bar_.hotSpots.OnLButtonDown(point.x, point.y);
  for (size_t i = 1; i <= 5; ++i)
    if (headingRects_[i].PtInRect(point)) {
      headingPressed_[i] = true;
      headingHover_[i] = false;
      InvalidateRect(&headingRects_[i], FALSE);
      SetCapture();
    }
}

void BackupBrowserWindow::OnLButtonUp(UINT flags, CPoint point) {
  (void)flags;
  if (separatorDrag_[0] || separatorDrag_[1] || separatorDrag_[2]) {
    separatorDrag_.fill(false);
    ReleaseCapture();
    Invalidate(TRUE);
  }
  bar_.hotSpots.OnLButtonUp(point.x, point.y);
  for (int i = 1; i <= 5; ++i) {
    if (!headingPressed_[static_cast<size_t>(i)]) continue;
    headingPressed_[static_cast<size_t>(i)] = false;
    ReleaseCapture();
    if (headingRects_[static_cast<size_t>(i)].PtInRect(point)) SortByColumn(i);
  }
}

void BackupBrowserWindow::SortByColumn(int column) {
  const size_t c = static_cast<size_t>(column);
  if (column < 5)
    for (size_t i = 0; i < 5; ++i)
      if (i != c) sortAscending_[i] = sortDescending_[i] = false;
  const bool wasAscending = sortAscending_[c];
  sortAscending_[c] = !wasAscending;
  sortDescending_[c] = wasAscending;
  headingHover_[c] = true;
  if (controls_ && column >= 1 && column <= 4) controls_->SetFileSort(column, sortAscending_[c]);
  if (column == 5) {
    model_.ReverseVersionList(sortAscending_[5]);
  } else {
    model_.RefreshLists();
  }
  Invalidate(FALSE);
}

// ---- Keys

BOOL BackupBrowserWindow::PreTranslateMessage(MSG* msg) {
  if (HandleKey(msg)) return TRUE;
  return CWnd::PreTranslateMessage(msg);
}

bool BackupBrowserWindow::HandleKey(MSG* msg) {
  // A dialog over the browser (Find File, the recovery questions, a progress window, a message
  // box) has its keys to itself: its owner is this window, but letters typed into its fields and
  // F3 or F5 pressed there are not the browser's.
  for (CWnd* w = CWnd::FromHandle(msg->hwnd); w && w != this; w = w->GetParent())
    if (dynamic_cast<CDialog*>(w)) return false;
  const int key = static_cast<int>(msg->wParam);
  if (msg->message == WM_SYSKEYDOWN) {
    if (bar_.menu.HandleKey(key, FALSE)) return true;
    const struct {
      CImageButton* button;
      UINT timer;
    } hot[] = {{&bar_.help, kTimerHelpKey}, {&bar_.recover, kTimerRecoverKey}, {&bar_.close, kTimerCloseKey}, {&bar_.scan, kTimerScanKey}};
    for (const auto& h : hot)
      if (h.button->IsHotkey(key)) {
        CWnd::SetTimer(h.timer, 100);
        return true;
      }
    if (key == VK_F1) {
      ShowHelp();
      return true;
    }
    return false;
  }
  if (msg->message != WM_KEYDOWN) return false;
  if (bar_.menu.HandleKey(key, TRUE)) return true;
  // Enter and letters belong to the lists themselves (opening a folder, the tree's type-ahead).
  const bool toLists = controls_ && (msg->hwnd == controls_->Tree().m_hWnd || msg->hwnd == controls_->Files().m_hWnd ||
                                     msg->hwnd == controls_->Versions().m_hWnd);
  if (bar_.menu.Popup()) bar_.menu.ClosePopup(TRUE);
  switch (key) {
    case VK_TAB:
      SetFocusPane(focusPane_ + ((GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1));
      return true;
    case VK_F1:
      // The lists' own F1: the frame sees it first.
      ShowHelp();
      return true;
    case VK_F1 + 2:
      OpenFindFileDialog("");
      return true;
    case VK_F1 + 4:
      scans_->RescanAndRefresh();
      return true;
    case VK_DELETE:
      return true;
    case VK_RETURN:
      return !toLists;
    default:
      break;
  }
  return !toLists && ((key >= 0x41 && key <= 0x5A) || (key >= 0x61 && key <= 0x7A));
}
