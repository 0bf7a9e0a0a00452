// The checks of the number values in a configuration file, made before anything is loaded, for
// the loader and the client import alike: a number beyond an int's range, or a value outside
// the range its setting has (settings/value_ranges.h: settings, schedule rules, a job's deletion
// and keeping values), refuses the whole file. A schedule rule
// outside its range could never move its next date forward; a log limit of 0 would empty the
// log after every run.
#include <climits>

#include "base/numbers.h"
#include "config_io/config_file.h"
#include "config_io/config_slots.h"
#include "fileio/text_files.h"
#include "settings/value_ranges.h"

namespace {

bool IsScheduleSection(const MyCString& section) {
  return section.Left(8) == "Schedule" || (section.Left(4) == "Path" && section.Find("\\Schedule") > 0);
}

const ValueRange kAnyInt = {"", INT_MIN, INT_MAX, 0};

// "why" for a number value that cannot be taken; empty when it can, or when the loaders report
// it themselves (a number slot without a range of its own whose text is no number).
MyCString CheckValue(const MyCString& section, const MyCString& name, const MyCString& value) {
  if (!IsConfigNumberSlot(section, name)) return MyCString();
  const ValueRange* range = nullptr;
  if (section == "Settings")
    range = FindValueRange(SettingsValueRanges(), name);
  else if (IsScheduleSection(section))
    range = FindValueRange(ScheduleValueRanges(), name);
  else if (section.Left(4) == "Path")
    range = FindValueRange(JobValueRanges(), name);
  int number = 0;
  const ConfigNumber parsed = ParseConfigNumber(value, number);
  if (parsed == ConfigNumber::kNotANumber && !range) return MyCString();
  if (parsed == ConfigNumber::kNumber && (!range || (number >= range->low && number <= range->high)))
    return MyCString();
  return name + "=" + value + " (allowed: " + AllowedValuesText(range ? *range : kAnyInt) + ")";
}

}  // namespace

ConfigNumber ParseConfigNumber(const MyCString& text, int& value) {
  MyCString digits = text;
  digits.TrimLeft(' ');
  digits.TrimRight(' ');
  if (digits.Left(1) == "-") digits = digits.Mid(1);
  digits.TrimLeft(' ');
  if (digits.IsEmpty()) return ConfigNumber::kNotANumber;
  for (char c : digits.str())
    if (c < '0' || c > '9') return ConfigNumber::kNotANumber;
  BOOL error = FALSE;
  value = ParseIntChecked(error, text);
  return error ? ConfigNumber::kOutOfRange : ConfigNumber::kNumber;
}

MyCString FindRefusedValue(CInFile& file) {
  MyCString line, section, refused;
  file.SeekToBegin();
  file.ReadLine(line);  // the identifier line
  int number = 1;
  while (!file.m_bEOF && refused.IsEmpty()) {
    file.ReadLine(line);
    if (file.m_nLongLinePiece <= 1) ++number;
    line.TrimRight(" \t\r\n");
    if (line.IsEmpty() || line.GetAt(0) == ';') continue;
    if (line.GetAt(0) == '[') {
      const int close = line.Find(']');
      section = close >= 0 ? MyCString(line.Mid(1, close - 1)) : MyCString();
      continue;
    }
    const int eq = line.Find('=');
    if (eq <= 0) continue;
    const MyCString why = CheckValue(section, line.Left(eq), line.Mid(eq + 1));
    if (!why.IsEmpty()) refused = "line " + IntToString(number) + ": [" + section + "] " + why;
  }
  file.SeekToBegin();
  file.ReadLine(line);
  return refused;
}
