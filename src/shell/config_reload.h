#pragma once
// Taking over a configuration that a load wrote into the registry while the program runs: the
// jobs, schedules and old-job list are read again, the windows refreshed, and jobs that the new
// configuration dropped can stay reachable for the backup browser as old jobs.
#include "shell/shell_state.h"

// The reload. Runs on the main thread once the main window allows it.
void ReLoadAfterLoad(ShellState& state);

// Hooks the reload to the configuration load (ConfigFile().reloadAfterLoad): after a load the
// main window is asked to run it, then the configuration counts as changed.
void InstallReloadAfterLoad(ShellState& state);

// Removes from `list` (deleting them) the records whose source and destination a record of
// `reference` has.
void RemoveOldJobsStillListed(PointerArray& list, const PointerArray& reference);
