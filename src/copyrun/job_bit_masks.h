#pragma once
// The job bit masks that the scheduler and the configuration program leave in DynData of the
// parameter set for the next copy run: one word of each kind per 32 jobs (job j is bit j mod
// 32 of group j div 32). Not-active and force-active switch jobs off and on for this run; the
// full-backup and no-full-backup bits are read by the job run. The copy program reads them at
// run start and deletes every non-zero word, so each request serves one run.
#include <vector>

#include "base/arrays.h"
#include "platform/errors/wintypes.h"

class JobBitMasks {
 public:
  // Reads the words of every group of the current parameter set: PathBitsNotActive,
  // PathBitsForceActive, PathBitsNoFB, PathBitsFB (default 0), deleting each non-zero one.
  void Read();
  int Groups() const { return static_cast<int>(notActive_.size()); }
  bool NotActive(int job) const { return Bit(notActive_, job); }
  bool ForceActive(int job) const { return Bit(forceActive_, job); }
  bool FullBackup(int job) const { return Bit(fullBackup_, job); }
  bool NoFullBackup(int job) const { return Bit(noFullBackup_, job); }
  // Switches the jobs (SourcePathRecord*) off and on by their job numbers.
  void Apply(const PointerArray& jobs) const;

  // The first job number whose job key has no SourcePath.
  static int CountJobs();

 private:
  static bool Bit(const std::vector<DWORD>& words, int job);
  std::vector<DWORD> notActive_, forceActive_, fullBackup_, noFullBackup_;
};
