// ChronoCopy: makes the backups of one parameter set ("/2" .. "/9", set 0 without one; "/V"
// without the display program). Exit status 0 without error, 1 with errors or stopped, 2 when
// the run could not start.
#include <string>
#include <vector>

#include "copyrun/copy_program.h"
#include "pipeline/job_run.h"
#include "wiring.h"

int main(int argc, char** argv) {
  WireCopyProgram();
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunCopyProgram(args, CopyProgramJobRunner(), WireCopyRun);
}
