/*
 * Writes a line to standard error, and to a handler if one is set, the first time a hook name is
 * reported; one mutex guards both the set of names already seen and the handler.
 */
#include "base/missing_hook.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace {
struct Reports {
  std::mutex lock;
  std::set<std::string> seen;
  std::function<void(const std::string&)> handler;
};
Reports& R() {
  static Reports r;
  return r;
}
}  // namespace

void ReportMissingHook(const char* name, const char* consequence) {
  const std::string line = std::string("Program wiring error: ") + name + " is not installed; " + consequence;
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard<std::mutex> lock(R().lock);
    if (!R().seen.insert(name).second) return;
    // The handler is copied here and called after the lock is released, so it may itself report a
    // hook or set another handler without a deadlock.
    handler = R().handler;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  if (handler) handler(line);
}

void SetMissingHookHandler(std::function<void(const std::string& line)> handler) {
  std::lock_guard<std::mutex> lock(R().lock);
  R().handler = std::move(handler);
}

void ResetMissingHookReports() {
  std::lock_guard<std::mutex> lock(R().lock);
  R().seen.clear();
}
