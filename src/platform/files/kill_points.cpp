#include "platform/files/kill_points.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

struct KillPoints {
  long long killAt = 0;  // 0: never
  int countFd = -1;      // the count is rewritten in place after each operation
  std::atomic<long long> passed{0};
  bool active = false;

  KillPoints() {
    if (const char* at = std::getenv("TALVO_KILL_AT_FILE_OPERATION")) killAt = std::atoll(at);
    if (const char* file = std::getenv("TALVO_COUNT_FILE_OPERATIONS"))
      countFd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    active = killAt > 0 || countFd >= 0;
  }
};

KillPoints& Points() {
  static KillPoints points;
  return points;
}

}  // namespace

void PassFileOperation() {
  KillPoints& p = Points();
  if (!p.active) return;
  const long long n = ++p.passed;
  if (p.countFd >= 0) {
    // Fixed width, so a smaller number never leaves digits of a larger one behind.
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%20lld\n", n);
    if (::pwrite(p.countFd, text, static_cast<size_t>(length), 0) < 0) p.countFd = -1;
  }
  if (p.killAt > 0 && n == p.killAt) ::kill(::getpid(), SIGKILL);
}

}  // namespace platform

namespace platform {

void StopPoint(const char* name) {
  static const char* const at = std::getenv("TALVO_STOP_AT");
  if (!at || std::strcmp(at, name) != 0) return;
  if (const char* file = std::getenv("TALVO_STOPPED_FILE")) {
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  ::raise(SIGSTOP);
}

}  // namespace platform
