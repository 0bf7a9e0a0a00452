#pragma once
// What CXMaintenance installs before anything else runs: the time zone, the hooks the shared
// libraries expect of the program, and the FTP connection table of its parameter set.
#include <string>
#include <vector>

#include "maintenance/maintenance_app.h"

void WireMaintenanceProgram(const std::vector<std::string>& arguments);
// The operation behind each main command of a maintenance batch file.
maintenance::MaintenanceOperations MaintenanceOperationsOfProgram();
