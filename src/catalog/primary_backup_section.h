#pragma once
// The "# Primary Backups:" section of a destination's newest database part: the lines of the
// backup days with their archive marks, as a reader outside the backup browser takes them.
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

// The section's lines of the newest part in `destination` (trailing backslash optional) into
// `lines`; FALSE when the destination holds no database part or it cannot be read.
BOOL ReadPrimaryBackupSection(const MyCString& destination, CStringList& lines);
