/*
 * Brings the end of the session to one window on the GUI thread. The signal handler writes a byte
 * to a pipe, the socket notifier on its read end wakes the event loop, and EndSession then asks
 * the window and runs the callback. A commit request from Qt takes a shorter path and asks the
 * window directly. The handler finds the pipe through g_signalPipe, which the constructor sets
 * before it installs the handler.
 */
#include "platform/ui/session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include "platform/ui/messages.h"

namespace platform::ui {

namespace {

// The write end of the pipe that carries a SIGTERM to the GUI thread (only async-signal-safe
// calls in the handler).
int g_signalPipe = -1;

extern "C" void OnTerminateSignal(int) {
  if (g_signalPipe >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe, &byte, 1);
  }
}

}  // namespace

struct SessionEndWatch::Impl {
  CWnd* window = nullptr;
  std::function<void()> ended;
  // Both stay -1 until pipe2 succeeds; the destructor reads pipe[1] to tell whether there is a
  // handler to undo.
  int pipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction previous {};
  QMetaObject::Connection commit;
};

SessionEndWatch::SessionEndWatch(CWnd* window, std::function<void()> ended) : impl_(std::make_unique<Impl>()) {
  impl_->window = window;
  impl_->ended = std::move(ended);
  // O_NONBLOCK lets the drain loop below end on an empty pipe and keeps the handler's write from
  // blocking on a full one.
  if (::pipe2(impl_->pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_signalPipe = impl_->pipe[1];
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->pipe[0], QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [this] {
      char buffer[16];
      // Emptying the pipe folds several signals into one EndSession: three waiting bytes go in one
      // read, and the next read returns -1.
      while (::read(impl_->pipe[0], buffer, sizeof buffer) > 0) {
      }
      EndSession();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &impl_->previous);
  }
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    impl_->commit = QObject::connect(app, &QGuiApplication::commitDataRequest, [this](QSessionManager& manager) {
      if (impl_->window && !impl_->window->SendMessage(WM_QUERYENDSESSION, 0, 0)) manager.cancel();
    });
  }
}

SessionEndWatch::~SessionEndWatch() {
  if (impl_->pipe[1] >= 0) {
    ::sigaction(SIGTERM, &impl_->previous, nullptr);
    g_signalPipe = -1;
    // The notifier watches pipe[0], so it goes before the descriptor is closed.
    impl_->notifier.reset();
    ::close(impl_->pipe[0]);
    ::close(impl_->pipe[1]);
  }
  // The lambda holds `this` and the application can outlive the watch, so the connection is cut by
  // hand.
  QObject::disconnect(impl_->commit);
}

BOOL SessionEndWatch::EndSession() {
  CWnd* window = impl_->window;
  if (!window || !window->GetSafeHwnd()) return FALSE;
  const BOOL agreed = window->SendMessage(WM_QUERYENDSESSION, 0, 0) != 0 ? TRUE : FALSE;
  // Sent after a refusal too, with wParam 0, so the window learns that the session goes on.
  window->SendMessage(WM_ENDSESSION, static_cast<WPARAM>(agreed), 0);
  if (!agreed) {
    std::fprintf(stderr, "The end of the session was refused: a window keeps unsaved input.\n");
    return FALSE;
  }
  if (impl_->ended) impl_->ended();
  return TRUE;
}

}  // namespace platform::ui
