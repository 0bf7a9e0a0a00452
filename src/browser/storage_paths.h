#pragma once
// Where a version's data lies: the date directory of its backup below the job's destination (or
// below the job's folder on an archive medium), holding the file under its path below the source
// path, or a ZIP part "ChronoarchiveData_nnn.Zip" holding it as an entry. The result never leaves
// the base it is built on: a name that would is answered with an empty path.
#include "base/mycstring.h"
#include "browser/version_index.h"

// Unpacked: the full path of the stored file; packed: the entry name in its ZIP part. Empty when
// a medium is given on which the version's database node has no folder.
MyCString GetVersionFilePath(const IndexView& view, VersionSlot version, const ArchiveMediumRecord* medium);
// The full path of the ZIP part holding a packed version; empty in the same case.
MyCString GetVersionZipPath(const IndexView& view, VersionSlot version, const ArchiveMediumRecord* medium);
