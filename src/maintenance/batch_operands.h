#pragma once
// Batch-file operands are data written by other programs: before an operation deletes or
// rewrites anything named by them, the names must stay where they belong. Main command paths
// (-ZipFile, -DstPath) and " DirToCh" paths must lie in the job's destination and name a date
// directory (or, for -ZipFile, a ZIP part in one); " DelFile" and " RemInDB" names must be
// relative and must not climb out with "..".
#include <string>
#include <vector>

#include "base/mycstring.h"

namespace maintenance {

// "yyyy-mm-dd" with an optional trailing separator, or (with `zipPart`) "yyyy-mm-dd" + separator +
// "ChronoarchiveData_" + digits + ".Zip"; `rest` is what follows the destination.
bool IsDateDirOrZipPart(const std::string& rest, bool zipPart);

struct OperandCheck {
  bool ok = true;
  bool mainLine = false;   // the main command's operand (event 504) or a sub-line (505)
  std::string badLine;
};
// Checks the block against the job's destination (with its trailing separator).
OperandCheck CheckBlockOperands(const MyCString& destination, const std::string& mainCommand,
                                const std::vector<std::string>& subLines);

}  // namespace maintenance
