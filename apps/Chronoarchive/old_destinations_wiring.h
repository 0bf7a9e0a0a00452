#pragma once
// The program's list of former job destinations (OldDirs): installed in the program's state at
// the start, which reads it and checks which jobs hold backups; the Backup-Browser scans its
// entries through the program's browser host, and the browser's index lets go of an entry that
// a rewrite drops. Everything that reaches the program's ShellState (the main window's job
// commands, the configuration reload, the pages' old-job access) uses the same list.
#include <memory>

#include "browser/browser_state.h"
#include "shell/config_program_start.h"

class BackupBrowserWindow;
class OldDestinations;
class ShellState;

// Sets the start-up's member that installs the list.
void WireOldDestinations(StartupWindows& windows);

// The host of the program's Backup-Browser: the configured jobs and the former destinations of
// `shell` (none without a program state or before the start installed the list).
std::unique_ptr<BrowserHost> ProgramBrowserHost(ShellState* shell);

// The list installed in `shell`; null without a program state or before the start installed it.
OldDestinations* ProgramOldDestinations(ShellState* shell);

// While the answer lives, an entry the rewrite drops from the list of `shell` leaves the database
// nodes of this window's index.
std::shared_ptr<void> FollowOldDestinations(ShellState* shell, BackupBrowserWindow& window);
