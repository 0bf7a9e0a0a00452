#pragma once
// The Qt widget behind a CWnd: turns the widget's events into window messages for its CWnd.
// `WndHost<QtWidgetKind>` hosts any Qt widget kind, so controls keep Qt's own behaviour as
// their standard handling (what a handler reaches through Default()).
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/ui/messages.h"

class CWnd;
class QPaintEvent;

namespace platform::ui {

class WndHostBase {
 public:
  explicit WndHostBase(CWnd* owner) : owner_(owner) {}
  virtual ~WndHostBase();
  WndHostBase(const WndHostBase&) = delete;
  WndHostBase& operator=(const WndHostBase&) = delete;

  virtual QWidget* widget() = 0;
  CWnd* owner() const { return owner_; }
  // Another window object takes over this widget (subclassing).
  void SetOwner(CWnd* owner) { owner_ = owner; }
  // The window is being destroyed: no more messages; the widget goes away once no event of
  // it is being handled.
  void Release();

  // Client-area drawing done outside WM_PAINT, shown over the next paint.
  QImage& Overlay();
  bool painting() const { return painting_; }
  QPaintEvent* paintEvent() const { return paintEvent_; }

  // A top-level window's outer rectangle, frame included, asked for before the window manager
  // framed the window: its client area is known only then, and is sized to fit the frame into
  // the rectangle at that moment.
  void WantFrame(const QRect& frame) { wantedFrame_ = frame; wantsFrame_ = true; }
  void FrameTaken() { wantsFrame_ = false; }
  // Whether the window manager has put its frame around the window.
  static bool Framed(const QWidget* w) { return w->frameGeometry() != w->geometry(); }

  // Capture without a grab (see wnd.h) and leave notification.
  bool softCapture = false;
  bool trackLeave = false;
  bool grabbed = false;

 protected:
  using BaseHandler = std::function<bool(QEvent*)>;
  // Turns one Qt event into messages; `base` is the widget kind's own handling.
  bool Translate(QEvent* event, const BaseHandler& base);

 private:
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam, QEvent* event, const BaseHandler* base);
  // `alive` empties when a handler destroyed the widget itself.
  bool HandleMouse(QEvent* event, const BaseHandler& base, const QPointer<QWidget>& alive);
  bool HandleKey(QEvent* event, const BaseHandler& base, const QPointer<QWidget>& alive);
  bool HandlePaint(QEvent* event, const BaseHandler& base, const QPointer<QWidget>& alive);
  void LeaveNotice(const QPointer<QWidget>& alive);
  void FitWantedFrame();

  CWnd* owner_;
  QRect wantedFrame_;
  bool wantsFrame_ = false;
  int depth_ = 0;
  bool released_ = false;
  bool painting_ = false;
  QPaintEvent* paintEvent_ = nullptr;
  QImage overlay_;
};

// The control object that now answers for a widget (it may have been subclassed); null when the
// widget is no control's or the control is no T.
template <class T>
T* OwnerOf(QWidget* widget) {
  auto* host = dynamic_cast<WndHostBase*>(widget);
  return host ? dynamic_cast<T*>(host->owner()) : nullptr;
}

template <class QtWidgetKind>
class WndHost : public QtWidgetKind, public WndHostBase {
 public:
  WndHost(CWnd* owner, QWidget* parent) : QtWidgetKind(parent), WndHostBase(owner) {}
  QWidget* widget() override { return this; }

 protected:
  bool event(QEvent* e) override {
    return Translate(e, [this](QEvent* ev) { return QtWidgetKind::event(ev); });
  }
};

// The message being handled on this thread, for Default() and DefWindowProc.
struct MessageFrame {
  CWnd* wnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  QEvent* event = nullptr;
  const std::function<bool(QEvent*)>* base = nullptr;
  bool defaultDone = false;
};
MessageFrame* CurrentFrame();
// Hands the Qt event of the next WindowProc call of `wnd` to its frame.
void SetPendingEvent(CWnd* wnd, UINT message, QEvent* event, const std::function<bool(QEvent*)>* base);
// Pushes a frame for WindowProc (taking a pending Qt event of that window and message).
void PushFrame(MessageFrame* frame);
void PopFrame();

// Offers an input message to PreTranslateMessage of the target, each parent, then the
// application: true when one of them consumed it.
bool RoutePreTranslate(MSG* msg);

}  // namespace platform::ui
