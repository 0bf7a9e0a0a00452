#pragma once
// The start at log-on: an XDG autostart entry of the user ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) that starts this program with /W. It exists exactly while the AutoStart
// option of parameter set 0 is on.
#include <string>

#include "platform/errors/wintypes.h"

// The user's entry; "" when there is no configuration folder.
std::string UserAutostartEntryPath();
// The system-wide entry an installation for all users puts down (/etc/xdg/autostart).
std::string SystemAutostartEntryPath();
// Writes the entry for the running program when `autoStart`, removes it otherwise. FALSE with
// the last error when that failed (a program path a desktop entry cannot hold: ERROR_INVALID_NAME).
BOOL SyncAutostartEntry(bool autoStart);
// The entry follows the AutoStart option as stored in parameter set 0's GenFlags: after a
// start, a loaded configuration file and a change of the option. Other parameter sets and
// portable runs leave it alone (TRUE).
BOOL SyncAutostartEntryWithOption();
// Switches the AutoStart option of the running parameter set (GenFlags written with the change
// notice) and, for parameter set 0, the entry with it.
BOOL SetAutoStartOption(bool on);
// The Exec line's value for the program at `programPath` with /W ("" for a path with a line end).
std::string AutostartExecValue(const std::string& programPath);
