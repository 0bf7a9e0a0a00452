#pragma once
// The run masks of a hand-started copy run: which jobs the next run of the copy program copies
// and which of them make a full backup, against the jobs' own switches. One word of each kind
// per 32 jobs in DynData (job n is bit n mod 32 of group n / 32); the copy program reads them
// once at its start and deletes what it read.
#include <cstdint>
#include <vector>

#include "platform/errors/wintypes.h"

namespace pages {

// One job of the run's list, in job-number order.
struct RunMaskJob {
  bool active = true;           // the job's own switch
  bool fullBackupNext = false;  // the job's FullBackupNext
  bool run = false;             // ticked for this run
  bool fullBackup = false;      // full backup ticked
};

struct RunMaskWords {
  std::vector<DWORD> notActive, forceActive, fullBackup, noFullBackup;  // one word per group
  bool anySelected = false;
};

// The four words of every group (at least one group): a ticked job that is switched off is
// forced on, an unticked one that is switched on is left out; a ticked full backup the job
// does not plan anyway sets the full-backup bit, an unticked one it does plan the no-full-backup
// bit.
RunMaskWords ComputeRunMasks(const std::vector<RunMaskJob>& jobs);

enum class RunMasksResult { kWritten, kNothingSelected, kStoreFailed };

// Writes all four words of every group, zeros included, in one store transaction, so a word
// left by a run that never started cannot steer this one. When no job is ticked the masks are
// cleared instead. kStoreFailed (last error set): the store refused the write and every word
// stayed as it was.
RunMasksResult WriteRunMasks(const std::vector<RunMaskJob>& jobs);

}  // namespace pages
