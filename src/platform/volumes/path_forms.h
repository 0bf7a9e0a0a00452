#pragma once
// The Linux folder a path argument stands for, with the state's lock held; the translations of
// paths both ways (volumes.h) take the lock themselves.
#include <string>

#include "platform/errors/wintypes.h"
#include "platform/volumes/volume_state.h"

namespace platform::volumes {

// The Linux folder of a root argument and the mount that holds it. `nearest`: a longer path
// answers its nearest existing entry (never above its drive's root), the one whose file system
// holds it. False with `error` set: 21 when the path lies where a volume that is away was
// mounted, 3 when not even its root exists.
bool RootFolder(State& s, LPCSTR root, std::string* folder, const MountEntry** mount, DWORD* error,
                bool nearest = false);
// The nearest existing folder of an absolute path (drive form or Linux). False with `error` as
// RootFolder's.
bool ExistingFolderOf(State& s, const std::string& path, std::string* folder, DWORD* error);

}  // namespace platform::volumes
