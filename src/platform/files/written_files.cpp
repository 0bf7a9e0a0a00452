#include "platform/files/written_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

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

bool SyncWrittenFileSystems() {
  Unsynced& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  int failure = 0;
  for (auto it = s.byDevice.begin(); it != s.byDevice.end();) {
    if (::syncfs(it->second) != 0) {
      failure = errno;
      ++it;
      continue;
    }
    ::close(it->second);
    it = s.byDevice.erase(it);
  }
  if (failure != 0) {
    SetLastErrorFromErrno(failure);
    return false;
  }
  return true;
}

size_t UnsyncedFileSystems() {
  Unsynced& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.byDevice.size();
}

}  // namespace platform
