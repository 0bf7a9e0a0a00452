#pragma once
// Where a job's backups and database lie: its destination, with the drive of its volume when the
// job finds its removable drive by serial number or name, and the folder of its database, which
// a job whose destination is on a server or a removable drive keeps on the local disk.
#include "base/mycstring.h"
#include "settings/source_path_record.h"

inline constexpr const char* kLocalDBPathMarker = "XXXXXXXX";

// LocalDBPath when set, else GetDestPath(job, TRUE); with a trailing backslash; empty for no job.
MyCString GetJobDataBaseDir(const SourcePathRecord* job);
// The destination with the drive of its volume when the job locates its drive by serial number
// or name. With `force` a volume on no drive gives "-:" and the rest of the path; without it the
// stored path.
MyCString GetDestPath(const SourcePathRecord* job, BOOL force);
// The path with its drive letter replaced by the drive that carries the volume (by serial number
// or volume name); `letter` is the job's cached letter (' ' search now, '-' none found last time).
// Paths that do not start with a drive letter, ' ' or '-' come back unchanged.
MyCString ResolveDriveOfPath(BOOL bySerial, BOOL byName, DWORD serial, const MyCString& name, int letter,
                             const MyCString& path);
// The drive letter the volume of a job's destination was found on last: ' ' search again, '-'
// none found, else the letter. The file layer keeps it per volume (the serial number or name the
// job locates its drive by) for the program's lifetime; ' ' for a job that keeps its letter.
int DriveLetterHintOf(const SourcePathRecord& job);
// Sets it; ' ' forgets it. Nothing for a job that keeps its letter.
void SetDriveLetterHint(const SourcePathRecord& job, int letter);
// The local data path + last component of the destination + "_XXXXXXXX\".
MyCString MakeLocalDBPathPattern(const SourcePathRecord* job);
// The path has the form of the pattern: an 'X' or 'x' of the pattern stands for any character.
BOOL MatchesLocalDBPathPattern(const MyCString& pattern, const MyCString& path);
// The folder that holds the job's database when it is kept on the local disk: the pattern
// above with the CRC-32 of the destination path (no trailing separator) as eight hex digits,
// so two jobs whose destinations end alike never share it.
MyCString GetLocalDataBaseDir(const SourcePathRecord* job);
