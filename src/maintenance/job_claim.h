#pragma once
// Bits of registry values that several programs change at once (the job's AppBusy, the
// DeleteRunning mask of the maintenance programs): changed with the store's compare-and-set,
// so no program's bit is lost and no test-then-set race lets two programs in.
#include "base/mycstring.h"

namespace maintenance {

// Sets `set` and clears `clear` in the HKCU value at `path`, unless a bit of `refuse` is set
// (then FALSE, nothing changed). `before` receives the value found.
BOOL UpdateRegistryBits(const MyCString& path, int set, int clear, int refuse, int* before = nullptr);

// The AppBusy value of job `job` in parameter set `parSet`, and the DeleteRunning mask.
MyCString AppBusyPath(int parSet, int job);
MyCString DeleteRunningPath();

}  // namespace maintenance
