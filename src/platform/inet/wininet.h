#pragma once
// The Internet calls of the FTP layer: one Internet handle per program, FTP sessions (one control
// connection each, logged in at connect), directory searches, streamed file transfers and the
// server commands. Built on libcurl. Every call sets the thread's last error; the codes are the
// Internet error numbers below or Win32 codes. No call throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/errors/findtypes.h"
#include "platform/errors/wintypes.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;
using DWORD_PTR = std::uintptr_t;

enum : DWORD {
  ERROR_INTERNET_TIMEOUT = 12002,
  ERROR_INTERNET_EXTENDED_ERROR = 12003,   // the server refused; its reply is the last response info
  ERROR_INTERNET_INTERNAL_ERROR = 12004,
  ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
  ERROR_INTERNET_INCORRECT_USER_NAME = 12013,
  ERROR_INTERNET_INCORRECT_PASSWORD = 12014,
  ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018,
  ERROR_INTERNET_CANNOT_CONNECT = 12029,
  ERROR_INTERNET_CONNECTION_ABORTED = 12030,
  ERROR_INTERNET_CONNECTION_RESET = 12031,
  ERROR_INTERNET_INVALID_CA = 12045,         // the server's certificate did not pass the check
  ERROR_FTP_TRANSFER_IN_PROGRESS = 12110,    // the session carries an open file
  ERROR_FTP_DROPPED = 12111,                 // the server dropped the connection
  ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157,
  // Our own number, beyond the Internet library's: the server, or a machine on the way, refused
  // TLS on a session that requires it; the session ended before the log-on, nothing was sent.
  ERROR_FTP_TLS_REFUSED = 12300,
};

enum : DWORD {
  INTERNET_OPEN_TYPE_PRECONFIG = 0,
  INTERNET_SERVICE_FTP = 1,
  INTERNET_FLAG_RELOAD = 0x80000000u,
  INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u,
  GENERIC_READ = 0x80000000u,
  GENERIC_WRITE = 0x40000000u,
  FTP_TRANSFER_TYPE_BINARY = 0x2,
};

enum : INTERNET_PORT { INTERNET_DEFAULT_FTP_PORT = 21 };

// Connect flags of our own. By default a session requires TLS (1.2) on the control and the data
// connections: a server that refuses it, or anyone on the way who answers AUTH TLS with a
// refusal, ends the session with ERROR_FTP_TLS_REFUSED before the user name and password are
// sent. The server's certificate and name are checked against the system's authorities (test
// programs may name other ones, HonourTestAuthorityVariable).
constexpr DWORD INET_FLAG_FTP_PLAIN_ALLOWED = 0x00000001;  // TLS when offered, else plain FTP
constexpr DWORD INET_FLAG_FTP_NO_CERT_CHECK = 0x00000002;  // accept any certificate (self-signed servers)

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);

// Connects and logs in. `server` may carry a port ("host:2121", "[::1]:2121"), which then wins
// over `port`; port 0 means 21. Fails with 12007, 12029, 12013, 12014, 12002, 12045, 12157.
HINTERNET InternetConnectA(HINTERNET internet, LPCSTR server, INTERNET_PORT port, LPCSTR user,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context);

// Closes any handle; closing a session closes its searches and files, closing the Internet
// handle closes its sessions. For a file opened for writing the upload completes here: FALSE
// when the server did not confirm the file (the last error tells why).
BOOL InternetCloseHandle(HINTERNET handle);

// A directory search. `search` null or empty lists the current directory; a name ending in "/"
// lists that directory; a last component with * or ? lists its directory filtered by the pattern
// (only those two are wildcards: "[x]" or "\\" in a name stand for themselves); a directory name
// lists the directory's entries; a file name gives that file, its time to the second (MLST, or
// MDTM and SIZE on servers without MLST). Times from listings are the server's: LIST gives
// minutes, or days for older files. Nothing found: null with ERROR_NO_MORE_FILES (18).
// Without INTERNET_FLAG_RELOAD a file name may be answered from a listing of its folder (MLSD)
// that this session made within the last seconds and that nothing it did since has changed.
HINTERNET FtpFindFirstFileA(HINTERNET session, LPCSTR search, WIN32_FIND_DATAA* findData, DWORD flags,
                            DWORD_PTR context);
BOOL InternetFindNextFileA(HINTERNET find, LPVOID findData);

// Opens a remote file for reading (GENERIC_READ) or for writing from its start (GENERIC_WRITE).
// The server has accepted the transfer when the call returns a handle. Reading, deleting or
// renaming a file that is not there fails with ERROR_FILE_NOT_FOUND, whatever the server's
// words for it; other refusals with ERROR_INTERNET_EXTENDED_ERROR and the server's reply.
HINTERNET FtpOpenFileA(HINTERNET session, LPCSTR fileName, DWORD access, DWORD flags, DWORD_PTR context);
// Opens a remote file for appending (APPE); never rewrites it.
HINTERNET FtpAppendFileA(HINTERNET session, LPCSTR fileName, DWORD flags, DWORD_PTR context);

// Reads until `toRead` bytes or the end of the file; fewer bytes with TRUE only at the end. A
// transfer that broke off gives FALSE, never a short success.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, DWORD* read);
BOOL InternetWriteFile(HINTERNET file, LPCVOID buffer, DWORD toWrite, DWORD* written);

BOOL FtpDeleteFileA(HINTERNET session, LPCSTR fileName);
BOOL FtpRenameFileA(HINTERNET session, LPCSTR existing, LPCSTR newName);
BOOL FtpCreateDirectoryA(HINTERNET session, LPCSTR directory);
BOOL FtpRemoveDirectoryA(HINTERNET session, LPCSTR directory);
BOOL FtpSetCurrentDirectoryA(HINTERNET session, LPCSTR directory);
BOOL FtpGetCurrentDirectoryA(HINTERNET session, LPSTR buffer, DWORD* length);

// The server's reply to the calling thread's last FTP command. `length` in: buffer size, out: the
// text length (ERROR_INSUFFICIENT_BUFFER and the needed size when the buffer is too small).
BOOL InternetGetLastResponseInfoA(DWORD* error, LPSTR buffer, DWORD* length);

// Dial-up: there is nothing to dial here.
DWORD InternetAttemptConnect(DWORD reserved);
BOOL InternetAutodialHangup(DWORD reserved);

namespace platform::inet {

// Longest wait without any progress of the server before a call gives up with 12002
// (default 60000 ms).
void SetStallTimeout(DWORD milliseconds);

// TRUE when the session's control connection runs over TLS.
BOOL SessionUsesTls(HINTERNET session);

// Test programs only: from now on the file that the environment variable TALVO_FTP_CA_FILE names
// holds the authorities trusted instead of the system's. The shipped programs never call it, so
// the variable does not change whom they trust.
void HonourTestAuthorityVariable();
// The file of the authorities trusted in place of the system's: TALVO_FTP_CA_FILE once
// HonourTestAuthorityVariable was called, else null.
const char* TestAuthorityFile();
// The stall time that SetStallTimeout set.
DWORD StallTimeout();

// The size of the file `fileName` from a listing of its folder (MLSD or LIST: both give exact
// sizes) that the session made within the last seconds and that nothing it did since has
// changed; nothing is asked of the server. FALSE when there is no such listing, it does not hold
// the file, or the session carries a transfer.
BOOL ListedFileSize(HINTERNET session, LPCSTR fileName, ULONGLONG* size);

// The entries of a listing's text as a directory listing takes them: MLSD fact lines with
// `mlsd`, else the lines of a Unix "ls -l" listing. For checking the parsers on their own.
std::vector<WIN32_FIND_DATAA> ParseListingText(const std::string& text, bool mlsd);

}  // namespace platform::inet
