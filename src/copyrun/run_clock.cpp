/*
 * Serves one process-wide clock whose tick is the low 32 bits of a steady millisecond count, so
 * intervals hold across a wrap only with unsigned subtraction.
 */
#include "copyrun/run_clock.h"

#include <chrono>
#include <thread>

namespace {

class SystemClock : public RunClock {
 public:
  DWORD Now() override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<DWORD>(ms.count());
  }
  void Wait(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

RunClock& SystemRunClock() {
  static SystemClock clock;
  return clock;
}
