// Range checks of the schedule values in a configuration file, made before anything is loaded:
// a rule that cannot move its next date forward would keep the scheduler from ever waiting.
#include "base/numbers.h"
#include "config_io/config_file.h"
#include "fileio/text_files.h"

namespace {

struct Range {
  const char* name;
  int low, high;
  const char* allowed;
};

const Range kRanges[] = {
    {"Separation", 1, 0x7FFFFFFF, "1 or more"},
    {"DayInMonth", 0, 31, "0 to 31"},
    {"WeekDays", 0, 127, "0 to 127"},
    {"DaySelection", 0, 20, "0 to 20"},
};

bool IsScheduleSection(const MyCString& section) {
  return section.Left(8) == "Schedule" || (section.Left(4) == "Path" && section.Find("\\Schedule") > 0);
}

// "why" for a value out of range; empty when it is in range or no number (the loaders report
// a number that does not parse themselves).
MyCString CheckValue(const MyCString& name, const MyCString& value) {
  for (const Range& r : kRanges) {
    if (name != r.name) continue;
    BOOL error = FALSE;
    const int number = ParseIntChecked(error, value);
    if (error || (number >= r.low && number <= r.high)) return MyCString();
    return name + "=" + value + " (allowed: " + r.allowed + ")";
  }
  return MyCString();
}

}  // namespace

MyCString FindRefusedScheduleValue(CInFile& file) {
  MyCString line, section, refused;
  file.SeekToBegin();
  file.ReadLine(line);  // the identifier line
  while (!file.m_bEOF && refused.IsEmpty()) {
    file.ReadLine(line);
    line.TrimRight(" \t\r\n");
    if (line.IsEmpty() || line.GetAt(0) == ';') continue;
    if (line.GetAt(0) == '[') {
      const int close = line.Find(']');
      section = close >= 0 ? MyCString(line.Mid(1, close - 1)) : MyCString();
      continue;
    }
    const int eq = line.Find('=');
    if (eq <= 0 || !IsScheduleSection(section)) continue;
    const MyCString why = CheckValue(line.Left(eq), line.Mid(eq + 1));
    if (!why.IsEmpty()) refused = "[" + section + "] " + why;
  }
  file.SeekToBegin();
  file.ReadLine(line);
  return refused;
}
