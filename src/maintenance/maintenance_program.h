#pragma once
// The maintenance program: start-up (command line, registry root, DeleteRunning bit, trace,
// temporary folder), the hidden window that other programs address by its title
// (GetMaintenanceWindowTitle) with the terminate message, the worker thread at the lowest
// priority that runs the job loop, the end timer, the end of the session (SIGTERM), and the end
// (temporary folders, FTP, DeleteRunning and AppBusy bits, the display command).
#include <string>
#include <vector>

#include "maintenance/maintenance_app.h"

namespace maintenance {

// Tokens as the program takes them: "/2".."/9" the parameter set, "/D<seconds>" a start delay;
// anything else is ignored, a later token overrides an earlier one.
void ParseCommandLine(const std::vector<std::string>& tokens, int& parSet, int& startDelay);

// Runs the program to its end with the operations its wiring gives; answers the exit code. The worker may still be running when it
// returns (a quit at a safe point abandons it): the caller ends the process without waiting.
int RunMaintenanceProgram(const std::vector<std::string>& arguments, MaintenanceOperations operations);

// Waits until the display program's command channel is free (at most 10 × 300 ms) and writes
// `value` into it anyway.
void SendDisplayCommand(int value);

}  // namespace maintenance
