#pragma once
// Where the wizard proposes to keep a new job's backups. A destination inside its own source
// would back up its backups, and the checks refuse it: the home folder, the first job's usual
// source, holds the default prefix ("C:\Chronoarchive\" is ~/Chronoarchive), so there the
// proposal moves out of the source.
#include "base/mycstring.h"

namespace wizard {

// `prefix` + `name` while that lies outside `source`. Otherwise the prefix's own folder name and
// `name` in the first place outside the source where a folder can be made: the folder that holds
// the source, then each removable drive; the first of them when none can be written. A path
// that leads nowhere (an unknown drive, a server) is taken as it is.
MyCString DestinationOutsideSource(const MyCString& source, const MyCString& prefix, const MyCString& name);

}  // namespace wizard
