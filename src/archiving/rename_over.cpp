#include "archiving/rename_over.h"

#include "fileio/file_queries.h"
#include "fileio/ftp/ftp_files.h"
#include "fileio/ftp/ftp_paths.h"
#include "platform/files/files.h"

namespace archiving {

BOOL RenameOver(const MyCString& from, const MyCString& to) {
  if (IsFTPPath(from) || IsFTPPath(to)) {
    if (!DeleteFile_(to, 100)) return FALSE;
    return RenameFile_(from, to);
  }
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace archiving
