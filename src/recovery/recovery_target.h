#pragma once
// Where a restored file goes: its path below the recovered folder, placed below the destination,
// with the date appended to its name when asked ("report_2008-11-12.doc", "notes_2008-11-12"),
// and the program's own files back under their own names ("CX_Copy of Chronoarchive.txt" comes
// back as "Chronoarchive.txt"). A path that does not lie below the folder, or whose names would
// leave the destination, has no target.
#include <string>
#include <vector>

#include "base/mycstring.h"

struct RecoveryTarget {
  std::string Full;                // the file's source path
  std::string Relative;            // below the destination, '\' separated
  std::vector<std::string> Names;  // Relative's names as they go to the disk
};

enum : DWORD { kErrorOutsideFolder = 161 };  // the file's directory is not below the folder

// `folder` without a trailing backslash; `dirPath` the file's directory with one; an empty `name`
// stands for a source path that is itself a file. `dateText` is appended when not empty. FALSE
// with the last error: kErrorOutsideFolder, or ERROR_INVALID_NAME for an unsafe name.
BOOL MakeRecoveryTarget(const std::string& folder, const std::string& dirPath, const std::string& name,
                        const std::string& dateText, RecoveryTarget& target);
