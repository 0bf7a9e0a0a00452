#include "platform/afx/local_time.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
namespace {

thread_local unsigned long libraryCalls = 0;

// An offset from UTC as the library gives it for an instant (the name is its own string).
struct Offset {
  long gmtoff = 0;
  int isdst = 0;
  const char* zone = nullptr;
};

bool Same(const Offset& a, const Offset& b) {
  return a.gmtoff == b.gmtoff && a.isdst == b.isdst &&
         (a.zone == b.zone || (a.zone && b.zone && std::strcmp(a.zone, b.zone) == 0));
}

bool Ask(time_t t, Offset* out) {
  ++libraryCalls;
  struct tm tm;
  if (!localtime_r(&t, &tm)) return false;
  *out = {tm.tm_gmtoff, tm.tm_isdst, tm.tm_zone};
  return true;
}

// The zone's offsets over stretches of 2^24 seconds (194 days) from 1970 to 2106: the one at a
// stretch's start and each change within it. A zone changes twice a year at most, a few times
// more in its odd years; a stretch with more changes than kept is asked of the library.
constexpr int kStretchBits = 24;
constexpr time_t kStretch = time_t{1} << kStretchBits;
constexpr int kStretches = 256;
constexpr time_t kCovered = kStretch * kStretches;
constexpr int kChanges = 8;
// Looked at once a day, and a change between two looks found by halving to the second: no zone
// keeps an offset for less than a day and then goes back to the one before. A stretch costs
// about 200 library calls (a program's first dates touch a few dozen stretches).
constexpr time_t kLook = 86400;
// No zone's offset lies more than 26 hours from another's: an instant with the local time of
// another lies within that reach of it.
constexpr time_t kReach = 26 * 3600;

struct Stretch {
  int changes = 0;  // -1: not kept, ask the library
  Offset first;
  time_t at[kChanges] = {};
  Offset after[kChanges];
};

void Find(Stretch& s, time_t start) {
  const auto fail = [&s] { s.changes = -1; };
  s.changes = 0;
  Offset now;
  if (!Ask(start, &now)) return fail();
  s.first = now;
  const time_t last = start + kStretch - 1;
  for (time_t from = start; from < last;) {
    const time_t to = std::min(from + kLook, last);
    Offset there;
    if (!Ask(to, &there)) return fail();
    while (!Same(there, now)) {
      // The offset at `same` is `now`, at `other` another one.
      time_t same = from, other = to;
      Offset next = there;
      while (other - same > 1) {
        const time_t mid = same + (other - same) / 2;
        Offset o;
        if (!Ask(mid, &o)) return fail();
        if (Same(o, now)) {
          same = mid;
        } else {
          other = mid;
          next = o;
        }
      }
      if (s.changes == kChanges) return fail();
      s.at[s.changes] = other;
      s.after[s.changes] = next;
      ++s.changes;
      now = next;
      from = other;
    }
    from = to;
  }
}

// The offsets of one value of TZ, shared by the threads converting in it; each stretch is found
// once, by the first thread that needs it.
struct Offsets {
  explicit Offsets(std::string z) : tz(std::move(z)) {}
  const std::string tz;
  std::mutex finding;
  std::atomic<bool> found[kStretches] = {};
  Stretch stretches[kStretches];
};

// One entry of the offsets in force over a time: from `at` on.
struct Period {
  time_t at;
  Offset offset;
};

// The date fields of the last day broken down.
struct Day {
  long long number = -1;
  struct tm fields {};
};
constexpr int kDays = 4;

struct Made {
  bool used = false;
  int fields[7] = {};
  time_t result = -1;
};
constexpr int kMade = 64;

struct Memory {
  // TZ as last looked at: the environment it was found in, the index and text of its entry.
  bool looked = false;
  char** environment = nullptr;
  long entry = -1;
  const char* entryText = nullptr;
  bool set = false;
  std::string tz;
  unsigned long generation = 0;
  std::shared_ptr<Offsets> offsets;
  // A run converts the times of a few days in turns (its backup dates, the files' days).
  Day days[kDays];
  Made made[kMade];
  // The last local time answered from the offsets, when the library was not asked since.
  int answered[7] = {};
  bool answeredSince = false;
};

thread_local Memory memory;

std::shared_ptr<Offsets> OffsetsFor(const std::string& tz) {
  static std::mutex lock;
  static std::shared_ptr<Offsets> latest;
  std::lock_guard hold(lock);
  if (!latest || latest->tz != tz) latest = std::make_shared<Offsets>(tz);
  return latest;
}

// The zone is the value of TZ (the programs set it before their first conversion). The library's
// own names and offsets are no sign of a new zone: it rewrites them for each instant it converts,
// after the time's own rules (an old time of a zone that gave up summer time finds other ones).
// A change is taken as tzset takes it, and tzset is called for it, so the library's conversions
// below are made in the zone they are kept for. The environment is looked through only when its
// TZ entry may have moved or changed.
Memory& Current() {
  Memory& m = memory;
  const auto once = [](auto& value) { return std::atomic_ref(value).load(std::memory_order_relaxed); };
  char** const env = once(environ);
  if (m.looked && env == m.environment && m.entry >= 0 && once(env[m.entry]) == m.entryText) return m;
  long entry = -1;
  const char* text = nullptr;
  for (long i = 0; env && once(env[i]); ++i) {
    const char* e = once(env[i]);
    if (e[0] == 'T' && e[1] == 'Z' && e[2] == '=') {
      entry = i;
      text = e;
      break;
    }
  }
  const bool set = text != nullptr;
  const char* value = set ? text + 3 : "";
  if (!m.looked || set != m.set || m.tz != value) {
    tzset();
    m.set = set;
    m.tz = value;
    m.offsets = OffsetsFor((set ? "=" : "") + m.tz);
    for (Made& d : m.made) d.used = false;
    ++m.generation;
  }
  m.looked = true;
  m.environment = env;
  m.entry = entry;
  m.entryText = text;
  return m;
}

// The stretch of `t` (0 <= t < kCovered), found when it is not yet; null when the library's
// zone changed while it was looked at (what it gave then belongs to no zone).
const Stretch* StretchOf(Memory& m, time_t t) {
  const long i = static_cast<long>(t >> kStretchBits);
  if (!m.offsets->found[i].load(std::memory_order_acquire)) {
    // Held here: a new zone found below lets this thread's memory go of them.
    const std::shared_ptr<Offsets> o = m.offsets;
    std::lock_guard hold(o->finding);
    if (!o->found[i].load(std::memory_order_relaxed)) {
      const unsigned long generation = m.generation;
      Find(o->stretches[i], i * kStretch);
      if (Current().generation != generation) return nullptr;
      o->found[i].store(true, std::memory_order_release);
    }
  }
  const Stretch* s = &m.offsets->stretches[i];
  return s->changes < 0 ? nullptr : s;
}

// The offset in force at `t`; false when it is not kept.
bool OffsetAt(Memory& m, time_t t, Offset* out) {
  if (t < 0 || t >= kCovered) return false;
  const Stretch* s = StretchOf(m, t);
  if (!s) return false;
  *out = s->first;
  for (int i = 0; i < s->changes && s->at[i] <= t; ++i) *out = s->after[i];
  return true;
}

// The offsets in force from `from` to `to` (less than a stretch apart): the first from `from`
// on, then each change. The count, or -1 when they are not kept.
constexpr int kPeriods = 2 * kChanges + 2;
int PeriodsOver(Memory& m, time_t from, time_t to, Period (&out)[kPeriods]) {
  if (from < 0 || to >= kCovered) return -1;
  int n = 0;
  for (time_t start = from - from % kStretch; start <= to; start += kStretch) {
    const Stretch* s = StretchOf(m, start);
    if (!s) return -1;
    const auto add = [&](time_t at, const Offset& o) {
      if (at > to) return;
      if (at <= from) {
        out[0] = {from, o};
        n = std::max(n, 1);
      } else if (!Same(out[n - 1].offset, o)) {
        out[n++] = {at, o};
      }
    };
    add(start, s->first);
    for (int i = 0; i < s->changes; ++i) add(s->at[i], s->after[i]);
  }
  return n;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, long long d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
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

// The instants whose local time is `local` (seconds of the local clock since 1970), at most
// two; -1 when the offsets around it are not kept.
int InstantsOf(Memory& m, long long local, time_t (&out)[2], Offset (&offsets)[2]) {
  Period p[kPeriods];
  const int n = PeriodsOver(m, local - kReach, local + kReach, p);
  if (n < 0) return -1;
  int found = 0;
  for (int i = 0; i < n; ++i) {
    const time_t t = local - p[i].offset.gmtoff;
    const bool inside = t >= p[i].at && (i + 1 == n || t < p[i + 1].at);
    // Outside the periods looked at: an offset further from another than any zone's.
    if (t < p[0].at || t > local + kReach) return -1;
    if (!inside) continue;
    if (found == 2) return -1;
    out[found] = t;
    offsets[found] = p[i].offset;
    ++found;
  }
  return found;
}

}  // namespace

bool LocalTimeOf(time_t t, struct tm* out) {
  Memory& m = Current();
  Offset o;
  if (!OffsetAt(m, t, &o) || t + o.gmtoff < 0) {
    ++libraryCalls;
    return localtime_r(&t, out) != nullptr;
  }
  BreakDown(t + o.gmtoff, m.days, out);
  out->tm_isdst = o.isdst;
  out->tm_gmtoff = o.gmtoff;
  out->tm_zone = o.zone;
  return true;
}

bool IsUnambiguousLocalTime(time_t t) {
  if (t < kReach || t >= kCovered - kReach) return false;
  Memory& m = Current();
  Period p[kPeriods];
  const int n = PeriodsOver(m, t - kReach, t + kReach, p);
  if (n < 0) return false;
  if (n == 1) return true;
  int own = 0;
  while (own + 1 < n && p[own + 1].at <= t) ++own;
  const long long local = t + p[own].offset.gmtoff;
  time_t instants[2];
  Offset offsets[2];
  return InstantsOf(m, local, instants, offsets) == 1;
}

unsigned long LocalZoneGeneration() { return Current().generation; }

unsigned long LibraryConversions() { return libraryCalls; }

namespace {

// The library's mktime starts from the offset of its last answer, and in the hour the clock
// shows twice (or skips) that start decides which instant it gives. What it is asked here stays
// what it was asked when every conversion went to it: before a local time without one instant,
// the last local time answered from the offsets is asked again (it has one instant, so it only
// sets that start back), then the one wanted.
time_t Convert(Memory& m, const int (&fields)[7]) {
  const auto [year, month, day, hour, minute, second, dst] = fields;
  if (year >= 1969 && year <= 2106 && month >= 1 && month <= 12 && day > -100000 && day < 100000) {
    const long long local = DaysFromCivil(year, static_cast<unsigned>(month), day) * 86400 + hour * 3600LL +
                            minute * 60LL + second;
    time_t instants[2];
    Offset offsets[2];
    if (InstantsOf(m, local, instants, offsets) == 1 && (dst < 0 || (dst > 0) == (offsets[0].isdst > 0))) {
      std::memcpy(m.answered, fields, sizeof fields);
      m.answeredSince = true;
      return instants[0];
    }
  }
  const auto ask = [](const int (&f)[7]) {
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = f[0] - 1900;
    tm.tm_mon = f[1] - 1;
    tm.tm_mday = f[2];
    tm.tm_hour = f[3];
    tm.tm_min = f[4];
    tm.tm_sec = f[5];
    tm.tm_isdst = f[6];
    ++libraryCalls;
    return mktime(&tm);
  };
  if (m.answeredSince) ask(m.answered);
  m.answeredSince = false;
  return ask(fields);
}

}  // namespace

time_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  Memory& m = Current();
  const int fields[7] = {year, month, day, hour, minute, second, dst};
  unsigned hash = 0;
  for (int f : fields) hash = hash * 31u + static_cast<unsigned>(f);
  Made& d = m.made[hash % kMade];
  if (d.used && std::memcmp(d.fields, fields, sizeof fields) == 0) return d.result;
  d.result = Convert(m, fields);
  std::memcpy(d.fields, fields, sizeof fields);
  d.used = true;
  return d.result;
}

time_t MakeLocalTimeAnew(int year, int month, int day, int hour, int minute, int second, int dst) {
  const int fields[7] = {year, month, day, hour, minute, second, dst};
  return Convert(Current(), fields);
}

}  // namespace platform
