// Chronoarchive: the configuration program. It runs once per parameter set: a second start of
// the same set brings the running window to the front and ends. Scripts use
//   Chronoarchive /L <file> [/2 ... /9]
// which loads a configuration file into the registry of the parameter set, tells a running
// Chronoarchive of that set to reload, and ends; it runs without windows (messages go to
// standard error), so it also works where no display server is reachable. So does
//   Chronoarchive /I
// which the installation runs: it finishes the installation and starts the companion programs.
// And
//   Chronoarchive --take-disk <folder>
// takes the disk now mounted on a folder where a backup disk was, as the message of a run that
// refused it says (exit status 0 taken, 1 not).
// Exit status: 0 done; 1 the configuration was not loaded (the message says why; what was
// stored stays as it was); 2 the start needs windows and no display server is reachable.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/config_program_start.h"
#include "shell/program_end.h"
#include "shell/replaced_disk_command.h"
#include "shell_ui/config_app.h"
#include "wiring.h"

namespace {

bool DisplayReachable() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  WireConfigProgram();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (IsTakeDiskCommand(arguments)) return RunTakeDiskCommand(arguments, stdout, stderr);
  int status;
  if (ParseStartupOptions(arguments).loadConfigAndExit || !DisplayReachable()) {
    ConfigProgram program;
    status = ExitInstance(program.shell, program.Run(arguments, DisplayReachable() ? ConfigProgramWindows() : HeadlessStartup()));
  } else {
    C_CXConfigApp app(arguments, ConfigProgramWindows());
    status = app.Main(argc, argv);
  }
  std::fflush(nullptr);
  return status;
}
