#pragma once
// The configured server connections as the FTP connections dialog edits them: copies of every
// stored value, the table replaced and saved as a whole, the connection test, and the questions
// the directory dialogs ask of a connection or a path. The FTP layer's own records stay private
// to the file layer.
#include <vector>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CWnd;

struct ServerConnection {
  int number = 0;  // the connection number that paths carry (FTP01: is 1)
  MyCString name;
  MyCString address;
  MyCString user;
  MyCString password;  // plain text in memory only
  int maxSessions = 10;
  // TLS mode: FALSE "TLS required" (the default); TRUE "plain FTP allowed", the user's choice.
  BOOL plainFtpAllowed = FALSE;
  BOOL checkCertificate = TRUE;
  // Kept from the stored record so that saving an unchanged connection loses nothing.
  int registrySlot = -1;
  int lowLevelServer = 0;
  MyCString undecodedPassword;
};

// Copies of the configured connections in the order of their numbers.
std::vector<ServerConnection> ServerConnectionsSnapshot();
// Reads the configured connections again from their keys.
void ReloadServerConnections();
// Replaces the configured connections by `connections` and writes them (keys FTP%03d).
void ReplaceServerConnections(const std::vector<ServerConnection>& connections);

// What a connection test found: the steps that worked (1 Internet, 2 connected, 4 listed,
// 8 written, 16 deleted), the code of the first failure, and whether the session ran over TLS.
struct ServerConnectionTest {
  int steps = 0;
  DWORD error = 0;
  bool encrypted = false;
  bool refusedByLimit = false;  // the server has its most sessions already; nothing was tried
  bool Passed() const { return steps == 31; }
};
ServerConnectionTest TestServerConnection(const ServerConnection& connection);
// The test with its message: success (saying whether the connection was encrypted, with a
// warning when it was not) or the step that failed with its code.
void CheckServerConnection(const ServerConnection& connection, CWnd* parent);

// The connection number of a server path ("FTP03:\x" is 3); -1 for any other path.
int ServerConnectionOfPath(const MyCString& path);
// The internal prefix of a connection's paths: "FTP" + two digits + ":".
MyCString ServerPathPrefix(int number);
// "[" + name (or address) + "]", with ":" when `withColon`; empty for an unknown connection.
MyCString ServerConnectionLabel(int number, BOOL withColon);
// Checks the label in front of a typed server path against the configured connections: a known
// label sets `number` and gets the connection's own spelling. TRUE when an unknown label was
// reported (the path then carries the label of `number`, unless the user keeps it).
BOOL CheckServerLabel(MyCString& path, int& number, const MyCString& fieldName, CWnd* parent);
// Opens the calling thread's session to the connection; FALSE with the last error when the
// server cannot be reached.
BOOL ReachServerConnection(int number);
