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
// 1 while work copies that a run of ours left in the job's date directories may still be there:
// set when a run finds the job's busy bit of an earlier run that was ended while it held the
// job, cleared once they are all removed (a destination out of reach keeps it for later runs).
MyCString LeftWorkCopiesPath(int parSet, int job);
MyCString DeleteRunningPath();

}  // namespace maintenance
