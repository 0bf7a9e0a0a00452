#include "fileio/drive_watcher.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include "fileio/drive_queries.h"
#include "platform/volumes/volumes.h"

namespace {

constexpr DWORD kAllLetters = 0x3FFFFFF;  // A: to Z:

}  // namespace

DriveWatcher::DriveWatcher() : watch_(std::make_unique<platform::MountWatch>()) {}

DriveWatcher::~DriveWatcher() { Stop(); }

BOOL DriveWatcher::Start(Callback callback) {
  if (started_.exchange(true)) return FALSE;
  callback_ = std::move(callback);
  stopping_ = false;
  // The first reading is taken here, not on the thread whenever it gets its turn: a drive
  // attached after Start returned is always reported as added. The watch is armed before the
  // reading, so a change in between is not lost.
  watch_->Wait(0);
  const long long firstReading = NowMs();
  drives_ = ReadDrives();
  thread_ = std::thread([this, firstReading] { Run(firstReading); });
  return TRUE;
}

void DriveWatcher::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  stopped_.notify_all();
  watch_->Wake();
  if (thread_.joinable()) thread_.join();
}

long long DriveWatcher::NowMs() const {
  if (clock_.now) return clock_.now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

BOOL DriveWatcher::WaitMs(int ms) {
  if (stopping_) return FALSE;
  if (ms <= 0) return TRUE;
  if (clock_.wait) return clock_.wait(ms) && !stopping_;
  std::unique_lock<std::mutex> guard(lock_);
  return !stopped_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

DWORD DriveWatcher::ReadDrives() {
  // The mount table has just changed: an answer of the drive cache may be older than that.
  ResetDriveCaches();
  return GetLogicalDrivesCached();
}

void DriveWatcher::Run(long long lastPass) {
  // Below the normal priority: the watcher never competes with the program's own work.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
  if (!WaitMs(timing_.firstWaitMs)) return;
  while (!stopping_) {
    // A time-out counts as a change: the drives are looked at once an hour anyway.
    if (watch_->Wait(timing_.idlePassMs) == platform::MountWatch::Result::Woken) continue;
    const long long since = NowMs() - lastPass;
    if (since < timing_.passDistanceMs && !WaitMs(static_cast<int>(timing_.passDistanceMs - since))) break;
    lastPass = NowMs();
    if (!WaitMs(timing_.settleMs)) break;
    const DWORD before = drives_.load();
    const DWORD now = ReadDrives();
    if (now != before) {
      DriveChange change;
      change.drives = now;
      change.removed = before & ~now & kAllLetters;
      change.added = now & ~before & kAllLetters;
      removed_ = change.removed;
      added_ = change.added;
      drives_ = now;
      if (callback_) callback_(change);
    }
    ++passes_;
  }
}
