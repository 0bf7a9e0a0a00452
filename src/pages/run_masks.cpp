/*
 * Turns the ticks of a hand-started run into bit masks that mark only the differences from the
 * jobs' own switches, and stores them for the copy program.
 */
#include "pages/run_masks.h"

#include "interop/companion.h"
#include "settings/job_bit_names.h"
#include "shell/job_masks.h"

namespace pages {

RunMaskWords ComputeRunMasks(const std::vector<RunMaskJob>& jobs) {
  RunMaskWords w;
  // Rounds up: 32 jobs need one group and 33 need two. An empty list would give 0, so it is set to
  // one group.
  const size_t groups = jobs.empty() ? 1 : (jobs.size() + 31) / 32;
  w.notActive.assign(groups, 0);
  w.forceActive = w.fullBackup = w.noFullBackup = w.notActive;
  for (size_t n = 0; n < jobs.size(); ++n) {
    const RunMaskJob& job = jobs[n];
    const size_t g = n / 32;
    // Job 37 is bit 5 of group 1.
    const DWORD bit = 1u << (n % 32);
    if (job.run) {
      w.anySelected = true;
      if (!job.active) w.forceActive[g] |= bit;
    } else if (job.active) {
      w.notActive[g] |= bit;
    }
    // The two full-backup masks do not depend on job.run, so a job left out of this run can still
    // have a bit here.
    if (job.fullBackup && !job.fullBackupNext) w.fullBackup[g] |= bit;
    if (!job.fullBackup && job.fullBackupNext) w.noFullBackup[g] |= bit;
  }
  return w;
}

RunMasksResult WriteRunMasks(const std::vector<RunMaskJob>& jobs) {
  const RunMaskWords w = ComputeRunMasks(jobs);
  if (!w.anySelected) {
    ResetPathBits();
    return RunMasksResult::kNothingSelected;
  }
  const BOOL ok = ChangeStoredMasks("WriteRunMasks", [&](platform::RegValueTransaction& values) {
    LONG r = values.Open("DynData");
    // The first error ends the loop and is handed back to ChangeStoredMasks, so no later word is
    // attempted.
    for (size_t g = 0; r == ERROR_SUCCESS && g < w.notActive.size(); ++g) {
      const int group = static_cast<int>(g);
      r = values.SetDword(GetPathBitsNotActiveName(group), w.notActive[g]);
      if (r == ERROR_SUCCESS) r = values.SetDword(GetPathBitsForceActiveName(group), w.forceActive[g]);
      if (r == ERROR_SUCCESS) r = values.SetDword(GetPathBitsFBName(group), w.fullBackup[g]);
      if (r == ERROR_SUCCESS) r = values.SetDword(GetPathBitsNoFBName(group), w.noFullBackup[g]);
    }
    return r;
  });
  return ok ? RunMasksResult::kWritten : RunMasksResult::kStoreFailed;
}

}  // namespace pages
