#pragma once
// Puts a completely written sibling in the place of a file in one step.
#include "base/mycstring.h"

namespace archiving {

// Local and network paths: one rename that replaces the old file, so it is never missing. FTP
// paths (a server renames only onto a free name): the old file is deleted first.
BOOL RenameOver(const MyCString& from, const MyCString& to);

}  // namespace archiving
