#include "base/date_time.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/date_texts.h"
#include "platform/afx/local_time.h"

namespace {
// The validating constructors accept what the stored formats of the system can hold: their
// two-digit years end with 2069, so times run from 1970-01-01 00:00:00 UTC to the last second
// of 2069 in every time zone (2070-01-01 11:59:59 UTC).
constexpr time_t kLastPlatformTime = 3155803199;

bool MakeLocalTime(int year, int month, int day, int hour, int minute, int second, int dst,
                   time_t& out) {
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900) return false;
  const time_t t = CTime(year, month, day, hour, minute, second, dst).GetTime();
  if (t < 0 || t > kLastPlatformTime) return false;
  out = t;
  return true;
}

// Local midnight of the day `n` calendar days after the day of `t`; false when `t` cannot be
// broken down or the result lies outside the platform range. Calendar steps through the C
// library stay right across days of 23 or 25 hours.
bool ConvertMidnightPlusDays(time_t t, long n, time_t& out);

// The same, remembered per thread with the zone it was worked out in: the deletion plan steps
// the same few dates by the same counts for every file.
bool MidnightPlusDays(time_t t, long n, time_t& out) {
  struct Known {
    time_t t = 0;
    long n = 0;
    unsigned long zone = 0;  // 0: nothing remembered
    bool ok = false;
    time_t out = 0;
  };
  // 64 places picked by a hash of both: the plan's dates times its steps are a few dozen pairs.
  constexpr unsigned kKnown = 64;
  thread_local Known known[kKnown];
  const unsigned long zone = platform::LocalZoneGeneration();
  const unsigned long long hash = static_cast<unsigned long long>(t / 3600) * 0x9E3779B97F4A7C15ull +
                                  static_cast<unsigned long long>(n) * 0xC2B2AE3D27D4EB4Full;
  Known& k = known[hash >> 58];
  if (k.zone != zone || k.t != t || k.n != n) {
    k.t = t;
    k.n = n;
    k.zone = zone;
    k.ok = ConvertMidnightPlusDays(t, n, k.out);
  }
  if (k.ok) out = k.out;
  return k.ok;
}

bool ConvertMidnightPlusDays(time_t t, long n, time_t& out) {
  struct tm tm;
  if (!platform::LocalTimeOf(t, &tm)) return false;
  const long day = tm.tm_mday + n;
  if (day > 1000000 || day < -1000000) return false;
  const time_t r = platform::MakeLocalTime(tm.tm_year + 1900, tm.tm_mon + 1, static_cast<int>(day), 0, 0, 0, -1);
  if (r < 0 || r > kLastPlatformTime) return false;
  out = r;
  return true;
}

std::mutex& ClockMutex() {
  static std::mutex m;
  return m;
}
std::function<time_t()>& ClockSource() {
  static std::function<time_t()> f;
  return f;
}
std::function<MyCString()>& TestDateSource() {
  static std::function<MyCString()> f;
  return f;
}

}  // namespace

TimeValue MinimumTime(static_cast<time_t>(0));
TimeValue MaximumTime(static_cast<time_t>(0));

void SetDateBounds() {
  time_t t = 0;
  MakeLocalTime(1980, 1, 1, 0, 0, 0, -1, t);
  MinimumTime = TimeValue(t);
  MakeLocalTime(kLastYear, 12, 31, 0, 0, 0, -1, t);
  MaximumTime = TimeValue(t);
}

namespace {
// Every program has its bounds before its first date operation.
const int kBoundsSet = (SetDateBounds(), 0);
}  // namespace

// ---------------------------------------------------------------- TimeValue

TimeValue::TimeValue(int year, int month, int day, int hour, int minute, int second, int dst) {
  time_t t;
  t_ = MakeLocalTime(year, month, day, hour, minute, second, dst, t) ? t : MinimumTime.GetTime();
}

TimeValue::TimeValue(const SYSTEMTIME& st, int dst) {
  if (st.wYear < 1970 || st.wYear > kLastYear) {
    t_ = 0;
    return;
  }
  *this = TimeValue(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, dst);
}

TimeValue::TimeValue(const FILETIME& ft, int dst) {
  // The instant itself, where its local time belongs to no other instant: what the way over its
  // local fields gives, without the library's conversions (a scan makes one per file).
  if (dst < 0) {
    const std::int64_t t = platform::UnixFromFileTime(ft);
    struct tm local;
    if (ft.dwHighDateTime < 0x80000000u && t >= 0 && t <= kLastPlatformTime && platform::IsUnambiguousLocalTime(t) &&
        platform::LocalTimeOf(t, &local) && local.tm_year + 1900 >= 1970 && local.tm_year + 1900 <= kLastYear) {
      t_ = t;
      return;
    }
  }
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) {
    t_ = 0;
    return;
  }
  *this = TimeValue(st, dst);
}

TimeValue TimeValue::GetDate() const {
  return TimeValue(GetYear(), GetMonth(), GetDay(), 0, 0, 0, -1);
}

namespace {
// Whether `t` reads as the given clock time on the given day.
bool ShowsClockTime(const TimeValue& t, const struct tm& day, int hour, int minute) {
  struct tm tm;
  return t.GetLocalTm(&tm) && tm.tm_year == day.tm_year && tm.tm_mon == day.tm_mon && tm.tm_mday == day.tm_mday &&
         tm.tm_hour == hour && tm.tm_min == minute;
}
}  // namespace

TimeValue AtClockTime(const CTime& day, int hour, int minute, int second) {
  struct tm d;
  if (!day.GetLocalTm(&d)) return MinimumTime;
  const int y = d.tm_year + 1900, mo = d.tm_mon + 1, dd = d.tm_mday;
  const TimeValue t(y, mo, dd, hour, minute, second, -1);
  if (ShowsClockTime(t, d, hour, minute)) {
    // In a repeated hour the reading with daylight saving comes first.
    const TimeValue first(y, mo, dd, hour, minute, second, 1);
    return first < t && ShowsClockTime(first, d, hour, minute) ? first : t;
  }
  // Skipped by the clock: the change itself, the first whole minute that exists after it.
  for (int m = hour * 60 + minute + 1; m < 24 * 60; ++m) {
    const TimeValue c(y, mo, dd, m / 60, m % 60, 0, -1);
    if (ShowsClockTime(c, d, m / 60, m % 60)) return c;
  }
  return t;
}

// ---------------------------------------------------------------- DateValue

DateValue::DateValue(int year, int month, int day) {
  time_t t;
  t_ = MakeLocalTime(year, month, day, 0, 0, 0, -1, t) ? t : MinimumTime.GetTime();
  Normalize();
}

DateValue::DateValue(const SYSTEMTIME& st) {
  if (st.wYear < 1970 || st.wYear > kLastYear) {
    t_ = 0;
  } else {
    t_ = TimeValue(st.wYear, st.wMonth, st.wDay, 0, 0, 0, -1).GetTime();
  }
  Normalize();
}

void DateValue::Normalize() {
  struct tm tm;
  if (!platform::LocalTimeOf(t_, &tm)) return;
  // Midnight with daylight saving decided by the C library, so a summer day's 00:00 needs no
  // correction (and a day whose midnight is skipped starts at its first existing minute).
  t_ = TimeValue(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 0, 0, 0, -1).GetTime();
}

bool DateValue::operator==(const DateValue& o) const {
  if (t_ == o.t_) return true;
  // No calendar day of any zone lasts three days (the longest, a date shown twice when a zone
  // crossed the date line, lasted two): instants that far apart lie on different days.
  constexpr time_t kLongerThanAnyDay = 3 * 86400;
  if (t_ - o.t_ >= kLongerThanAnyDay || o.t_ - t_ >= kLongerThanAnyDay) return false;
  struct tm a, b;
  if (!GetLocalTm(&a) || !o.GetLocalTm(&b)) return t_ == o.t_;
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

void DateValue::AddDays(int n) {
  if (t_ <= MinimumTime.GetTime() && n < 1) return;
  if (t_ >= MaximumTime.GetTime() && n >= 0) return;
  time_t t;
  t_ = MidnightPlusDays(t_, n, t) ? t : MinimumTime.GetTime();
}

DateValue DateValue::PlusDays(int n) const {
  DateValue d(*this);
  d.AddDays(n);
  return d;
}

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date.
long DaysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

long LocalDayNumber(time_t t) {
  struct tm tm;
  if (!platform::LocalTimeOf(t, &tm)) return static_cast<long>(t / 86400);
  return DaysFromCivil(tm.tm_year + 1900L, static_cast<unsigned>(tm.tm_mon + 1),
                       static_cast<unsigned>(tm.tm_mday));
}
}  // namespace

int DateValue::DaysUntil(const DateValue& other) const {
  DateValue a(*this), b(other);
  a.Normalize();
  b.Normalize();
  return static_cast<int>(LocalDayNumber(b.t_) - LocalDayNumber(a.t_));
}

MyCString DateValue::Format(int style) const {
  if (style == 1) return CTime::Format("%d.%m.%y");
  if (style == 2) return CTime::Format("%d.%m.%Y");
  return CTime::Format("%Y-%m-%d");
}

void DateValue::SetFromText(const MyCString& text) { *this = ParseDate(text); }

// ---------------------------------------------------------------- free functions

namespace {
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

void ClampDateFields(int& year, int& month, int& day) {
  year = Clamp(year, 1980, kLastYear);
  month = Clamp(month, 1, 12);
  day = Clamp(day, 1, 31);
}

void ClampDateTimeFields(int& year, int& month, int& day, int& hour, int& minute, int& second) {
  ClampDateFields(year, month, day);
  hour = Clamp(hour, 0, 24);
  minute = Clamp(minute, 0, 59);
  second = Clamp(second, 0, 59);
}

TimeValue GetCurrentDateTime() {
  std::function<time_t()> clock;
  std::function<MyCString()> testDate;
  {
    std::lock_guard<std::mutex> lock(ClockMutex());
    clock = ClockSource();
    testDate = TestDateSource();
  }
  TimeValue now(clock ? clock() : time(nullptr));
  MyCString text = testDate ? testDate() : MyCString();
  if (text.IsEmpty()) return now;
  DateValue day = ParseDate(text);
  if (day.GetTime() == MinimumTime.GetTime()) return now;  // not a usable date
  struct tm d, n;
  if (!day.GetLocalTm(&d) || !now.GetLocalTm(&n)) return now;
  return TimeValue(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday, n.tm_hour, n.tm_min, n.tm_sec, -1);
}

void SetClockSource(std::function<time_t()> source) {
  std::lock_guard<std::mutex> lock(ClockMutex());
  ClockSource() = std::move(source);
}

void SetTestDateSource(std::function<MyCString()> source) {
  std::lock_guard<std::mutex> lock(ClockMutex());
  TestDateSource() = std::move(source);
}

void UseLocalTimeZoneFile() {
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}
