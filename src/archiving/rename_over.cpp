/*
 * Hands the replacement to RenameReplacing() and passes its result back unchanged.
 */
#include "archiving/rename_over.h"

#include "fileio/file_queries.h"
#include "platform/files/files.h"

namespace archiving {

BOOL RenameOver(const MyCString& from, const MyCString& to) { return RenameReplacing(from, to); }

}  // namespace archiving
