/*
 * Turns the lines of a backup database part into structs and back. For an entry line
 * ParseEntryFields comes first: the offsets it returns bound what the version and presence parsers
 * read next. The version field is cut at its bars, the pieces become calendar numbers, and
 * VersionParser goes on to time values, keeping converted days and dates between calls. Damage
 * travels beside the result: a bad piece is left out, added to the caller's list when there is
 * one, and the rest is still read.
 */
#include "catalog/database_format.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <utility>

#include "base/char_tests.h"
#include "base/date_texts.h"
#include "base/numbers.h"
#include "base/text_helpers.h"

namespace dbformat {

// ---- First line and header lines

MyCString FormatFirstLine() {
  MyCString text;
  text.Format("#%d %s", kFormatNumber, kHeaderText);
  return text;
}

int BoundedIntAt(const MyCString& text, int at, int fallback) {
  if (at < 0 || at >= text.GetLength()) return fallback;
  ULONGLONG value = 0;
  size_t used = 0;
  const std::string& s = text.str();
  if (!ParseBoundedNumber(s.data() + at, s.size() - static_cast<size_t>(at), 0x7FFFFFFF, value, used)) return fallback;
  return static_cast<int>(value);
}

int ParseFormatNumber(const MyCString& line) {
  // A first line without a number after its first character has no format number; a number
  // beyond an int is no format a reader knows: it reads as the largest, never wrapped.
  size_t digit = line.str().find_first_not_of(" -", 1);
  // The bounded read only tells whether the number fits; the value itself is converted from
  // position 1, ahead of any blanks or minus that the search skipped. "#99999999999 ..." does not
  // fit and gives 0x7FFFFFFF, which IsKnownFormat refuses, so such a part is not rewritten.
  int format = line.GetLength() > 3 && digit != std::string::npos && IsDigit(line[static_cast<int>(digit)])
                   ? (BoundedIntAt(line, static_cast<int>(digit), -1) < 0 ? 0x7FFFFFFF : ParseIntStrAt(line, 1))
                   : -1;
  // A 0 followed by a digit at position 3 takes the number there: "#0 7" gives 7. Position 3
  // exists, since a format of 0 can only come from a line longer than 3 characters.
  if (format == 0 && IsDigit(line[3])) format = BoundedIntAt(line, 3, 0x7FFFFFFF);
  return format;
}

bool HasHeaderText(const MyCString& line) { return line.Find(kHeaderText) >= 0; }

MyCString KeptLineText(const MyCString& line) {
  if (line.str().find('\n') == std::string::npos) return line;
  MyCString text = line;
  for (char& c : text.str())
    if (c == '\n') c = ' ';
  return text;
}

MyCString FormatRootLine(const MyCString& root) {
  // The "*" also keeps back() below defined when the root is empty.
  MyCString line = MyCString("*") + KeptLineText(root);
  // The reader trims white space off a line's end (KeptLineText made an LF a blank).
  const char last = line.str().back();
  if (last == ' ' || last == '\t' || last == '\v' || last == '\f') line += "\\";
  return line;
}

MyCString FormatHeaderLine(const char* key, const MyCString& value) {
  MyCString text;
  // The width is a minimum: a key that fills 20 characters with its colon is not cut, and the
  // value then follows the colon directly. ParseHeaderLine copes with both, as it trims the
  // blanks.
  text.Format("%-20s", (std::string(key) + ":").c_str());
  return text + value;
}

bool ParseHeaderLine(const MyCString& line, MyCString& key, MyCString& value) {
  // The first colon ends the key, so a value may hold colons of its own, as "C:\Data" does.
  int colon = line.Find(':');
  if (colon < 0) return false;
  key = MyCString(line.Left(colon));
  value = MyCString(line.Mid(colon + 1));
  value.TrimLeft();
  value.TrimRight();
  return true;
}

// ---- Versions

bool IsStampText(const char* p, bool withTime) {
  // The caller must provide six readable characters, eleven with a time, because no length is
  // passed in. Whatever follows them is not looked at.
  for (int i = 0; i < 6; ++i)
    if (!IsDigit(p[i])) return false;
  int year = 2000 + (p[0] - '0') * 10 + (p[1] - '0');
  int month = (p[2] - '0') * 10 + (p[3] - '0');
  int day = (p[4] - '0') * 10 + (p[5] - '0');
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // "240229" passes and "230229" does not. The two digits are taken as a year from 2000 to 2099.
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  if (!withTime) return true;
  if (p[6] != ':') return false;
  for (int i = 7; i < 11; ++i)
    if (!IsDigit(p[i])) return false;
  return (p[7] - '0') * 10 + (p[8] - '0') < 24 && (p[9] - '0') * 10 + (p[10] - '0') < 60;
}

namespace {

// The reference flag wins over the state. A state of kVersionReference has to come with the flag
// set: without it the last branch would write "-1,", a mark that ParseMark refuses.
void AppendVersionMark(std::string& line, int state, bool reference) {
  line += '|';
  if (reference) {
    line += ' ';
  } else if (state == kVersionFailed) {
    line += 'E';
  } else if (state == kVersionStored) {
    line += '*';
  } else {
    line += std::to_string(state);
    line += ',';
  }
}

void AppendZipPart(std::string& line, short zipPart) {
  if (zipPart >= 0) {
    line += 'Z';
    line += std::to_string(zipPart);
  }
}

// "yymmdd" of a day number.
void AppendDayText(std::string& out, DayNumber day) {
  const CivilDate c = CivilFromDays(day);
  // Adding 100 before the second remainder keeps both digits in range for a negative year too: -1
  // gives 99, not a character below '0'.
  const int y = ((c.year % 100) + 100) % 100;
  const char text[6] = {static_cast<char>('0' + y / 10),       static_cast<char>('0' + y % 10),
                        static_cast<char>('0' + c.month / 10), static_cast<char>('0' + c.month % 10),
                        static_cast<char>('0' + c.day / 10),   static_cast<char>('0' + c.day % 10)};
  // The array has no terminator, so the length must be given.
  out.append(text, 6);
}

}  // namespace

void AppendVersionEntry(std::string& line, const VersionEntry& v, bool reference) {
  AppendVersionMark(line, v.state, reference);
  AppendMinuteText(line, v.fileTime, true);
  line += '>';
  char date[7];
  FormatShortDate(date, v.backupDate);
  line.append(date, 6);
  AppendZipPart(line, v.zipPart);
}

void AppendVersionStamp(std::string& line, const VersionStamp& v, bool reference) {
  AppendVersionMark(line, v.state, reference);
  // Needs a minute number of 0 or more; the default -1 of an unset stamp would give characters
  // that are no digits. For 10:15 the minute of the day is 615: 615 / 600 = 1, 615 / 60 % 10 = 0,
  // 615 % 60 / 10 = 1 and 615 % 10 = 5. The last step can skip the remainder by 60 because 60 is a
  // multiple of 10.
  const int minuteOfDay = v.fileMinute % 1440;
  AppendDayText(line, v.fileMinute / 1440);
  const char time[5] = {':', static_cast<char>('0' + minuteOfDay / 600), static_cast<char>('0' + minuteOfDay / 60 % 10),
                        static_cast<char>('0' + minuteOfDay % 60 / 10)};
  line.append(time, 4);
  line += static_cast<char>('0' + minuteOfDay % 10);
  line += '>';
  AppendDayText(line, v.backupDay);
  AppendZipPart(line, v.zipPart);
}

namespace {

constexpr ULONGLONG kMaxVersionNumber = 32767;  // version marks and ZIP part numbers are 16-bit

// The version mark after '|': true and the state when it has its form; `outOfRange` when its
// number lies beyond the field.
bool ParseMark(const std::string& s, size_t& p, size_t end, int& state, bool& outOfRange) {
  if (p >= end) return false;
  char mark = s[p];
  if (mark == '*') {
    state = kVersionStored;
  } else if (mark == ' ') {
    state = kVersionReference;
  } else if (mark == 'E') {
    state = kVersionFailed;
  } else if (IsDigit(mark)) {
    ULONGLONG value = 0;
    size_t used = 0;
    if (!ParseBoundedNumber(s.data() + p, end - p, kMaxVersionNumber, value, used)) {
      outOfRange = true;
      return false;
    }
    p += used;
    // An archiving state needs its comma and a value above 0: "3," is state 3, while "0," is
    // refused, since 0 is kVersionStored and has the mark '*'. On failure p may already have
    // moved, so the caller has to give the piece up.
    if (p < end && s[p] == ',' && value > 0) {
      state = static_cast<int>(value);
      ++p;
      return true;
    }
    return false;
  } else {
    return false;
  }
  ++p;
  return true;
}

}  // namespace

void SplitVersionPieces(const std::string& s, size_t start, size_t end, std::vector<std::pair<size_t, size_t>>& out) {
  out.clear();
  if (end > s.size()) end = s.size();
  // With no bar left, find gives npos, which is no less than the clipped end, and the loop does
  // not run. In "|*a| b?c" the pieces are [0, 3) and [3, 6); the '?' at 6 opens the presence
  // history and ends the scan.
  size_t p = s.find('|', start);
  while (p < end) {
    // A plain scan: find_first_of looks each character up in the set with a call of its own.
    size_t next = p + 1;
    while (next < end && s[next] != '|' && s[next] != '?') ++next;
    out.emplace_back(p, next);
    if (next >= end || s[next] == '?') break;
    p = next;
  }
}

bool ParseVersionPiece(const std::string& s, size_t begin, size_t end, VersionStamp& v, const char*& what) {
  v = VersionStamp();
  // The general reason is set first, so that an early return needs to replace it only where a
  // number is out of range. A version that fails may leave v partly filled.
  what = "version damaged";
  size_t p = begin + 1;  // separator
  bool outOfRange = false;
  if (!ParseMark(s, p, end, v.state, outOfRange)) {
    if (outOfRange) what = "version mark out of range";
    return false;
  }
  while (p < end && s[p] == '=') ++p;
  // More than 14 characters must be left, which covers the 11 of "yymmdd:hhmm" and the '>' read
  // after them. The six of the backup date get a check of their own below, so the shortest
  // accepted text from here is 18 characters.
  if (!(p < end && IsDigit(s[p]) && end - p > 14)) return false;
  v.fileMinute = ParseYyMmDdHhMm(s.data() + p);
  p += 11;
  if (v.fileMinute < 0 || s[p] != '>') return false;
  ++p;
  if (p + 6 > end) return false;
  v.backupDay = ParseYyMmDd(s.data() + p);
  if (v.backupDay < 0) return false;
  p += 6;
  // The ZIP part is optional: a 'Z' without a digit, or other text after the date, leaves zipPart
  // at -1 and the version is kept. A number above 32767 costs the whole version instead.
  if (p < end && s[p] == 'Z') {
    ++p;
    if (p < end && IsDigit(s[p])) {
      ULONGLONG zip = 0;
      size_t used = 0;
      if (!ParseBoundedNumber(s.data() + p, end - p, kMaxVersionNumber, zip, used)) {
        what = "ZIP part number out of range";
        return false;
      }
      v.zipPart = static_cast<short>(zip);
    }
  }
  return true;
}

bool ParseVersionStamps(const std::string& s, size_t start, size_t end, std::vector<VersionStamp>& out,
                        std::vector<EntryDamage>* damage) {
  out.clear();
  // Called for every line of a part: the list of pieces keeps its room from line to line.
  thread_local std::vector<std::pair<size_t, size_t>> pieces;
  SplitVersionPieces(s, start, end, pieces);
  bool whole = true;
  for (const auto& piece : pieces) {
    if (piece.second - piece.first < 2) continue;  // an empty piece holds nothing to lose
    VersionStamp v;
    const char* what = nullptr;
    if (ParseVersionPiece(s, piece.first, piece.second, v, what)) {
      out.push_back(v);
      continue;
    }
    whole = false;
    // Without a list the loss still shows in the return value.
    if (damage) damage->push_back({s.substr(piece.first, piece.second - piece.first), what});
  }
  return whole;
}

std::string DescribeDamage(const EntryDamage& damage) {
  std::string piece = damage.piece.size() > 80 ? damage.piece.substr(0, 80) + "..." : damage.piece;
  // The cast matters where char is signed: bytes from 0x80 up would count as negative there and
  // turn into '?' along with the control characters.
  for (char& c : piece)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  // Version pieces are cut from their '|' on, so the first character tells them from a CRC, a size
  // or a presence history, which are reported as "field".
  return std::string(damage.piece.empty() || damage.piece[0] != '|' ? "field >" : "version >") + piece + "<: " +
         damage.what;
}

namespace {
// File times keep the system's range (years before 1980 are read as 1980).
TimeValue ClampedTime(DayNumber dayNumber, int minuteOfDay) {
  const CivilDate c = CivilFromDays(dayNumber);
  int year = c.year, month = c.month, day = c.day;
  int hour = minuteOfDay / 60, minute = minuteOfDay % 60, second = 0;
  ClampDateTimeFields(year, month, day, hour, minute, second);
  return TimeValue(year, month, day, hour, minute, second, -1);
}
}  // namespace

TimeValue VersionParser::FileTime(MinuteNumber fileMinute) {
  const DayNumber dayNumber = DayOfMinute(fileMinute);
  const int minuteOfDay = fileMinute % 1440;
  auto day = days_.find(dayNumber);
  if (day == days_.end()) {
    // Two conversions are made for a day seen for the first time; later versions of that day need
    // only an addition, or one conversion if the day is not plain.
    const TimeValue first = ClampedTime(dayNumber, 0);
    const TimeValue last = ClampedTime(dayNumber, 23 * 60 + 59);
    DayStart d;
    d.first = first.GetTime();
    // 23 h 59 min are 86340 seconds. A day on which the clock skips an hour gives 82740, so plain
    // stays false and adding minutes to its start would be an hour off after the change.
    d.plain = IsValid(first) && IsValid(last) && last.GetTime() - first.GetTime() == (23 * 60 + 59) * 60;
    day = days_.emplace(dayNumber, d).first;
  }
  if (!day->second.plain) return ClampedTime(dayNumber, minuteOfDay);
  return TimeValue(day->second.first + static_cast<time_t>(minuteOfDay) * 60);
}

bool VersionParser::Parse(const std::string& s, size_t start, size_t end, std::vector<VersionEntry>& out,
                          std::vector<EntryDamage>* damage) {
  out.clear();
  // stamps_ and both maps change during a call without a lock, so one parser object must not be
  // used by two threads at once.
  bool whole = ParseVersionStamps(s, start, end, stamps_, damage);
  for (const VersionStamp& stamp : stamps_) {
    VersionEntry v;
    v.state = stamp.state;
    v.zipPart = stamp.zipPart;
    v.fileTime = FileTime(stamp.fileMinute);
    auto known = dates_.find(stamp.backupDay);
    if (known == dates_.end()) known = dates_.emplace(stamp.backupDay, DateFromDay(stamp.backupDay)).first;
    v.backupDate = known->second;
    if (IsValid(v.fileTime) && IsValid(v.backupDate)) {
      out.push_back(v);
      continue;
    }
    // The numbers had their form, but the system's time type cannot hold one of the two dates.
    // That makes the result incomplete just as a damaged piece does.
    whole = false;
    if (damage) {
      std::string piece;
      // A stamp does not keep its place in the line, so the piece is written anew from its
      // numbers; '=' signs or trailing text of the original do not appear in it.
      AppendVersionStamp(piece, stamp, stamp.state == kVersionReference);
      damage->push_back({piece, "version date out of range"});
    }
  }
  return whole;
}

// ---- Entry fields

namespace {
// A presence-history tail of the right shape: "?" 14 and "-" 7 characters before the end.
bool HasHistoryTail(const std::string& s) {
  size_t n = s.size();
  return n >= 14 && s[n - 14] == '?' && s[n - 7] == '-';
}
}  // namespace

EntryFields ParseEntryFields(const std::string& s, size_t boundary, int format, std::vector<EntryDamage>* damage) {
  EntryFields f;
  size_t p = boundary;
  f.versionStart = p;
  if (format != 0 && p < s.size()) {
    // From format 1 on, boundary stands on the bar right before the CRC, the second of "||"; in a
    // format 0 line the versions begin there. With "|1A2B,512|*..." from boundary 0, the comma is
    // at 5 and the next bar at 9, giving CRC 0x1A2B, size 512 and versionStart 9.
    ++p;
    ULONGLONG value = 0;
    size_t used = 0;
    size_t comma = s.find(',', p);
    size_t bar = s.find('|', p);
    const size_t fieldEnd = bar == std::string::npos ? s.size() : bar;
    // A comma right here means that the CRC was left out, as AppendEntryFields does for 0, and
    // hasCrc stays false.
    if (p < s.size() && s[p] != ',') {
      f.hasCrc = true;
      if (ParseBoundedNumber(s.data() + p, s.size() - p, 0xFFFFFFFFull, value, used, 16)) {
        f.crc = static_cast<DWORD>(value);
      } else if (used != 0) {  // no digit at all: a CRC of 0, as ever; too many: out of range
        f.hasCrc = false;
        f.crcDamaged = true;
        // A missing comma is npos, the largest size_t, so min falls back to the field's end.
        if (damage) damage->push_back({s.substr(p, std::min(comma, fieldEnd) - p), "CRC out of range"});
      }
    }
    // A comma behind the bar belongs to a version's archiving state, as in "|3,", and must not be
    // taken for the one before the size.
    if (comma != std::string::npos && (bar == std::string::npos || comma < bar)) {
      size_t at = comma + 1;
      if (ParseBoundedNumber(s.data() + at, s.size() - at, 0x7FFFFFFFFFFFFFFFull, value, used)) {
        f.size = value;
      } else if (at < s.size() && IsDigit(s[at])) {
        // A digit that still failed to parse means the number is too large. With no digit the size
        // stays 0 and no damage is noted.
        f.sizeDamaged = true;
        if (damage) damage->push_back({s.substr(at, fieldEnd - at), "size out of range"});
      }
    }
    f.versionStart = fieldEnd;
  }
  size_t question = s.find('?', f.versionStart);
  // The versions end at the '?' even when the history behind it is damaged, so its text cannot get
  // into the last version.
  f.versionEnd = question == std::string::npos ? s.size() : question;
  if (question != std::string::npos) {
    if (HasHistoryTail(s))
      f.historyStart = question;
    else if (damage)
      damage->push_back({s.substr(question), "presence history damaged"});
  }
  return f;
}

void AppendEntryFields(std::string& line, DWORD crc, LONGLONG size) {
  line += "||";
  if (crc != 0) line += FormatHex8(static_cast<int>(crc)).str();
  line += ',';
  line += Int64ToString(size).str();
}

// ---- Presence history

void ParsePresenceDays(const std::string& s, size_t start, bool stopAtBadShape, std::vector<DayRange>& out) {
  out.clear();
  // A range is 14 characters: '?', six digits, '-', six digits. The step stays on that grid after
  // a bad piece, so a single missing character puts the ranges behind it out of shape as well.
  for (size_t i = start; i + 14 <= s.size(); i += 14) {
    if (s[i] != '?' || s[i + 7] != '-') {
      if (stopAtBadShape) break;
      continue;
    }
    DayNumber a = ParseYyMmDd(s.data() + i + 1);
    DayNumber b = ParseYyMmDd(s.data() + i + 8);
    // A wrong date is skipped whatever stopAtBadShape says; that flag only concerns the '?' and
    // '-' positions.
    if (a < 0 || b < 0) continue;
    if (b < a) std::swap(a, b);
    out.push_back({a, b});
  }
}

std::string WholePresenceRanges(const std::string& s, size_t start, std::vector<EntryDamage>* damage) {
  std::string kept;
  std::string lost;  // the damaged pieces next to each other, noted as one
  for (size_t i = start; i < s.size(); i += 14) {
    const bool whole = i + 14 <= s.size() && s[i] == '?' && s[i + 7] == '-' && ParseYyMmDd(s.data() + i + 1) >= 0 &&
                       ParseYyMmDd(s.data() + i + 8) >= 0;
    if (!whole) {
      // append takes no more than is left, so a rest shorter than 14 characters is collected here
      // too.
      lost.append(s, i, 14);
      continue;
    }
    // A whole range closes the run of damaged pieces before it, which keeps the notes in the order
    // of the text.
    if (!lost.empty() && damage) damage->push_back({lost, "presence history damaged"});
    lost.clear();
    kept.append(s, i, 14);
  }
  if (!lost.empty() && damage) damage->push_back({lost, "presence history damaged"});
  return kept;
}

std::vector<DateRange> ParsePresenceHistory(const std::string& s, bool stopAtBadShape) {
  std::vector<DayRange> days;
  ParsePresenceDays(s, 0, stopAtBadShape, days);
  std::vector<DateRange> ranges;
  for (const DayRange& r : days) {
    DateRange range{DateFromDay(r.first), DateFromDay(r.last)};
    // A day number that is a real date may still lie outside what DateValue can hold, hence this
    // second check.
    if (IsValid(range.first) && IsValid(range.last)) ranges.push_back(range);
  }
  return ranges;
}

void AppendPresenceDays(std::string& out, DayNumber first, DayNumber last) {
  out += '?';
  AppendDayText(out, first);
  out += '-';
  AppendDayText(out, last);
}

DayNumber LastPresenceDay(const std::string& history) {
  if (!HasHistoryTail(history)) return -1;
  return ParseYyMmDd(history.data() + history.size() - 6);
}

bool SetLastPresenceDay(std::string& history, DayNumber day) {
  // The new day is not compared with the start of the range. One before the start is written as
  // given, and ParsePresenceDays swaps the two on reading.
  if (LastPresenceDay(history) < 0 || day < 0) return false;
  history.resize(history.size() - 6);
  AppendDayText(history, day);
  return true;
}

void AppendPresenceRange(std::string& out, const DateValue& first, const DateValue& last) {
  char d1[7], d2[7];
  FormatShortDate(d1, first);
  FormatShortDate(d2, last);
  out += '?';
  out.append(d1, 6);
  out += '-';
  out.append(d2, 6);
}

// ---- Primary backups

namespace {
// Steps to the next field of a line: it drops everything up to the first blank. An empty result
// means there is no further field, which is how the older, shorter forms are noticed.
MyCString TrimmedAfterBlank(const MyCString& text) {
  int blank = text.Find(' ');
  if (blank < 0) return MyCString();
  MyCString rest(text.Mid(blank + 1));
  rest.TrimLeft();
  rest.TrimRight();
  return rest;
}

// "yyyy-mm-dd" naming a real date (never clamped into another one).
bool IsDateText(const MyCString& text) {
  const std::string& s = text.str();
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  // "2004-03-15" becomes "040315", so that IsStampText can check month and day.
  char shortForm[6] = {s[2], s[3], s[5], s[6], s[8], s[9]};
  return IsDigit(s[0]) && IsDigit(s[1]) && IsStampText(shortForm, false);
}
}  // namespace

bool IsPrimaryBackupsHeading(const MyCString& line) {
  return StartsWithNoCase(line, kPrimaryBackupsHeading) != FALSE;
}

bool ParsePrimaryBackupLine(const MyCString& text, PrimaryBackupLine& out) {
  out = PrimaryBackupLine();
  MyCString line = text;
  line.TrimLeft();
  line.TrimRight();
  // Date, blank and kind make 12 characters, so a line that stops after the kind is refused.
  if (line.GetLength() <= 12 || !IsDateText(line)) return false;
  out.date = DateValue(ParseDateTime(MyCString(line.Left(10))));
  if (!IsValid(out.date)) return false;
  // "2004-03-15 I 5120 0 A" is taken apart from the left: rest is "I 5120 0 A", then "5120 0 A"
  // once the kind is cut off; archived is "0 A", and the "A" after its blank sets
  // archivingPending.
  MyCString rest = TrimmedAfterBlank(line);
  out.full = !rest.IsEmpty() && rest[0] == 'F';
  rest = MyCString(rest.Mid(1));
  rest.TrimLeft();
  if (!rest.IsEmpty()) {
    int total = ParseIntStr(rest);
    out.hasVolume = true;
    out.volume = total > 0 ? static_cast<DWORD>(total) : 0;
  }
  MyCString archived = TrimmedAfterBlank(rest);
  if (!archived.IsEmpty()) {
    int value = ParseIntStr(archived);
    out.hasArchivedVolume = true;
    out.archivedVolume = value > 0 ? static_cast<DWORD>(value) : 0;
    out.archivingPending = TrimmedAfterBlank(archived).str().compare(0, 1, "A") == 0;
  }
  return true;
}

MyCString FormatPrimaryBackupLine(const PrimaryBackupLine& r) {
  DWORD total = r.volume < 1 ? 1 : r.volume;
  // Without a pending mark the archived volume is written as the full volume, whatever the field
  // holds. With one it is capped: 9000 of 5120 is written as 5120.
  DWORD archived = r.archivingPending ? (r.archivedVolume > total ? total : r.archivedVolume) : total;
  MyCString s;
  s.Format("%s %c %u %u%s", static_cast<LPCTSTR>(r.date.Format(0)), r.full ? 'F' : 'I', static_cast<unsigned>(total),
           static_cast<unsigned>(archived), r.archivingPending ? " A" : "");
  return s;
}

MyCString SetPrimaryBackupArchiveMark(const MyCString& text, bool toArchive) {
  const std::string& t = text.str();
  size_t i = t.find_first_not_of(' ');
  if (i == std::string::npos) return text;
  const std::string m = t.substr(i);
  const auto skip = [&](size_t at, bool blanks) {
    while (at < m.size() && (m[at] == ' ') == blanks) ++at;
    return at;
  };
  size_t at = m.size() < 10 ? m.size() : 10;
  // In "2004-03-15 I 5120 0 A" the four skips go from 10 over the blank to 11, over the kind to 12
  // and over the blank to 13. The volume is then [13, 17), and everything behind it is replaced.
  at = skip(skip(skip(skip(at, false), true), false), true);  // past the kind
  const size_t start = at;
  const size_t end = skip(start, false);
  if (start == end) return text;
  const std::string head = m.substr(0, end);
  return MyCString((toArchive ? head + " 0 A" : head + " " + m.substr(start, end - start)).c_str());
}

std::vector<MyCString> KeepNewerArchiveMarks(const std::vector<MyCString>& lines, const std::vector<MyCString>& stored) {
  std::vector<MyCString> kept;
  kept.reserve(lines.size());
  for (const MyCString& line : lines) {
    PrimaryBackupLine mine;
    // The line goes in before any test, so the result has one line for each input line in the same
    // order; the code below only replaces the last one.
    kept.push_back(line);
    // Only a line that still waits can be behind the stored one. One without " A" already counts
    // as archived in full.
    if (!ParsePrimaryBackupLine(line, mine) || !mine.hasVolume || !mine.hasArchivedVolume || !mine.archivingPending) continue;
    for (const MyCString& other : stored) {
      PrimaryBackupLine theirs;
      if (!ParsePrimaryBackupLine(other, theirs) || theirs.date != mine.date) continue;
      // The older form says nothing about archiving, so the line stays as it is. The first stored
      // line of the same date decides; later ones are not looked at.
      if (!theirs.hasArchivedVolume) break;
      if (!theirs.archivingPending) {
        kept.back() = SetPrimaryBackupArchiveMark(line, false);
      } else if (theirs.archivedVolume > mine.archivedVolume) {
        // The line up to its volume, then the volume archived so far, at most the whole.
        const MyCString head = SetPrimaryBackupArchiveMark(line, true);
        MyCString mark;
        mark.Format(" %u A", static_cast<unsigned>(std::min(theirs.archivedVolume, mine.volume)));
        // The 4 characters cut off are the " 0 A" that SetPrimaryBackupArchiveMark has just added.
        // "2004-03-15 I 5120 0 A" against a stored 2048 becomes "2004-03-15 I 5120 2048 A".
        kept.back() = MyCString(head.Left(head.GetLength() - 4)) + mark;
      }
      break;
    }
  }
  return kept;
}

int SharedLevels(const MyCString& name, const MyCString& previous, int& restStart) {
  const std::string& a = name.str();
  const std::string& b = previous.str();
  int level = 0;
  restStart = 0;
  // Only levels closed by a backslash in both names count, and letters must match in case.
  // "C:\Data\ab" after "C:\Data\ac" shares the backslashes at 2 and 7: level 2, restStart 8,
  // although the 'a' matches too.
  for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '\\') {
      ++level;
      restStart = static_cast<int>(i) + 1;
    }
  }
  return level;
}

}  // namespace dbformat
