/*
 * Runs the display engine without a window, on an event loop with a timer. Run opens the log, then
 * an endpoint under the copy window's title that passes incoming messages to the engine. Questions
 * come back through Ask and are answered at once from the options, so no message waits for a user.
 */
#include "display_program.h"

#include "fileio/system_files.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"

namespace {

constexpr UINT kPollTimer = 1;
constexpr DWORD kPollMs = 100;

}  // namespace

std::FILE* OpenDisplayLog(const DisplayOptions& options) {
  if (options.logFile.empty()) return stdout;
  std::FILE* log = OpenForAppending(options.logFile);
  if (!log) std::fprintf(stderr, "ChronoDisplay: cannot open the log %s\n", options.logFile.c_str());
  return log;
}

DisplayProgram::~DisplayProgram() {
  // Standard output is not owned here and stays open; only a log file is closed.
  if (log_ && log_ != stdout) std::fclose(log_);
}

void DisplayProgram::Ask(const DisplayQuestion& question) {
  engine_->Answer(question.serial, AnswerFor(options_, question.flags));
}

void DisplayProgram::ShowNotice(const DisplayNotice&) {
  // The engine logged the notice's text and messages already.
}

int DisplayProgram::Run() {
  log_ = OpenDisplayLog(options_);
  if (!log_) return 1;
  DisplayEngine engine(*this, log_, options_.idleSeconds);
  // Ask reaches the engine through this pointer, so it is set before the endpoint can deliver a
  // message.
  engine_ = &engine;
  if (!endpoint_.Create(GetCopyWindowTitle().str(),
                        [&engine](UINT msg, WPARAM wParam, LPARAM lParam) { return engine.OnMessage(msg, wParam, lParam); })) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      // Two starts of the entry at once: the one that came second hands its request over.
      if (options_.shutdown && HandShutdownRequestToRunningDisplay()) {
        engine.Log("The display program runs already: the shut-down request went to it.");
        return 0;
      }
      engine.Log("The display program runs already.");
      return 3;
    }
    engine.Log("The display window could not be opened (error " + std::to_string(GetLastError()) + ").");
    return 1;
  }
  // This bit is in the shared mailbox, so it is cleared again after the loop.
  if (options_.details) engine.Mailbox().SetBits("Visible", display::kShowsDetails);
  engine.Log("Display program started.");
  if (options_.shutdown) engine.RequestShutdownCopies();
  loop_.AddEndpoint(endpoint_);
  loop_.SetTimerHandler([&](UINT) {
    // Polled every 100 ms; the first false from Poll ends the loop, and Run returns the 0.
    if (!engine.Poll()) loop_.Quit(0);
  });
  loop_.SetTimer(kPollTimer, kPollMs);
  const int code = loop_.Run();
  if (options_.details) engine.Mailbox().ClearBits("Visible", display::kShowsDetails);
  engine.Log("Display program ended.");
  endpoint_.Close();
  engine_ = nullptr;
  return code;
}
