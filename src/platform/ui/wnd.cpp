/*
 * Builds windows from three linked parts: a CWnd object, a handle in the window table and a host
 * with the Qt widget. CreateEx joins them and then sends the creation messages, SubclassWindow
 * moves handle and host to another object, and DestroyWindow takes them apart. WindowProc looks a
 * message up in the message maps and falls back to DefWindowProc; a command is offered to the
 * control, then the window, then the application. A handler may destroy the window it runs for, so
 * code that continues after a send asks the table about a saved handle.
 */
#include "platform/ui/wnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <cstring>
#include <vector>

#include "platform/afx/live_objects.h"
#include "platform/errors/errors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/gdi.h"
#include "platform/ui/host.h"
#include "platform/ui/input.h"
#include "platform/ui/timers.h"
#include "platform/ui/winapp.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_table.h"

using platform::ui::WndHostBase;

namespace {

// A handle and not a pointer: once the window leaves the table, GetCapture answers null by itself.
HWND g_capture = nullptr;

QString ToQt(LPCTSTR text) { return QString::fromUtf8(text ? text : ""); }

// Null for a null widget and for Qt widgets that are no host; the walks over children and parents
// rely on this to skip them.
WndHostBase* HostOf(QWidget* widget) { return dynamic_cast<WndHostBase*>(widget); }

// A command matches on its code and an id range with both ends included: an entry for 100 to 105
// takes 105 and refuses 106. A reflected entry ignores the id, because the control is handling its
// own notice.
bool Matches(const MessageMapEntry& e, UINT message, MapEntryKind kind, UINT code, UINT id) {
  if (e.kind != kind || e.message != message) return false;
  switch (kind) {
    case MapEntryKind::kMessage: return true;
    case MapEntryKind::kCommand: return e.code == code && id >= e.firstId && id <= e.lastId;
    case MapEntryKind::kReflect: return e.code == code;
  }
  return false;
}

}  // namespace

// ---- CCmdTarget

const MessageMap* CCmdTarget::GetThisMessageMap() {
  // The null base ends the outer loop of FindEntry, and the entry with a null invoke ends the
  // inner one.
  static const MessageMapEntry entries[] = {{0, MapEntryKind::kMessage, 0, 0, 0, nullptr}};
  static const MessageMap map = {nullptr, entries};
  return &map;
}

// Searches the object's own map first and then its bases, so a derived class's entry hides a
// base's entry for the same message. An entries array must end with a null invoke, or the scan
// runs past it.
const MessageMapEntry* CCmdTarget::FindEntry(UINT message, MapEntryKind kind, UINT code, UINT id) const {
  for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const MessageMapEntry* e = map->entries; e->invoke; ++e) {
      if (Matches(*e, message, kind, code, id)) return e;
    }
  }
  return nullptr;
}

// TRUE says that an entry was found and run; what the handler returned is dropped.
BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code, WPARAM wParam, LPARAM lParam) {
  const MessageMapEntry* entry = FindEntry(WM_COMMAND, MapEntryKind::kCommand, code, id);
  if (!entry) return FALSE;
  entry->invoke(this, WM_COMMAND, wParam, lParam);
  return TRUE;
}

// ---- CWnd: life

CWnd::CWnd() { platform::afx::RegisterLiveObject(this); }

// By now the derived part of the object is gone and virtual calls reach CWnd's own versions. A
// class whose handlers must see WM_DESTROY has to call DestroyWindow before its destructor gets
// here.
CWnd::~CWnd() {
  if (m_hWnd) DestroyWindow();
  platform::afx::UnregisterLiveObject(this);
}

platform::ui::WndHostBase* CWnd::CreateHost(QWidget* parent, bool) {
  return new platform::ui::WndHost<QWidget>(this, parent);
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, className, windowName, style, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id) {
  const bool child = (style & WS_CHILD) != 0;
  QWidget* parentWidget = parent ? parent->GetWidget() : nullptr;
  // Refused are a second creation on a live object, a call before the Qt application exists or off
  // the GUI thread, where widgets may not be made, and a child whose parent has no widget.
  if (m_hWnd || !QApplication::instance() || !platform::ui::IsGuiThread() || (child && !parentWidget)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::ui::WatchKeyState();
  style_ = style;  // the control kinds pick their widget by style
  exStyle_ = exStyle;
  host_ = CreateHost(parentWidget, !child);
  QWidget* w = host_->widget();
  if (!child) {
    // setWindowFlags replaces the whole set and hides a shown widget, so the flags are gathered
    // first and applied before the window is shown. A popup loses its frame only when it has no
    // caption either.
    Qt::WindowFlags flags = Qt::Window;
    if ((style & WS_POPUP) && !(style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    if (exStyle & WS_EX_NOACTIVATE) flags |= Qt::WindowDoesNotAcceptFocus;
    w->setWindowFlags(flags);
    if (exStyle & WS_EX_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  // Without tracking, Qt reports mouse moves only while a button is held, and hovering would go
  // unnoticed.
  w->setMouseTracking(true);
  className_ = className ? className : "";
  style_ = style;
  exStyle_ = exStyle;
  id_ = id;
  // Sends go by m_hWnd, so the handle must be registered before WM_CREATE goes out.
  m_hWnd = platform::ui::RegisterWindow(this);
  text_ = windowName ? windowName : "";
  if (!child) w->setWindowTitle(ToQt(windowName));
  // A reversed rectangle gives an empty window: left 50 and right 30 make the width 0. The
  // CREATESTRUCT below still carries the raw difference, -20.
  const int width = std::max(0, static_cast<int>(rect.right - rect.left));
  const int height = std::max(0, static_cast<int>(rect.bottom - rect.top));
  if (!child && className_ != kDialogClass) {
    // A window's rectangle counts its frame, as GetWindowRect gives it back: a place stored from
    // one window makes the next one alike.
    w->move(rect.left, rect.top);
    w->resize(width, height);
    // resize sets the client area, and the frame's thickness is not known yet, so the host is also
    // told the outer rectangle that was asked for.
    host_->WantFrame(QRect(rect.left, rect.top, width, height));
  } else {
    // A dialog's template gives its client area.
    w->setGeometry(rect.left, rect.top, width, height);
  }
  if (style & WS_DISABLED) w->setEnabled(false);
  // A child without WS_VISIBLE stays hidden when its parent shows.
  if (child && !(style & WS_VISIBLE)) w->hide();
  OnHostCreated();

  CREATESTRUCT cs;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = style;
  cs.dwExStyle = exStyle;
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  cs.hwndParent = parent ? parent->m_hWnd : nullptr;
  cs.id = id;
  // A handler below may destroy the window, which clears m_hWnd; this copy can still be looked up
  // afterwards.
  const HWND self = m_hWnd;
  // An answer of -1 refuses the window. It is destroyed unless the handler already did so, and the
  // error is set last so that nothing run during the destruction replaces it.
  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (platform::ui::LookupWindow(self)) DestroyWindow();
    SetLastError(ERROR_CANCELLED);
    return FALSE;
  }
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cs.cx, cs.cy));
  SendMessage(WM_MOVE, 0, MAKELPARAM(cs.x, cs.y));
  if (!platform::ui::LookupWindow(self)) return FALSE;
  // Shown only after the creation, size and move messages were handled, so the first painting
  // meets a window that is set up.
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

// The order matters: WM_DESTROY is sent while handle, host and children still work, and the handle
// leaves the table only after children, timers and capture are dealt with. FALSE means that there
// was no window.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  const HWND self = m_hWnd;
  SendMessage(WM_DESTROY);
  // Comparing with this object, not with null, also stops the teardown when the handler let
  // another object take the handle over.
  if (platform::ui::LookupWindow(self) != this) return TRUE;  // destroyed from its own handler
  // Child and owned windows go first, each with its own WM_DESTROY. Their handles are taken
  // first: one child's handler may destroy a sibling.
  std::vector<HWND> children;
  if (QWidget* w = GetWidget()) {
    // Direct children are enough, since each child's DestroyWindow takes care of its own. Owned
    // top-level windows are found too, because their owner's widget is their Qt parent.
    for (QWidget* childWidget : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      WndHostBase* childHost = HostOf(childWidget);
      if (childHost && childHost->owner()) children.push_back(childHost->owner()->m_hWnd);
    }
  }
  for (HWND child : children) {
    if (CWnd* childWnd = platform::ui::LookupWindow(child)) childWnd->DestroyWindow();
  }
  platform::ui::KillWindowTimers(self);
  // Must come before UnregisterWindow: afterwards GetCapture would find no holder, the mouse grab
  // would stay and WM_CAPTURECHANGED would not be sent.
  if (g_capture == self) ReleaseCapture();
  platform::ui::UnregisterWindow(self);
  m_hWnd = nullptr;
  // Both members are cleared before Release, so a call that comes back to this object meanwhile
  // finds no window.
  WndHostBase* host = host_;
  host_ = nullptr;
  if (host) host->Release();
  // The program ends with its main window.
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
  // Comes last because an override may delete the object; no member may be touched after it.
  PostNcDestroy();
  return TRUE;
}

// Unlike DestroyWindow, this sends no message and does not release the host or visit the children.
// It only makes the object and the table forget the window, so the host's end must be seen to
// elsewhere.
void CWnd::DetachWindow() {
  if (m_hWnd) {
    platform::ui::KillWindowTimers(m_hWnd);
    if (g_capture == m_hWnd) g_capture = nullptr;
    platform::ui::UnregisterWindow(m_hWnd);
  }
  m_hWnd = nullptr;
  host_ = nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd) { return platform::ui::LookupWindow(hwnd); }

// Whoever holds the handle reaches this object from now on, and timers set on the handle stay
// armed. The old object lives on without a window: its DestroyWindow answers FALSE and its
// destructor leaves the widget alone. An unknown handle, an object that already has a window and a
// call off the GUI thread are refused.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  CWnd* old = platform::ui::LookupWindow(hwnd);
  if (!old || old == this || m_hWnd || !platform::ui::IsGuiThread()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  host_ = old->host_;
  className_ = old->className_;
  text_ = old->text_;
  style_ = old->style_;
  exStyle_ = old->exStyle_;
  id_ = old->id_;
  font_ = old->font_;
  old->host_ = nullptr;
  old->m_hWnd = nullptr;
  host_->SetOwner(this);
  m_hWnd = hwnd;
  platform::ui::RebindWindow(hwnd, this);
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
  return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

// Changes the stored bits and repaints, but does not touch the widget's flags, visibility or
// enabled state. A bit in both masks ends up set: style 5, remove 1, add 3 gives 7. The answer
// tells whether the bits changed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  const DWORD old = style_;
  style_ = (style_ & ~remove) | add;
  if (QWidget* w = GetWidget()) w->update();
  return old != style_;
}

QWidget* CWnd::GetWidget() const { return host_ ? host_->widget() : nullptr; }

// ---- state and geometry

BOOL CWnd::ShowWindow(int showCommand) {
  QWidget* w = GetWidget();
  if (!w) return FALSE;
  // The answer is the visibility before the command, so it must be read first; it does not tell
  // whether the command worked.
  const BOOL wasVisible = w->isVisible();
  switch (showCommand) {
    case SW_HIDE: w->hide(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: w->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_RESTORE:
    // showNormal undoes minimising and maximising, which only a top-level window has; a child is
    // simply shown.
    case SW_SHOWNORMAL: w->isWindow() ? w->showNormal() : w->show(); break;
    default: w->show(); break;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  QWidget* w = GetWidget();
  return w && w->isVisible();
}

// Answers whether the window was disabled before. Qt counts a disabled ancestor as well, so a
// child of a disabled window reports disabled.
BOOL CWnd::EnableWindow(BOOL enable) {
  QWidget* w = GetWidget();
  if (!w) return FALSE;
  const BOOL wasDisabled = !w->isEnabled();
  w->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  QWidget* w = GetWidget();
  return w && w->isEnabled();
}

BOOL CWnd::IsIconic() const {
  QWidget* w = GetWidget();
  return w && w->isMinimized();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  QWidget* w = GetWidget();
  if (!w) return;
  if (w->isWindow()) {
    // The rectangle counts the frame; the widget's geometry is its client area. Before the
    // window manager framed the window, its frame is not known yet.
    if (host_) {
      if (platform::ui::WndHostBase::Framed(w) || className_ == kDialogClass)
        host_->FrameTaken();
      else
        host_->WantFrame(QRect(x, y, std::max(0, width), std::max(0, height)));
    }
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    // What the frame adds must come off the wanted size. With 8 pixels left, right and below and
    // 30 above, the extras are 16 and 38, so 400 by 300 leaves a client area of 384 by 262.
    const int extraW = frame.width() - client.width();
    const int extraH = frame.height() - client.height();
    w->move(x, y);
    const int clientW = std::max(0, width - extraW), clientH = std::max(0, height - extraH);
    // Equal limits are the mark that setFixedSize leaves. A plain resize would be held to the old
    // size, so the limits have to move along.
    if (w->minimumSize() == w->maximumSize())
      w->setFixedSize(clientW, clientH);  // kept from the user's resizing, not from the program's
    else
      w->resize(clientW, clientH);
  } else {
    w->setGeometry(x, y, std::max(0, width), std::max(0, height));
  }
  if (repaint) w->update();
}

// Pins both size limits to the present size, so call it once the window has the size it should
// keep. Children are left as they are.
void KeepFromUserResizing(CWnd* window) {
  QWidget* w = window ? window->GetWidget() : nullptr;
  if (!w || !w->isWindow()) return;
  w->setFixedSize(w->size());
}

// The role is a name by which X11 window managers tell an application's windows apart, so it is
// set on top-level windows only.
void SetWindowRole(CWnd* window, const char* role) {
  QWidget* w = window ? window->GetWidget() : nullptr;
  if (!w || !w->isWindow()) return;
  w->setWindowRole(QString::fromUtf8(role));
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

// The first parameter is ignored, so the stacking order cannot be set here. The present rectangle
// is the start, and the flags choose what is replaced: a 200 by 100 window moved to 30, 40 with
// SWP_NOSIZE ends at 230, 140.
BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  QWidget* w = GetWidget();
  if (!w) return FALSE;
  CRect r;
  GetWindowRect(&r);
  // GetWindowRect answers in screen coordinates, but MoveWindow places a child relative to its
  // parent. A child at 110, 220 in a parent whose client area starts at 100, 200 becomes 10, 20.
  if (!w->isWindow() && GetParent()) GetParent()->ScreenToClient(&r);
  if (!(flags & SWP_NOMOVE)) r.OffsetRect(x - r.left, y - r.top);
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + cx;
    r.bottom = r.top + cy;
  }
  // With both SWP_NOMOVE and SWP_NOSIZE the geometry is left alone, so a call can serve only to
  // show or hide.
  if (!(flags & (SWP_NOMOVE)) || !(flags & SWP_NOSIZE)) MoveWindow(&r, !(flags & SWP_NOREDRAW));
  if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return TRUE;
}

void CWnd::GetWindowRect(LPRECT rect) const {
  if (desktop_) {
    *rect = GetDesktopRect();
    return;
  }
  QWidget* w = GetWidget();
  if (!w) {
    *rect = CRect();
    return;
  }
  if (w->isWindow()) {
    // QRect::right() is the last pixel inside, while a RECT's right edge lies one past it. Hence
    // the sums: left 10 and width 100 give 110, not 109.
    const QRect f = w->frameGeometry();
    *rect = CRect(f.left(), f.top(), f.left() + f.width(), f.top() + f.height());
  } else {
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    *rect = CRect(origin.x(), origin.y(), origin.x() + w->width(), origin.y() + w->height());
  }
}

void CWnd::GetClientRect(LPRECT rect) const {
  // The desktop object has no widget, so its size must be answered before the widget is asked for.
  if (desktop_) {
    const CRect d = GetDesktopRect();
    *rect = CRect(0, 0, d.Width(), d.Height());
    return;
  }
  QWidget* w = GetWidget();
  *rect = w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

void CWnd::ClientToScreen(LPPOINT point) const {
  QWidget* w = GetWidget();
  if (!w) return;
  const QPoint g = w->mapToGlobal(QPoint(point->x, point->y));
  point->x = g.x();
  point->y = g.y();
}

// Converts two corners through the point overload; without a widget the rectangle comes back
// unchanged.
void CWnd::ClientToScreen(LPRECT rect) const {
  POINT tl{rect->left, rect->top};
  POINT br{rect->right, rect->bottom};
  ClientToScreen(&tl);
  ClientToScreen(&br);
  *rect = CRect(tl.x, tl.y, br.x, br.y);
}

void CWnd::ScreenToClient(LPPOINT point) const {
  QWidget* w = GetWidget();
  if (!w) return;
  const QPoint c = w->mapFromGlobal(QPoint(point->x, point->y));
  point->x = c.x();
  point->y = c.y();
}

void CWnd::ScreenToClient(LPRECT rect) const {
  POINT tl{rect->left, rect->top};
  POINT br{rect->right, rect->bottom};
  ScreenToClient(&tl);
  ScreenToClient(&br);
  *rect = CRect(tl.x, tl.y, br.x, br.y);
}

// ---- text and font

void CWnd::SetWindowText(LPCTSTR text) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")); }

// Reads the stored text directly, so a handler for WM_GETTEXT is not asked.
void CWnd::GetWindowText(CString& text) const {
  text = text_.c_str();
}

// Copies at most maxCount - 1 bytes and adds the closing zero: "Hello" into a buffer of 4 gives
// "Hel" and the answer 3. Lengths count bytes, not characters.
int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const {
  if (!buffer || maxCount <= 0) return 0;
  const int n = std::min(maxCount - 1, static_cast<int>(text_.size()));
  std::memcpy(buffer, text_.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(text_.size()); }

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // Recorded even when there is no widget. A null font leaves the widget with the font it has.
  font_ = font;
  QWidget* w = GetWidget();
  if (!w || !font) return;
  w->setFont(font->GetQFont());
  if (redraw) w->update();
}

// ---- painting

void CWnd::Invalidate(BOOL) {
  if (QWidget* w = GetWidget()) w->update();
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) {
  QWidget* w = GetWidget();
  if (!w) return;
  if (!rect) {
    Invalidate(erase);
    return;
  }
  w->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
}

// Does nothing, because Qt keeps the pending region itself and a widget cannot take a part of it
// back.
void CWnd::ValidateRect(LPCRECT) {}

void CWnd::UpdateWindow() {
  QWidget* w = GetWidget();
  // repaint paints before it returns. Calling it from within a paint would start a recursive one,
  // which Qt does not allow, so it is skipped then.
  if (w && w->isVisible() && !(host_ && host_->painting())) w->repaint();
}

BOOL CWnd::RedrawWindow(LPCRECT rect, void*, UINT flags) {
  QWidget* w = GetWidget();
  if (!w) return FALSE;
  if (flags & RDW_INVALIDATE) InvalidateRect(rect, (flags & RDW_ERASE) != 0);
  if (flags & RDW_UPDATENOW) UpdateWindow();
  return TRUE;
}

// The caller owns the new object and must hand it to ReleaseDC, which deletes it.
CDC* CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC* dc) {
  delete dc;
  return 1;
}

// ---- focus, capture

CWnd* CWnd::SetFocus() {
  CWnd* previous = GetFocus();
  if (QWidget* w = GetWidget()) w->setFocus(Qt::OtherFocusReason);
  return previous;
}

// Null when no widget of this application has the focus, and also when the focused widget is not a
// host.
CWnd* CWnd::GetFocus() {
  QWidget* w = QApplication::focusWidget();
  WndHostBase* host = w ? HostOf(w) : nullptr;
  return host ? host->owner() : nullptr;
}

// Counts descendants at any depth, but not the window itself, and Qt does not look across into
// another top-level window.
BOOL CWnd::IsChild(const CWnd* w) const {
  QWidget* self = GetWidget();
  QWidget* other = w ? w->GetWidget() : nullptr;
  return self && other && self->isAncestorOf(other);
}

CWnd* CWnd::SetCapture() {
  CWnd* previous = GetCapture();
  // The former holder hears WM_CAPTURECHANGED before the capture moves. A window that captures
  // again while holding it is not told anything.
  if (previous && previous != this) ReleaseCapture();
  g_capture = m_hWnd;
  if (host_) {
    host_->softCapture = true;
    QWidget* w = host_->widget();
    // Only a drag holds the pointer; hovering just marks the window (wnd.h).
    if (!host_->grabbed && platform::ui::AnyMouseButtonDown() && w->isVisible()) {
      w->grabMouse();
      // Remembered so that ReleaseCapture calls releaseMouse only after a real grab, and a
      // repeated SetCapture does not grab twice.
      host_->grabbed = true;
    }
  }
  return previous;
}

CWnd* CWnd::GetCapture() { return platform::ui::LookupWindow(g_capture); }

BOOL CWnd::TrackMouseLeave() {
  if (!host_) return FALSE;
  host_->trackLeave = true;
  return TRUE;
}

BOOL ReleaseCapture() {
  CWnd* holder = CWnd::GetCapture();
  // Cleared before the message goes out: a handler that calls ReleaseCapture again finds no holder
  // and returns at once instead of recursing.
  g_capture = nullptr;
  if (!holder) return TRUE;
  if (WndHostBase* host = HostOf(holder->GetWidget())) {
    if (host->grabbed) host->widget()->releaseMouse();
    host->grabbed = false;
    host->softCapture = false;
  }
  holder->SendMessage(WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

BOOL CWnd::SetForegroundWindow() {
  QWidget* w = GetWidget();
  if (!w) return FALSE;
  w->window()->raise();
  w->window()->activateWindow();
  return TRUE;
}

// Answers null and not the formerly active window, so the result cannot be used to switch back.
CWnd* CWnd::SetActiveWindow() {
  SetForegroundWindow();
  return nullptr;
}

// ---- family

CWnd* CWnd::GetParent() const {
  // Qt's parent is asked, so the owner of a top-level window counts as its parent. If a widget
  // that is no host lies between, the answer is null.
  QWidget* w = GetWidget();
  QWidget* p = w ? w->parentWidget() : nullptr;
  WndHostBase* host = p ? HostOf(p) : nullptr;
  return host ? host->owner() : nullptr;
}

// Climbs through owners as well as parents. A window without a parent answers itself, so the
// result is not null.
CWnd* CWnd::GetTopLevelParent() const {
  const CWnd* wnd = this;
  while (CWnd* parent = wnd->GetParent()) wnd = parent;
  return const_cast<CWnd*>(wnd);
}

// Looks at direct children only; when two share an id, the first in Qt's child order is taken.
CWnd* CWnd::GetDlgItem(int id) const {
  QWidget* w = GetWidget();
  if (!w) return nullptr;
  for (QWidget* childWidget : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    WndHostBase* host = HostOf(childWidget);
    CWnd* child = host ? host->owner() : nullptr;
    if (child && child->GetDlgCtrlID() == id) return child;
  }
  return nullptr;
}

int CWnd::SetDlgCtrlID(int id) {
  const int old = static_cast<int>(id_);
  id_ = static_cast<UINT>(id);
  return old;
}

// Searches top-level windows of this process, and the oldest match wins. A null or empty class
// name fits all classes; a null title fits all titles, but an empty one fits only a window without
// text.
CWnd* CWnd::FindWindow(LPCTSTR className, LPCTSTR windowName) {
  for (CWnd* wnd : platform::ui::LiveWindows()) {
    if (wnd->style_ & WS_CHILD) continue;
    if (className && *className && wnd->className_ != className) continue;
    if (windowName && wnd->text_ != windowName) continue;
    return wnd;
  }
  return nullptr;
}

// Made at the first call and kept for good. It has no handle, so sends to it find no window; only
// desktop_ sets it apart.
CWnd* CWnd::GetDesktopWindow() {
  static CWnd* desktop = [] {
    auto* d = new CWnd;
    d->desktop_ = true;
    return d;
  }();
  return desktop;
}

// ---- messages

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::ui::SendWindowMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::ui::PostWindowMessage(m_hWnd, message, wParam, lParam);
}

// Packs the id into the low word and the code into the high word, as OnCommand takes them apart:
// id 1001 with code 5 gives 0x000503E9. The handle in lParam marks it as a control's notice.
void CWnd::NotifyParent(UINT code) {
  if (CWnd* parent = GetParent()) {
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id_), static_cast<int>(code)),
                        reinterpret_cast<LPARAM>(m_hWnd));
  }
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
  const HWND hwnd = m_hWnd;
  if (!hwnd) return 0;
  // Timers belong to the GUI thread; a worker's request is carried over.
  platform::ui::RunOnGuiThread([=] {
    // Looked up again because the window may have gone while a worker's request was waiting.
    if (platform::ui::LookupWindow(hwnd)) platform::ui::ArmTimer(hwnd, id, elapse);
  });
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  const HWND hwnd = m_hWnd;
  BOOL killed = FALSE;
  // Capturing by reference works because the call waits for the result; killed stays FALSE when
  // the work could not run.
  if (hwnd) platform::ui::RunOnGuiThread([&] { killed = platform::ui::DisarmTimer(hwnd, id); });
  return killed;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Records the message in a frame for as long as its handler runs, so that Default can repeat it.
// Frames nest when a handler sends further messages, so each push needs its pop.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  platform::ui::MessageFrame frame;
  frame.wnd = this;
  frame.message = message;
  frame.wParam = wParam;
  frame.lParam = lParam;
  platform::ui::PushFrame(&frame);
  LRESULT result = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) result = DefWindowProc(message, wParam, lParam);
  } else if (const MessageMapEntry* entry = FindEntry(message, MapEntryKind::kMessage, 0, 0)) {
    result = entry->invoke(this, message, wParam, lParam);
  } else {
    result = DefWindowProc(message, wParam, lParam);
  }
  // The handler may have destroyed and freed this window: only the frame is touched here.
  platform::ui::PopFrame();
  return result;
}

// Uses the parameters the message arrived with, so changes a handler made to its own copies do not
// count. Answers 0 when the innermost message belongs to another window.
LRESULT CWnd::Default() {
  platform::ui::MessageFrame* frame = platform::ui::CurrentFrame();
  if (!frame || frame->wnd != this) return 0;
  return DefWindowProc(frame->message, frame->wParam, frame->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  platform::ui::MessageFrame* frame = platform::ui::CurrentFrame();
  // When the frame carries a Qt event, the default action is to pass that event to the base
  // handler. defaultDone lets this happen once per message: a handler that calls Default twice
  // gets 0 the second time.
  if (frame && frame->wnd == this && frame->message == message && frame->base && frame->event) {
    if (frame->defaultDone) return 0;
    frame->defaultDone = true;
    return (*frame->base)(frame->event) ? 1 : 0;
  }
  switch (message) {
    case WM_CLOSE:
      // Closing destroys the window unless a handler keeps WM_CLOSE to itself, for instance to ask
      // the user first.
      DestroyWindow();
      return 0;
    case WM_SETTEXT: {
      // The text is copied, so the sender's buffer need only last until the send returns.
      text_ = lParam ? reinterpret_cast<LPCTSTR>(lParam) : "";
      QWidget* w = GetWidget();
      if (w && w->isWindow()) w->setWindowTitle(QString::fromUtf8(text_.c_str()));
      if (w) w->update();
      return TRUE;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text_.size());
    case WM_GETTEXT:
      return GetWindowText(reinterpret_cast<LPTSTR>(lParam), static_cast<int>(wParam));
    case WM_ERASEBKGND:
      return 1;
    default:
      return 0;
  }
}

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }

// TRUE ends the search at the first taker; FALSE makes WindowProc go on to DefWindowProc. An
// lParam of 0 means that no control sent the command, as with a menu.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (lParam) {
    // A control's notice: the control may handle it itself.
    CWnd* control = FromHandle(reinterpret_cast<HWND>(lParam));
    LRESULT ignored = 0;
    if (control && control->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
  }
  if (OnCmdMsg(id, code, wParam, lParam)) return TRUE;
  // Commands nobody in the window took go to the application (ID_HELP and the like).
  CWinApp* app = AfxGetApp();
  // Only code 0, which menu picks and button clicks carry, goes on to the application; other
  // notices stop at the window.
  return code == 0 && app && app->OnCmdMsg(id, code, wParam, lParam);
}

// Lets a control handle its own notice through its reflect entries. TRUE keeps the notice from the
// parent's map.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_COMMAND) return FALSE;
  const MessageMapEntry* entry = FindEntry(WM_COMMAND, MapEntryKind::kReflect, HIWORD(wParam), 0);
  if (!entry) return FALSE;
  const LRESULT r = entry->invoke(this, message, wParam, lParam);
  if (result) *result = r;
  return TRUE;
}

// ---- free functions

BOOL IsWindow(HWND hwnd) { return hwnd && platform::ui::LookupWindow(hwnd) != nullptr; }

// False also for an existing object that has no window yet or has lost it.
BOOL IsValidWindow(const CWnd* wnd) { return wnd && platform::ui::HandleOfWindow(wnd) != nullptr; }

// Falls back to the default font when the pointer is null or no longer a live window. Carriage
// returns are taken out so that they add no width: "ab\r\ncd" measures as two lines, as wide as
// the wider one.
CSize GetTextSizeIn(const CWnd* window, const std::string& text) {
  const QWidget* widget = IsValidWindow(window) ? window->GetWidget() : nullptr;
  const QFontMetrics metrics(widget ? widget->font() : platform::ui::DefaultFont());
  QString shown = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  shown.remove(QChar('\r'));
  // Far larger than the text, so that the box does not limit the measurement.
  constexpr int kUnbounded = 1 << 20;
  const QRect box = metrics.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), Qt::AlignLeft | Qt::AlignTop, shown);
  return CSize(box.width(), box.height());
}
