#pragma once
// FTP path forms: the internal form "FTP" + two digits + ":" + the server path, the display
// form "[" + name + "]:" + the server path, their tests and conversions, the check of a typed
// server label and the connection test of the FTP dialogs.
#include "base/mycstring.h"
#include "fileio/ftp/ftp_connections.h"
#include "fileio/server_paths.h"

class CWnd;

BOOL IsFTPNamePath(const MyCString& path);
MyCString MakeFTPPathPrefix(int number);
MyCString GetFTPConnectionLabel(int number, BOOL withColon);
MyCString GetPathAfterServerLabel(const MyCString& path);
BOOL CheckFTPServerIdentifier(MyCString& path, int& number, const MyCString& fieldName, CWnd* parent);

// Step flags of the connection test: 1 Internet, 2 connected, 4 listed, 8 written, 16 deleted;
// kFtpTestEncrypted besides when the session ran over TLS.
inline constexpr int kFtpTestEncrypted = 32;
int TestFtpConnection(const FtpConnectionRecord& record);
// The test with its message (CheckServerConnection, fileio/server_connection_edit.h, which the
// FTP files leave to the dialogs' side: it is defined there).
void CheckFTPConnection(const FtpConnectionRecord* record, CWnd* parent);
