#pragma once
// The drive watcher: a thread that learns when drives come and go (a stick is plugged in, a
// share is mounted) and tells its owner through a call-back with the masks of the drives
// present, removed and added (bit 0 = A:). It wakes on changes of the mount table and once an
// hour anyway; passes are at least five seconds apart and read the drives a second after
// their start, so a burst of mounts gives one call. A change during a pass is seen by the
// next pass. The masks are read fresh (not from the three-second drive cache), since the
// mount table has just changed.
//
// Threads: the call-back runs on the watcher's thread; the masks may be read from any thread.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/errors/wintypes.h"

namespace platform {
class MountWatch;
}

// The message the main window passes to its windows after a change: wParam the drives
// removed, lParam the drives added (WM_USER + 30).
inline constexpr UINT WM_DRIVES_CHANGED = 0x0400 + 30;

struct DriveChange {
  DWORD drives = 0;
  DWORD removed = 0;
  DWORD added = 0;
};

class DriveWatcher {
 public:
  using Callback = std::function<void(const DriveChange&)>;

  struct Timing {
    int firstWaitMs = 2000;     // after the first reading of the drives
    int idlePassMs = 3600000;   // a pass without a change
    int passDistanceMs = 5000;  // between the starts of two passes
    int settleMs = 1000;        // from a pass's start to its reading of the drives
  };
  // The clock (milliseconds) and the wait, replaceable for tests. The wait answers FALSE when
  // the watcher is being stopped.
  struct Clock {
    std::function<long long()> now;
    std::function<BOOL(int ms)> wait;
  };

  DriveWatcher();
  ~DriveWatcher();
  DriveWatcher(const DriveWatcher&) = delete;
  DriveWatcher& operator=(const DriveWatcher&) = delete;

  void SetTiming(const Timing& timing) { timing_ = timing; }
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // Takes the first reading of the drives and starts the thread, once; later calls do nothing
  // (FALSE). A drive attached after the call is reported as added.
  BOOL Start(Callback callback);
  // Ends the thread and waits for it (never from the call-back).
  void Stop();
  BOOL IsStarted() const { return started_.load(); }

  // The masks of the last change.
  DWORD Drives() const { return drives_.load(); }
  DWORD Removed() const { return removed_.load(); }
  DWORD Added() const { return added_.load(); }
  // Passes made (tests look at it to know that a pass without a change is over).
  int Passes() const { return passes_.load(); }

 private:
  // `firstReading`: when Start read the drives.
  void Run(long long firstReading);
  BOOL WaitMs(int ms);
  long long NowMs() const;
  static DWORD ReadDrives();

  Timing timing_;
  Clock clock_;
  Callback callback_;
  std::unique_ptr<platform::MountWatch> watch_;
  std::thread thread_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::condition_variable stopped_;
  std::atomic<DWORD> drives_{0};
  std::atomic<DWORD> removed_{0};
  std::atomic<DWORD> added_{0};
  std::atomic<int> passes_{0};
};
