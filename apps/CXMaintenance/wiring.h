#pragma once
// What CXMaintenance installs before anything else runs: the time zone, the hooks the shared
// libraries expect of the program, and the FTP connection table of its parameter set.
#include <string>
#include <vector>

void WireMaintenanceProgram(const std::vector<std::string>& arguments);
