#pragma once
// Inside the archiving library only: the state of the medium being written and of the day being
// archived, shared by the engine's medium and day operations.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "archiving/archiving_engine.h"
#include "archiving/disc_session.h"
#include "archiving/medium_state.h"
#include "archiving/work_folders.h"
#include "base/hash_string_list.h"
#include "fileio/text_files.h"
#include "platform/burn/burner.h"

namespace archiving {

struct ArchivingEngine::Day {
  MyCString dirName;     // the job's directory on the medium
  MyCString dateDir;     // the date directory in the backup destination
  MyCString destPath;    // the destination without trailing backslash
  MyCString dateText;    // "%Y-%m-%d"
  TimeValue date;
  SourcePathRecord* job = nullptr;
  MyCString target;      // the day's directory on the medium
  MyCString dbPath;      // the day's database file
  bool zip = false;
  bool replaced = false;
  bool didNotFit = false;
  bool dataLeftOut = false;  // a backup file (not the database or control file) is not on the medium
  bool fileFailed = false;  // a file could not be archived: the day is not complete
  int files = 0;
  std::unique_ptr<CHashStringList> earlier;  // files archived on earlier media
  std::unique_ptr<COutFile> list;            // the new archived-file list
  MyCString newListPath;
  bool listInTemp = false;
  bool listHasContent = false;
  DWORD listOpenError = 0;
  Pair dbPair, controlPair;                  // deferred to the end of the day
  long long deferredBytes = 0;
  bool postCopyFailed = false;               // the database or control file is not on the medium
  std::vector<MyCString> copiedNames;        // below the date directory
  // Where the run stood when the day began: a day that is undone goes back there.
  int filesBefore = 0;
  long long remainingBefore = 0;
  long long bytesBefore = 0;
  int mediumFilesBefore = 0;
};

}  // namespace archiving
