#pragma once
// The forms of a path (drive, UNC, Linux, relative) and the Linux folders of drive letters and
// shares, through the drive table and the mounts. The ones that take the state are called with
// its lock held.
#include <string>
#include <vector>

#include "platform/errors/wintypes.h"
#include "platform/volumes/volume_state.h"

namespace platform::volumes {

enum class Form { Linux, Drive, Unc, Relative, Bad };

Form FormOf(const std::string& p);
// The components of a drive-form path, split at either slash.
std::vector<std::string> SplitWindows(const std::string& s);
// Components of a path below a root: "." and empty ones dropped, ".." never above the root.
std::string RestToLinux(const std::string& root, const std::vector<std::string>& parts, size_t first);
// The folder of C: (the home folder of the source, "/" when it has none).
std::string HomeOf(State& s);
// Resolves the root part of a drive or UNC path; `parts` gets the component list and `first` the
// index of the first component below the root. Error: 3 unknown letter, 21 volume not mounted,
// 53 share not mounted. `asSeen`: a volume that is away answers the folder it was last mounted
// on.
bool ResolveRoot(State& s, const std::string& p, std::string* root, std::vector<std::string>* parts,
                 size_t* first, const MountEntry** mount, DWORD* error, bool asSeen = false);

}  // namespace platform::volumes
