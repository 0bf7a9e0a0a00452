#pragma once
// Waits for what a test needs to see (a file, a line, a state) rather than for a time: the
// limit only ends a wait that will never end well, and is long enough for a busy machine.
#include <chrono>
#include <functional>
#include <thread>

namespace support {

inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = 120000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace support
