#include "platform/files/kill_points.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace platform {
namespace {

// The values are taken out of the environment when the program starts: they are for the program
// the test started, not for a companion it starts in turn (the maintenance program after a copy
// run would otherwise end itself at the copy's kill point, or truncate and rewrite its count).
std::string TakeValue(const char* name) {
  const char* value = std::getenv(name);
  std::string taken = value ? value : "";
  if (value) ::unsetenv(name);
  return taken;
}

// "<name>:<n>" with n > 0 as its name and n; no name otherwise.
std::pair<std::string, long long> StepAndCount(const std::string& value) {
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) return {};
  const long long n = std::atoll(value.c_str() + colon + 1);
  if (n <= 0) return {};
  return {value.substr(0, colon), n};
}

struct KillPoints {
  long long killAt = 0;  // 0: never
  int countFd = -1;      // the count is rewritten in place after each operation
  std::atomic<long long> passed{0};
  bool active = false;
  std::string stopAt, stoppedFile;
  std::string killStep;       // empty: never
  long long killStepAt = 0;
  std::atomic<long long> stepsPassed{0};
  std::string holdStep;  // empty: never
  long long holdEvery = 0;
  std::atomic<long long> holdsPassed{0};

  KillPoints() {
    const std::string at = TakeValue("TALVO_KILL_AT_FILE_OPERATION"), count = TakeValue("TALVO_COUNT_FILE_OPERATIONS");
    stopAt = TakeValue("TALVO_STOP_AT");
    stoppedFile = TakeValue("TALVO_STOPPED_FILE");
    std::tie(killStep, killStepAt) = StepAndCount(TakeValue("TALVO_KILL_AT_STEP"));
    std::tie(holdStep, holdEvery) = StepAndCount(TakeValue("TALVO_HOLD_AT"));
    if (!at.empty()) killAt = std::atoll(at.c_str());
    if (!count.empty()) countFd = ::open(count.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    active = killAt > 0 || countFd >= 0;
  }
};

KillPoints& Points() {
  static KillPoints points;
  return points;
}

// Read before main, while the program has one thread.
[[maybe_unused]] const bool g_pointsTaken = (Points(), true);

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

namespace {

// The file tells the test where the program is; deleting it lets the thread go on.
void Hold(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::close(fd);
  while (::access(file.c_str(), F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

void PassStep(const char* name) {
  KillPoints& p = Points();
  if (!p.killStep.empty() && p.killStep == name && ++p.stepsPassed == p.killStepAt) ::kill(::getpid(), SIGKILL);
  if (!p.holdStep.empty() && !p.stoppedFile.empty() && p.holdStep == name && ++p.holdsPassed % p.holdEvery == 0)
    Hold(p.stoppedFile);
  if (p.stopAt.empty() || p.stopAt != name) return;
  if (!p.stoppedFile.empty()) {
    const int fd = ::open(p.stoppedFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  ::raise(SIGSTOP);
}

}  // namespace platform
