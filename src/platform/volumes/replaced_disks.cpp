// A fixed disk replaced on purpose: the disk now mounted on the remembered folder becomes the
// folder's disk.
#include <mutex>
#include <string>

#include "platform/errors/errors.h"
#include "platform/volumes/fixed_disks.h"
#include "platform/volumes/path_resolution.h"
#include "platform/volumes/path_text.h"
#include "platform/volumes/volume_refresh.h"
#include "platform/volumes/volumes.h"

namespace platform {

using namespace volumes;

BOOL TakeDiskMountedFor(const std::string& path, std::string* folder) {
  std::string linux = path;
  if (FormOf(path) != Form::Linux && !ToLinuxPath(path, &linux)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  linux = NormaliseLinux(linux);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Fresh(s);
  // The innermost remembered folder that holds the path.
  std::string point;
  for (const auto& [remembered, key] : s.table.fixedAt)
    if (remembered != "/" && Under(linux, remembered) && remembered.size() > point.size()) point = remembered;
  if (point.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (folder) *folder = point;
  const MountEntry* m = MountOfPath(s, point);
  if (!m || NormaliseLinux(m->mountPoint) != point) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  s.table.fixedAt[point] = FixedVolumeKey(*m);
  IdentifyFixedDisks(s);
  if (!Source(s).SaveTable(s.table)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform
