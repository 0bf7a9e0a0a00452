/*
 * Numbers the active jobs and settles their weights in two steps: a first walk counts them and
 * sums the known durations, then a second fills in missing ones and writes them back into the job
 * records.
 */
#include "copyrun/job_weights.h"

#include "settings/source_path_record.h"

JobWeights ComputeJobWeights(const PointerArray& jobs) {
  JobWeights w;
  const int n = jobs.GetCount();
  w.ordinal.assign(static_cast<size_t>(n), 0);
  int weighted = 0;
  for (int i = 0; i < n; ++i) {
    auto* job = static_cast<SourcePathRecord*>(jobs.GetAt(i));
    if (!job || !job->Active) continue;
    ++w.activeJobs;
    ++w.shownJobCount;
    w.ordinal[static_cast<size_t>(i)] = w.shownJobCount;
    w.totalWeight += job->RunDuration;
    if (job->RunDuration > 0) ++weighted;
  }
  if (weighted == 0) {
    for (int i = n - 1; i >= 0; --i) {
      auto* job = static_cast<SourcePathRecord*>(jobs.GetAt(i));
      if (!job || !job->Active) continue;
      job->RunDuration = kWeightWithoutHistory;
      w.totalWeight += kWeightWithoutHistory;
    }
  } else if (weighted < n) {
    // Taken before the loop adds to totalWeight: durations 6000, 0 and 2000 give 8000 / 2 = 4000
    // for the second job and a total of 12000.
    const int average = static_cast<int>(w.totalWeight / weighted);
    for (int i = 0; i < n; ++i) {
      auto* job = static_cast<SourcePathRecord*>(jobs.GetAt(i));
      if (!job || !job->Active || job->RunDuration != 0) continue;
      job->RunDuration = average;
      w.totalWeight += average;
    }
  }
  // A run without active jobs sums to 0; the floor keeps the total usable as a divisor.
  if (w.totalWeight < 100) w.totalWeight = 100;
  return w;
}
