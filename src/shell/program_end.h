#pragma once
// The end of the configuration program: its state is saved once (schedules changed in memory,
// the general flags, the time of the end and the main page shown last, the ShoveLevel share),
// FTP sessions are closed, and a portable run takes its registry keys away again.
#include "shell/shell_state.h"

// Saves the program state; a second call writes nothing.
void SaveProgramState(ShellState& state);

// The program's end: the state when the main dialog was initialised (state.saveStateAtEnd),
// a pending automatic save of the configuration, every FTP session closed, and in portable mode after the configuration file was saved
// (state.removeRegistryAtEnd) the parameter set's key tree under the user's root, then
// "Software\Talvo" under both roots when nothing else is left in it. Answers `exitCode`.
int ExitInstance(ShellState& state, int exitCode);

// The title of the backup browser's window: "Backup-Browser " for parameter set 0, else
// "Backup-Browser - ParSet " and the digit.
MyCString GetBrowserWindowTitle(int parSet);
