/*
 * Converts between TimeValues and date texts, and does day arithmetic and comparisons in local
 * time. The parsers test a text's shape at fixed character positions and read the digits in place;
 * then they either clamp the fields or let the DateValue constructor turn impossible ones into
 * MinimumTime. The arithmetic and the tests work on the local fields that LocalFields delivers, so
 * daylight saving does not disturb their calendar days. The only state held here is the German
 * display flag, which the screen functions consult on each call.
 */
#include "base/date_texts.h"

#include "base/char_tests.h"
#include "base/numbers.h"
#include "platform/afx/local_time.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<int> gGermanDateDisplay{0};


// Character at `i`, NUL outside the text.
char At(const std::string& s, int i) {
  return (i >= 0 && static_cast<size_t>(i) < s.size()) ? s[static_cast<size_t>(i)] : '\0';
}
int Len(const std::string& s) { return static_cast<int>(s.size()); }

// Two or four characters read as a number, whatever they are (callers check digits first).
int Num2(const std::string& s, int i) { return 10 * (At(s, i) - '0') + (At(s, i + 1) - '0'); }
int Num4(const std::string& s, int i) { return 100 * Num2(s, i) + Num2(s, i + 2); }

bool DigitsAt(const std::string& s, std::initializer_list<int> positions) {
  // At gives NUL for a position past the end, so a text that is too short fails here instead of
  // being read out of bounds.
  for (int p : positions)
    if (!IsDigit(At(s, p))) return false;
  return true;
}

// Two-digit years of the compact form: 70..99 are 1970..1999, 00..69 are 2000..2069.
int CompactYear(int yy) {
  int y = 2000 + yy;
  return y > 2069 ? y - 100 : y;
}

bool IsoDateShape(const std::string& s) {
  // The length test must come first because s[4] and s[7] are indexed directly. Text after the
  // tenth character is allowed, so "2024-05-06 old" has the shape too.
  return Len(s) >= 10 && s[4] == '-' && s[7] == '-' && DigitsAt(s, {0, 1, 2, 3, 5, 6, 8, 9});
}

// Takes its fields by value because the clamp changes them through references. The final -1 leaves
// it to the C library whether daylight saving applies.
TimeValue FromClampedFields(int y, int mo, int d, int h, int mi, int sec) {
  ClampDateTimeFields(y, mo, d, h, mi, sec);
  return TimeValue(y, mo, d, h, mi, sec, -1);
}

struct Fields {
  int year, month, day, hour, minute, second;
};
Fields LocalFields(const CTime& t) {
  struct tm tm;
  // A time that cannot be broken down counts as 1970-01-01 00:00:00, so callers get usable fields
  // but no sign of the failure.
  if (!t.GetLocalTm(&tm)) return Fields{1970, 1, 1, 0, 0, 0};
  return Fields{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
}  // namespace

void SetGermanDateDisplay(BOOL on) { gGermanDateDisplay = on ? 1 : 0; }
BOOL IsGermanDateDisplay() { return gGermanDateDisplay.load(); }

// ---------------------------------------------------------------- texts on screen

MyCString FormatDateTimeForDisplay(const TimeValue& t, const MyCString& separator, BOOL force) {
  // `force` selects the ISO form even when the German display is on.
  MyCString text = t.Format(IsGermanDateDisplay() && !force ? "%d.%m.%y" : "%Y-%m-%d");
  const Fields f = LocalFields(t);
  // Seconds are not looked at: 00:00:30 counts as midnight and shows the date alone. Only a
  // separator that begins with a tab is still appended then.
  if (f.hour != 0 || f.minute != 0) {
    text += separator;
    text += t.Format("%H:%M:%S");
  } else if (At(separator.str(), 0) == '\t') {
    text += separator;
  }
  return text;
}

MyCString FormatDateForDisplay(const TimeValue& t) {
  return t.Format(IsGermanDateDisplay() ? "%d.%m.%y" : "%Y-%m-%d");
}

void ConvertGermanDateToIso(MyCString& text) {
  const std::string& s = text.str();
  if (Len(s) < 8 || s[2] != '.') return;
  // One digit decides the century: "31.12.69" becomes 2069-12-31 and "31.12.70" becomes
  // 1970-12-31.
  std::string iso = (s[6] < '7') ? "20" : "19";
  iso += s.substr(6, 2) + "-" + s.substr(3, 2) + "-" + s.substr(0, 2);
  text = MyCString(iso);
}

void ConvertIsoDateToDisplay(MyCString& text) {
  if (!IsGermanDateDisplay()) return;
  const std::string& s = text.str();
  // Eight characters is the least length at which substr(8, 2) below does not throw.
  if (Len(s) < 8 || s[4] != '-') return;
  std::string out = s.substr(8, 2) + "." + s.substr(5, 2) + "." + s.substr(2, 2);
  text = MyCString(out);
}

DateValue ParseDisplayDate(const MyCString& text) {
  const std::string& s = text.str();
  const int len = Len(s);
  if (len < 8) return DateValue(MinimumTime, TRUE);
  // At most the first ten characters are checked, and a space at index 8 ends the check early, so
  // a time after the date is ignored.
  const int lastChecked = len - 1 < 9 ? len - 1 : 9;
  for (int i = 0; i <= lastChecked; ++i) {
    if (i == 2 || i == 5) {
      if (s[i] != '.') return DateValue(MinimumTime, TRUE);
    } else if (i == 8 && s[i] == ' ') {
      break;
    } else if (!IsDigit(s[i])) {
      return DateValue(MinimumTime, TRUE);
    }
  }
  const int day = Num2(s, 0), month = Num2(s, 3);
  int year;
  if (len == 8 || s[8] == ' ')
    year = 2000 + Num2(s, 6);
  else if (len >= 10)
    year = Num4(s, 6);
  else
    return DateValue(MinimumTime, TRUE);
  // Two-digit years were read as 20yy above, unlike in ConvertGermanDateToIso: "31.12.75" means
  // 2075 here and is refused as beyond kLastYear.
  if (year < 1980 || year > kLastYear) return DateValue(MinimumTime, TRUE);
  return DateValue(year, month, day);
}

BOOL CompareDisplayDates(const MyCString& a, const MyCString& b, int& order) {
  const std::string& x = a.str();
  const std::string& y = b.str();
  if (Len(x) < 8 || Len(y) < 8 || x[2] != '.' || x[5] != '.' || y[2] != '.' || y[5] != '.')
    return FALSE;
  // Character positions in order of weight: year, month, day. "01.02.2024" against "31.01.2024"
  // ties on the year and the first month digit, then '2' > '1' gives order 1.
  int positions[8];
  int n = 0;
  positions[n++] = 6;
  positions[n++] = 7;
  // Digits at 8 and 9 mean a four-digit year, whose last two digits must be compared before the
  // month. In "01.02.24 10:00" index 8 is a space, so the year ends at 7.
  if (Len(x) >= 10 && x[6] == '2' && IsDigit(x[8]) && IsDigit(x[9])) {
    positions[n++] = 8;
    positions[n++] = 9;
  }
  positions[n++] = 3;
  positions[n++] = 4;
  positions[n++] = 0;
  positions[n++] = 1;
  for (int k = 0; k < n; ++k) {
    const char ca = At(x, positions[k]), cb = At(y, positions[k]);
    // `order` stays untouched whenever FALSE is returned.
    if (!IsDigit(ca) || !IsDigit(cb)) return FALSE;
    if (ca != cb) {
      order = ca > cb ? 1 : -1;
      return TRUE;
    }
  }
  // The dates are equal, so whatever follows index 8, such as a time, decides. Both texts have at
  // least eight characters, so the pointers reach the terminating NUL at most.
  const int r = std::strcmp(x.c_str() + 8, y.c_str() + 8);
  order = r > 0 ? 1 : (r < 0 ? -1 : 0);
  return TRUE;
}

// ---------------------------------------------------------------- parsers

TimeValue ParseDateTime(const MyCString& text) {
  const std::string& s = text.str();
  if (!IsoDateShape(s)) return MinimumTime;
  int hour = 0, minute = 0, second = 0;
  if (Len(s) >= 16 && s[13] == ':') {
    // Bad hour or minute digits reject the whole text, while bad seconds further down merely count
    // as 0.
    if (!DigitsAt(s, {11, 12, 14, 15})) return MinimumTime;
    hour = Num2(s, 11);
    minute = Num2(s, 14);
  }
  if (Len(s) >= 19 && s[16] == ':' && DigitsAt(s, {17, 18})) second = Num2(s, 17);
  return FromClampedFields(Num4(s, 0), Num2(s, 5), Num2(s, 8), hour, minute, second);
}

DateValue ParseDate(const MyCString& text) {
  const std::string& s = text.str();
  if (!IsoDateShape(s)) return DateValue(MinimumTime, TRUE);
  // Without the clamp, "2024-13-01" gives MinimumTime, because the constructor refuses month 13;
  // ParseDateTime would make it 2024-12-01.
  return DateValue(Num4(s, 0), Num2(s, 5), Num2(s, 8));
}

TimeValue ParseTimeOfDay(const MyCString& text) {
  const std::string& s = text.str();
  if (Len(s) < 5 || s[2] != ':') return MinimumTime;
  if (Len(s) > 5 && s[5] != ':') return MinimumTime;
  BOOL error = FALSE;
  int hour = ParseIntChecked(error, text.Mid(0, 2));
  int minute = ParseIntChecked(error, text.Mid(3, 2));
  int second = Len(s) > 5 ? ParseIntChecked(error, text.Mid(6, 2)) : 0;
  if (error) return MinimumTime;
  Fields today = LocalFields(GetCurrentDateTime());
  ClampDateTimeFields(today.year, today.month, today.day, hour, minute, second);
  const TimeValue t(today.year, today.month, today.day, hour, minute, second, -1);
  const Fields shown = LocalFields(t);
  // The clamp lets hour 24 through, which can never read back as 24, so it is exempt from the test
  // for a skipped time.
  if (hour > 23 || (shown.hour == hour && shown.minute == minute)) return t;
  // Today's clock skips that time: the value keeps the time of day the text gives, on the day before.
  const DateValue yesterday = DateValue(t).PlusDays(-1);
  return FromClampedFields(yesterday.GetYear(), yesterday.GetMonth(), yesterday.GetDay(), hour, minute, second);
}

DateValue ParseShortDate(const MyCString& text) {
  const std::string& s = text.str();
  if (Len(s) < 6 || !IsDigit(s[0])) return DateValue(MinimumTime, TRUE);
  return DateValue(CompactYear(Num2(s, 0)), Num2(s, 2), Num2(s, 4));
}

TimeValue ParseShortDateTime(const MyCString& text) {
  const std::string& s = text.str();
  if (Len(s) < 11 || !IsDigit(s[0]) || s[6] != ':') return MinimumTime;
  return FromClampedFields(CompactYear(Num2(s, 0)), Num2(s, 2), Num2(s, 4), Num2(s, 7),
                           Num2(s, 9), 0);
}

TimeValue ParseShortDateTimeLoose(const MyCString& text) {
  const std::string& s = text.str();
  if (Len(s) < 6) return MinimumTime;
  int hour = 0, minute = 0;
  // The time is optional here: without a ':' at index 6 the result is midnight of that day.
  if (Len(s) >= 11 && s[6] == ':') {
    hour = Num2(s, 7);
    minute = Num2(s, 9);
  }
  return FromClampedFields(CompactYear(Num2(s, 0)), Num2(s, 2), Num2(s, 4), hour, minute, 0);
}

TimeValue ParseDateFromPath(const MyCString& path) {
  const int slash = path.ReverseFind('\\');
  if (slash < 0) return MinimumTime;
  // A path ending in a backslash leaves an empty last part, which ParseDateTime turns into
  // MinimumTime.
  return ParseDateTime(path.Mid(slash + 1));
}

// ---------------------------------------------------------------- compact form

void AppendMinuteText(std::string& out, const TimeValue& t, bool shortForm) {
  struct tm tm;
  if (!t.GetLocalTm(&tm)) return;
  const int year = tm.tm_year + 1900;
  // The longest text, "2024-05-06 07:08", takes 16 characters. No NUL is stored, since append is
  // given the count.
  char text[20];
  int n = 0;
  auto two = [&](int v) {
    text[n++] = static_cast<char>('0' + v / 10 % 10);
    text[n++] = static_cast<char>('0' + v % 10);
  };
  if (shortForm) {
    // The remainder of a negative year is negative in C++; adding 100 keeps both digits valid.
    two(((year % 100) + 100) % 100);
  } else if (year >= 1000 && year <= 9999) {
    two(year / 100);
    two(year % 100);
    text[n++] = '-';
  } else {
    // Years without exactly four digits do not fit the fixed layout and go through Format instead.
    out += MyCString(t.Format("%Y-%m-%d %H:%M")).str();
    return;
  }
  two(tm.tm_mon + 1);
  if (!shortForm) text[n++] = '-';
  two(tm.tm_mday);
  text[n++] = shortForm ? ':' : ' ';
  two(tm.tm_hour);
  if (!shortForm) text[n++] = ':';
  two(tm.tm_min);
  out.append(text, static_cast<size_t>(n));
}

void FormatShortDate(char* buffer6, const TimeValue& t) {
  // "%y%m%d" of the local time, written straight: a database line holds one per version.
  struct tm tm;
  if (!t.GetLocalTm(&tm)) {
    std::memset(buffer6, '0', 6);
    return;
  }
  const int fields[3] = {(tm.tm_year + 1900) % 100, tm.tm_mon + 1, tm.tm_mday};
  for (int i = 0; i < 3; ++i) {
    buffer6[2 * i] = static_cast<char>('0' + fields[i] / 10);
    buffer6[2 * i + 1] = static_cast<char>('0' + fields[i] % 10);
  }
}

MyCString IsoDateToShortDate(const MyCString& text) {
  const std::string& s = text.str();
  // "000101" reads back through CompactYear as 2000-01-01. Longer texts are cut by position alone:
  // "2024-05-06" becomes "240506".
  if (Len(s) < 10) return "000101";
  return MyCString(s.substr(2, 2) + s.substr(5, 2) + s.substr(8, 2));
}

// ---------------------------------------------------------------- arithmetic

void SetToMidnight(TimeValue& t) {
  Fields f = LocalFields(t);
  // The clamp lifts earlier years to 1980, so 1975-07-08 15:00 becomes 1980-07-08 00:00.
  ClampDateFields(f.year, f.month, f.day);
  t = TimeValue(f.year, f.month, f.day, 0, 0, 0, -1);
}

void SetDatePart(TimeValue& t, const TimeValue& d) {
  if (t < MinimumTime || t > MaximumTime || d < MinimumTime || d > MaximumTime) return;
  // MaximumTime is itself a midnight. Adding t's time of day would push the result past the bound,
  // and later calls would then refuse to change it.
  if (d == MaximumTime) {
    t = d;
    return;
  }
  const Fields date = LocalFields(d), time = LocalFields(t);
  t = TimeValue(date.year, date.month, date.day, time.hour, time.minute, time.second, -1);
}

void AddDays(TimeValue& t, int n) {
  if (t < MinimumTime || t > MaximumTime) return;
  // The day n calendar days on, taken at noon so no daylight-saving change can move it onto
  // another date; SetDatePart then gives it t's own time of day.
  const Fields f = LocalFields(t);
  // The day may run past the month's end and is carried over: 31 January plus 1 is passed as day
  // 32 and gives 1 February. SetDatePart ignores a result outside the bounds, leaving t unchanged.
  const time_t p = platform::MakeLocalTimeAnew(f.year, f.month, f.day + n, 12, 0, 0, -1);
  SetDatePart(t, TimeValue(p));
}

// Moves t to the first moment not before d that keeps t's time of day. With t at 09:00 and d at
// 2024-05-06 12:00, the same day is too early, so t becomes 2024-05-07 09:00.
void AdvanceToDate(TimeValue& t, const TimeValue& d) {
  SetDatePart(t, d);
  while (t < d && t < MaximumTime) {
    const TimeValue before = t;
    AddDays(t, 1);
    if (t == before) break;  // no step possible: leave rather than spin
  }
}

TimeValue MakeValidDate(int year, int month, int day) {
  if (day < 1) day = 1;
  while (month > 12) {
    year += 1;
    month -= 12;
  }
  if (day > 31) day = 31;
  CTime t(year, month, day, 0, 0, 0, -1);
  // A day the month lacks rolls into the next month and shows a smaller day number. For February
  // 2023, day 31 reads as 3 March, so the day is lowered until 28 fits.
  while (day > 1 && t.GetDay() < day) {
    --day;
    t = CTime(year, month, day, 0, 0, 0, -1);
  }
  return TimeValue(t);
}

TimeValue MakeDateOrNow(int year, int month, int day) {
  if (year >= 1990 && year <= 2035 && month >= 1 && month <= 12 && day >= 1 && day <= 31)
    return TimeValue(year, month, day, 0, 0, 0, -1);
  return GetCurrentDateTime();
}

// Counts calendar days, not spans of 24 hours: 23:59 to 00:01 the next day is 1. The result is
// negative when b lies on an earlier day.
int DaysBetween(TimeValue a, TimeValue b) {
  SetToMidnight(a);
  SetToMidnight(b);
  return DateValue(a, TRUE).DaysUntil(DateValue(b, TRUE));
}

long long PackedDateNumber(const TimeValue& t) {
  const Fields f = LocalFields(t);
  // Every month counts as 31 days (2678400 s) and every year as 12 such months (32140800 s). The
  // numbers therefore sort like the dates, but their differences are not elapsed seconds.
  // 1980-01-01 00:00:00 gives 2764800, as month and day count from 1.
  const long long v = (f.year - 1980LL) * 32140800LL + f.month * 2678400LL + f.day * 86400LL +
                      f.hour * 3600LL + f.minute * 60LL + f.second;
  return v;
}

// ---------------------------------------------------------------- tests

namespace {
// The first differing element decides, so callers must list fields from the most significant to
// the least.
template <size_t N>
int CompareFields(const int (&a)[N], const int (&b)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
}  // namespace

BOOL IsSameDay(TimeValue a, TimeValue b) {
  const Fields x = LocalFields(a), y = LocalFields(b);
  return x.year == y.year && x.month == y.month && x.day == y.day;
}

BOOL IsEarlierDay(TimeValue a, TimeValue b) {
  const Fields x = LocalFields(a), y = LocalFields(b);
  const int p[] = {x.year, x.month, x.day}, q[] = {y.year, y.month, y.day};
  return CompareFields(p, q) < 0;
}

BOOL IsEarlierTimeOfDay(TimeValue a, TimeValue b) {
  const Fields x = LocalFields(a), y = LocalFields(b);
  const int p[] = {x.hour, x.minute, x.second}, q[] = {y.hour, y.minute, y.second};
  return CompareFields(p, q) < 0;
}

// Seconds are left out: 10:05:01 is not earlier than 10:05:59.
BOOL IsEarlierMinute(TimeValue a, TimeValue b) {
  const Fields x = LocalFields(a), y = LocalFields(b);
  const int p[] = {x.year, x.month, x.day, x.hour, x.minute};
  const int q[] = {y.year, y.month, y.day, y.hour, y.minute};
  return CompareFields(p, q) < 0;
}

BOOL IsSameFileTime(TimeValue a, TimeValue b) {
  long long d = static_cast<long long>(a.GetTime()) - static_cast<long long>(b.GetTime());
  if (d < 0) d = -d;
  // A gap of 3605 s still counts as the same time, one of 3610 s or of 10 s does not.
  return d < 10 || (d > 3590 && d < 3610);
}
