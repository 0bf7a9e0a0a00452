/*
 * Keeps the armed timers in one map with the time each is next due, and wakes for the earliest
 * with a single-shot QTimer. Its timeout runs RunDueTimers, which hands each due key to Deliver;
 * Deliver sets the next due time, reschedules and sends WM_TIMER. Whatever changes the map calls
 * Reschedule afterwards, so the wake-up follows the earliest timer. There is no lock around the
 * table.
 */
#include "platform/ui/timers.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "platform/ui/window_messages.h"
#include "platform/ui/window_table.h"
#include "platform/ui/wnd.h"

namespace platform::ui {
namespace {

struct Timer {
  UINT interval;
  // Absolute milliseconds on the clock that Now() reads, not a remaining time.
  std::uint64_t due;
};
using Key = std::pair<HWND, UINT_PTR>;

// GUI thread only, like the windows the timers belong to.
struct TimerTable {
  std::map<Key, Timer> timers;
  std::function<std::uint64_t()> testClock;
  QTimer* driver = nullptr;
};

TimerTable& timerTable() {
  static TimerTable t;
  return t;
}

std::uint64_t Now() {
  TimerTable& t = timerTable();
  if (t.testClock) return t.testClock();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void Reschedule();

void Deliver(const Key& key) {
  TimerTable& t = timerTable();
  auto it = t.timers.find(key);
  if (it == t.timers.end()) return;
  // Counted from now, not from the missed due time, so a late timer does not fire in a burst:
  // interval 100, due at 1000 and delivered at 1350, next at 1450.
  it->second.due = Now() + it->second.interval;
  // Scheduled before the handler runs: a handler that opens a modal loop keeps timers going.
  Reschedule();
  if (CWnd* wnd = LookupWindow(key.first)) wnd->SendMessage(WM_TIMER, key.second, 0);
}

void Reschedule() {
  TimerTable& t = timerTable();
  if (t.testClock || !IsGuiThread()) return;
  if (!t.driver) {
    t.driver = new QTimer;
    t.driver->setSingleShot(true);
    QObject::connect(t.driver, &QTimer::timeout, [] { RunDueTimers(); });
  }
  if (t.timers.empty()) {
    t.driver->stop();
    return;
  }
  std::uint64_t next = UINT64_MAX;
  for (const auto& [key, timer] : t.timers) next = std::min(next, timer.due);
  const std::uint64_t now = Now();
  // A due time already past gives a wait of 0, which also avoids unsigned wrap-around. With timers
  // due at 1200 and 1500 and the clock at 1150, the wait is 50.
  const std::uint64_t wait = next > now ? next - now : 0;
  // QTimer takes an int, so a longer wait is cut; the early wake-up finds nothing due and
  // schedules again.
  t.driver->start(static_cast<int>(std::min<std::uint64_t>(wait, 0x7FFFFFFF)));
}

}  // namespace

void ArmTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  timerTable().timers[{hwnd, id}] = Timer{elapseMs, Now() + elapseMs};
  Reschedule();
}

BOOL DisarmTimer(HWND hwnd, UINT_PTR id) {
  const bool found = timerTable().timers.erase({hwnd, id}) != 0;
  Reschedule();
  return found;
}

void KillWindowTimers(HWND hwnd) {
  auto& timers = timerTable().timers;
  std::erase_if(timers, [hwnd](const auto& entry) { return entry.first.first == hwnd; });
  Reschedule();
}

BOOL IsTimerArmed(HWND hwnd, UINT_PTR id) { return timerTable().timers.count({hwnd, id}) != 0; }

void SetTimerClock(std::function<std::uint64_t()> clock) {
  TimerTable& t = timerTable();
  t.testClock = std::move(clock);
  // Reschedule returns at once under a test clock, so a running driver has to be stopped here.
  if (t.testClock && t.driver) t.driver->stop();
  Reschedule();
}

int RunDueTimers() {
  TimerTable& t = timerTable();
  const std::uint64_t now = Now();
  // The keys are gathered first because handlers may add or erase timers, which would upset a walk
  // over the map. Each key is visited once, so a timer with interval 0 cannot hold the loop.
  std::vector<Key> due;
  for (const auto& [key, timer] : t.timers) {
    if (timer.due <= now) due.push_back(key);
  }
  int fired = 0;
  for (const Key& key : due) {
    // A handler may have killed or re-armed a later one meanwhile.
    auto it = t.timers.find(key);
    if (it == t.timers.end() || it->second.due > now) continue;
    Deliver(key);
    ++fired;
  }
  Reschedule();
  return fired;
}

BOOL FireTimer(CWnd* wnd, UINT_PTR id) {
  const HWND hwnd = HandleOfWindow(wnd);
  if (!hwnd || !IsTimerArmed(hwnd, id)) return FALSE;
  Deliver({hwnd, id});
  Reschedule();
  return TRUE;
}

}  // namespace platform::ui
