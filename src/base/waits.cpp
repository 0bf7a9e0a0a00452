/*
 * Puts the calling thread to sleep by the standard library's clock.
 */
#include "base/waits.h"

#include <chrono>
#include <thread>

void WaitMilliseconds(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
