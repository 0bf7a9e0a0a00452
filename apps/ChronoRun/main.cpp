// ChronoRun: the scheduler, as the user's service (started by its unit with --service) or as
// a user-mode program.
#include <cstdio>
#include <string>
#include <vector>

#include "scheduler/scheduler_program.h"
#include "wiring.h"

int main(int argc, char** argv) {
  SchedulerProgram program;
  WireChronoRun(program);
  const int code = program.Run(std::vector<std::string>(argv + 1, argv + argc));
  std::fflush(nullptr);
  return code;
}
