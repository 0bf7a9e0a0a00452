/*
 * Keeps one process-wide table of windows, keyed by token, and carries drive changes over to the
 * GUI thread. Registering adds an entry whose token the returned object owns, and releasing that
 * object removes it. Posting copies the table under the lock, queues one call, and looks up each
 * copied entry again just before its window gets the message.
 */
#include "toolkit/drive_notices.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <map>
#include <mutex>
#include <vector>

#include "platform/ui/window_messages.h"
#include "platform/ui/wnd.h"

namespace {

struct Receivers {
  std::mutex lock;
  std::map<int, HWND> windows;  // by token: the order of registration
  int nextToken = 1;

  bool Registered(int token, HWND hwnd) {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = windows.find(token);
    return it != windows.end() && it->second == hwnd;
  }
};

Receivers& All() {
  static Receivers receivers;
  return receivers;
}

}  // namespace

DriveChangeRegistration& DriveChangeRegistration::operator=(DriveChangeRegistration&& other) noexcept {
  if (this != &other) {
    // The entry held so far goes first; once token_ is overwritten, nothing could remove it.
    Release();
    token_ = other.token_;
    other.token_ = 0;
  }
  return *this;
}

void DriveChangeRegistration::Release() {
  if (!token_) return;
  std::lock_guard<std::mutex> guard(All().lock);
  All().windows.erase(token_);
  token_ = 0;
}

DriveChangeRegistration RegisterDriveChangeReceiver(CWnd* window) {
  if (!window || !window->GetSafeHwnd()) return DriveChangeRegistration();
  Receivers& all = All();
  std::lock_guard<std::mutex> guard(all.lock);
  // Counting up from 1 leaves 0 to mean "no registration" and makes the map's order the order of
  // registration.
  const int token = all.nextToken++;
  all.windows[token] = window->GetSafeHwnd();
  return DriveChangeRegistration(token);
}

int PostDriveChange(DWORD removed, DWORD added) {
  QCoreApplication* app = QCoreApplication::instance();
  std::vector<std::pair<int, HWND>> receivers;
  {
    std::lock_guard<std::mutex> guard(All().lock);
    receivers.assign(All().windows.begin(), All().windows.end());
  }
  // Without an application object nothing is queued, yet the count is still answered.
  if (!app || receivers.empty()) return static_cast<int>(receivers.size());
  // One delivery on the GUI thread; each window is asked there whether it still takes it.
  QMetaObject::invokeMethod(
      app,
      [receivers, removed, added] {
        for (const auto& [token, hwnd] : receivers) {
          // Registered() gives the lock back before SendMessage runs, so a handler may register or
          // release windows without a deadlock on the non-recursive mutex.
          if (!All().Registered(token, hwnd)) continue;
          // A window gone meanwhile takes nothing (its handle is never reused).
          ::SendMessage(hwnd, WM_DRIVES_CHANGED, static_cast<WPARAM>(removed), static_cast<LPARAM>(added));
        }
      },
      Qt::QueuedConnection);
  return static_cast<int>(receivers.size());
}
