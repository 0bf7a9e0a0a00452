#pragma once
// Finding the database part to read in a destination or database folder, the same for every
// program: a complete new version of a part takes its place, a part missing or damaged is
// brought back from the copies kept in the date directories (the part itself or the ZIP copy of
// the database), on local destinations and servers alike.
#include <functional>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

// Errors of the database test.
enum : DWORD {
  CXERR_DB_FORMAT = 95,      // unknown format number
  CXERR_DB_HEADER = 96,      // the first bytes do not name a database
  CXERR_DB_INCOMPLETE = 97,  // the end line is missing
};

// The file starts like a database of a known format (0..2) and ends with its end line. FALSE
// with 95, 96, 97 or the system's error.
BOOL IsDataBaseFileComplete(const MyCString& path);
// The file name of the part to read in `directory` (with its trailing separator): a complete new
// version ("...dat2") replaces the part first; a missing part is restored from the date
// directories once per directory and part. Empty when there is none.
MyCString FindDataBasePartFile(const MyCString& directory, int part, BOOL noRetry);
// What the copy program adds to that lookup: a job that keeps its database on the local disk
// never fetches a missing part, a part found on the second look is logged, and a damaged part
// is repaired from the date directories. Empty functions and repair off: the shared behaviour.
struct DataBasePartLookupExtras {
  std::function<bool()> localDatabase;                // the current job keeps a local database
  std::function<void(const MyCString&)> logLine;      // the copy error log
  bool repairDamaged = false;
};
void SetDataBasePartLookupExtras(DataBasePartLookupExtras extras);
// The file name of the database to read in a destination or database directory: the ZIP copy
// when `zip` is set and it is there (else `zip` becomes FALSE); the given part (>= 0); or the
// newest part found (also one after the clock's quarter: a clock set back), whose number goes
// into `part`.
MyCString GetDataBaseFilePath(const MyCString& directory, int& part, BOOL& zip);
MyCString GetDataBaseFilePathOfPart(const MyCString& directory, int part);
// Brings the newest copy of a lost part back from the date directories of the destination;
// its file name, or empty. `flag` allows one failing date directory instead of three.
MyCString RestoreDataBasePartFromDateDirs(const MyCString& directory, int part, BOOL flag);

// Forgets the memory of the last database search (the once-per-directory restore).
void ResetDataBaseSearchMemory();
