#pragma once
// The end of the desktop session reaches a window as WM_QUERYENDSESSION (answer FALSE to refuse)
// and WM_ENDSESSION (wParam: whether the session ends). On Linux the session ends with SIGTERM
// (from the session manager, systemd or kill) or, under X11 with a session manager, with its
// request to commit the data (XSMP). Both are turned into the two messages on the GUI thread.
#include <functional>
#include <memory>

#include "platform/ui/wnd.h"

namespace platform::ui {

class SessionEndWatch {
 public:
  // Watches for the end of the session while it lives and sends the two messages to `window`;
  // when the session ends, `ended` runs after them (it ends the program's loop).
  SessionEndWatch(CWnd* window, std::function<void()> ended);
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  // What a SIGTERM does (also called by tests): the two messages, then `ended` when the window
  // agreed. FALSE when it refused.
  BOOL EndSession();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
