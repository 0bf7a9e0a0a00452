#include "platform/afx/local_time.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr int kHours = 16;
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

struct Memory {
  const char* tzPointer = nullptr;
  std::string tz;
  bool tzSet = false;
  HourOffset hours[kHours];
  Made made[kMade];
};

thread_local Memory memory;

// Forgets everything when TZ is not what it was.
Memory& Current() {
  Memory& m = memory;
  const char* tz = std::getenv("TZ");
  const bool same = (tz != nullptr) == m.tzSet && (!tz || (tz == m.tzPointer && m.tz == tz));
  if (!same) {
    for (HourOffset& h : m.hours) h = HourOffset();
    for (Made& d : m.made) d.used = false;
    m.tzSet = tz != nullptr;
    m.tzPointer = tz;
    m.tz = tz ? tz : "";
  }
  return m;
}

}  // namespace

bool LocalTimeOf(time_t t, struct tm* out) {
  if (t < 0) return localtime_r(&t, out) != nullptr;
  Memory& m = Current();
  const time_t start = t - t % 3600;
  HourOffset& h = m.hours[(start / 3600) % kHours];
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
  if (!h.uniform) return localtime_r(&t, out) != nullptr;
  const time_t shifted = t + h.gmtoff;
  if (!gmtime_r(&shifted, out)) return false;
  out->tm_isdst = h.isdst;
  out->tm_gmtoff = h.gmtoff;
  out->tm_zone = h.zone;
  return true;
}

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
