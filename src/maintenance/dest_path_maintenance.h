#pragma once
// The -DstPath operation: the copies of the database part and the control file that a plain
// date directory keeps lose the entries of deleted versions. Both are fetched into the block's
// work folder, edited there and copied back through a sibling renamed over each. A copy that
// cannot be fetched for any reason but "not found" returns the block untouched.
#include "base/mycstring.h"

namespace maintenance {

class CCXMaintenanceApp;

// `dateDirectory` is the main command's operand; the sub-lines come from app.Block().lines.
void MaintainDestPath(CCXMaintenanceApp& app, const MyCString& dateDirectory);

}  // namespace maintenance
