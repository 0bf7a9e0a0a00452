#pragma once
// File times, attribute bits and the find record shared by the file and FTP layers.
#include "platform/errors/wintypes.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// 100-nanosecond steps since 1601-01-01 UTC, in two 32-bit halves.
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

enum : DWORD {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_SYSTEM = 0x04,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_DEVICE = 0x40,  // a FIFO, socket or device (FIND_SPECIAL_ENTRIES in files.h)
  FILE_ATTRIBUTE_NORMAL = 0x80,
  FILE_ATTRIBUTE_REPARSE_POINT = 0x400,  // a symlink
};

// One entry of a directory search.
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD dwReserved0 = 0;
  DWORD dwReserved1 = 0;
  char cFileName[MAX_PATH] = {};
  char cAlternateFileName[14] = {};
};
using WIN32_FIND_DATA = WIN32_FIND_DATAA;

namespace platform {

// Seconds since 1970-01-01 UTC <-> FILETIME.
inline FILETIME FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds = 0) {
  std::uint64_t v = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL + nanoseconds / 100;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

inline std::int64_t UnixFromFileTime(const FILETIME& ft) {
  std::uint64_t v = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<std::int64_t>(v / 10000000ULL) - 11644473600LL;
}

}  // namespace platform
