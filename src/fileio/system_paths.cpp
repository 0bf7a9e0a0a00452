/*
 * Translates drive-form paths to Linux paths through the volume layer.
 */
#include "fileio/system_paths.h"

#include "platform/volumes/volumes.h"

BOOL SystemPathOf(const MyCString& path, std::string* systemPath) {
  return platform::ToLinuxPath(path.str(), systemPath) ? TRUE : FALSE;
}
