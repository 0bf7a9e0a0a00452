#pragma once
// What the scheduler reads of the jobs of a parameter set: the job keys Path%03d from 000 up to
// the first without a source path, with their Flags and destinations.
#include <vector>

#include "base/mycstring.h"

// The parameter sets the scheduler looks at (1 is never used).
inline constexpr int kSchedulerParSets[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};

// Job flags the scheduler looks at.
enum : int {
  kJobInactive = 0x40,               // never started by a schedule
  kJobMarkedForArchiving = 0x4000,   // counts for the archive volume when only marked jobs count
  kJobKeepsScheduler = 0x400000,     // a user-mode scheduler keeps running for it
};

struct ParSetJob {
  int flags = 0;
  MyCString destPath;
};

// At most 10000 jobs.
std::vector<ParSetJob> ReadParSetJobs(int parSet);
// Some job of the parameter set is active.
BOOL HasActiveJob(int parSet);
