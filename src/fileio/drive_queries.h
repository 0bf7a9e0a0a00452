#pragma once
// Drive and volume queries with their short-lived caches, and free-space queries. Paths are in
// drive form ("X:\dir", "\\server\share"); the answers come from the drive table.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

BOOL IsNetworkPath(const MyCString& path, BOOL alsoDrivesWithoutRoot = FALSE);
BOOL IsCdRomPath(const MyCString& path);
// The path leads onto a removable volume, whichever letter it is written with.
BOOL IsRemovableDrive(const MyCString& path);
// Bit 0 = A:; renewed when older than 3000 ms.
DWORD GetLogicalDrivesCached();
BOOL ExistsDrive(const MyCString& path);
// The path names a drive ("X:…") or a share ("\\server\share…"): a place whose drive can be
// asked, unlike a name relative to something (an entry inside a ZIP part, "z\f01.txt").
bool NamesDriveOrShare(const MyCString& path);
// The drive or share of a path in drive form answers: tried twice, `retryWaitMs` apart (a drive
// that is just waking up gets its moment). FALSE with the error of the second try.
BOOL IsDriveReachable(const MyCString& path, int retryWaitMs = 2000);
// Serial number and volume name of the drive's volume; answers from the cache for 3000 ms.
BOOL GetVolumeNameAndSerial(const MyCString& path, DWORD& serial, MyCString& volumeName);
// The DRIVE_* type of the path's drive; A: and B: answer 3 without asking; cached for 60000 ms.
UINT GetDriveTypeCached(const MyCString& path);
// Keeps the bits of removable drives from C: on.
void KeepRemovableDrives(DWORD& mask);
// Bytes free for the caller and total bytes of the file system that holds the path (its nearest
// existing folder); -1 when unknown.
LONGLONG GetFreeDiskSpace(const MyCString& path);
LONGLONG GetDiskTotalSize(const MyCString& path);
// Megabytes free when the path's file system is a fixed drive (10000 when unknown); 0 for any
// other path.
LONGLONG GetFreeMegabytes(const MyCString& path);
// A number that names the file system holding a local or UNC path (its nearest existing folder);
// -1 for a server path or one whose drive, share or volume is not there.
LONGLONG FileSystemIdOf(const MyCString& path);
// Both paths lie on one file system (not merely behind one letter).
BOOL IsSameFileSystem(const MyCString& a, const MyCString& b);
// The path's drive exists and the volume the path leads into is there: FALSE also for a path
// into the folder that a volume now away was mounted on, in whichever form it is written.
BOOL IsVolumeOfPathThere(const MyCString& path);
// After a good run into `destination`: a second fixed disk that holds it is remembered with the
// folder it is mounted on, so that while it is not mounted the destination is not there (above)
// instead of the empty folder on the disk below. Servers and paths on no disk of their own are
// left alone.
void RememberDestinationVolume(const MyCString& destination);
// Why the volume a path leads into is not there, as a line for a log (another disk mounted where
// the remembered one was, with the command that takes it; nothing mounted on a folder the system
// mounts a disk on, ...); empty when it is there or the path is on a server.
MyCString VolumeNotReadyReason(const MyCString& path);
// The configuration program's command that takes the disk now mounted where a destination's
// disk was remembered as that folder's disk: "Chronoarchive --take-disk <folder>".
inline constexpr const char* kTakeDiskProgram = "Chronoarchive";
inline constexpr const char* kTakeDiskOption = "--take-disk";
// The path with the letter of the lettered volume it lies on, mounted or away
// ("Z:\media\stick\Backup" -> "D:\Backup"); any other path as it is.
MyCString VolumeLetterFormOf(const MyCString& path);
// "C, E, F".
MyCString DriveMaskToText(DWORD mask);

// Forgets the cached drive mask, types and volumes (tests, and after the drive table changed).
void ResetDriveCaches();
