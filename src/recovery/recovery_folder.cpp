/*
 * Turns the state of the destination folder into a message number, with 6392 for whatever no case
 * returns.
 */
#include "recovery/recovery_folder.h"

#include "fileio/file_queries.h"

UINT CheckRecoveryFolder(const MyCString& folder) {
  switch (QueryWriteFolder(folder)) {
    case WriteFolderState::New:
    case WriteFolderState::Empty: return 0;
    case WriteFolderState::Taken: return 6390;
    case WriteFolderState::NotWritable: return 6391;
    case WriteFolderState::NoDrive: break;
  }
  return 6392;
}
