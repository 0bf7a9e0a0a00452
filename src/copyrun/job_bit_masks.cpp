/*
 * Turns the words stored in DynData into per-job switches: Read consumes them, sized by CountJobs,
 * and Apply then writes the on and off ones into the Active field of the job records. Read has to
 * run first, since Bit answers false for any job while the vectors are empty.
 */
#include "copyrun/job_bit_masks.h"

#include "settings/app_context.h"
#include "settings/job_bit_names.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

namespace {

DWORD TakeWord(const MyCString& name) {
  const DWORD word = App().GetProfileInt("DynData", name, 0);
  if (word != 0) App().WriteProfileString("DynData", name, nullptr);
  return word;
}

}  // namespace

int JobBitMasks::CountJobs() {
  int n = 0;
  while (!App().GetProfileString(MakePathName(n), "SourcePath", "").IsEmpty()) ++n;
  return n;
}

void JobBitMasks::Read() {
  // 32 jobs give 31 / 32 + 1 = 1 group and 33 give 2; without jobs -1 / 32 truncates to 0, so one
  // group is still read.
  const int groups = (CountJobs() - 1) / 32 + 1;
  notActive_.assign(static_cast<size_t>(groups), 0);
  forceActive_ = fullBackup_ = noFullBackup_ = notActive_;
  for (size_t g = 0; g < static_cast<size_t>(groups); ++g) {
    const int group = static_cast<int>(g);
    notActive_[g] = TakeWord(GetPathBitsNotActiveName(group));
    forceActive_[g] = TakeWord(GetPathBitsForceActiveName(group));
    noFullBackup_[g] = TakeWord(GetPathBitsNoFBName(group));
    fullBackup_[g] = TakeWord(GetPathBitsFBName(group));
  }
}

bool JobBitMasks::Bit(const std::vector<DWORD>& words, int job) {
  if (job < 0 || static_cast<size_t>(job / 32) >= words.size()) return false;
  return (words[static_cast<size_t>(job / 32)] >> (job % 32)) & 1u;
}

void JobBitMasks::Apply(const PointerArray& jobs) const {
  for (int i = 0; i < jobs.GetCount(); ++i) {
    auto* job = static_cast<SourcePathRecord*>(jobs.GetAt(i));
    if (NotActive(job->JobNumber)) job->Active = 0;
    // Tested last, so a job with both bits set runs.
    if (ForceActive(job->JobNumber)) job->Active = 1;
  }
}
