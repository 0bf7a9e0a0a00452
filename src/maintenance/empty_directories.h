#pragma once
// The -ReEmDir operation: date directories that hold nothing but the system's bookkeeping files
// ("Chronoarchive.txt", "CX_Archived.txt", database copies, and a first ZIP part holding only
// those) lose their day in the history of the database part kept beside them, and are then
// deleted. Directories are handled in groups of one parent; a group's part is replaced before
// any of its directories goes.
//
// Only "not found" counts as empty: a directory (or a ZIP part in it) that cannot be read holds
// content as far as this operation knows, and gives the block back; a listed directory that is
// gone counts as empty only while the destination beside it can be read and holds something.
#include <string>

#include "base/mycstring.h"

namespace maintenance {

class CCXMaintenanceApp;

void RemoveEmptyDirs(CCXMaintenanceApp& app);

enum class DirContent { Empty, Missing, Holds, Unreadable };
// What a directory holds: at level 0 (a date directory) bookkeeping files do not count; at
// level 1 (inside it) every file does; empty subdirectories never do.
DirContent DirHoldsContent(CCXMaintenanceApp& app, const MyCString& path, int level);

// A file of the first three bookkeeping kinds (by name alone, letters without case).
bool IsBookkeepingName(const std::string& name);

}  // namespace maintenance
