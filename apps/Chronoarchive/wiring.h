#pragma once
// What Chronoarchive installs before its start-up runs: the time zone, the test date, the
// temporary-folder kind, and the FTP table with its hooks (loaded with the jobs).
#include "shell/config_program_start.h"

void WireConfigProgram();
// What the start-up runs without a display: the first run after an installation.
StartupWindows HeadlessStartup();
// That and the windows: the main window, the browser of /B.
StartupWindows ConfigProgramWindows();
