#pragma once
// What Chronoarchive installs before its start-up runs: the time zone, the test date, the
// temporary-folder kind, and the FTP table with its hooks (loaded with the jobs).
#include "shell/config_program_start.h"

void WireConfigProgram();
// The windows of the start-up: the main window.
StartupWindows ConfigProgramWindows();
