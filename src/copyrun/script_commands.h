#pragma once
// The user's command lines before and after the jobs of a run (ScriptPreCommands,
// ScriptPostCommands in Settings, lines separated by CR). Each line runs as `/bin/sh -c <line>`
// in a process group of its own, one after the other, for at most ScriptTimeout seconds
// (default 60, written back when missing or negative; 0 gives one second). A line over its
// time, or one running when the run is stopped, is ended with everything it started (SIGTERM,
// SIGKILL after 5 s). A non-zero return code is an error unless NotErrorIfNotNull is set;
// errors go to the copy log. While the lines run the semaphore is kept alive and the display
// shows the command. After the pre-run lines the run waits ScriptDelay seconds with a
// countdown that stands still while the user pauses.
#include <vector>

#include "base/mycstring.h"
#include "settings/program_settings.h"

class CopyApplication;

void RunScriptCommands(CopyApplication& app, MyCString ProgramSettings::*setting, bool beforeJobs);

// The command lines of a setting's text: cut at CR, each trimmed, empty ones dropped.
void SplitScriptLines(const MyCString& text, std::vector<MyCString>& lines);
