#pragma once
// CTime and CTimeSpan: seconds since 1970-01-01 00:00:00 UTC, 64 bits wide, read in local time
// through the C library (time zone and daylight saving from TZ and the zone database).
#include <ctime>

#include "platform/afx/cstring.h"
#include "platform/errors/wintypes.h"

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(LONGLONG seconds) : span_(seconds) {}  // NOLINT(google-explicit-constructor)
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : span_(((static_cast<LONGLONG>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

  // Whole units, truncated toward zero.
  LONGLONG GetDays() const { return span_ / 86400; }
  LONGLONG GetTotalHours() const { return span_ / 3600; }
  LONGLONG GetTotalMinutes() const { return span_ / 60; }
  LONGLONG GetTotalSeconds() const { return span_; }
  int GetHours() const { return static_cast<int>(GetTotalHours() % 24); }
  int GetMinutes() const { return static_cast<int>(GetTotalMinutes() % 60); }
  int GetSeconds() const { return static_cast<int>(span_ % 60); }

  CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(span_ + o.span_); }
  CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(span_ - o.span_); }
  CTimeSpan operator-() const { return CTimeSpan(-span_); }
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  LONGLONG span_ = 0;
};

class CTime {
 public:
  CTime() = default;
  CTime(time_t seconds) : t_(seconds) {}  // NOLINT(google-explicit-constructor)
  // Local broken-down time; dst: -1 lets the C library decide, 0 standard, 1 daylight saving.
  // Overflowing fields carry into the next unit. A time the library cannot convert gives -1.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

  static CTime GetCurrentTime();

  time_t GetTime() const { return t_; }
  // Local fields; FALSE when the value cannot be broken down.
  BOOL GetLocalTm(struct tm* out) const;
  BOOL GetGmtTm(struct tm* out) const;
  int GetYear() const;
  int GetMonth() const;       // 1..12
  int GetDay() const;         // 1..31
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;   // 1 = Sunday .. 7 = Saturday

  // strftime of the local time; empty when the value cannot be broken down.
  CString Format(LPCTSTR format) const;
  CString FormatGmt(LPCTSTR format) const;

  CTimeSpan operator-(const CTime& o) const { return CTimeSpan(static_cast<LONGLONG>(t_ - o.t_)); }
  CTime operator+(CTimeSpan s) const { return CTime(t_ + static_cast<time_t>(s.GetTotalSeconds())); }
  CTime operator-(CTimeSpan s) const { return CTime(t_ - static_cast<time_t>(s.GetTotalSeconds())); }
  CTime& operator+=(CTimeSpan s) { t_ += static_cast<time_t>(s.GetTotalSeconds()); return *this; }
  CTime& operator-=(CTimeSpan s) { t_ -= static_cast<time_t>(s.GetTotalSeconds()); return *this; }

  bool operator==(const CTime& o) const { return t_ == o.t_; }
  bool operator!=(const CTime& o) const { return t_ != o.t_; }
  bool operator<(const CTime& o) const { return t_ < o.t_; }
  bool operator<=(const CTime& o) const { return t_ <= o.t_; }
  bool operator>(const CTime& o) const { return t_ > o.t_; }
  bool operator>=(const CTime& o) const { return t_ >= o.t_; }

 protected:
  time_t t_ = 0;
};
