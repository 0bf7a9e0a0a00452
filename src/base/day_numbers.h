#pragma once
// Calendar days and minutes as plain numbers, for code that handles millions of dates (the
// version index): a day is the count of days since 1970-01-01, a minute the count of minutes
// since 1970-01-01 00:00, both on the calendar as written (no time zone, no daylight saving), so
// parsing a date text costs a few multiplications and never a call into the C library's clock.
// Conversion to and from TimeValue happens only where a value meets the rest of the system.
#include <cstdint>

#include "base/date_time.h"

using DayNumber = int32_t;
using MinuteNumber = int32_t;

constexpr DayNumber DaysFromCivil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = year - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  int year;
  int month;
  int day;
};
CivilDate CivilFromDays(DayNumber days);

// The dates the system gives a meaning of their own: 1980-01-01 (no date yet) and 2069-12-31
// (the end of time, MaximumTime).
constexpr DayNumber kDay1980 = DaysFromCivil(1980, 1, 1);
constexpr DayNumber kLastDay = DaysFromCivil(kLastYear, 12, 31);
constexpr MinuteNumber kMinute1980 = kDay1980 * 1440;

// "yymmdd" (two-digit years 1970..2069) naming a real date; -1 otherwise.
DayNumber ParseYyMmDd(const char* p);
// "yymmdd:hhmm" naming a real date and time; -1 otherwise.
MinuteNumber ParseYyMmDdHhMm(const char* p);
// "yyyy-mm-dd" naming a real date; -1 otherwise.
DayNumber ParseIsoDay(const char* p);

inline DayNumber DayOfMinute(MinuteNumber m) { return m >= 0 ? m / 1440 : -1; }

// The calendar fields of the value as local time; -1 for MinimumTime.
DayNumber DayFromTime(const TimeValue& t);
MinuteNumber MinuteFromTime(const TimeValue& t);
// Local time values; MinimumTime for a day the system's times cannot hold.
DateValue DateFromDay(DayNumber day);
TimeValue TimeFromMinute(MinuteNumber minute);
// "%Y-%m-%d" of the day.
MyCString FormatIsoDay(DayNumber day);
