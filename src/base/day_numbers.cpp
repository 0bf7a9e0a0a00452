/*
 * Turns fixed-width date texts into day and minute counts and back by integer arithmetic, and
 * joins these counts to the system's local-time values. The parsers check the characters first,
 * then the calendar, and only then compute, so a count taken from a real date is never negative.
 * That leaves negative numbers free to mean an invalid date, which the functions that build a time
 * value or a text test first.
 */
#include "base/day_numbers.h"

#include "base/char_tests.h"
#include "platform/afx/local_time.h"

// The inverse of DaysFromCivil. Days are counted from 0000-03-01, so a leap day ends its year and
// one formula covers the month lengths. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306,
// mp 10, which is January 1; January and February belong to the next written year, hence 1970.
CivilDate CivilFromDays(DayNumber z) {
  z += 719468;
  // For negative counts the extra 146096 makes the division round down, which keeps doe in
  // 0..146096.
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int day = doy - (153 * mp + 2) / 5 + 1;
  const int month = mp + (mp < 10 ? 3 : -9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

namespace {

int Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

bool IsRealDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

DayNumber ParseYyMmDd(const char* p) {
  for (int i = 0; i < 6; ++i)
    if (!IsDigit(p[i])) return -1;
  const int yy = Two(p);
  const int year = yy < 70 ? 2000 + yy : 1900 + yy;
  const int month = Two(p + 2);
  const int day = Two(p + 4);
  if (!IsRealDate(year, month, day)) return -1;
  return DaysFromCivil(year, month, day);
}

MinuteNumber ParseYyMmDdHhMm(const char* p) {
  const DayNumber day = ParseYyMmDd(p);
  // p[6] is read only after six digits were found, so a shorter terminated text is refused before
  // its end is passed.
  if (day < 0 || p[6] != ':') return -1;
  for (int i = 7; i < 11; ++i)
    if (!IsDigit(p[i])) return -1;
  const int hour = Two(p + 7);
  const int minute = Two(p + 9);
  if (hour > 23 || minute > 59) return -1;
  return day * 1440 + hour * 60 + minute;
}

DayNumber ParseIsoDay(const char* p) {
  for (int i = 0; i < 10; ++i) {
    if (i == 4 || i == 7) {
      if (p[i] != '-') return -1;
    } else if (!IsDigit(p[i])) {
      return -1;
    }
  }
  const int year = Two(p) * 100 + Two(p + 2);
  const int month = Two(p + 5);
  const int day = Two(p + 8);
  if (year < 1970 || !IsRealDate(year, month, day)) return -1;
  return DaysFromCivil(year, month, day);
}

DayNumber DayFromTime(const TimeValue& t) {
  if (t.GetTime() == MinimumTime.GetTime()) return -1;
  // One breakdown for the three fields (a field of a time that cannot be broken down is 0).
  struct tm tm;
  // This is -719560, not -1, so a caller has to test for a negative day.
  if (!t.GetLocalTm(&tm)) return DaysFromCivil(0, 0, 0);
  return DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

MinuteNumber MinuteFromTime(const TimeValue& t) {
  if (t.GetTime() == MinimumTime.GetTime()) return -1;
  struct tm tm;
  if (!t.GetLocalTm(&tm)) return -1;  // its day lies before 1970
  const DayNumber day = DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  if (day < 0) return -1;
  return day * 1440 + tm.tm_hour * 60 + tm.tm_min;
}

DateValue DateFromDay(DayNumber day) {
  if (day < 0) return DateValue(MinimumTime, TRUE);
  // A run asks for the same few days per file (the backup dates, the ends of presence ranges),
  // and each answer takes several clock conversions: the last ones are remembered, with the
  // zone and the date bounds they were made under.
  struct Known {
    DayNumber day = -1;
    unsigned long zone = 0;
    time_t minimum = 0;
    DateValue value;
  };
  constexpr unsigned kKnown = 16;
  thread_local Known known[kKnown];
  // Sixteen consecutive days take sixteen slots; days 16 apart, such as 5 and 21, replace each
  // other. An unused slot holds day -1, which cannot match because negative days have returned
  // above.
  Known& k = known[static_cast<unsigned>(day) % kKnown];
  const unsigned long zone = platform::LocalZoneGeneration();
  if (k.day == day && k.zone == zone && k.minimum == MinimumTime.GetTime()) return k.value;
  const CivilDate c = CivilFromDays(day);
  const DateValue value(c.year, c.month, c.day);
  k = Known{day, zone, MinimumTime.GetTime(), value};
  return value;
}

TimeValue TimeFromMinute(MinuteNumber minute) {
  if (minute < 0) return MinimumTime;
  const CivilDate c = CivilFromDays(minute / 1440);
  const int rest = minute % 1440;
  // Minute 1530 is day 1 with a rest of 90, so 1970-01-02 01:30.
  return TimeValue(c.year, c.month, c.day, rest / 60, rest % 60, 0, -1);
}

MyCString FormatIsoDay(DayNumber day) {
  if (day < 0) return MyCString("1970-01-01");
  const CivilDate c = CivilFromDays(day);
  MyCString text;
  text.Format("%04d-%02d-%02d", c.year, c.month, c.day);
  return text;
}
