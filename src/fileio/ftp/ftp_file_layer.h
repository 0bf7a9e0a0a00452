#pragma once
// The FTP layer behind the buffered files and the directory functions (FtpFileAccess, the FTP implementation of fileio/file_system.h): remote
// files on the calling thread's session, or on a private session when that one carries another
// transfer, with the server's directories created when a write needs them.
#include "fileio/ftp_file_access.h"

// Registers the FTP layer for the buffered files; LoadFtpConnections does it too.
void InstallFtpFileAccess();
// The FTP layer itself, registered or not (FileSystemFor hands it paths of the FTP form that no
// registered layer claims).
FtpFileAccess& BuiltInFtpFileSystem();
