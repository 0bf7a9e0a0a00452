#include "recovery/recovery_folder.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/volumes/volumes.h"

namespace fs = std::filesystem;

UINT CheckRecoveryFolder(const MyCString& folder) {
  std::string linux;
  if (folder.IsEmpty() || !platform::ToLinuxPath(std::string(folder.str()), &linux)) return 6392;
  std::error_code ec;
  const fs::path path = fs::path(linux).lexically_normal();
  const fs::file_status st = fs::symlink_status(path, ec);
  if (fs::exists(st)) {
    if (!fs::is_directory(st) || !fs::is_empty(path, ec) || ec) return 6390;
    return access(path.c_str(), W_OK | X_OK) == 0 ? 0 : 6391;
  }
  const fs::path parent = path.has_relative_path() ? path.parent_path() : path;
  if (!fs::is_directory(fs::symlink_status(parent, ec))) return fs::exists(parent.root_path()) ? 6391 : 6392;
  return access(parent.c_str(), W_OK | X_OK) == 0 ? 0 : 6391;
}

bool RecoveryFolderHoldsEntries(const MyCString& folder) {
  std::string linux;
  std::error_code ec;
  return platform::ToLinuxPath(std::string(folder.str()), &linux) && fs::is_directory(linux, ec) &&
         !fs::is_empty(linux, ec) && !ec;
}
