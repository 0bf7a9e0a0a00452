#pragma once
// Deletion of whole directory trees: date directories of a destination and the program's own
// temporary folders, each behind a guard that looks at the path first. Refusals and failures
// add lines to the caller's message list (may be null). A symlink inside a tree is removed as
// an entry of its own, never followed.
#include <vector>

#include "base/mycstring.h"
#include "base/arrays.h"

// Deletes everything below `path` (local, network or FTP), and the directory itself with
// `removeDirectory`. Stops taking new entries while `*stop` is non-zero. A missing directory
// counts as deleted. A path that is itself a symlink is never walked: with `removeDirectory`
// the link alone is removed.
BOOL LoescheDirKomplettForce(const MyCString& path, StringArray* messages, BOOL removeDirectory,
                             volatile int* stop = nullptr);
// The local way of LoescheDirKomplettForce, below a folder held open so that no link on the way
// is followed (the file interface's default).
BOOL DeleteFolderTree(const MyCString& path, StringArray* messages, BOOL removeDirectory, volatile int* stop);
// Deletes a date directory with its content. Refused (nothing deleted) unless the last component
// of the path is a date ("yyyy-mm-dd"), no component is "." or "..", and, when `destination` is
// given, the path lies below it. An empty path: TRUE.
BOOL LoescheDatDir(const MyCString& path, StringArray* messages, volatile int* stop = nullptr,
                   const MyCString& destination = MyCString());
// Deletes the program's temporary folder (empty `path`) or the given one, which must be the
// program's own: its temporary folder under any number, or an operation's subfolder of it.
// Messages are added only when `reportNumber` is negative or the current folder number. When
// the program's own folder resists, the program moves on to the next numbered folder.
BOOL LoescheTempDir(StringArray* messages, BOOL removeDirectory, int reportNumber,
                    const MyCString& path = MyCString());
// Deletes the program's numbered temporary folders (at start, and at the end with
// `removeParent`, which also removes the emptied folders themselves and their parent).
void DeleteAllTempDirs(BOOL removeParent, StringArray* messages);
// Deletes the local folders among `folders` that lie strictly below `base`, each reached from
// `base` without a link; a folder that is itself a link stays. When one went, `base` and the two
// folders above it go as well, as far as each is left empty.
void DeleteFoldersBelow(const MyCString& base, const std::vector<MyCString>& folders);
