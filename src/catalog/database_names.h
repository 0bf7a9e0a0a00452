#pragma once
// The names a backup destination holds, the same for every program: quarterly database parts,
// the new version of a part written beside it, the copy of the database inside a date's first
// ZIP archive, date directories (their name rule: base/date_directories.h) and their information
// files. A job's destination and database folder are fileio/job_paths.h; finding the part to
// read and bringing a lost one back are catalog/database_part_search.h; a job's local copy of
// its parts is catalog/local_database_parts.h.
#include "base/arrays.h"
#include "base/date_directories.h"
#include "base/date_time.h"
#include "base/mycstring.h"
#include "fileio/job_paths.h"

inline constexpr const char* kDataBaseFilePrefix = "ChronarkData-";
inline constexpr const char* kDataBaseFileExtension = ".dat";
inline constexpr const char* kZipDataBaseCopyName = "ChronoarchiveData_000.Zip";
// A date directory's ZIP parts: the prefix, three digits, the extension.
inline constexpr const char* kZipPartPrefix = "ChronoarchiveData_";
inline constexpr const char* kZipPartExtension = ".Zip";
inline constexpr const char* kControlFileName = "Chronoarchive.txt";
inline constexpr const char* kAutoBackupFileName = "AutoBackup.txt";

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
// The path with its separator at the end ('\\', on a server '/'); an empty path stays empty.
MyCString WithSeparator(const MyCString& path);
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
// The date directories a listing pattern finds (a folder with a date directory's name), ascending.
void ListDateDirs(const MyCString& pattern, TimeArray& dates);
