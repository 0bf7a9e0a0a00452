#pragma once
// A copy to the medium that failed: the line that names the file not archived, and whether the
// medium itself is gone (full, or its label file vanished: unmounted, pulled), which ends the
// medium with an error.
#include "archiving/run_context.h"

namespace archiving {

// ">path<  Error code (text)", as the list of files not archived shows it.
MyCString NotArchivedLine(const MyCString& path, DWORD code);

// TRUE when the failure `code` lost the medium whose label file is `labelPath`; the loss is
// then logged (the run's first error, a result line and a summary line).
bool MediumLost(RunContext& run, const MyCString& labelPath, DWORD code);

}  // namespace archiving
