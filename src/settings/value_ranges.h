#pragma once
// The ranges of the number values of a parameter set that have one, each named once: the
// configuration's loader and the client import refuse a file holding a value outside them, the
// pages keep their input inside them, and a program reading a stored value outside its range
// takes the default instead (a log limit of 0 would empty the log after every run). The
// deletion and keeping values of a job have their ranges in JobSettingValues().
#include <span>

#include "base/mycstring.h"

struct ValueRange {
  const char* name;
  int low, high;
  int fallback;  // the default a reader takes for a value outside the range
};

// The largest log limit in kB whose bytes still fit 32 bits.
inline constexpr int kMaxLogSizeKB = 4194303;

// Values of Settings of a parameter set.
std::span<const ValueRange> SettingsValueRanges();
// Values of a schedule key (and of a job's schedule keys).
std::span<const ValueRange> ScheduleValueRanges();
// The deletion and keeping values of a job key as they may be stored (JobSettingValues(), with
// -1 for "not set" where a value has an older name).
std::span<const ValueRange> JobValueRanges();
// The range of that name; null when the value has none.
const ValueRange* FindValueRange(std::span<const ValueRange> ranges, const MyCString& name);
// The range of the Settings value `name`, which must have one.
const ValueRange& SettingsValueRange(const char* name);
// `value` when it lies in the range, else the range's default.
int InRangeOrDefault(const ValueRange& range, int value);
// "1 to 4194303", or "1 or more" for a range with a lower end alone.
MyCString AllowedValuesText(const ValueRange& range);
