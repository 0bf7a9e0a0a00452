#include "platform/ui/host.h"

#include <algorithm>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/winapp.h"
#include "platform/ui/window_table.h"
#include "platform/ui/wnd.h"

namespace platform::ui {
namespace {

thread_local std::vector<MessageFrame*> frames;

struct PendingEvent {
  CWnd* wnd = nullptr;
  UINT message = 0;
  QEvent* event = nullptr;
  const std::function<bool(QEvent*)>* base = nullptr;
};
thread_local PendingEvent pending;

WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (mods & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

UINT MouseMessage(QEvent::Type type, Qt::MouseButton button) {
  const bool left = button == Qt::LeftButton;
  const bool right = button == Qt::RightButton;
  const auto pick = [&](UINT forLeft, UINT forRight) -> UINT { return left ? forLeft : right ? forRight : 0u; };
  switch (type) {
    case QEvent::MouseButtonPress: return pick(WM_LBUTTONDOWN, WM_RBUTTONDOWN);
    case QEvent::MouseButtonRelease: return pick(WM_LBUTTONUP, WM_RBUTTONUP);
    case QEvent::MouseButtonDblClick: return pick(WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK);
    case QEvent::MouseMove: return WM_MOUSEMOVE;
    default: return 0;
  }
}

}  // namespace

MessageFrame* CurrentFrame() { return frames.empty() ? nullptr : frames.back(); }

void SetPendingEvent(CWnd* wnd, UINT message, QEvent* event, const std::function<bool(QEvent*)>* base) {
  pending = {wnd, message, event, base};
}

void PushFrame(MessageFrame* frame) {
  if (pending.wnd == frame->wnd && pending.message == frame->message) {
    frame->event = pending.event;
    frame->base = pending.base;
  }
  pending = {};
  frames.push_back(frame);
}

void PopFrame() {
  if (!frames.empty()) frames.pop_back();
}

bool RoutePreTranslate(MSG* msg) {
  HWND hwnd = msg->hwnd;
  while (hwnd) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd) break;
    if (wnd->PreTranslateMessage(msg)) return true;
    wnd = LookupWindow(hwnd);  // the window may have gone meanwhile
    CWnd* parent = wnd ? wnd->GetParent() : nullptr;
    hwnd = parent ? parent->m_hWnd : nullptr;
  }
  CWinApp* app = AfxGetApp();
  return app && app->PreTranslateMessage(msg);
}

WndHostBase::~WndHostBase() {
  // Qt deleted the widget itself (its parent widget went first): the window is gone.
  if (owner_ && !released_) owner_->DetachWindow();
}

void WndHostBase::Release() {
  released_ = true;
  owner_ = nullptr;
  QWidget* w = widget();
  if (grabbed) w->releaseMouse();
  w->hide();
  if (depth_ == 0) {
    delete w;
  } else {
    w->deleteLater();
  }
}

QImage& WndHostBase::Overlay() {
  QWidget* w = widget();
  if (overlay_.size() != w->size()) {
    overlay_ = QImage(w->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    overlay_.fill(Qt::transparent);
  }
  return overlay_;
}

LRESULT WndHostBase::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, QEvent* event, const BaseHandler* base) {
  CWnd* wnd = owner_;
  if (!wnd || released_) return 0;
  SetPendingEvent(wnd, message, event, base);
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  pending = {};
  return result;
}

bool WndHostBase::Translate(QEvent* event, const BaseHandler& base) {
  if (!owner_ || released_) return base(event);
  ++depth_;
  bool handled = true;
  QWidget* w = widget();
  // A handler may destroy this very widget (a click that closes the page its button lies on, when
  // the page itself handles no event): nothing of it is touched after that.
  const QPointer<QWidget> alive(w);
  switch (event->type()) {
    case QEvent::Paint:
      handled = HandlePaint(event, base, alive);
      break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      handled = HandleMouse(event, base, alive);
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      handled = HandleKey(event, base, alive);
      break;
    case QEvent::Leave:
      LeaveNotice(alive);
      handled = !alive || released_ ? true : base(event);
      break;
    case QEvent::Resize:
      FitWantedFrame();
      Dispatch(WM_SIZE, w->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(w->width(), w->height()),
               event, &base);
      break;
    case QEvent::Move: {
      FitWantedFrame();
      const QPoint p = w->isWindow() ? w->geometry().topLeft() : w->pos();
      Dispatch(WM_MOVE, 0, MAKELPARAM(p.x(), p.y()), event, &base);
      break;
    }
    case QEvent::FocusIn:
      Dispatch(WM_SETFOCUS, 0, 0, event, &base);
      break;
    case QEvent::FocusOut:
      Dispatch(WM_KILLFOCUS, 0, 0, event, &base);
      break;
    case QEvent::Show:
    case QEvent::Hide:
      Dispatch(WM_SHOWWINDOW, event->type() == QEvent::Show, 0, event, &base);
      break;
    case QEvent::EnabledChange:
      Dispatch(WM_ENABLE, w->isEnabled(), 0, event, &base);
      break;
    case QEvent::Shortcut:
      // A button's underlined letter clicks it now, in its place among the input; Qt's own
      // answer is an animated click a tenth of a second later, after clicks that followed the key.
      if (auto* button = qobject_cast<QAbstractButton*>(w);
          button && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        if (button->isEnabled()) button->click();
      } else {
        handled = base(event);
      }
      break;
    case QEvent::Close:
      // The close box asks; the window decides (the standard answer destroys it).
      event->ignore();
      Dispatch(WM_CLOSE, 0, 0, nullptr, nullptr);
      break;
    default:
      handled = base(event);
      break;
  }
  if (alive) --depth_;
  return handled;
}

void WndHostBase::FitWantedFrame() {
  QWidget* w = widget();
  if (!wantsFrame_ || !w->isWindow() || !Framed(w)) return;
  wantsFrame_ = false;
  const QRect frame = w->frameGeometry(), client = w->geometry();
  w->move(wantedFrame_.topLeft());
  w->resize(std::max(0, wantedFrame_.width() - (frame.width() - client.width())),
            std::max(0, wantedFrame_.height() - (frame.height() - client.height())));
}

bool WndHostBase::HandlePaint(QEvent* event, const BaseHandler& base, const QPointer<QWidget>& alive) {
  painting_ = true;
  paintEvent_ = static_cast<QPaintEvent*>(event);
  Dispatch(WM_PAINT, 0, 0, event, &base);
  if (!alive) return true;
  paintEvent_ = nullptr;
  painting_ = false;
  if (!released_ && !overlay_.isNull()) {
    QPainter painter(widget());
    painter.drawImage(0, 0, overlay_);
    overlay_ = QImage();
  }
  return true;
}

bool WndHostBase::HandleMouse(QEvent* event, const BaseHandler& base, const QPointer<QWidget>& alive) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  NoteModifiers(mouse->modifiers().toInt());
  NoteMouseButtons(mouse->buttons().toInt());
  const UINT message = MouseMessage(event->type(), mouse->button());
  if (message == 0) return base(event);
  const QPoint p = mouse->position().toPoint();
  MSG msg;
  msg.hwnd = owner_->m_hWnd;
  msg.message = message;
  msg.wParam = MouseKeyFlags(mouse->buttons(), mouse->modifiers());
  msg.lParam = MAKELPARAM(p.x(), p.y());
  const QPoint g = mouse->globalPosition().toPoint();
  msg.pt = {g.x(), g.y()};
  if (!RoutePreTranslate(&msg)) Dispatch(msg.message, msg.wParam, msg.lParam, event, &base);
  // A capture only grabs the pointer while a button is held.
  if (alive && !released_ && grabbed && mouse->buttons() == Qt::NoButton) {
    widget()->releaseMouse();
    grabbed = false;
  }
  event->accept();  // the message went to this window only, not on to its parent
  return true;
}

bool WndHostBase::HandleKey(QEvent* event, const BaseHandler& base, const QPointer<QWidget>& alive) {
  auto* key = static_cast<QKeyEvent*>(event);
  const bool press = event->type() == QEvent::KeyPress;
  const KeyCode code = platform::ui::TranslateKey(*key);
  const Qt::KeyboardModifiers mods = key->modifiers();
  NoteModifiers(mods.toInt());
  const bool wasDown = press && key->isAutoRepeat();
  NoteKey(code.vk, press);
  const bool alt = (mods & Qt::AltModifier) || (code.vk == VK_MENU && press);
  // Alt makes a key a system key (not with Ctrl: AltGr); so does F10, the menu key.
  const bool sys = (alt && !(mods & Qt::ControlModifier)) || code.vk == VK_F1 + 9;

  MSG msg;
  msg.hwnd = owner_->m_hWnd;
  msg.message = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  msg.wParam = code.vk;
  msg.lParam = KeyMessageFlags(code, sys, wasDown, !press);
  const HWND hwnd = msg.hwnd;
  event->accept();
  if (RoutePreTranslate(&msg)) return true;
  const QString text = press ? key->text() : QString();
  // With characters, Qt's own handling of the key belongs to the character message, so a
  // window that refuses the character also keeps the widget from taking it.
  Dispatch(msg.message, msg.wParam, msg.lParam, event, text.isEmpty() ? &base : nullptr);
  bool first = true;
  for (char32_t ch : text.toUcs4()) {
    if (!alive || released_ || !LookupWindow(hwnd)) break;
    MSG charMsg = msg;
    charMsg.message = sys ? WM_SYSCHAR : WM_CHAR;
    charMsg.wParam = ch;
    // A key pressed with Alt is a command (a hot key), never text: it does not reach the
    // widget's own typing, so an Alt+letter that opened a dialog, or was pressed while one
    // opened, leaves the dialog's fields as they were. Alt with keypad digits still types.
    const bool command = sys && !(mods & Qt::KeypadModifier);
    if (!RoutePreTranslate(&charMsg)) {
      Dispatch(charMsg.message, charMsg.wParam, charMsg.lParam, event, first && !command ? &base : nullptr);
    }
    first = false;
  }
  // Qt's own handling may have declined the key; it still never travels on to the parent.
  event->accept();
  return true;
}

void WndHostBase::LeaveNotice(const QPointer<QWidget>& alive) {
  if (trackLeave) {
    trackLeave = false;
    Dispatch(WM_MOUSELEAVE, 0, 0, nullptr, nullptr);
  }
  if (alive && softCapture && !grabbed && !released_) {
    // The mouse left a window that holds the capture: one move outside its client area.
    QWidget* w = widget();
    QPoint p = w->mapFromGlobal(QCursor::pos());
    if (w->rect().contains(p)) p = QPoint(-1, -1);
    Dispatch(WM_MOUSEMOVE, MouseKeyFlags(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers()),
             MAKELPARAM(p.x(), p.y()), nullptr, nullptr);
  }
}

}  // namespace platform::ui
