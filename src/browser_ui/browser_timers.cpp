/*
 * Keeps one step for each timer number; registering a number again replaces its step and kind.
 */
#include "browser_ui/browser_timers.h"

void BrowserTimers::On(int id, std::function<void()> step, Kind kind) { steps_[id] = Step{std::move(step), kind}; }

bool BrowserTimers::Tick(int id) {
  const auto it = steps_.find(id);
  if (it == steps_.end()) return false;
  if (it->second.kind == kOneShot) stop_(id);
  it->second.run();
  return true;
}
