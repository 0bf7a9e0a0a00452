#include "settings/value_ranges.h"

#include <climits>
#include <cstdlib>

namespace {

const ValueRange kSettings[] = {
    {"ErrorLogSize", 1, kMaxLogSizeKB, 10000},  // the copy log, kB
    {"LimitSize", 1, kMaxLogSizeKB, 10000},     // the recovery log, kB
    {"ArchLogSize", 1, kMaxLogSizeKB, 100},     // the archiving result file, kB
    {"RunRetryCount", 0, 99, 3},
    {"RunRetryDelay", 1, 9999, 60},             // seconds
};

// A rule outside them could not move its next date forward.
const ValueRange kSchedule[] = {
    {"Separation", 1, INT_MAX, 1},
    {"DayInMonth", 0, 31, 0},
    {"WeekDays", 0, 127, 0},  // the seven days
    {"DaySelection", 0, 20, 0},
};

}  // namespace

std::span<const ValueRange> SettingsValueRanges() { return kSettings; }

std::span<const ValueRange> ScheduleValueRanges() { return kSchedule; }

const ValueRange* FindValueRange(std::span<const ValueRange> ranges, const MyCString& name) {
  for (const ValueRange& r : ranges)
    if (name == r.name) return &r;
  return nullptr;
}

const ValueRange& SettingsValueRange(const char* name) {
  const ValueRange* r = FindValueRange(kSettings, name);
  if (!r) std::abort();  // a reader names a value the table lacks: a fault of the program itself
  return *r;
}

int InRangeOrDefault(const ValueRange& range, int value) {
  return value >= range.low && value <= range.high ? value : range.fallback;
}

MyCString AllowedValuesText(const ValueRange& range) {
  MyCString text;
  if (range.high == INT_MAX && range.low != INT_MIN)
    text.Format("%d or more", range.low);
  else
    text.Format("%d to %d", range.low, range.high);
  return text;
}
