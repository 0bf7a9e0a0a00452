#pragma once
// The system's own files a destination holds beside the backed-up ones, and the questions about
// them: the archived marker and archived-files list of a date directory, the database parts, and
// the copy name a restored own file takes so that it never lands on the system's own.
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

struct FileStatus;

// The marker that a date directory has been archived completely, and its one line.
inline constexpr const char* kArchivedMarkerName = "CX_Archived.txt";
inline constexpr const char* kArchivedMarkerText =
    "This file indicates that the Date Directory has been completely archived";
// The list of archived files that archiving keeps beside the marker.
inline constexpr const char* kArchivedFilesName = "ArchivedFiles.txt";

// The directory holds an entry other than the archived marker and the archived-files list
// (names compared exactly).
BOOL ExistsAnythingButArchiveFiles(const MyCString& directory);
// The directory holds a backup database part ("ChronarkData-*.dat", extension in any case).
// Last error 0 when one is found, else the search's error.
BOOL ExistsDataBaseFile(const MyCString& directory);
// Writes the archived marker into the directory: TRUE only when it was written and closed.
BOOL WriteArchivedMarker(const MyCString& directory);

// Own-file codes of MakeOwnFileCopyName.
enum : int {
  kOwnFileNone = 0,
  kOwnFileControl = 4096,   // Chronoarchive.txt
  kOwnFileDatabase = 8192,  // ChronarkData-...
};
// Prefixes the file name of the system's own files with "CX_Copy of " and tells their kind.
int MakeOwnFileCopyName(MyCString& path);

// Whether a folder holds backups of this system, whichever job or parameter set wrote them, told
// by its own name and the entries it holds (names compared without case): a destination (a
// database part or control file beside a date directory), a date directory (named as one, with
// a control file, database part or ZIP part in it) or a job's database folder (a database part
// beside a control file). A folder that only bears such a name, or holds one such file among
// others, is none. Source scans leave these folders out, as backup tools leave out caches.
bool HoldsBackups(const MyCString& folderName, const std::vector<FileStatus>& entries);
// The folder holds the control file or a database part of some job's runs, or is a folder that
// HoldsBackups. Only a folder that is listed is looked at: one on a server, a missing or
// unreadable one holds nothing here.
bool DestinationHoldsBackups(const MyCString& folder);
