#pragma once
// Bringing the copies of the database part and the control file kept in a date directory up to
// date after versions were deleted from it: the entries of the deleted files are removed (or,
// in the current quarter, kept with a blank state), and " ReMulDB" thins the copies to the version
// stored last per file and day. The callers fetch the copies into the program's temporary folder
// and put them back; these functions rewrite the local copies only, each through its work
// copy (work_files.h) renamed over it.
//
// Source files are compared by their exact names (two files differing only in case are two
// files on Linux).
#include <set>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "maintenance/line_streams.h"

namespace maintenance {

class CCXMaintenanceApp;

using PathSet = std::set<std::string>;

// The database copy without the versions of `paths` (relative to `sourcePath`) stored on the
// day `dayKey` ("yymmdd"). With `currentPart` the last stored version of a line is kept with the
// state ' ' instead. TRUE when anything changed; `badHeader` when the first line names no database.
// Damaged pieces of the lines edited are left out and described in `damage` (when given).
bool RemoveDataBaseEntries(LineInput& in, LineOutput& out, const std::string& sourcePath, const PathSet& paths,
                           const std::string& dayKey, bool currentPart, bool* badHeader = nullptr,
                           std::vector<std::string>* damage = nullptr);
// The control file with the lines of `paths` marked removed (state ' '). TRUE when changed.
bool RemoveControlFileEntries(LineInput& in, LineOutput& out, const std::string& sourcePath, const PathSet& paths);
// Of consecutive 'x'/'X' lines of one file only the newest keeps its mark. TRUE when changed.
bool ThinControlFile(LineInput& in, LineOutput& out);

// The operations on the copies in the app's TempDir (names inside it; empty: no such copy).
// `position` indexes the block's lines after a " SrcPath" line and is moved past its " RemInDB" lines.
BOOL RemoveEntriesInDataBase(CCXMaintenanceApp& app, const MyCString& sourcePath, size_t& position,
                             const MyCString& dateDirName, const MyCString& dataBaseName,
                             const MyCString& controlFileName);
BOOL ReMultiplyDataBase(CCXMaintenanceApp& app, const MyCString& name);
BOOL ReMultiplyControlFile(CCXMaintenanceApp& app, const MyCString& name);

}  // namespace maintenance
