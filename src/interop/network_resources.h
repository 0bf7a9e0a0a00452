#pragma once
// Network shares for the directory dialogs, and the reconnection of a remembered network drive
// letter before a path on it is used. The shares are those the drive table knows: mounted
// CIFS/SMB and NFS file systems and the share rows of the table; a drive letter of a network
// file system is "connected" while it is mounted.
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

constexpr int kMaxListedShares = 100;

// Appends the shares ("\\server\share") below `container` ("\\server"; null or empty for the
// whole network) to `list`: at most 100, then the marker "__ and more - listing stopped __".
void ListNetworkShares(LPCTSTR container, CStringList& list);

// The remote name ("\\server\share") of the network file system mounted on drive `letter`;
// empty when the letter holds no mounted network file system.
MyCString NetworkDriveRemoteName(char letter);

// TRUE at once for paths that need no drive (UNC, FTP, shorter than 2, beginning with '-') and
// for drives that are there. A path without a drive letter: FALSE with ERROR_INVALID_DATA. A
// letter that is not a remembered network drive: FALSE with ERROR_INVALID_DRIVE; one whose
// file system is not mounted: FALSE with ERROR_BAD_NETPATH.
BOOL ConnectNetworkDrive(const MyCString& path);
// Two tries, 2000 ms apart (and 2000 ms after the second failure).
BOOL ConnectNetworkDriveWithRetry(const MyCString& path);
