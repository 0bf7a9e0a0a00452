#pragma once
// Keeping the state fresh: every query takes the state's lock and calls Fresh first.
#include "platform/volumes/volume_state.h"

namespace platform::volumes {

// Reads the table and the mounts again when the source says they may have changed, then gives
// the fixed disks their identity and the new volumes their letters. Called with the lock held.
void Fresh(State& s);

}  // namespace platform::volumes
