#pragma once
// New files written without a name and named only when whole: the one writer of such files, and
// the one way a file that stands is replaced (only by a whole copy) or removed for good. A
// file is made in an open folder without a name (O_TMPFILE: nothing of it stays unless it is
// named); where the file system has no unnamed files, under a hidden work name beside its final
// one (TemporaryNameFor), locked while it is written, which the next writer into the folder
// removes (RemoveLeftWorkFiles) when a run was killed. Either way a name is given only where it
// is free: a name that stands (a link included) is never replaced.
//
// A whole file is named at once (NameNewFile). Its data may still be on its way to the disk: a
// writer makes it durable with the syncs of platform/files/written_files.h before it lists the
// file anywhere (a backup's database), or keeps a record that tells what a power cut before them
// may have left (a restore's).
// Results are Win32-style: TRUE/FALSE or -1 with the code as the thread's last error.
#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/errors/wintypes.h"

namespace platform {

// A new file being written.
struct UnnamedFile {
  int fd = -1;
  std::string workName;  // the hidden sibling's name; empty for a file without a name
  mode_t mode = 0600;    // the permission bits it was made with (a default ACL of its folder aside)
};

// Creates a file without a name in the open folder `folder` with permission bits `mode`: the
// descriptor, or -1 with errno (NoUnnamedFiles(errno) where the file system has none).
int OpenUnnamedIn(int folder, mode_t mode);
// True when the error of an open with O_TMPFILE says the file system (or kernel) has no unnamed
// files, so that a writer goes on with a named work file instead.
bool NoUnnamedFiles(int err);

// Creates a new file that is to be named `name` in the open folder `folder`: without a name where
// the file system allows it, with the bits a new file gets (0666 less the umask: nobody reaches
// a file without a name, and one meant to have them then needs no change of mode); else (and
// always with `workName`: a file that a rename puts in another's place) under a locked hidden
// work name, owner-only until it is finished. FALSE with the error.
BOOL BeginNewFile(int folder, const std::string& name, UnnamedFile* file, bool workName = false);
// Gives `file` the name `name` in `folder` now, never over a name that stands: 80
// (ERROR_FILE_EXISTS) when the name is taken, a link included. The descriptor stays open.
BOOL NameNewFile(int folder, const UnnamedFile& file, const std::string& name);
// The same for a file without a name.
BOOL NameUnnamedFileAt(int folder, int fd, const std::string& name);
// Gives the new file `fromName`, written under a name of its own in `folder`, the name `toName`
// there, never replacing what stands there (80 when the name is taken, a link included).
BOOL RenameNewFileAt(int folder, const std::string& fromName, const std::string& toName);
// Closes `file` and removes its work name: nothing of it stays. `folder` may be AT_FDCWD for a
// work name that is a path.
void DropUnnamedFile(int folder, UnnamedFile& file);

// Puts the whole file `file`, written under its work name in `folder` (BeginNewFile with a work
// name; AT_FDCWD with paths), in the place of `name` there: its data on the disk first, then the
// rename over what stands at `name` (a link there is replaced, never followed). With
// `durableName` the folder is synced as well, so that the change outlives a power cut once the
// call returns. Whatever fails before the rename, the work file goes and what stood at `name`
// stays. `file` is closed either way; `path` only names the file in the error's code (a folder
// that went is 3). FALSE with the error.
BOOL ReplaceWhenWhole(int folder, UnnamedFile& file, const std::string& name, bool durableName = false,
                      const char* path = nullptr);
// Removes the file or link `name` from `folder` (a missing one counts as removed), the removal on
// the disk when the call returns. FALSE with the error.
BOOL RemoveDurably(int folder, const std::string& name);

// Locks the work file `fd` just made as `name` in `folder` (AT_FDCWD with a path) for as long as
// it is written, and checks that the name still leads to it: a cleaner of left work files that
// reached it between its making and the lock has removed it. False when the caller must close it
// and make another.
bool HoldNewWorkFile(int folder, const char* name, int fd);

// Removes the work files an earlier writer killed midway left in the open folder `folder`: only
// regular files with the work files' names, never through a link, and none that a writer still
// holds locked.
void RemoveLeftWorkFiles(int folder);
// The same for the work files of the names `of` accepts (the name each was made for), of this
// process's user alone: what a writer of the program's own small files (ReplaceFile) killed
// between making its work file and renaming it left.
void RemoveLeftWorkFilesOf(int folder, const std::function<bool(const std::string& name)>& of);

}  // namespace platform
