#pragma once
// The FTP layer (FtpFileAccess, the FTP implementation of fileio/file_system.h): remote files on
// the calling thread's session, or on a private session when that one carries another transfer,
// with the server's directories created when a write needs them.
#include "fileio/ftp_file_access.h"

// Registers the FTP layer as the file system of server paths. Each program that reaches servers
// calls it from its wiring (and a test host in its fixture); without it a server path fails with
// the wiring error "no FTP layer".
void InstallFtpFileAccess();
