// ChronoDisplay: the stand-in display program of the copy runs. With --pause, --resume or
// --abort it passes the request to the running copy and ends; --shutdown goes to the display
// program that runs already, else this one runs with it; otherwise it runs as the display
// program (one instance per user): with its window where a display server runs, else (or with
// --terminal) in the terminal.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "copyrun/display_mailbox.h"
#include "display_options.h"
#include "display_program.h"
#include "display/shutdown_request.h"
#include "display_ui/display_app.h"
#include "wiring.h"

namespace {

bool HasDisplayServer() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  WireDisplayProgram();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kDisplayUsage, stdout);
    return 0;
  }
  DisplayOptions options;
  std::string error;
  if (!ParseDisplayOptions(args, &options, &error)) {
    std::fprintf(stderr, "ChronoDisplay: %s\n%s", error.c_str(), kDisplayUsage);
    return 2;
  }
  DisplayMailbox mailbox;
  switch (options.control) {
    case DisplayControl::Pause:
      mailbox.SetBits("Warte", display::kUserPause);
      return 0;
    case DisplayControl::Resume:
      mailbox.ClearBits("Warte", display::kUserPause);
      return 0;
    case DisplayControl::Abort:
      mailbox.SetInt("Beende", 1);
      return 0;
    case DisplayControl::None:
      break;
  }
  if (options.shutdown && HandShutdownRequestToRunningDisplay()) return 0;
  if (options.terminal || !HasDisplayServer()) return DisplayProgram(options).Run();
  DisplayWindowOptions windowOptions;
  windowOptions.idleSeconds = options.idleSeconds;
  windowOptions.details = options.details;
  windowOptions.shutdown = options.shutdown;
  windowOptions.log = OpenDisplayLog(options);
  if (!windowOptions.log) return 1;
  CDisplayApp app(windowOptions);
  const int code = app.Main(argc, argv);
  if (windowOptions.log != stdout) std::fclose(windowOptions.log);
  return code;
}
