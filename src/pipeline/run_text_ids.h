#pragma once
// String table texts that several steps of a copy run write.
#include "platform/errors/wintypes.h"

// "Error creating >%s<"
inline constexpr UINT kIdsErrorCreating = 1358;
// The display's line while a run repeats the copies that failed.
inline constexpr UINT kIdsRepeatedRun = 1377;
