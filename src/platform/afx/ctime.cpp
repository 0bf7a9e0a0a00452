/*
 * Converts between seconds and calendar fields or text. Local conversions go through
 * platform::MakeLocalTime and platform::LocalTimeOf, UTC ones through gmtime_r. The field getters
 * share one helper that breaks the time down on each call, and Format and FormatGmt share another
 * around strftime.
 */
#include "platform/afx/ctime.h"

#include <cstring>

#include "platform/afx/local_time.h"

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst)
    : t_(platform::MakeLocalTime(year, month, day, hour, minute, second, dst)) {}

CTime CTime::GetCurrentTime() { return CTime(time(nullptr)); }

BOOL CTime::GetLocalTm(struct tm* out) const { return platform::LocalTimeOf(t_, out); }
BOOL CTime::GetGmtTm(struct tm* out) const { return gmtime_r(&t_, out) != nullptr; }

namespace {
// The offset `add` turns the C library's counting into the calendar's: tm_year 100 gives 2000,
// tm_mon 0 gives 1. A failed conversion gives plain 0.
int Field(const CTime& t, int tm::*field, int add) {
  struct tm tm;
  if (!t.GetLocalTm(&tm)) return 0;
  return tm.*field + add;
}

CString FormatTm(const struct tm& tm, LPCTSTR format) {
  if (!format || !*format) return CString();
  char buf[512];
  // strftime returns 0 when the text and its NUL exceed the buffer, so the result is then empty.
  size_t n = strftime(buf, sizeof buf, format, &tm);
  return CString(buf, static_cast<int>(n));
}
}  // namespace

int CTime::GetYear() const { return Field(*this, &tm::tm_year, 1900); }
int CTime::GetMonth() const { return Field(*this, &tm::tm_mon, 1); }
int CTime::GetDay() const { return Field(*this, &tm::tm_mday, 0); }
int CTime::GetHour() const { return Field(*this, &tm::tm_hour, 0); }
int CTime::GetMinute() const { return Field(*this, &tm::tm_min, 0); }
int CTime::GetSecond() const { return Field(*this, &tm::tm_sec, 0); }
int CTime::GetDayOfWeek() const { return Field(*this, &tm::tm_wday, 1); }

CString CTime::Format(LPCTSTR format) const {
  struct tm tm;
  if (!GetLocalTm(&tm)) return CString();
  return FormatTm(tm, format);
}

CString CTime::FormatGmt(LPCTSTR format) const {
  struct tm tm;
  if (!GetGmtTm(&tm)) return CString();
  return FormatTm(tm, format);
}
