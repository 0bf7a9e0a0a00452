#pragma once
// What a run makes in the trees it writes into (held for writing, platform/files/held_trees.h)
// is its owner's alone: folders 0700, files 0600, whatever the umask. And the owner, group and
// permission bits a new file or folder is given, never through a link.
#include <sys/types.h>

#include <string>

#include "platform/errors/wintypes.h"
#include "platform/files/held_trees.h"

namespace platform {

// The process's umask (read once).
mode_t ProcessUmaskValue();
// The process's effective user and group, asked once (and again in a forked child, which may
// change them): the programs never change their own.
uid_t ProcessUser();
gid_t ProcessGroup();

// Gives a file or folder the permission bits `mode` (0777 part) and, when the program runs as
// root and `owner`/`group` are not -1, that owner and group (owner first: a change of owner
// clears set-id bits). Never through a link. FALSE with the error.
BOOL SetOwnerAndModeAt(int folderFd, const std::string& name, unsigned mode, long owner, long group);
BOOL SetOwnerAndMode(int fd, unsigned mode, long owner, long group);

// The same by path (drive form): the folder holding it is reached as OpenParentGuarded does.
BOOL SetOwnerAndModeOf(const std::string& path, unsigned mode, long owner, long group);
// The permission bits, owner and group of `path` (drive form; a link followed). FALSE with the
// error.
BOOL GetOwnerAndModeOf(const std::string& path, unsigned* mode, long* owner, long* group);

}  // namespace platform
