/*
 * Carries messages and work to the GUI thread as Qt events for a single Dispatcher object that
 * lives there. On the GUI thread a send calls the window's WindowProc directly; on another thread
 * it queues a GuiCall and waits until that is done or dropped. Posted messages go through the
 * queue from either side and, unlike sent ones, pass RoutePreTranslate first. PumpUntil lets the
 * GUI thread wait while it still handles events, so that workers' sends can finish meanwhile.
 */
#include "platform/ui/window_messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/errors/errors.h"
#include "platform/ui/host.h"
#include "platform/ui/window_table.h"
#include "platform/ui/wnd.h"

namespace platform::ui {
namespace {

constexpr DWORD kErrorInvalidWindowHandle = 1400;

// A piece of work for the GUI thread that another thread may wait for.
struct GuiCall {
  // A call leaves kPending once: to kDone after its work ran, or to kDropped when its event was
  // destroyed without running.
  enum State { kPending, kDone, kDropped };
  std::mutex lock;
  std::condition_variable changed;
  State state = kPending;
  std::function<void()> work;

  void Finish(State s) {
    std::lock_guard<std::mutex> guard(lock);
    // The first outcome stands. Run finishes with kDone, and the event's destructor then calls
    // Finish with kDropped, which must not overwrite it.
    if (state == kPending) state = s;
    changed.notify_all();
  }
};

// Calls queued but not yet begun: raised when the event is made, lowered when it runs or, if it
// never does, when it is destroyed.
std::atomic<int> g_pendingCalls{0};

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kPostEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kQuitEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CallEvent : public QEvent {
 public:
  explicit CallEvent(std::shared_ptr<GuiCall> call) : QEvent(kCallEvent), call_(std::move(call)) { ++g_pendingCalls; }
  // An event never handled (the application ended first) releases its waiter.
  ~CallEvent() override {
    if (!ran_) --g_pendingCalls;
    call_->Finish(GuiCall::kDropped);
  }
  void Run() {
    // Set before the work so that the destructor does not lower the counter a second time.
    ran_ = true;
    --g_pendingCalls;
    call_->work();
    call_->Finish(GuiCall::kDone);
  }

 private:
  std::shared_ptr<GuiCall> call_;
  bool ran_ = false;
};

class PostEvent : public QEvent {
 public:
  explicit PostEvent(const MSG& msg) : QEvent(kPostEvent), msg(msg) {}
  MSG msg;
};

class QuitEvent : public QEvent {
 public:
  explicit QuitEvent(int code) : QEvent(kQuitEvent), code(code) {}
  int code;
};

// Stays -1 until a quit event has been handled.
std::atomic<int> g_quitCode{-1};

class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == kCallEvent) {
      static_cast<CallEvent*>(e)->Run();
      return true;
    }
    if (e->type() == kPostEvent) {
      MSG msg = static_cast<PostEvent*>(e)->msg;
      if (!LookupWindow(msg.hwnd)) return true;  // the window is gone: dropped
      if (RoutePreTranslate(&msg)) return true;
      // Looked up a second time because the pre-translate step may have destroyed the window.
      if (CWnd* wnd = LookupWindow(msg.hwnd)) wnd->WindowProc(msg.message, msg.wParam, msg.lParam);
      return true;
    }
    if (e->type() == kQuitEvent) {
      g_quitCode = static_cast<QuitEvent*>(e)->code;
      QCoreApplication::exit(static_cast<QuitEvent*>(e)->code);
      return true;
    }
    return QObject::event(e);
  }
};

// The receiver of everything queued for the GUI thread; null without an application.
Dispatcher* TheDispatcher() {
  // Several threads may ask for the dispatcher first, so its creation is guarded.
  static std::mutex lock;
  static Dispatcher* dispatcher = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  if (!dispatcher) {
    dispatcher = new Dispatcher;
    // The object belongs to whichever thread made it, and Qt delivers events on the owning thread;
    // without the move a worker's first call would never reach the GUI thread.
    dispatcher->moveToThread(app->thread());
  }
  return dispatcher;
}

std::shared_ptr<GuiCall> QueueCall(std::function<void()> work) {
  Dispatcher* dispatcher = TheDispatcher();
  if (!dispatcher) return nullptr;
  auto call = std::make_shared<GuiCall>();
  call->work = std::move(work);
  QCoreApplication::postEvent(dispatcher, new CallEvent(call));
  return call;
}

}  // namespace

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

LRESULT SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsGuiThread()) {
    CWnd* wnd = LookupWindow(hwnd);
    if (!wnd) {
      SetLastError(kErrorInvalidWindowHandle);
      return 0;
    }
    return wnd->WindowProc(message, wParam, lParam);
  }
  // Fails early, without a trip through the queue, when the window is already gone.
  if (!LookupWindow(hwnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  auto result = std::make_shared<LRESULT>(0);
  auto call = QueueCall([=] {
    // The window may be destroyed while the call is queued; the result then stays 0.
    if (CWnd* wnd = LookupWindow(hwnd)) *result = wnd->WindowProc(message, wParam, lParam);
  });
  if (!call) return 0;
  std::unique_lock<std::mutex> guard(call->lock);
  // This wait has no time limit. A GUI thread that waits for this worker must do so through
  // PumpUntil, or neither can go on.
  call->changed.wait(guard, [&] { return call->state != GuiCall::kPending; });
  return *result;
}

BOOL PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Dispatcher* dispatcher = TheDispatcher();
  // TRUE below means queued, not handled: the window can still go before its turn comes, and the
  // message is then dropped.
  if (!dispatcher || !LookupWindow(hwnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return FALSE;
  }
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  QCoreApplication::postEvent(dispatcher, new PostEvent(msg));
  return TRUE;
}

BOOL RunOnGuiThread(const std::function<void()>& work) {
  // Run in place, because queueing and then waiting here would block the very thread that has to
  // do the work.
  if (IsGuiThread()) {
    work();
    return TRUE;
  }
  auto call = QueueCall(work);
  if (!call) return FALSE;
  std::unique_lock<std::mutex> guard(call->lock);
  call->changed.wait(guard, [&] { return call->state != GuiCall::kPending; });
  // FALSE means the event was destroyed before its work ran.
  return call->state == GuiCall::kDone;
}

BOOL PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // 0xFFFFFFFF means no limit. Both loops ask `done` before the time, so a timeout of 0 still
  // answers TRUE when the condition already holds.
  const auto expired = [&] { return timeoutMs != 0xFFFFFFFFu && clock.elapsed() >= static_cast<qint64>(timeoutMs); };
  if (!IsGuiThread()) {
    while (!done()) {
      if (expired()) return FALSE;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return TRUE;
  }
  // A ticking timer wakes the wait for more events, so `done` is asked at least every 10 ms.
  QTimer tick;
  tick.start(10);
  while (!done()) {
    if (expired()) return FALSE;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return TRUE;
}

void PauseMilliseconds(int ms) {
  if (ms <= 0) return;
  // On the GUI thread a pause of up to 200 ms simply blocks, while a longer one keeps handling
  // events, so handlers may run before it returns.
  if (ms <= 200 || !IsGuiThread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  PumpUntil([] { return false; }, static_cast<DWORD>(ms));
}

int QuitRequestedCode() { return g_quitCode.load(); }

int PendingGuiCalls() { return g_pendingCalls.load(); }

}  // namespace platform::ui

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::ui::SendWindowMessage(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::ui::PostWindowMessage(hwnd, message, wParam, lParam);
}

LRESULT SendMessageWithTimeout(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  using namespace platform::ui;
  // The pointer is only compared against the table of live windows, never read.
  const HWND hwnd = HandleOfWindow(wnd);
  if (!hwnd) return kSendNoWindow;
  if (IsGuiThread()) {
    CWnd* target = LookupWindow(hwnd);
    return target ? target->WindowProc(message, wParam, lParam) : kSendWindowGone;
  }
  struct Answer {
    LRESULT result = 0;
    bool gone = false;
  };
  // Shared with the queued work because the sender may give up first: after a time-out the call
  // stays queued and may still run and write its answer here.
  auto answer = std::make_shared<Answer>();
  auto call = QueueCall([=] {
    if (CWnd* target = LookupWindow(hwnd)) {
      answer->result = target->WindowProc(message, wParam, lParam);
    } else {
      answer->gone = true;
    }
  });
  if (!call) return kSendNoWindow;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> guard(call->lock);
  while (call->state == GuiCall::kPending) {
    // Wakes in slices to notice a window destroyed while the GUI thread is busy elsewhere.
    const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    call->changed.wait_until(guard, slice);
    // Tested before the window lookup, so a handler that destroys its own window still gets its
    // result back to the sender.
    if (call->state != GuiCall::kPending) break;
    if (!LookupWindow(hwnd)) return kSendWindowGone;
    if (std::chrono::steady_clock::now() >= deadline) return kSendTimedOut;
  }
  // A dropped call never ran, and `gone` means the window had vanished by the time it did; both
  // read as a lost window.
  if (call->state == GuiCall::kDropped || answer->gone) return kSendWindowGone;
  return answer->result;
}

void PostQuitMessage(int code) {
  if (platform::ui::Dispatcher* d = platform::ui::TheDispatcher()) {
    // Queued like a posted message, so those posted earlier are handled before the loop is told to
    // exit. Without an application the request does nothing.
    QCoreApplication::postEvent(d, new platform::ui::QuitEvent(code));
  }
}
