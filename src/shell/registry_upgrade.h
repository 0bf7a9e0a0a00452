#pragma once
// Carrying the registry of an older program version over to the present layout, once per
// version at start-up, and the one-time conversion of the archive marks of date directories
// into marker files. Nothing here stops the start or asks the user: a value that is absent
// counts as deleted, a write that fails is passed over.
#include "shell/shell_state.h"

// The present program version; an absent LastProgramVersion stands for a new installation.
inline constexpr int kProgramVersion = 8;

// Runs the steps of every version newer than Settings LastProgramVersion (machine-wide root),
// after writing the present version there, so that each step runs at most once. Nothing in
// portable mode.
void UpgradeRegistry(ShellState& state);

// For every job and old job: each date directory of its destination that does not have the
// archive attribute gets the archived marker, when the attribute can be set there at all.
// Clears the request (JobConfig().markArchivedRequested). FTP destinations have no attributes
// and are left alone.
void MarkArchivedDateDirs(ShellState& state);

// Lets the next loads of the jobs run MarkArchivedDateDirs when it is requested.
void InstallMarkArchivedDateDirs(ShellState& state);
