/*
 * Collects hook declarations in one mutex-guarded list that lives for the whole program, and
 * answers which hooks exist or are still not installed.
 */
#include "base/program_hooks.h"

#include <mutex>
#include <utility>

namespace {

struct Declared {
  std::mutex lock;
  std::vector<std::pair<std::string, bool (*)()>> hooks;
};

// Made at the first declaration: declarations run while the program's statics are made.
Declared& D() {
  static Declared d;
  return d;
}

}  // namespace

ProgramHook::ProgramHook(const char* name, bool (*installed)()) {
  std::lock_guard<std::mutex> lock(D().lock);
  D().hooks.emplace_back(name, installed);
}

std::vector<std::string> DeclaredProgramHooks() {
  std::lock_guard<std::mutex> lock(D().lock);
  std::vector<std::string> names;
  for (const auto& hook : D().hooks) names.push_back(hook.first);
  return names;
}

std::vector<std::string> UninstalledProgramHooks() {
  std::vector<std::pair<std::string, bool (*)()>> hooks;
  {
    // Only the copy is made under the lock. The callbacks run after its release, so one that
    // declares or lists hooks does not block on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(D().lock);
    hooks = D().hooks;
  }
  std::vector<std::string> names;
  for (const auto& [name, installed] : hooks)
    if (!installed()) names.push_back(name);
  return names;
}
