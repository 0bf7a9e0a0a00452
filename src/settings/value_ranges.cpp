#include "settings/value_ranges.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "settings/job_settings.h"
#include "settings/program_settings.h"

namespace {

// What the programs reading a value give a meaning, not what a page's control offers: the run
// settings page keeps its sliders at 0 to 99 retries and 1 to 9999 seconds, while the copy
// program runs any count of retry passes and takes a delay of 0 for no pause at all.
std::span<const ValueRange> SettingsRanges() {
  static const std::vector<ValueRange> ranges = [] {
    std::vector<ValueRange> r;
    for (int ProgramSettings::*field : {&ProgramSettings::errorLogSize, &ProgramSettings::limitSize,
                                        &ProgramSettings::archLogSize, &ProgramSettings::runRetryCount,
                                        &ProgramSettings::runRetryDelay}) {
      const ProgramSettingValue& v = ProgramSettingRow(field);
      r.push_back({v.name, v.low, v.high, v.fallback});
    }
    return r;
  }();
  return ranges;
}

// A rule outside them could not move its next date forward. A Separation of 0 is every 7 days
// to the scheduler and reads as 1 in the configuration program.
const ValueRange kSchedule[] = {
    {"Separation", 0, INT_MAX, 1},
    {"DayInMonth", 0, 31, 0},
    {"WeekDays", 0, 127, 0},  // the seven days
    {"DaySelection", 0, 20, 0},
};

}  // namespace

std::span<const ValueRange> SettingsValueRanges() { return SettingsRanges(); }

std::span<const ValueRange> ScheduleValueRanges() { return kSchedule; }

std::span<const ValueRange> JobValueRanges() {
  static const std::vector<ValueRange> ranges = [] {
    std::vector<ValueRange> r;
    // -1 is the value not set (a file exported from a job without it holds -1): the job is
    // read with the value of its older name then.
    for (const JobSettingValue& v : JobSettingValues())
      r.push_back({v.name, v.olderName ? -1 : v.low, v.high, v.fallback});
    return r;
  }();
  return ranges;
}

const ValueRange* FindValueRange(std::span<const ValueRange> ranges, const MyCString& name) {
  for (const ValueRange& r : ranges)
    if (name == r.name) return &r;
  return nullptr;
}

const ValueRange& SettingsValueRange(const char* name) {
  const ValueRange* r = FindValueRange(SettingsRanges(), name);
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
