#pragma once
// What the system is doing, as the tray icon shows it: a small word of activity bits, turned
// into the icon and its tip, and a watcher thread that follows the copy program through the
// Display mailbox and the copy semaphore.
//
//   0x01  the tray icon is shown at all (only while the tray-icon option is on)
//   0x02  deleting backups     0x04  loading data     0x08  archiving
//   0x10 (and 0x20..0x80)  copying: the icon blinks
//
// The word is atomic; worker threads change it through SetActivityBits. The watcher runs from
// the first activity change until StopStatusWatcher (the program's end); all its waits end at
// once when it is stopped.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/registry/registry.h"
#include "shell/shell_state.h"

enum : DWORD {
  ACTIVITY_TRAY_ICON = 0x01,
  ACTIVITY_DELETING = 0x02,
  ACTIVITY_LOADING = 0x04,
  ACTIVITY_ARCHIVING = 0x08,
  ACTIVITY_COPYING = 0x10,
  ACTIVITY_COPY_BITS = 0xF0,
};

enum : UINT {
  kIconNormal = 293,
  kIconCopyBlink = 4901,
  kIconLoading = 4902,
  kIconDeleting = 4903,
  kIconArchiving = 4904,
};

// The icon of an activity word (archiving before loading before deleting).
UINT GetActivityIconId(DWORD bits);
// Its status text ("Copying", "Archiving", "Loading Data", "Deleting Backups"), empty when idle.
MyCString GetActivityStatusText(DWORD bits);

class ActivityMonitor {
 public:
  explicit ActivityMonitor(ShellState& state);
  ~ActivityMonitor();
  ActivityMonitor(const ActivityMonitor&) = delete;
  ActivityMonitor& operator=(const ActivityMonitor&) = delete;

  DWORD Activity() const { return activity_.load(); }
  // The status text of the current activity, as other windows show it too.
  MyCString StatusText() const;

  // Sets (on) or clears bits of the word and publishes it.
  void SetActivityBits(DWORD bits, BOOL on);
  // Publishes a new word: the tray icon and tip; from other threads than the watcher also the
  // start of the watcher and, when a copy becomes visible, the notice to the display program.
  void SetActivityState(DWORD bits, BOOL fromWatcher);

  void StartStatusWatcher();
  // Ends the watcher's waits and joins it; no watcher starts afterwards. Safe to call more
  // than once.
  void StopStatusWatcher();
  bool WatcherRunning() const { return running_.load(); }
  // Set while the main window goes away: the watcher stops publishing.
  std::atomic<bool> closing{false};

  // One round of the watcher after its pause: reads the semaphore and the mailbox, publishes
  // the result and blinks. `round` counts from 1 after the last change of the mailbox. TRUE
  // while a copy is shown.
  BOOL WatchRound(int round);

  // Waits `milliseconds` or until stopped; FALSE when stopped. Tests put a function here that
  // does not wait.
  std::function<BOOL(DWORD milliseconds)> pause;

 private:
  void WatcherThread();
  void NoticeCopyToDisplay();
  BOOL Pause(DWORD milliseconds);
  BOOL WaitForWake(DWORD milliseconds);

  ShellState& state_;
  std::atomic<DWORD> activity_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wakeSet_ = false;
  platform::RegistryWatch displayWatch_;
  bool blinkOn_ = false;
  DWORD countedSemaphore_ = 0;  // the semaphore at the last 120th round
  DWORD staleSemaphore_ = 0;    // a semaphore value that stopped counting
};
