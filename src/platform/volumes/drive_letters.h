#pragma once
// The letters of removable, optical and network volumes.
#include "platform/volumes/volume_state.h"

namespace platform::volumes {

// Gives every mounted removable, optical or network volume without a letter the first free one,
// in the order of their mount points, and remembers it and where it is mounted.
void AssignLetters(State& s);

}  // namespace platform::volumes
