#pragma once
// A job's local copy of its database (its LocalDBPath), fetched from the copies of the parts
// kept in the destination's date directories: always for a server destination, whose parts
// cannot be rewritten in place, and for any destination when the job moves its database home.
#include "platform/errors/wintypes.h"
#include "settings/source_path_record.h"

// Copies the database parts of a job on an FTP server into its LocalDBPath. FALSE with last
// error 0 for a destination that is not on FTP; a failed load marks the job's database (its
// destination and LocalDBPath) so that later calls give up at once (error 2) until a load
// completes or the job list is read anew. The parts are on the disk when it answers
// TRUE (FALSE with the error when they could not be synced).
BOOL LoadFTPDataBaseParts(SourcePathRecord* job);
// The same for a destination of any kind: the job's local database built from the copies of
// the parts in the destination's date directories. FALSE with 0 or 2 when there was nothing to
// fetch, with the error otherwise.
BOOL CreateLocalDataBase(SourcePathRecord* job);
// The mark of a failed load: set, and forgotten (the next call tries again).
bool DataBaseLoadFailed(const SourcePathRecord& job);
void ForgetFailedDataBaseLoad(const SourcePathRecord& job);
