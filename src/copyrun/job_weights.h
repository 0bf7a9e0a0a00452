#pragma once
// Before the first pass the job loop numbers the active jobs of the run and fixes each job's
// weight in the run's progress estimate: its learnt RunDuration in milliseconds, or a common
// weight for jobs without a history.
#include <vector>

#include "base/arrays.h"
#include "platform/errors/wintypes.h"

// The weight given to every job when no job of the run has a history; a job run that finds it
// stores its first measured duration as it is instead of averaging it.
constexpr int kWeightWithoutHistory = 10000;

struct JobWeights {
  int activeJobs = 0;        // active jobs of the run
  int shownJobCount = 0;     // the count shown as ANrGes
  LONGLONG totalWeight = 0;  // sum of the active jobs' weights, at least 100
  // Per entry of the job list: the ordinal number of an active job (1, 2, ...), 0 for an
  // inactive one (it gets none).
  std::vector<int> ordinal;
};

// jobs: the run's job list (SourcePathRecord*), in order. Gives jobs without a RunDuration the
// common or the average weight.
JobWeights ComputeJobWeights(const PointerArray& jobs);
