/*
 * Keeps the kernel's boot id in a small file in the endpoint folder and later compares it with the
 * running kernel's id, so a match means the file was written during this boot.
 */
#include "platform/ipc/boot_marker.h"

#include <cstdio>
#include <fstream>

#include "platform/ipc/ipc.h"

namespace platform::ipc {

std::string BootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

bool MarkerNamesThisBoot(const std::string& name) {
  const std::string folder = EndpointFolder();
  if (folder.empty()) return true;  // nowhere to remember: nothing to clear either
  std::string seen;
  {
    std::ifstream in(folder + "/" + name);
    std::getline(in, seen);
  }
  // A missing marker reads as empty, and so does an unknown boot id; without the first test those
  // two would match.
  return !seen.empty() && seen == BootId();
}

void MarkThisBoot(const std::string& name) {
  const std::string folder = EndpointFolder();
  if (folder.empty()) return;
  const std::string marker = folder + "/" + name;
  const std::string part = marker + ".part";
  {
    std::ofstream out(part, std::ios::trunc);
    out << BootId();
    // A failed write leaves before the rename, so the earlier marker stays.
    if (!out.flush()) return;
  }
  std::rename(part.c_str(), marker.c_str());
}

}  // namespace platform::ipc
