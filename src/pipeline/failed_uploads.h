#pragma once
// ZIP parts whose upload to a server failed. A server that died while a part came may keep what
// it took in: a file no ZIP program opens, under a name that only failed versions give. Each such
// part is noted in the job's key (value "FailedZipParts", one path a line) when its upload fails,
// and removed by the job's next pass or run that reaches the destination, before it writes
// anything there (and so before it numbers new parts); its note goes once the part is gone.
#include <vector>

#include "base/mycstring.h"

// Notes the part `partPath` (the destination's drive or server form) of job key `jobSection`.
void NoteFailedUpload(const MyCString& jobSection, const MyCString& partPath);
// Removes the parts noted for the job that lie in a date directory of `destination` (no trailing
// backslash); a note of anything else is dropped, one whose part could not be removed kept. The
// log lines of what was done.
std::vector<MyCString> RemoveFailedUploads(const MyCString& jobSection, const MyCString& destination);
