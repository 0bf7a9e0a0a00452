#pragma once
// What the deletion operations look at in a job destination, local or on an FTP server: its date
// directories ("yyyy-mm-dd", one check for every caller), the plain files directly in it, and
// the FTP session of the calling thread.
#include <vector>

#include "base/mycstring.h"


// The path with one trailing backslash.
MyCString WithBackslash(const MyCString& path);
// The names of the date directories directly in `destination`.
std::vector<MyCString> ListDateDirectories(const MyCString& destination);
// The names of the plain files directly in `destination`.
std::vector<MyCString> ListPlainFiles(const MyCString& destination);
// An FTP path whose session can be opened, or a path that is not on FTP.
bool CanReachDestination(const MyCString& destination);
// `path` lies in the folder `folder` (both drive form), by its components: no "." or "..", no
// empty component.
bool StaysInside(const MyCString& folder, const MyCString& path);

