#pragma once
// The thread's last-error value with Win32 numbering, and the errno -> Win32 code map.
#include "platform/errors/wintypes.h"

// Win32 codes the system branches on.
enum : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DATA = 13,
  ERROR_INVALID_DRIVE = 15,
  ERROR_NOT_SAME_DEVICE = 17,
  ERROR_NO_MORE_FILES = 18,
  ERROR_WRITE_PROTECT = 19,
  ERROR_NOT_READY = 21,
  ERROR_CRC = 23,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_HANDLE_EOF = 38,
  ERROR_HANDLE_DISK_FULL = 39,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_BAD_NETPATH = 53,
  ERROR_DEV_NOT_EXIST = 55,
  ERROR_NETNAME_DELETED = 64,
  ERROR_BAD_NET_NAME = 67,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_DISK_FULL = 112,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_BAD_PATHNAME = 161,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_MORE_DATA = 234,
  ERROR_NO_MORE_ITEMS = 259,
  ERROR_DIRECTORY = 267,
  ERROR_BADDB = 1009,
  ERROR_BADKEY = 1010,
  ERROR_CANTOPEN = 1011,
  ERROR_CANTREAD = 1012,
  ERROR_CANTWRITE = 1013,
  ERROR_KEY_DELETED = 1018,
  ERROR_NOT_FOUND = 1168,
  ERROR_CANCELLED = 1223,
  ERROR_LOGON_FAILURE = 1326,
  ERROR_TIMEOUT = 1460,
  ERROR_CANT_ACCESS_FILE = 1920,  // a link or special file that is not read as a file
};

DWORD GetLastError();
void SetLastError(DWORD code);

namespace platform {

// Maps an errno value to the Win32 code the system expects. For ENOENT the code is
// ERROR_PATH_NOT_FOUND (3) when the parent folder of `path` is missing, else
// ERROR_FILE_NOT_FOUND (2); without a path it is 2.
DWORD Win32FromErrno(int err, const char* path = nullptr);

// Sets the last-error value from errno (and `path`, see Win32FromErrno) and returns it.
DWORD SetLastErrorFromErrno(int err, const char* path = nullptr);

}  // namespace platform
