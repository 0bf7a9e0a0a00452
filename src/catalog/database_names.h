#pragma once
// The names a backup destination holds, the same for every program: quarterly database parts,
// the new version of a part written beside it, the copy of the database inside a date's first
// ZIP archive, date directories (their name rule: base/date_directories.h) and their information
// files. A job's destination and database folder are fileio/job_paths.h. Also finds the
// database part to read, takes over a complete new version of a part and brings a lost part back
// from the copies kept in the date directories (local destinations and FTP servers).
#include <functional>

#include "base/mycstring.h"
#include "base/date_directories.h"
#include "base/date_time.h"
#include "fileio/job_paths.h"
#include "settings/source_path_record.h"

inline constexpr const char* kDataBaseFilePrefix = "ChronarkData-";
inline constexpr const char* kDataBaseFileExtension = ".dat";
inline constexpr const char* kZipDataBaseCopyName = "ChronoarchiveData_000.Zip";
inline constexpr const char* kControlFileName = "Chronoarchive.txt";
inline constexpr const char* kAutoBackupFileName = "AutoBackup.txt";

// Errors of the database test.
enum : DWORD {
  CXERR_DB_FORMAT = 95,      // unknown format number
  CXERR_DB_HEADER = 96,      // the first bytes do not name a database
  CXERR_DB_INCOMPLETE = 97,  // the end line is missing
};

// ---- Parts ----

// "ChronarkData-" + tag + ".dat".
MyCString MakeDataBaseFileName(int part);
// Two-digit year of the part's first day, "-", quarter digit 1..4 (part 0: "02-4").
MyCString MakeDataBasePartTag(int part);
MyCString MakeDataBasePartTagOfDate(const TimeValue& date);
// 00:00 local time of the first day of the part's quarter.
TimeValue GetDataBasePartStart(int part);
// The part that covers the date (0 before October 2002); -1 for the invalid date.
int GetDataBasePartIndex(const TimeValue& date);

// ---- Date directories ----

// IsDateDirName and MakeDateDirName: base/date_directories.h.
// The path with "%Y-%m-%d\" (FTP paths: "%Y-%m-%d/") appended; a separator is added first when
// the path does not end with one.
MyCString AppendDateDir(const MyCString& path, const TimeValue& date);
// "%4d-%02d-*" appended to the destination (with its separator).
MyCString MakeMonthPattern(const MyCString& destination, int year, int month);
// The first information file present in the date directory (the ZIP copy of the database, the
// control file, "AutoBackup.txt"), or empty. With `zip` FALSE on entry the ZIP copy is not
// looked for; on return `zip` tells whether the ZIP copy was the one found.
MyCString GetDateDirInfoFile(const MyCString& directory, BOOL& zip);
MyCString GetDateDirInfoFile(const MyCString& directory);

// ---- Finding the database ----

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
// newest part found, whose number goes into `part`.
MyCString GetDataBaseFilePath(const MyCString& directory, int& part, BOOL& zip);
MyCString GetDataBaseFilePathOfPart(const MyCString& directory, int part);
// Brings the newest copy of a lost part back from the date directories of the destination;
// its file name, or empty. `flag` allows one failing date directory instead of three.
MyCString RestoreDataBasePartFromDateDirs(const MyCString& directory, int part, BOOL flag);
// Copies the database parts of a job on an FTP server into its LocalDBPath. FALSE with last
// error 0 for a destination that is not on FTP; a failed load marks the job so that later calls
// give up at once (error 2) until a load completes. The parts are on the disk when it answers
// TRUE (FALSE with the error when they could not be synced).
BOOL LoadFTPDataBaseParts(SourcePathRecord* job);
// The same for a destination of any kind: the job's local database built from the copies of
// the parts in the destination's date directories. FALSE with 0 or 2 when there was nothing to
// fetch, with the error otherwise.
BOOL CreateLocalDataBase(SourcePathRecord* job);

// The program's temporary folder: the one formed at start-up, else the one found now; empty when
// there is none.
MyCString ProgramTempDirectory();

// Forgets the memory of the last database search (the once-per-directory restore).
void ResetDataBaseSearchMemory();
