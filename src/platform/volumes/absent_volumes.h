#pragma once
// Folders whose volume is away: what lies there is the disk below, never the volume.
#include <string>

#include "platform/volumes/volume_state.h"

namespace platform::volumes {

// True when the Linux path `path` (normalised) lies where a volume is not there: in a folder a
// lettered volume was mounted on, a remembered fixed disk was mounted on or the system lists as a
// mount point, with nothing mounted on it and empty or gone (a folder that holds files of its own
// is a plain folder again); or in a remembered fixed disk's folder with another disk mounted on it.
bool InAbsentVolume(const State& s, const std::string& path);

}  // namespace platform::volumes
