#include "platform/files/written_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/files/unnamed_files.h"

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

// The file systems of the files named when durable since the last look (under `lock`).
void TakeNamed(Unsynced& s) {
  for (const auto& [device, fd] : TakeNamedFileSystems())
    if (!s.byDevice.emplace(device, fd).second) ::close(fd);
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

// Waits for a sync started ahead: the file systems it synced are done, those that failed are
// reported by the caller. Its error (errno), 0 when none failed or none was started.
int FinishSyncAhead(Unsynced& s) {
  std::lock_guard<std::mutex> ahead(s.aheadLock);
  if (!s.ahead.joinable()) return 0;
  s.ahead.join();
  std::lock_guard<std::mutex> hold(s.lock);
  for (const auto& [device, fd] : s.aheadDevices) ::close(fd);
  s.aheadDevices.clear();
  s.aheadFailed.clear();
  s.aheadCount = 0;
  return s.aheadError;
}

}  // namespace

void StartSyncingWrittenFileSystems() {
  Unsynced& s = State();
  std::lock_guard<std::mutex> ahead(s.aheadLock);
  if (s.ahead.joinable()) return;  // one at a time: the rest waits for the next sync
  {
    std::lock_guard<std::mutex> hold(s.lock);
    TakeNamed(s);
    if (s.byDevice.empty()) return;
    s.aheadDevices.swap(s.byDevice);
    s.aheadCount = s.aheadDevices.size();
  }
  s.aheadError = 0;
  try {
    s.ahead = std::thread([&s] {
      for (const auto& [device, fd] : s.aheadDevices) {
        if (::syncfs(fd) == 0) continue;
        s.aheadError = errno;
        s.aheadFailed.push_back(device);
      }
    });
  } catch (...) {
    // No thread: the file systems wait for SyncWrittenFileSystems.
    std::lock_guard<std::mutex> hold(s.lock);
    for (const auto& [device, fd] : s.aheadDevices)
      if (!s.byDevice.emplace(device, fd).second) ::close(fd);
    s.aheadDevices.clear();
    s.aheadCount = 0;
  }
}

bool SyncWrittenFileSystems() {
  // Files still waiting for their names get them first; their names are synced below. A file
  // that could not be named is its writer's to report (TakeNamingFailures).
  NameDurableFiles();
  Unsynced& s = State();
  if (const int failure = FinishSyncAhead(s); failure != 0) {
    SetLastErrorFromErrno(failure);
    return false;
  }
  std::lock_guard<std::mutex> hold(s.lock);
  TakeNamed(s);
  int failure = 0;
  for (const auto& [device, fd] : s.byDevice) {
    if (::syncfs(fd) != 0) failure = errno;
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
  TakeNamed(s);
  return s.byDevice.size() + s.aheadCount;
}

}  // namespace platform
