/*
 * Inserts, removes and moves jobs so that registry key numbers, stored job masks and the job list
 * keep agreeing. Each operation on the list holds the configuration lock until it returns, checks
 * its positions and commits keys and masks together. Only then does it change the list, renumber
 * it and let the schedules follow, so a failed commit leaves the list as it was.
 */
#include "shell/job_keys.h"

#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/job_masks.h"

namespace {

MyCString Key(int number) { return MakePathName(number); }

// Moves key `from` to `to` when it exists.
LONG MoveIfThere(platform::RegValueTransaction& values, int from, int to) {
  if (!values.HasKey(Key(from))) return ERROR_SUCCESS;
  return values.MoveKeyTree(Key(from), Key(to));
}

// Job numbers follow the list's indices again.
BOOL Commit(const char* command, const std::function<LONG(platform::RegValueTransaction&)>& keys,
            const JobMaskShift& masks) {
  return ChangeStoredMasks(command, [&](platform::RegValueTransaction& values) {
    // Keys come first, then masks; the first error skips the remaining steps and is returned.
    LONG r = keys(values);
    if (r == ERROR_SUCCESS) r = values.Open(nullptr);
    if (r == ERROR_SUCCESS) r = masks.Store(values);
    return r;
  });
}

}  // namespace

LONG InsertJobKey(platform::RegValueTransaction& values, int position, int jobs) {
  // A key behind the last job is a leftover; the key of the job at `jobs - 1` moves onto it.
  LONG r = values.DeleteKeyTree(Key(jobs));
  // Runs from the highest number down so that each target is already free. With 3 jobs and
  // position 1, key 2 moves to 3 and 1 to 2, then the staged key becomes 1.
  for (int k = jobs - 1; r == ERROR_SUCCESS && k >= position; --k) r = MoveIfThere(values, k, k + 1);
  if (r == ERROR_SUCCESS) r = values.MoveKeyTree(kStagedJobKey, Key(position));
  return r;
}

LONG RemoveJobKey(platform::RegValueTransaction& values, int position, int jobs) {
  LONG r = values.DeleteKeyTree(Key(position));
  // Runs upwards, as the deletion freed the lowest number: removing 1 of 4 jobs moves key 2 to 1,
  // then 3 to 2.
  for (int k = position + 1; r == ERROR_SUCCESS && k < jobs && values.HasKey(Key(k)); ++k)
    r = values.MoveKeyTree(Key(k), Key(k - 1));
  return r;
}

// Parks the moved key so that its number is free, then shifts the keys between by one towards the
// gap. From 1 to 3: 1 is parked, 2 moves to 1, 3 to 2, and the parked key becomes 3.
LONG MoveJobKey(platform::RegValueTransaction& values, int from, int to) {
  if (from == to) return ERROR_SUCCESS;
  const MyCString parked = Key(from) + "_temp";
  // A key left by a move that never ended is not a job.
  LONG r = values.DeleteKeyTree(parked);
  // A job without a key still shifts the others, which leaves its new number without a key too.
  const bool there = values.HasKey(Key(from));
  if (r == ERROR_SUCCESS && there) r = values.MoveKeyTree(Key(from), parked);
  const int step = from > to ? -1 : 1;
  for (int k = from + step; r == ERROR_SUCCESS; k += step) {
    r = MoveIfThere(values, k, k - step);
    // Tested after the move because the key at `to` has to shift as well.
    if (k == to) break;
  }
  if (r == ERROR_SUCCESS && there) r = values.MoveKeyTree(parked, Key(to));
  return r;
}

// `position` may equal the job count, which appends. On success the list holds `job`; on failure
// it does not, and the caller still has to deal with the record.
BOOL InsertJobAt(ShellState& state, SourcePathRecord* job, int position) {
  JobConfiguration& config = JobConfig();
  JobConfiguration::View view = config.Lock();
  const int jobs = view.JobCount();
  if (!job || position < 0 || position > jobs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Staged under a name no job has: a program ended before the transaction leaves it behind,
  // and the next insertion writes it anew.
  const MyCString staged = MyCString("Software\\Talvo\\%%App%%\\") + kStagedJobKey;
  DeleteRegistryKeyTree(HKEY_CURRENT_USER, staged);
  if (!JobConfiguration::SaveJobValues(*job, MyCString(kStagedJobKey))) {
    // Kept before the clean-up, whose registry calls could replace the error the caller is to
    // read.
    const DWORD code = GetLastError();
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, staged);
    SetLastError(code);
    return FALSE;
  }
  // The masks are given the count after the change: 5 when a job joins 4.
  const JobMaskShift masks = JobMaskShift::Insert(position, jobs + 1);
  if (!Commit("InsertJobAt", [&](platform::RegValueTransaction& v) { return InsertJobKey(v, position, jobs); },
              masks)) {
    const DWORD code = GetLastError();
    DeleteRegistryKeyTree(HKEY_CURRENT_USER, staged);
    SetLastError(code);
    return FALSE;
  }
  view.Jobs().InsertAt(position, job);
  view.Renumber();
  masks.FollowInSchedules(state);
  return TRUE;
}

// With `removed` set, the caller receives the record and must delete it; otherwise it is deleted
// here. On failure the record stays in the list and `*removed` is not written.
BOOL RemoveJobAt(ShellState& state, int position, SourcePathRecord** removed) {
  JobConfiguration& config = JobConfig();
  JobConfiguration::View view = config.Lock();
  const int jobs = view.JobCount();
  if (position < 0 || position >= jobs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const JobMaskShift masks = JobMaskShift::Remove(position, jobs - 1);
  if (!Commit("RemoveJobAt", [&](platform::RegValueTransaction& v) { return RemoveJobKey(v, position, jobs); },
              masks))
    return FALSE;
  SourcePathRecord* job = view.Job(position);
  view.Jobs().RemoveAt(position);
  job->JobNumber = -1;
  view.Renumber();
  if (removed)
    *removed = job;
  else
    delete job;
  masks.FollowInSchedules(state);
  return TRUE;
}

BOOL MoveJob(ShellState& state, int from, int to) {
  JobConfiguration& config = JobConfig();
  JobConfiguration::View view = config.Lock();
  const int jobs = view.JobCount();
  if (from < 0 || to < 0 || from >= jobs || to >= jobs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Comes after the range check, so equal but invalid positions still fail; a valid job staying in
  // place writes nothing.
  if (from == to) return TRUE;
  const JobMaskShift masks = JobMaskShift::Move(from, to, jobs);
  if (!Commit("MoveJob", [&](platform::RegValueTransaction& v) { return MoveJobKey(v, from, to); }, masks))
    return FALSE;
  SourcePathRecord* job = view.Job(from);
  view.Jobs().RemoveAt(from);
  // `to` is the index in the finished list: moving 1 to 3 in A B C D gives A C D B, the same order
  // as the keys.
  view.Jobs().InsertAt(to, job);
  view.Renumber();
  masks.FollowInSchedules(state);
  return TRUE;
}
