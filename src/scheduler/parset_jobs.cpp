/*
 * Reads the jobs straight from the registry on each call and keeps nothing between calls, so
 * HasActiveJob judges by the flags stored now.
 */
#include "scheduler/parset_jobs.h"

#include "settings/registry_access.h"
#include "settings/registry_keys.h"

std::vector<ParSetJob> ReadParSetJobs(int parSet) {
  std::vector<ParSetJob> jobs;
  for (int i = 0; i < 10000; ++i) {
    const MyCString key = MakePathName(i);
    // A gap hides later jobs: with only Path000 and Path002 filled, one job is returned.
    if (GetParSetRegistryString(parSet, key, "SourcePath", "").IsEmpty()) break;
    ParSetJob job;
    job.flags = GetParSetRegistryInt(parSet, key, "Flags", 0);
    job.destPath = GetParSetRegistryString(parSet, key, "DestPath", "");
    jobs.push_back(job);
  }
  return jobs;
}

BOOL HasActiveJob(int parSet) {
  for (const ParSetJob& job : ReadParSetJobs(parSet))
    if (!(job.flags & kJobInactive)) return TRUE;
  return FALSE;
}
