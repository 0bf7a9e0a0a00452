#pragma once
// What Chronoarchive installs before its start-up runs: the time zone, the test date, the
// temporary-folder kind, and the FTP table with its hooks (loaded with the jobs).
#include <memory>

#include "repair_ui/program_browser.h"
#include "shell/config_program_start.h"
#include "shell_ui/main_dialog.h"

namespace pages {
class SharedBackupPasswords;
}

void WireConfigProgram();
// What the start-up runs without a display: the first run after an installation.
StartupWindows HeadlessStartup();
// That and the windows: the main window, the browser of /B.
StartupWindows ConfigProgramWindows();
// What the main window reaches the program's one Backup-Browser by (its start page button and
// hot key, the tray menu's entry, the system menu's entry, the start with /B): the browser is made
// at the first request, a later one brings the same window to the front. Its restores take their
// passwords from `passwords`. That browser's window while it is held: ProgramBrowserWindow, and
// the same browser for the program's work: ProgramBrowserForWork (repair_ui/program_browser.h).
BrowserHooksInstaller ProgramBrowserHooks(const std::shared_ptr<pages::SharedBackupPasswords>& passwords);
// The main window's hooks as the program installs them: those of its end, then the browser's.
BrowserHooksInstaller ProgramMainWindowHooks(ConfigProgram& program,
                                             const std::shared_ptr<pages::SharedBackupPasswords>& passwords);
