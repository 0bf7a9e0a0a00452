#pragma once
// Handing a due archiving (type 2: the archiving message, 3: the archiving run) of a parameter
// set to the configuration program, the way the scheduler and the display program both do it:
// a running configuration program of that set is asked through its main window; else the
// program is started with the archiving arguments.
#include "base/mycstring.h"
#include "interop/companion.h"  // the archiving types

// The running configuration program of `parSet` took the archiving: it answered the instance
// request and the archive-handling request, and its window was brought forward.
BOOL AskConfigProgramToArchive(int type, int parSet);
// "/A<type>", followed by " /<set>" for a set other than 0.
MyCString ArchiveHandlingArguments(int type, int parSet);
// Remembers the archiving for the configuration program's next start: ArchHandlingNextStart of
// the set (DynData) keeps the larger of its value and `type`.
void RememberArchiveHandling(int type, int parSet);
