#pragma once
// The status of many entries of one open folder at once, for folder walks. Each entry is looked
// at relative to the folder's descriptor (no path walk per entry), and for a large batch the
// statx calls, which are most of a walk's time, are shared out among a few threads.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform {

struct EntryStatus {
  struct statx sx {};
  bool ok = false;  // false: the entry is gone (or cannot be looked at), and `sx` holds nothing
};

// statx(dirFd, names[i], AT_SYMLINK_NOFOLLOW, mask) for every name, in `out` by the same index.
void StatEntries(int dirFd, const std::vector<std::string>& names, unsigned mask, std::vector<EntryStatus>* out);

}  // namespace platform
