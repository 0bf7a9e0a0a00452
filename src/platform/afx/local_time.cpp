#include "platform/afx/local_time.h"

#include <atomic>
#include <cstring>

namespace platform {
namespace {

constexpr int kHourSets = 32;  // the top 5 bits of a hash pick a set of two hours
constexpr int kDays = 4;
constexpr int kMade = 64;

// The offset of one whole UTC hour, when it holds for every second of the hour.
struct HourOffset {
  time_t start = -1;
  bool uniform = false;
  long gmtoff = 0;
  int isdst = 0;
  const char* zone = nullptr;
};

struct Made {
  bool used = false;
  int fields[7] = {};
  time_t result = -1;
};

// The zone the C library works in, as its last tzset left it (the names are its own strings).
struct Zone {
  const char* names[2] = {nullptr, nullptr};
  long offset = 0;
  int daylight = 0;
  bool operator==(const Zone&) const = default;
};

// The date fields of the last day broken down.
struct Day {
  long long number = -1;
  struct tm fields {};
};

// Instants whose local time no other instant has: the offset holds the same from kClearReach
// before each of them to kClearReach after. No zone's offset lies more than 26 hours from
// another's, so an instant of the same local time would lie within that reach.
constexpr time_t kClearReach = 26 * 3600;
constexpr int kClearSpans = 4;
struct ClearSpan {
  time_t from = 1;
  time_t to = 0;
};

// Two hours that hash alike; the one used last is kept when a third comes.
struct HourSet {
  HourOffset hour[2];
  int last = 0;
};

struct Memory {
  Zone zone;
  unsigned long generation = 0;
  // A run converts the times of a few days in turns (its backup dates, the files' days).
  Day days[kDays];
  HourSet hours[kHourSets];
  Made made[kMade];
  ClearSpan clear[kClearSpans];
  int lastClear = 0;
};

thread_local Memory memory;

// Forgets everything when the library's zone is not the one remembered. A new TZ counts once
// tzset has taken it, as for localtime_r itself. A name the library has cleared is no new zone:
// while another thread converts a time, the library empties the names and sets them again
// (under a lock of its own, which this look does not take); taken for a change, every thread
// converting times would forget its hours over and over and queue at that lock.
Memory& Current() {
  Memory& m = memory;
  // Each read once (the library writes them meanwhile): the look at a name and its use see
  // the same value.
  const auto once = [](auto& value) { return std::atomic_ref(value).load(std::memory_order_relaxed); };
  const Zone now{{once(tzname[0]), once(tzname[1])}, once(timezone), once(daylight)};
  if (!now.names[0] || !now.names[1]) return m;
  if (!(now == m.zone)) {
    for (HourSet& set : m.hours) set = HourSet();
    for (Made& d : m.made) d.used = false;
    for (ClearSpan& c : m.clear) c = ClearSpan();
    m.zone = now;
    ++m.generation;
  }
  return m;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long* y, unsigned* m, unsigned* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long long>(yoe) + era * 400 + (*m <= 2);
}

// gmtime_r without the library's zone lock; `t` is not negative.
void BreakDown(time_t t, Day (&known)[kDays], struct tm* out) {
  const long long days = t / 86400;
  Day* last = &known[days % kDays];
  if (last->number != days) {
    long long y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    std::memset(&last->fields, 0, sizeof last->fields);
    last->fields.tm_year = static_cast<int>(y - 1900);
    last->fields.tm_mon = static_cast<int>(m) - 1;
    last->fields.tm_mday = static_cast<int>(d);
    last->fields.tm_wday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
    last->fields.tm_yday = static_cast<int>(days - DaysFromCivil(y, 1, 1));
    last->number = days;
  }
  *out = last->fields;
  const int second = static_cast<int>(t % 86400);
  out->tm_hour = second / 3600;
  out->tm_min = second / 60 % 60;
  out->tm_sec = second % 60;
}

// The remembered offset of the UTC hour of `t` (t >= 0), worked out when it is not known yet.
HourOffset& HourOf(Memory& m, time_t t) {
  const time_t start = t - t % 3600;
  // Hashed, so that midnights whole days apart do not take turns in one place.
  HourSet& set = m.hours[(static_cast<unsigned long long>(start / 3600) * 0x9E3779B97F4A7C15ull) >> 59];
  const int way = set.hour[0].start == start ? 0 : set.hour[1].start == start ? 1 : 1 - set.last;
  set.last = way;
  HourOffset& h = set.hour[way];
  if (h.start != start) {
    struct tm first, last;
    const time_t end = start + 3599;
    h.start = start;
    h.uniform = localtime_r(&start, &first) && localtime_r(&end, &last) && first.tm_gmtoff == last.tm_gmtoff &&
                first.tm_isdst == last.tm_isdst;
    h.gmtoff = first.tm_gmtoff;
    h.isdst = first.tm_isdst;
    h.zone = first.tm_zone;
  }
  return h;
}

}  // namespace

bool LocalTimeOf(time_t t, struct tm* out) {
  if (t < 2 * 86400) return localtime_r(&t, out) != nullptr;  // the shifted time stays positive
  Memory& m = Current();
  const HourOffset& h = HourOf(m, t);
  if (!h.uniform) return localtime_r(&t, out) != nullptr;
  BreakDown(t + h.gmtoff, m.days, out);
  out->tm_isdst = h.isdst;
  out->tm_gmtoff = h.gmtoff;
  out->tm_zone = h.zone;
  return true;
}

bool IsUnambiguousLocalTime(time_t t) {
  if (t < kClearReach + 2 * 86400) return false;
  Memory& m = Current();
  for (int i = 0; i < kClearSpans; ++i) {
    const ClearSpan& c = m.clear[(m.lastClear + i) % kClearSpans];
    if (c.from <= t && t <= c.to) return true;
  }
  // The stretch of whole hours of one offset around `t`, looked for a few days either side.
  constexpr time_t kLook = 4 * 86400;
  const time_t hour = t - t % 3600;
  const auto offsetOf = [](time_t start, long* offset) {
    struct tm first, last;
    const time_t end = start + 3599;
    if (!localtime_r(&start, &first) || !localtime_r(&end, &last) || first.tm_gmtoff != last.tm_gmtoff) return false;
    *offset = first.tm_gmtoff;
    return true;
  };
  long offset = 0;
  if (!offsetOf(hour, &offset)) return false;
  time_t from = hour;
  time_t to = hour + 3599;
  long other = 0;
  while (from - hour > -kLook && offsetOf(from - 3600, &other) && other == offset) from -= 3600;
  while (to - hour < kLook && offsetOf(to + 1, &other) && other == offset) to += 3600;
  ClearSpan span{from + kClearReach, to - kClearReach};
  if (span.from > span.to) return false;
  m.lastClear = (m.lastClear + kClearSpans - 1) % kClearSpans;
  m.clear[m.lastClear] = span;
  return span.from <= t && t <= span.to;
}

unsigned long LocalZoneGeneration() { return Current().generation; }

time_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  Memory& m = Current();
  const int fields[7] = {year, month, day, hour, minute, second, dst};
  unsigned hash = 0;
  for (int f : fields) hash = hash * 31u + static_cast<unsigned>(f);
  Made& d = m.made[hash % kMade];
  if (d.used && std::memcmp(d.fields, fields, sizeof fields) == 0) return d.result;
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = dst;
  d.result = mktime(&tm);
  std::memcpy(d.fields, fields, sizeof fields);
  d.used = true;
  return d.result;
}

}  // namespace platform
