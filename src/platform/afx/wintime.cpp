/*
 * Converts between file times (100 ns ticks since 1601), the C library's seconds since 1970 and
 * calendar fields. The calendar work is done on whole seconds by the C library, while the part
 * below a second is carried in the ticks or as milliseconds. Local conversions find the zone's
 * offset in seconds and shift the ticks by it. The functions that return BOOL write their result
 * only when they return TRUE.
 */
#include "platform/afx/wintime.h"

#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "platform/afx/local_time.h"

namespace {
constexpr LONGLONG kTicksPerSecond = 10000000LL;
constexpr LONGLONG kFileTimeEpochOffset = 11644473600LL;  // seconds from 1601 to 1970

ULONGLONG FileTimeToUInt64(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
FILETIME UInt64ToFileTime(ULONGLONG v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}
// Divides while still unsigned, then subtracts, so times before 1970 come out negative: 0 ticks
// gives -11644473600.
LONGLONG UnixTimeFromFileTime(const FILETIME& ft) {
  return static_cast<LONGLONG>(FileTimeToUInt64(ft) / kTicksPerSecond) - kFileTimeEpochOffset;
}

LONGLONG Seconds(ULONGLONG ticks) { return static_cast<LONGLONG>(ticks / kTicksPerSecond); }

void FillSystemTime(const struct tm& tm, WORD ms, SYSTEMTIME* st) {
  st->wYear = static_cast<WORD>(tm.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st->wDay = static_cast<WORD>(tm.tm_mday);
  st->wHour = static_cast<WORD>(tm.tm_hour);
  st->wMinute = static_cast<WORD>(tm.tm_min);
  st->wSecond = static_cast<WORD>(tm.tm_sec);
  st->wMilliseconds = ms;
}
}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) return FALSE;
  time_t t = static_cast<time_t>(UnixTimeFromFileTime(*utc));
  struct tm tm;
  if (!platform::LocalTimeOf(t, &tm)) return FALSE;
  // tm_gmtoff is seconds east of UTC, so two hours ahead adds 7200 * 10000000 ticks and the
  // fraction of a second is untouched.
  LONGLONG ticks = static_cast<LONGLONG>(FileTimeToUInt64(*utc)) + tm.tm_gmtoff * kTicksPerSecond;
  if (ticks < 0) return FALSE;
  *local = UInt64ToFileTime(static_cast<ULONGLONG>(ticks));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (!local || !utc) return FALSE;
  ULONGLONG ticks = FileTimeToUInt64(*local);
  time_t asUtc = static_cast<time_t>(UnixTimeFromFileTime(*local));
  struct tm tm;
  if (!gmtime_r(&asUtc, &tm)) return FALSE;
  // gmtime_r only splits the clock reading into fields; here they are taken as local time, with -1
  // leaving summer time to the library. For 12:00 in a zone two hours ahead, t is 10:00 UTC and
  // the offset below becomes 7200.
  time_t t = platform::MakeLocalTimeAnew(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                         tm.tm_sec, -1);
  LONGLONG offset = static_cast<LONGLONG>(asUtc) - static_cast<LONGLONG>(t);
  LONGLONG out = static_cast<LONGLONG>(ticks) - offset * kTicksPerSecond;
  if (out < 0) return FALSE;
  *utc = UInt64ToFileTime(static_cast<ULONGLONG>(out));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) return FALSE;
  ULONGLONG ticks = FileTimeToUInt64(*ft);
  // From here up the ticks would not fit a signed 64-bit value.
  if (ticks >= 0x8000000000000000ULL) return FALSE;
  time_t t = static_cast<time_t>(Seconds(ticks) - kFileTimeEpochOffset);
  struct tm tm;
  if (!gmtime_r(&t, &tm)) return FALSE;
  if (tm.tm_year + 1900 > 30827) return FALSE;
  FillSystemTime(tm, static_cast<WORD>((ticks % kTicksPerSecond) / 10000), st);
  return TRUE;
}

// wDayOfWeek is not read; the date alone decides.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (!st || !ft) return FALSE;
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999)
    return FALSE;
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_year = st->wYear - 1900;
  tm.tm_mon = st->wMonth - 1;
  tm.tm_mday = st->wDay;
  tm.tm_hour = st->wHour;
  tm.tm_min = st->wMinute;
  tm.tm_sec = st->wSecond;
  time_t t = timegm(&tm);
  // timegm has normalized the fields in place: 30 February 2023 became 2 March, so tm_mday is 2
  // and not 30.
  if (tm.tm_mday != st->wDay) return FALSE;  // 31st of a shorter month
  LONGLONG s = static_cast<LONGLONG>(t) + kFileTimeEpochOffset;
  *ft = UInt64ToFileTime(static_cast<ULONGLONG>(s) * kTicksPerSecond +
                         static_cast<ULONGLONG>(st->wMilliseconds) * 10000);
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* st) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm;
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  FillSystemTime(tm, static_cast<WORD>(tv.tv_usec / 1000), st);
}

void GetSystemTime(SYSTEMTIME* st) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm;
  time_t t = tv.tv_sec;
  gmtime_r(&t, &tm);
  FillSystemTime(tm, static_cast<WORD>(tv.tv_usec / 1000), st);
}
