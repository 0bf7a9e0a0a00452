#pragma once
// English texts of error codes and the classes of errors that the copy, recovery and archiving code
// decide on. Codes are the platform's (Win32) numbers, the Internet library's (12000 and up) and
// the system's own, which fill gaps of the platform's list.
#include "base/mycstring.h"

// The system's own codes.
enum : DWORD {
  CXERR_DRIVE_ACCESS = 40,         // drive access error
  CXERR_TEMP_SPACE = 41,           // not enough space in the temporary folder
  CXERR_TOO_BIG_FOR_ZIP = 42,      // file too big for a ZIP archive
  CXERR_TOO_BIG_FOR_16BIT = 43,    // file too big for a 16-bit system
  CXERR_READ = 44,                 // general read error
  CXERR_DOT_NAME = 45,             // file name begins with a dot
  CXERR_ZIP = 46,                  // general error in a ZIP archive
  CXERR_FILE_IS_DIRECTORY = 47,    // a file stands where a directory is to be created
  CXERR_NO_INTERNET = 48,          // no Internet connection possible
  CXERR_NO_FTP_ACCESS = 49,        // no access to the FTP server
  CXERR_INVALID_PATH = 50,         // invalid path
  CXERR_REMOTE_UNAVAILABLE = 51,   // the remote computer is not available
  CXERR_TOO_MANY_FTP = 90,         // too many FTP connections
  CXERR_RENAME_REFUSED = 91,       // rename to another location refused
  CXERR_FTP_DATA_CONNECTION = 92,  // error opening the FTP data connection
  CXERR_SILENT = 93,               // no message (a silent error)
  CXERR_HARD_READ = 94,            // hard error reading a file
  CXERR_REMOVABLE_GONE = 98,       // removable drive switched off
};

// The text of `code`; with `withCode` a known code is preceded by its number and ":  ".
// Unknown codes give "General Error <code>" (or the service or Internet form), never prefixed.
MyCString GetErrorText(DWORD code, BOOL withCode = FALSE);

// The error concerns one file.
BOOL IsFileError(DWORD code);
// IsFileError without the codes that concern more than the file (41, 86, 1231).
BOOL IsSingleFileError(DWORD code);
// Reported for the file and passed over without a question.
BOOL IsSkippableFileError(DWORD code);
// The drive or network path cannot be reached.
BOOL IsPathUnavailableError(DWORD code);
// A removable destination is absent or was taken away.
BOOL IsRemovableDriveGoneError(DWORD code);
// Copying to this destination cannot go on.
BOOL IsDestinationError(DWORD code);
