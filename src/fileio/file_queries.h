#pragma once
// Questions about paths and files, deletion of single files and the archived marker. Each query
// takes local, network and FTP paths. Nothing throws: results are TRUE/FALSE, a value or a "none" value (MinimumTime, 0), and
// the error code stays as the thread's last error.
#include "base/mycstring.h"
#include "base/path_strings.h"
#include "base/date_time.h"
#include "base/arrays.h"
#include "platform/errors/wintypes.h"

// ---- Queries ----

// The path as the desktop's own dialogs show it (a Linux path); empty for a path on a server or
// on a drive that is not there.
MyCString DesktopPathOf(const MyCString& path);

// The path names an existing file or directory. Empty path: TRUE. A drive ("X:" or "X:\") or a
// share counts when its root holds an entry; a "*" in a directory part tries every matching
// directory. FALSE sets error 2. `alsoDirectories` is used by FTP paths only.
BOOL ExistsOnDisk(const MyCString& path, BOOL alsoDirectories = TRUE);
// The path names a file, not a folder (a server folder that holds a file of its own name is
// a folder). FALSE when nothing is there.
BOOL IsExistingFile(const MyCString& path);
// The directory holds an entry other than "." and "..". FALSE for an empty path and for one
// beginning with "-".
BOOL ExistsAnythingInDir(const MyCString& directory);
// The directory holds a subdirectory named like a date directory ("2yyy-mm-dd").
BOOL ExistsDateDirectory(const MyCString& directory);
// Local time of the last write; MinimumTime with error 2 (or the search's error) when the file
// cannot be found.
TimeValue GetFileTime(const MyCString& path);
// Size in bytes; 0 with error 2 (or the search's error) when the file cannot be found.
ULONGLONG GetFileSize_(const MyCString& path);
// Sum of the sizes of all files below the directory. Symlinks count as entries of their own and
// are never followed.
ULONGLONG GetSizeKomplett(const MyCString& directory);

// What stands where a program is to make or fill a local folder: nothing, with a writable folder
// above it (New); an empty writable folder (Empty); a folder that holds something, or an entry
// that is no folder, a link included (Taken); a folder that cannot be written, or no folder above
// (NotWritable); no such drive, or no path (NoDrive).
enum class WriteFolderState { New, Empty, Taken, NotWritable, NoDrive };
WriteFolderState QueryWriteFolder(const MyCString& folder);
// This user can make the local folder (with the folders missing above it) and write into it: it
// is a writable folder already, or the nearest folder above it that exists is writable. FALSE
// for a path on a server or a drive that is not there, and when a file stands in the way.
BOOL CanMakeWritableFolder(const MyCString& folder);
// A local folder that is there, but this user may not enter it (its permissions). FALSE for a
// folder that may be entered, one that is not there and a path on a server.
BOOL IsFolderBarred(const MyCString& folder);

// ---- Deletion and markers ----

// Deletes a file; a missing file counts as deleted. Up to seven attempts: the read-only and
// hidden bits are cleared before the second and third (never through a symlink), and `wait`
// milliseconds pass between the later ones; a negative wait allows one retry only. A path
// whose folder is gone is an error (3), not a deletion.
BOOL DeleteFile_(const MyCString& path, int wait);
// Puts `from` in the place of `to` (one file system). Locally one rename over it, so that the
// old file stays whole until the new one is there (its read-only and hidden bits are cleared
// first); a server that will not rename over a file has the old one deleted first.
BOOL RenameReplacing(const MyCString& from, const MyCString& to);
// Renames a file within its file system (on a server within one connection: else 91); an
// existing file at `to` is not replaced.
BOOL RenameFile_(const MyCString& oldPath, const MyCString& newPath);
// Removes an empty folder; a missing one counts as removed, one that holds anything is 145.
BOOL RemoveDir(const MyCString& path);
// Deletes every file directly in the directory (subdirectories stay). FALSE when one could not
// be deleted; each such file adds a line to `messages` when given.
BOOL DeleteFilesInDir(const MyCString& directory, StringArray* messages);
// Checks a path typed by the user; a missing one is created (after asking, when `ask`) or, when
// `create` is clear, accepted after asking. FALSE when the folder could not be created.
BOOL CheckPathExistsAsk(const MyCString& path, BOOL create, BOOL ask);
// The device of the local folder `path` (drive form), to tell one file system from another;
// FALSE for a server path or a folder that cannot be looked at. A link is not followed.
BOOL GetLocalFolderDevice(const MyCString& path, ULONGLONG* device);
