// Chronoarchive: the configuration program. This build has no windows yet; it serves
//   Chronoarchive /L <file> [/2 ... /9]
// which loads a configuration file into the registry of the parameter set, tells a running
// Chronoarchive of that set to reload, and ends. Messages go to standard error.
// Exit status: 0 loaded; 1 the configuration was not loaded (the message says why; what was
// stored stays as it was); 2 the command line asks for a part this build does not have.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/config_program_start.h"
#include "wiring.h"

int main(int argc, char** argv) {
  WireConfigProgram();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status;
  {
    ConfigProgram program;
    status = program.Run(arguments, ConfigProgramWindows());
  }
  std::fflush(nullptr);
  return status;
}
