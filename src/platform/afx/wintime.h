#pragma once
// The Win32 calendar-time structure and the file-time conversions, on the C library's time
// zone rules. FILETIME itself is shared with the file layers (findtypes.h).
#include "platform/errors/findtypes.h"
#include "platform/errors/wintypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// UTC file time -> local file time: the offset in force at that instant (not the offset of
// today, so a summer file keeps its summer offset in winter). FALSE when it cannot be broken down.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
// Local file time -> UTC, the inverse of the above.
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
// File time -> calendar fields, no time zone applied. FALSE for values past year 30827.
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
// Calendar fields -> file time, no time zone applied. FALSE for fields out of range.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// The current time as calendar fields, local or UTC.
void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);
