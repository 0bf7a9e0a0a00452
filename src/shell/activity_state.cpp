/*
 * Keeps one atomic word of activity bits and publishes its changes as tray icon and tip.
 * SetActivityState is the point where both sides meet: other threads come through SetActivityBits,
 * the watcher through WatchRound. The watcher thread runs paced rounds that read the copy
 * semaphore and the Display values from the registry and work out the copying and deleting bits.
 * It waits on the condition variable while the word is 0 and on the registry watch while nothing
 * copies, so StopStatusWatcher has to end both kinds of wait.
 */
#include "shell/activity_state.h"

#include <algorithm>
#include <chrono>

#include "base/numbers.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"

namespace {

constexpr const char* kDisplayKey = "Software\\Talvo\\Chronoarchive\\Display";
constexpr const char* kSemaphorePath = "Software\\Talvo\\Chronoarchive\\DynData\\Semaphore";
constexpr DWORD kRoundSpacingMs = 500;
constexpr DWORD kMinimumPauseMs = 100;
constexpr DWORD kIdleWaitMs = 3600000;
constexpr DWORD kCommandRecheckMs = 500;
// At 500 ms or more between rounds, 120 rounds take at least about a minute.
constexpr int kStaleRounds = 120;
constexpr int kCopyVisibleCommand = 130;

int DisplayInt(const char* name) { return GetRegistryInt(HKEY_CURRENT_USER, MyCString(kDisplayKey) + "\\" + name, 0); }

// The tip of the tray icon: the program's title, the parameter set, the activity.
MyCString TrayTip(DWORD bits) {
  MyCString tip = App().title;
  if (App().parSet != 0) tip += " " + IntToString(App().parSet);
  const MyCString status = GetActivityStatusText(bits);
  if (!status.IsEmpty()) tip += " - " + status;
  return tip;
}

}  // namespace

UINT GetActivityIconId(DWORD bits) {
  if (bits & ACTIVITY_ARCHIVING) return kIconArchiving;
  if (bits & ACTIVITY_LOADING) return kIconLoading;
  if (bits & ACTIVITY_DELETING) return kIconDeleting;
  return kIconNormal;
}

MyCString GetActivityStatusText(DWORD bits) {
  if (bits & ACTIVITY_COPY_BITS) return LoadStr(5095);
  if (bits & ACTIVITY_ARCHIVING) return LoadStr(5096);
  if (bits & ACTIVITY_LOADING) return LoadStr(5097);
  if (bits & ACTIVITY_DELETING) return LoadStr(5098);
  return MyCString();
}

ActivityMonitor::ActivityMonitor(ShellState& state) : state_(state) {}

ActivityMonitor::~ActivityMonitor() { StopStatusWatcher(); }

MyCString ActivityMonitor::StatusText() const { return GetActivityStatusText(activity_.load()); }

void ActivityMonitor::SetActivityBits(DWORD bits, BOOL on) {
  const DWORD current = activity_.load();
  SetActivityState(on ? current | bits : current & ~bits, FALSE);
}

void ActivityMonitor::SetActivityState(DWORD bits, BOOL fromWatcher) {
  if (!JobConfig().GetGenFlagOption(GENFLAG_TRAY_ICON)) bits &= ~static_cast<DWORD>(ACTIVITY_TRAY_ICON);
  const DWORD old = activity_.exchange(bits);
  // An unchanged word ends here, so the tray is not set again and no watcher start or notice
  // follows.
  if (old == bits) return;
  // Without the tray bit the icon is taken away and the method ends, before any start of the
  // watcher.
  if (!(bits & ACTIVITY_TRAY_ICON)) {
    state_.Tray().SetIcon(0, MyCString());
    return;
  }
  state_.Tray().SetIcon(GetActivityIconId(bits), TrayTip(bits));
  if (fromWatcher || App().portable) return;
  if (!running_)
    StartStatusWatcher();
  else if ((bits & ACTIVITY_COPY_BITS) && !(old & ACTIVITY_COPY_BITS))
    NoticeCopyToDisplay();
}

// Tells the display program that a copy became visible, unless it has a command of its own
// still to take.
void ActivityMonitor::NoticeCopyToDisplay() {
  const MyCString path = MyCString(kDisplayKey) + "\\Command";
  int command = GetRegistryInt(HKEY_CURRENT_USER, path, 0);
  if (command != 0) {
    if (!Pause(kCommandRecheckMs)) return;
    command = GetRegistryInt(HKEY_CURRENT_USER, path, 0);
    // After the pause, a command from 130 to 139 may be overwritten; any other that is still there
    // is left for its reader.
    if (command != 0 && (command < 130 || command > 139)) return;
  }
  // The value written always differs from the one just read: a waiting 130 becomes 131, while 0,
  // 131 or 135 become 130.
  WriteRegistryInt(HKEY_CURRENT_USER, path, command == kCopyVisibleCommand ? kCopyVisibleCommand + 1 : kCopyVisibleCommand,
                   TRUE);
}

BOOL ActivityMonitor::Pause(DWORD milliseconds) {
  if (pause) return pause(milliseconds);
  std::unique_lock<std::mutex> lock(mutex_);
  // Only stopping ends this wait early; a wake from StartStatusWatcher does not shorten the pause.
  return wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); }) ? FALSE
                                                                                                           : TRUE;
}

BOOL ActivityMonitor::WaitForWake(DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return wakeSet_ || stopping_.load(); });
  wakeSet_ = false;  // an automatic reset
  // A timeout counts like a wake and gives TRUE, so the caller must check the activity word again.
  return stopping_ ? FALSE : TRUE;
}

void ActivityMonitor::StartStatusWatcher() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) {
    wakeSet_ = true;
    wake_.notify_all();
    return;
  }
  if (stopping_) return;  // the program is ending
  // Assigning to a std::thread that is still joinable would terminate the program. Joining under
  // the mutex cannot deadlock as long as the watcher takes no lock after it clears running_.
  if (thread_.joinable()) thread_.join();  // a watcher that ended by itself
  wakeSet_ = false;
  displayWatch_.Reset();
  // Set before the thread exists, so that a second caller waiting for the mutex finds a running
  // watcher and only wakes it.
  running_ = true;
  thread_ = std::thread([this] { WatcherThread(); });
}

void ActivityMonitor::StopStatusWatcher() {
  {
    // Setting the flag under the mutex keeps a wait from missing it between its check and its
    // sleep. The lock must be released before the join, because the watcher needs it to leave its
    // waits.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  displayWatch_.Cancel();
  if (thread_.joinable()) thread_.join();
}

void ActivityMonitor::WatcherThread() {
  HKEY display = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kDisplayKey, 0, KEY_READ, &display) != ERROR_SUCCESS) {
    running_ = false;
    return;
  }
  displayWatch_.Arm(display, TRUE);
  using Clock = std::chrono::steady_clock;
  auto previous = Clock::now();
  int round = 0;
  while (!stopping_) {
    // Rounds start 500 ms apart, but with at least 100 ms of rest: after a round of 200 ms the
    // wait is 300 ms, after one of 450 ms it is 100 ms.
    const auto due = std::max(previous + std::chrono::milliseconds(kRoundSpacingMs),
                              Clock::now() + std::chrono::milliseconds(kMinimumPauseMs));
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    if (!Pause(static_cast<DWORD>(std::max<long long>(wait, 0)))) break;
    previous = Clock::now();
    bool stopped = false;
    while (activity_.load() == 0 && !stopped) stopped = !WaitForWake(kIdleWaitMs);
    if (stopped) break;
    if (WatchRound(++round)) continue;
    // Nothing is copying: sleep until the mailbox changes.
    if (displayWatch_.Wait(kInfiniteWait) == ERROR_CANCELLED) break;
    round = 0;
  }
  RegCloseKey(display);
  running_ = false;
}

BOOL ActivityMonitor::WatchRound(int round) {
  // The copy bits are dropped and worked out anew in each round; the loading and archiving bits
  // pass through unchanged.
  DWORD working = activity_.load() & ~static_cast<DWORD>(ACTIVITY_COPY_BITS);
  const DWORD semaphore = static_cast<DWORD>(GetRegistryInt(App().machineRoot, kSemaphorePath, 0));
  if (semaphore != staleSemaphore_) staleSemaphore_ = 0;
  // A copy of this parameter set is running and not waiting, unless its semaphore stopped
  // counting (a copy program that ended without releasing it).
  if (semaphore != 0 && semaphore != staleSemaphore_ && DisplayInt("ParN") == App().parSet && DisplayInt("Warte") == 0)
    working |= ACTIVITY_COPYING;
  // DeleteRunning holds one bit for each parameter set: set 2 tests the value 4.
  if (static_cast<DWORD>(DisplayInt("DeleteRunning")) & (1u << App().parSet))
    working |= ACTIVITY_DELETING;
  else
    working &= ~static_cast<DWORD>(ACTIVITY_DELETING);
  if (round % kStaleRounds == 0) {
    // A semaphore that reads 7 at round 120 and still 7 at round 240 is taken as stale, and
    // copying stays off until another value appears.
    if (semaphore == 0 || semaphore == countedSemaphore_) {
      working &= ~static_cast<DWORD>(ACTIVITY_COPY_BITS);
      staleSemaphore_ = semaphore;
    }
    countedSemaphore_ = semaphore;
  }
  // TRUE keeps the watcher out of the mailbox wait; with the word at 0 it goes to the idle wait
  // instead.
  if (activity_.load() == 0 || closing) return TRUE;
  if (working != activity_.load()) SetActivityState(working, TRUE);
  if (!(working & ACTIVITY_COPY_BITS)) return FALSE;
  // Read again, since SetActivityState may have just removed the tray bit with the option off.
  if (activity_.load() & ACTIVITY_TRAY_ICON) {
    blinkOn_ = !blinkOn_;
    state_.Tray().SetIcon(blinkOn_ ? kIconCopyBlink : GetActivityIconId(working), TrayTip(working));
  }
  return TRUE;
}
