#pragma once
// The -ZipFile operation: versions deleted from a backup kept in ZIP parts leave the archive.
// The archive is fetched into the block's work folder, the listed entries are deleted, the
// database part and control file kept in the date's first part are brought up to date, and the
// work copy is saved back over the archive (or the archive removed when nothing is left in it).
// Any failure that would leave the archive inconsistent or lose it returns the block instead:
// the archive on the destination is then exactly as it was.
#include "base/mycstring.h"

namespace maintenance {

class CCXMaintenanceApp;

// `archivePath` is the main command's operand; the sub-lines come from app.Block().lines.
void MaintainZipFile(CCXMaintenanceApp& app, const MyCString& archivePath);

// The backup password of a job that encrypts its ZIP parts; empty for one that does not (or when
// none is stored).
MyCString JobZipPassword(const CCXMaintenanceApp& app);

}  // namespace maintenance
