#pragma once
// ChronoCopy as a whole: the command line, the start-up of the run state, the wait for and the
// take of the copy semaphore, the job list, the hidden display writer on the main thread's
// event loop, the worker thread, the finish and the end.
//
// SIGTERM and SIGINT end the run like the user's abort in the display program: they are
// blocked in every thread and read from a signal descriptor by the event loop and by every
// wait of the run's clock. Exit status: 0 the run ended without error, 1 with errors or
// stopped, 2 the run could not start (no jobs, no display writer, no semaphore). The semaphore
// is free after every ending.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors/wintypes.h"

class CopyApplication;
class JobRunner;

struct CopyCommandLine {
  int parSet = 0;          // "/2" .. "/9"
  bool noDisplay = false;  // "/V": the display program is not started
};
// Tokens are trimmed and taken until the first empty one; anything else is ignored.
CopyCommandLine ParseCopyCommandLine(const std::vector<std::string>& args);

enum : int { kExitDone = 0, kExitErrors = 1, kExitNotStarted = 2 };

// Runs the copy program with `args` (argv[1..]) and the given job run; answers the exit status.
// `wireRun` installs the program's hooks that need the run state, right after it is made.
int RunCopyProgram(const std::vector<std::string>& args, JobRunner& runner,
                   const std::function<void(CopyApplication&)>& wireRun = nullptr);
