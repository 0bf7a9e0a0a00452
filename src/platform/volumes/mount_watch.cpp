#include "platform/volumes/volumes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/volumes/mount_table.h"
#include "platform/volumes/volume_state.h"

namespace platform {

using namespace volumes;

VolumeSource::~VolumeSource() {
  if (mountinfoFd_ >= 0) ::close(mountinfoFd_);
  if (watchFd_ >= 0) ::close(watchFd_);
}

int VolumeSource::WaitMountChange(int timeoutMs, int wakeFd) {
  if (const char* file = MountsFile()) {
    // The file gives no signal: look at it every 100 ms.
    static MountsFileStamp seen;
    if (!seen.read) MountsFileChanged(file, seen);
    for (int waited = 0; timeoutMs < 0 || waited < timeoutMs; waited += 100) {
      pollfd p{wakeFd, POLLIN, 0};
      const int slice = timeoutMs < 0 ? 100 : std::min(100, timeoutMs - waited);
      if (::poll(&p, wakeFd >= 0 ? 1 : 0, slice) > 0 && (p.revents & POLLIN)) return 2;
      if (MountsFileChanged(file, seen)) return 1;
    }
    return 0;
  }
  if (watchFd_ < 0) {
    // The kernel compares the table's change count with the one seen at open (or at the last
    // poll), so the descriptor is opened once and kept.
    watchFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (watchFd_ < 0) return -1;
  }
  pollfd p[2] = {{watchFd_, POLLPRI, 0}, {wakeFd, POLLIN, 0}};
  int n = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
  while (n < 0 && errno == EINTR) n = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (n < 0) return -1;
  if (wakeFd >= 0 && (p[1].revents & POLLIN)) return 2;
  return (p[0].revents & (POLLPRI | POLLERR)) ? 1 : 0;
}

bool VolumeSource::MountsChanged() {
  long long now = NowMs();
  if (const char* file = MountsFile()) {
    if (now - lastMountCheck_ < 50) return false;
    lastMountCheck_ = now;
    return MountsFileChanged(file);
  }
  if (mountinfoFd_ >= 0 && now - lastMountCheck_ < 50) return false;
  lastMountCheck_ = now;
  if (mountinfoFd_ < 0) {
    mountinfoFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    return true;
  }
  pollfd p{mountinfoFd_, POLLPRI, 0};
  // The kernel flags a changed mount table with POLLPRI|POLLERR, and clears it with this poll.
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
}

MountWatch::MountWatch() { wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

MountWatch::~MountWatch() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

namespace {

// Takes a pending wake; false when there was none.
bool TakeWake(int fd) {
  uint64_t count = 0;
  return ::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

}  // namespace

MountWatch::Result MountWatch::Wait(int timeoutMs) {
  std::shared_ptr<VolumeSource> source;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    Source(s);
    source = s.source;
  }
  int r = source->WaitMountChange(timeoutMs, wakeFd_);
  if (r < 0) {
    // Without a usable mount table the watch still passes by at the time-out.
    pollfd p{wakeFd_, POLLIN, 0};
    r = ::poll(&p, 1, timeoutMs) > 0 ? 2 : 0;
  }
  if (r == 2) {
    TakeWake(wakeFd_);
    return Result::Woken;
  }
  return r == 1 ? Result::Changed : Result::TimedOut;
}

void MountWatch::Wake() {
  const uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // The counter is full: a wake is pending anyway.
  }
}

}  // namespace platform
