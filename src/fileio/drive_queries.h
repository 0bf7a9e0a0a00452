#pragma once
// Drive and volume queries with their short-lived caches, and free-space queries. Paths are in
// drive form ("X:\dir", "\\server\share"); the answers come from the drive table.
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

BOOL IsNetworkPath(const MyCString& path, BOOL alsoDrivesWithoutRoot = FALSE);
BOOL IsCdRomPath(const MyCString& path);
BOOL IsRemovableDrive(const MyCString& path);
// Bit 0 = A:; renewed when older than 3000 ms.
DWORD GetLogicalDrivesCached();
BOOL ExistsDrive(const MyCString& path);
// The drive or share of a path in drive form answers: tried twice, `retryWaitMs` apart (a drive
// that is just waking up gets its moment). FALSE with the error of the second try.
BOOL IsDriveReachable(const MyCString& path, int retryWaitMs = 2000);
// Serial number and volume name of the drive's volume; answers from the cache for 3000 ms.
BOOL GetVolumeNameAndSerial(const MyCString& path, DWORD& serial, MyCString& volumeName);
// The DRIVE_* type of the path's drive; A: and B: answer 3 without asking; cached for 60000 ms.
UINT GetDriveTypeCached(const MyCString& path);
// Keeps the bits of removable drives from C: on.
void KeepRemovableDrives(DWORD& mask);
// Bytes free for the caller and total bytes of the drive or share; -1 when unknown.
LONGLONG GetFreeDiskSpace(const MyCString& path);
LONGLONG GetDiskTotalSize(const MyCString& path);
// Megabytes free on a fixed drive (10000 when unknown); 0 for any other path.
LONGLONG GetFreeMegabytes(const MyCString& path);
// "C, E, F".
MyCString DriveMaskToText(DWORD mask);

// Forgets the cached drive mask, types and volumes (tests, and after the drive table changed).
void ResetDriveCaches();
