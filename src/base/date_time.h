#pragma once
// The system's date and time values. TimeValue is a date with a time of day, DateValue a date at
// 00:00:00 local time. Both are built only through validating constructors: input that makes no
// valid time gives MinimumTime, which all code treats as the invalid date.
#include <ctime>
#include <functional>

#include "base/mycstring.h"
#include "platform/afx/ctime.h"
#include "platform/afx/wintime.h"

class TimeValue : public CTime {
 public:
  TimeValue() = default;
  TimeValue(const TimeValue&) = default;
  TimeValue(const CTime& t) : CTime(t) {}  // NOLINT(google-explicit-constructor)
  TimeValue(time_t seconds) : CTime(seconds) {}  // NOLINT(google-explicit-constructor)
  // Invalid parts (day outside 1..31, month outside 1..12, year before 1900, or a time the
  // platform cannot hold) give MinimumTime. Hour, minute and second overflow into the next unit.
  TimeValue(int year, int month, int day, int hour, int minute, int second, int dst);
  // A year outside 1970..2069 gives time 0.
  TimeValue(const SYSTEMTIME& st, int dst);
  // UTC file time, shown in local time; a failing conversion gives time 0.
  TimeValue(const FILETIME& ft, int dst);

  TimeValue& operator=(const TimeValue&) = default;
  TimeValue& operator=(const CTime& t) { CTime::operator=(t); return *this; }

  // The same day at 00:00:00.
  TimeValue GetDate() const;
  MyCString Format(LPCTSTR format) const { return CTime::Format(format); }
};

class DateValue : public CTime {
 public:
  DateValue() = default;
  DateValue(const CTime& t) : CTime(t) { Normalize(); }  // NOLINT(google-explicit-constructor)
  DateValue(const DateValue&) = default;
  // Raw copy: the time of day is kept as it is.
  DateValue(const CTime& t, BOOL /*raw*/) : CTime(t) {}
  DateValue(int year, int month, int day);
  explicit DateValue(const SYSTEMTIME& st);

  DateValue& operator=(const DateValue&) = default;

  // Moves the value to 00:00:00 local time of its day.
  void Normalize();

  // Same year, month and day; the time of day is not looked at.
  // (Order comparisons are the platform's, on the instants.)
  bool operator==(const DateValue& o) const;
  bool operator!=(const DateValue& o) const { return !(*this == o); }

  // Calendar steps; stops at the range ends (see mytime.cpp).
  void AddDays(int n);
  DateValue PlusDays(int n) const;
  // Calendar days from this date to `other` (negative when other is earlier).
  int DaysUntil(const DateValue& other) const;

  // 1: "%d.%m.%y", 2: "%d.%m.%Y", else "%Y-%m-%d".
  MyCString Format(int style) const;
  // "yyyy-mm-dd..." gives that date; any other text gives MinimumTime.
  void SetFromText(const MyCString& text);
};

// The last year of the system's dates: the stored formats' two-digit years end with it.
inline constexpr int kLastYear = 2069;

// The system's range of dates, 1980-01-01 to 2069-12-31. MinimumTime doubles as the invalid date. Both are set when the
// program starts and again by SetDateBounds, which each application object calls while it is
// constructed (and tests call after changing the time zone).
extern TimeValue MinimumTime;
extern TimeValue MaximumTime;
void SetDateBounds();

// The moment the local clock shows hour:minute:second on the day of `day`. A time the clock skips
// that day (spring change) gives the first minute after it that exists; a time the clock shows
// twice (autumn change) gives the first of the two. MinimumTime when the day is out of range.
TimeValue AtClockTime(const CTime& day, int hour, int minute, int second);

// year into 1980..2069, month into 1..12, day into 1..31.
void ClampDateFields(int& year, int& month, int& day);
// The date as ClampDateFields; hour into 0..24, minute and second into 0..59.
void ClampDateTimeFields(int& year, int& month, int& day, int& hour, int& minute, int& second);

// The clock of every program: the current local time; when the test-date source gives a date
// ("yyyy-mm-dd" optionally followed by a time), that date with the current time of day. The
// programs take the source from their settings (settings/test_date.h).
TimeValue GetCurrentDateTime();

// Every program calls this first: with TZ unset the C library reads /etc/localtime again at each
// local-time conversion (a database part of a million versions reads three times slower); TZ
// is set to ":/etc/localtime", the same zone read once. A TZ already set is kept.
void UseLocalTimeZoneFile();

// Replaces the clock (seconds since 1970 UTC); an empty function restores the system clock.
void SetClockSource(std::function<time_t()> source);
// Replaces where the test date text comes from; an empty function means no test date.
void SetTestDateSource(std::function<MyCString()> source);
