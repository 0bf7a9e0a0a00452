// CXMaintenance: works through the maintenance batch files of the jobs of one parameter set.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "maintenance/maintenance_program.h"
#include "wiring.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  WireMaintenanceProgram(arguments);
  int code = maintenance::RunMaintenanceProgram(arguments, MaintenanceOperationsOfProgram());
  // A worker abandoned at a safe point may still run: end without waiting for it.
  std::fflush(nullptr);
  std::_Exit(code);
}
