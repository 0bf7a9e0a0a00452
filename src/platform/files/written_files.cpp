#include "platform/files/written_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"

namespace platform {

namespace {

// One descriptor per file system to sync, kept open until it is synced; and the folder of the
// last file noted with its file system, so that a run of files in one folder costs no stat.
struct Unsynced {
  std::mutex lock;
  std::map<dev_t, int> byDevice;
  std::string lastFolder;
  dev_t lastDevice = 0;
  // A sync started ahead: its file systems (the thread only reads them), those that failed and
  // the error. `aheadLock` is held by whoever starts or waits for it.
  std::mutex aheadLock;
  std::thread ahead;
  std::map<dev_t, int> aheadDevices;
  std::vector<dev_t> aheadFailed;
  int aheadError = 0;
  size_t aheadCount = 0;  // under `lock`: file systems the thread has not answered for yet
  std::atomic<bool> aheadDone{true};  // the thread has synced them all
  int keptError = 0;                  // of a sync ahead that ended before the next started
  std::atomic<uint64_t> sinceAhead{0};  // bytes noted since a sync ahead was last asked for

  ~Unsynced() {
    if (ahead.joinable()) ahead.join();
  }
};

Unsynced& State() {
  static Unsynced s;
  return s;
}

// A descriptor on `device` kept until it is synced, once per file system.
void KeepForSync(Unsynced& s, int fd, dev_t device) {
  if (s.byDevice.count(device)) return;
  int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept >= 0) s.byDevice.emplace(device, kept);
}

}  // namespace

void NoteWrittenInPlace(int fd, const std::string& linuxPath) {
  const std::string folder = linuxPath.substr(0, linuxPath.rfind('/') + 1);
  Unsynced& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  dev_t device = s.lastDevice;
  if (folder.empty() || folder != s.lastFolder) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    device = st.st_dev;
    s.lastFolder = folder;
    s.lastDevice = device;
  }
  KeepForSync(s, fd, device);
}

void NoteWrittenOnDevice(int fd, dev_t device) {
  Unsynced& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  KeepForSync(s, fd, device);
}

namespace {

// Waits for the sync started ahead, if any, under `aheadLock`: the file systems it synced are
// done. Its failure (errno) is kept for the next SyncWrittenFileSystems.
void JoinSyncAhead(Unsynced& s) {
  if (!s.ahead.joinable()) return;
  s.ahead.join();
  std::lock_guard<std::mutex> hold(s.lock);
  for (const auto& [device, fd] : s.aheadDevices) ::close(fd);
  s.aheadDevices.clear();
  s.aheadFailed.clear();
  s.aheadCount = 0;
  if (s.keptError == 0) s.keptError = s.aheadError;
}

// Waits for the syncs started ahead: the error (errno) of the first that failed since the
// last call, 0 when none failed.
int FinishSyncAhead(Unsynced& s) {
  std::lock_guard<std::mutex> ahead(s.aheadLock);
  JoinSyncAhead(s);
  return std::exchange(s.keptError, 0);
}

}  // namespace

void StartSyncingWrittenFileSystems() {
  Unsynced& s = State();
  std::lock_guard<std::mutex> ahead(s.aheadLock);
  if (!s.aheadDone) return;  // one at a time: the rest waits for the next sync
  JoinSyncAhead(s);
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.byDevice.empty()) return;
    s.aheadDevices.swap(s.byDevice);
    s.aheadCount = s.aheadDevices.size();
  }
  s.aheadError = 0;
  s.aheadDone = false;
  try {
    s.ahead = std::thread([&s] {
      for (const auto& [device, fd] : s.aheadDevices) {
        if (::syncfs(fd) == 0) continue;
        s.aheadError = errno;
        s.aheadFailed.push_back(device);
      }
      s.aheadDone = true;
    });
  } catch (...) {
    s.aheadDone = true;
    // No thread: the file systems wait for SyncWrittenFileSystems.
    std::lock_guard<std::mutex> hold(s.lock);
    for (const auto& [device, fd] : s.aheadDevices)
      if (!s.byDevice.emplace(device, fd).second) ::close(fd);
    s.aheadDevices.clear();
    s.aheadCount = 0;
  }
}

void NoteWrittenBytes(uint64_t bytes) {
  // A sync ahead every few megabytes keeps the disk writing while the writer goes on: the
  // closing sync then finds little left, and the data never piles up in memory.
  constexpr uint64_t kBytesForSyncAhead = 16ull << 20;
  Unsynced& s = State();
  // While one runs the bytes add up, and the next starts as soon as it ended.
  if (s.sinceAhead.fetch_add(bytes) + bytes < kBytesForSyncAhead || !s.aheadDone) return;
  s.sinceAhead = 0;
  StartSyncingWrittenFileSystems();
}

bool SyncWrittenFileSystems() {
  Unsynced& s = State();
  // The rest is synced even when a sync ahead failed: the failure is this call's alone.
  int failure = FinishSyncAhead(s);
  std::lock_guard<std::mutex> hold(s.lock);
  for (const auto& [device, fd] : s.byDevice) {
    if (::syncfs(fd) != 0 && failure == 0) failure = errno;
    ::close(fd);
  }
  s.byDevice.clear();
  if (failure != 0) {
    SetLastErrorFromErrno(failure);
    return false;
  }
  return true;
}

size_t UnsyncedFileSystems() {
  Unsynced& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.byDevice.size() + s.aheadCount;
}

}  // namespace platform
