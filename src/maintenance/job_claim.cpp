#include "maintenance/job_claim.h"

#include "settings/display_key.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"

namespace maintenance {

BOOL UpdateRegistryBits(const MyCString& path, int set, int clear, int refuse, int* before) {
  // Another program may change the value between our read and our write; the compare-and-set
  // then fails and we read again.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int current = GetRegistryInt(HKEY_CURRENT_USER, path, 0);
    if (before) *before = current;
    if (current & refuse) return FALSE;
    int desired = (current | set) & ~clear;
    if (desired == current) return TRUE;
    int previous = 0;
    if (!CompareAndSetRegistryInt(HKEY_CURRENT_USER, path, current, desired, &previous)) return FALSE;
    if (previous == current) return TRUE;
  }
  return FALSE;
}

MyCString AppBusyPath(int parSet, int job) { return GetParSetKeyPath(parSet) + MakePathName(job) + "\\AppBusy"; }

MyCString LeftWorkCopiesPath(int parSet, int job) {
  return GetParSetKeyPath(parSet) + MakePathName(job) + "\\MaintenanceWorkLeft";
}

MyCString DeleteRunningPath() { return kDisplayDeleteRunningPath; }

}  // namespace maintenance
