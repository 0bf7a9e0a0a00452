#pragma once
// Taking database parts out of the ZIP copy of the database that a date directory of a ZIP job
// keeps (kZipDataBaseCopyName).
#include "base/mycstring.h"

// Extracts the entries matching `mask` from the ZIP copy `archive` into the folder `target`. An
// archive on a server, or one that does not open where it lies, is opened as a copy in
// `copyFolder` (with its trailing separator; empty: none is made), deleted afterwards. The number
// of files that came out.
int ExtractFromZipDataBaseCopy(const MyCString& archive, const MyCString& mask, const MyCString& target,
                               const MyCString& copyFolder);
