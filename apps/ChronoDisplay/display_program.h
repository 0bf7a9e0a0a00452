#pragma once
// ChronoDisplay in a terminal: the display engine on a small event loop, with the configured
// answers to questions and the notices written to its log. A shut-down after a series is never
// cancelled here (nobody is there to ask).
#include <cstdio>

#include "display/display_engine.h"
#include "display_options.h"
#include "platform/ipc/event_loop.h"
#include "platform/ipc/ipc.h"

class DisplayProgram : public DisplayUser {
 public:
  explicit DisplayProgram(const DisplayOptions& options) : options_(options) {}
  ~DisplayProgram() override;
  // 0 after a normal end, 1 when the log cannot be opened, 3 when another display runs.
  int Run();

  void Ask(const DisplayQuestion& question) override;
  void Withdraw(int) override {}
  void ShowNotice(const DisplayNotice& notice) override;
  void OfferShutdownCancel(const DisplayNotice& notice) override { ShowNotice(notice); }
  void EndShutdownOffer() override {}

 private:
  DisplayOptions options_;
  DisplayEngine* engine_ = nullptr;
  platform::ipc::EventLoop loop_;
  platform::ipc::Endpoint endpoint_;
  std::FILE* log_ = nullptr;
};

// The log of the options (standard output when none); null when it cannot be opened.
std::FILE* OpenDisplayLog(const DisplayOptions& options);
