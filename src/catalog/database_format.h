#pragma once
// The line kinds of a backup database part, each with one parser and one builder; every program
// that reads or rewrites a part goes through these, so the format lives in one place:
//
//   "#2 Chronoarchive Database"                first line, with the format number
//   "Source Path:        C:\Data"              header lines ("Key:" padded to 20 characters)
//   "2004-03-15 I 5120 0 A"                    primary backups (date, kind, volume, archived,
//                                              archiving pending)
//   "<level>name||<crc>,<size>|<versions>?<presence>"   entries: the fields after the name
//   "|*yymmdd:hhmm>yymmdd[Z<part>]"            one version ("*" stored, " " reference, "E"
//                                              failed, "<n>," an archiving state)
//   "?yymmdd-yymmdd"                           one range of the presence history
//   "# <EOF>"                                  the last line
//
// The level prefix and entry names are in catalog/database_lines.h. Parsers never clamp a bad
// value into a good one: a field that does not have its form makes the line (or the version) a
// format error that the caller reports.
#include <string>
#include <unordered_map>
#include <vector>

#include "base/date_time.h"
#include "base/day_numbers.h"
#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

namespace dbformat {

constexpr int kFormatNumber = 2;
// Parts of a newer format than this program writes are not rewritten (their lines may hold
// fields it does not know).
inline bool IsKnownFormat(int format) { return format <= kFormatNumber; }
constexpr const char* kHeaderText = "Chronoarchive Database";
constexpr const char* kEndLine = "# <EOF>";
constexpr const char* kExternalMediaHeading = "# External Media:";
constexpr const char* kPrimaryBackupsHeading = "# Primary Backups:";
constexpr const char* kCopyRunsHeading = "# Copy Runs:";
constexpr const char* kFilesHeading = "# Files:";

// FALSE for the invalid date (MinimumTime).
inline bool IsValid(const CTime& t) { return t.GetTime() != MinimumTime.GetTime(); }
// The write time a line keeps for a file: the first minute of the system's years stands for "no
// time", so a file written at or before it (1970-01-01, as unpacked archives carry it, or a time
// the system cannot hold) is kept as of the minute after, which reads back as a version.
inline TimeValue KeptFileTime(const TimeValue& t) {
  return t.GetTime() <= MinimumTime.GetTime() ? TimeValue(MinimumTime.GetTime() + 60) : t;
}

// ---- First line
MyCString FormatFirstLine();
// The format number of a first line; -1 when the line carries none (then the entries are read
// in the current form).
int ParseFormatNumber(const MyCString& line);
bool HasHeaderText(const MyCString& line);

// ---- Lines kept as read
// A line the writer copies back as it was read (an external-media or copy-run line, a root's
// text), with every LF inside it turned into a blank: the reader ends lines at CR only, so a
// written LF would stay inside the line for it, but not for a reader that also ends lines at
// LF; a part never holds one.
MyCString KeptLineText(const MyCString& line);

// ---- Root lines
// "*" + a source path, read back as the same path: the reader trims white space off a line's end
// and takes one backslash off a root, so a path that ends in white space is written with a
// backslash after it. An LF turns into a blank as in KeptLineText.
MyCString FormatRootLine(const MyCString& root);

// ---- Header lines
MyCString FormatHeaderLine(const char* key, const MyCString& value);
// FALSE for a line without ':'; the value is trimmed.
bool ParseHeaderLine(const MyCString& line, MyCString& key, MyCString& value);

// ---- Versions
// Version states as written: stored "*", reference " ", failed "E", or a positive archiving state.
constexpr int kVersionStored = 0;
constexpr int kVersionReference = -1;
constexpr int kVersionFailed = -2;

struct VersionEntry {
  int state = kVersionStored;
  TimeValue fileTime;   // the file's modification time, to the minute
  DateValue backupDate;
  short zipPart = -1;   // -1: not in a ZIP archive
};

// "|" + mark + "yymmdd:hhmm" + ">" + "yymmdd" [+ "Z" + part]. `reference` writes the mark " ".
void AppendVersionEntry(std::string& line, const VersionEntry& v, bool reference);

// One version as calendar numbers: what a reader of millions of versions keeps (no clock call
// per version). Same marks and rules as VersionEntry.
struct VersionStamp {
  int state = kVersionStored;
  MinuteNumber fileMinute = -1;
  DayNumber backupDay = -1;
  short zipPart = -1;
};
// The same line piece as AppendVersionEntry, from the calendar numbers.
void AppendVersionStamp(std::string& line, const VersionStamp& v, bool reference);

// A piece of an entry line that a reader leaves out, and why: a damaged piece costs only itself
// (a version its version, a CRC or size its field), never the rest of the line.
struct EntryDamage {
  std::string piece;  // the text left out
  const char* what;   // "version mark out of range", ...
};
// "version >|4294967308,...<: version mark out of range": the damage as one message text.
std::string DescribeDamage(const EntryDamage& damage);

// The versions in s[start, end) in `out` (cleared first); a version that does not have its form
// or holds a number beyond its field's range is left out alone, noted in `damage` when given.
// TRUE when every version was kept. The one tokenizer of the version field.
bool ParseVersionStamps(const std::string& s, size_t start, size_t end, std::vector<VersionStamp>& out,
                        std::vector<EntryDamage>* damage = nullptr);
// Where each version of s[start, end) lies: [first, second) from its '|' to the next '|' or '?'.
void SplitVersionPieces(const std::string& s, size_t start, size_t end, std::vector<std::pair<size_t, size_t>>& out);
// One version piece s[begin, end) (from its '|'); FALSE with `what` when it is left out.
bool ParseVersionPiece(const std::string& s, size_t begin, size_t end, VersionStamp& v, const char*& what);

// Parses the versions of one entry into time values without a clock call per version. Backup
// dates repeat on nearly every line of a part, so the parser keeps each date it has read once. A
// file time is its day's first minute plus the time of day: exact on every day whose 00:00 and
// 23:59 lie 23 h 59 min apart (no clock change), which is looked at once per day; on the other
// days each time is converted on its own.
class VersionParser {
 public:
  // The versions in s[start, end) in `out` (cleared first); a damaged version is left out
  // alone and noted in `damage` when given. TRUE when every version was kept.
  bool Parse(const std::string& s, size_t start, size_t end, std::vector<VersionEntry>& out,
             std::vector<EntryDamage>* damage = nullptr);

 private:
  struct DayStart {
    time_t first = 0;    // 00:00 of the day (as the system's range holds it)
    bool plain = false;  // no clock change between 00:00 and 23:59
  };
  TimeValue FileTime(MinuteNumber minute);

  std::unordered_map<DayNumber, DateValue> dates_;
  std::unordered_map<DayNumber, DayStart> days_;
  std::vector<VersionStamp> stamps_;
};

// "yymmdd" (and with `withTime` ":hhmm") naming a real date and time.
bool IsStampText(const char* p, bool withTime);

// ---- Entry fields
struct EntryFields {
  bool hasCrc = false;     // FALSE as well for a CRC beyond 32 bits (noted as damage)
  DWORD crc = 0;
  ULONGLONG size = 0;
  size_t versionStart = 0;         // the first '|' of the versions (or the end)
  size_t versionEnd = 0;           // the '?' of the presence history (or the end)
  size_t historyStart = std::string::npos;  // the presence history when it has its form
  bool sizeDamaged = false;  // a size beyond 64 bits: read as 0 (unknown)
  bool crcDamaged = false;
};
// The fields of an entry line from `boundary` (where ReadDataBaseEntry says they begin);
// format 0 lines have no CRC and size. A CRC or size beyond its range, and a presence history
// that does not have its form, are noted in `damage` (when given) and left out; the versions
// stay.
EntryFields ParseEntryFields(const std::string& s, size_t boundary, int format,
                             std::vector<EntryDamage>* damage = nullptr);
// "||" + CRC in hex (none for 0) + "," + size.
void AppendEntryFields(std::string& line, DWORD crc, LONGLONG size);

// ---- Presence history
struct DateRange {
  DateValue first;
  DateValue last;
};
// The ranges of "?yymmdd-yymmdd..." with valid dates, each turned round when its start lies after
// its end. `stopAtBadShape` ends at the first piece without the range shape.
std::vector<DateRange> ParsePresenceHistory(const std::string& s, bool stopAtBadShape);
// The same from position `start` of `s`, as day numbers (the one tokenizer of the history).
struct DayRange {
  DayNumber first;
  DayNumber last;
};
void ParsePresenceDays(const std::string& s, size_t start, bool stopAtBadShape, std::vector<DayRange>& out);
// The history from position `start` of `s` with its whole ranges as written: a piece without the
// range shape or with a date that is no date, and a rest shorter than a range, are noted in
// `damage` and left out (a reader skips them too).
std::string WholePresenceRanges(const std::string& s, size_t start, std::vector<EntryDamage>* damage);
void AppendPresenceRange(std::string& out, const DateValue& first, const DateValue& last);
void AppendPresenceDays(std::string& out, DayNumber first, DayNumber last);
// The last day of a history that ends in a range; -1 when it does not (empty or damaged).
DayNumber LastPresenceDay(const std::string& history);
// Moves the end of the history's last range to `day`; FALSE (unchanged) when it ends in none.
bool SetLastPresenceDay(std::string& history, DayNumber day);

// ---- Primary backups
// The line that opens the section: it begins with the heading (letters in any case). A line
// that only holds the heading further on (an external-media line, say) opens nothing.
bool IsPrimaryBackupsHeading(const MyCString& line);
struct PrimaryBackupLine {
  DateValue date;
  bool full = false;            // "F", else "I"
  bool hasVolume = false;
  DWORD volume = 0;
  bool hasArchivedVolume = false;  // the older form lacks it
  DWORD archivedVolume = 0;
  bool archivingPending = false;   // " A"
};
// FALSE for a line that is no primary-backup line (too short, no valid date).
bool ParsePrimaryBackupLine(const MyCString& line, PrimaryBackupLine& out);
// Writes the volume at least 1 and the archived volume at most the volume.
MyCString FormatPrimaryBackupLine(const PrimaryBackupLine& line);
// The line with its archive mark set anew by hand, leading blanks dropped: day, kind and volume
// as written, then " 0 A" when the whole day is to be archived, else the volume again (all of
// it counts as archived, nothing waits). A line without a volume field comes back unchanged.
MyCString SetPrimaryBackupArchiveMark(const MyCString& line, bool toArchive);
// The lines with the archive marks of `stored` (the section as a part on disk holds it) where
// those went further: a day that the lines show waiting (" A") and `stored` shows archived in
// full takes the full mark, one that `stored` shows archived further takes that volume. A writer
// holding older lines so never takes back what an archiving run marked meanwhile; marks are not
// lowered this way.
std::vector<MyCString> KeepNewerArchiveMarks(const std::vector<MyCString>& lines, const std::vector<MyCString>& stored);

// A decimal number at `at` of a header or run line, or `fallback` when there is none or it lies
// beyond an int.
int BoundedIntAt(const MyCString& text, int at, int fallback);

// The level count and the name rest of `name` against the previous name of the same source path.
int SharedLevels(const MyCString& name, const MyCString& previous, int& restStart);

}  // namespace dbformat
