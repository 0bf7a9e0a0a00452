#pragma once
// The browser's deferred steps: each numbered window timer with the step its tick runs. A
// one-shot timer is stopped before its step runs, so that the step may arm it again; a repeating
// one ticks until it is stopped.
#include <functional>
#include <map>

class BrowserTimers {
 public:
  enum Kind { kOneShot, kRepeating };
  // `stop` stops the window's timer of that number.
  explicit BrowserTimers(std::function<void(int)> stop) : stop_(std::move(stop)) {}

  void On(int id, std::function<void()> step, Kind kind = kOneShot);
  // A tick of timer `id`; FALSE when no step has that number (the timer is left as it is).
  bool Tick(int id);

 private:
  struct Step {
    std::function<void()> run;
    Kind kind;
  };
  std::function<void(int)> stop_;
  std::map<int, Step> steps_;
};
