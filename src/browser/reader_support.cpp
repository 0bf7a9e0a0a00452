/*
 * Tests names and relative paths before they may become nodes, reports lines or pieces left out,
 * and enters a kept version into the counts. The state shared with the readers is the
 * ReaderContext, whose message list may be null. NoteTakenVersion expects the version to be filled
 * in its slot already and uses PartOfDay to widen the part windows of the medium and of the scan.
 */
#include "browser/reader_support.h"

#include "catalog/database_lines.h"

bool IsSafeNodeName(std::string_view name) {
  if (name.empty() || name == std::string_view(".") || name == std::string_view("..")) return false;
  for (char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

bool IsSafeRelativePath(std::string_view path, bool emptyLast) {
  // `emptyLast` lets a wholly empty path through; "a\" leaves an empty last name behind its
  // backslash and is refused.
  if (path.empty()) return emptyLast;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('\\', start);
    if (slash == std::string_view::npos) {
      std::string_view last = path.substr(start);
      return (emptyLast && last.empty() && start == 0) || IsSafeNodeName(last);
    }
    if (!IsSafeNodeName(path.substr(start, slash - start))) return false;
    start = slash + 1;
  }
}

void ReportSkippedLine(ReaderContext& ctx, const MyCString& line) {
  ++ctx.SkippedLines;
  if (ctx.Messages) ctx.Messages->Add(MakeDataBaseFormatErrorLine(line));
}

void ReportDamagedPieces(ReaderContext& ctx, const std::string& file, const std::vector<dbformat::EntryDamage>& damage) {
  if (!ctx.Messages) return;
  for (const dbformat::EntryDamage& d : damage) {
    MyCString text;
    text.Format("%s   Damaged entry in Data Base File >%s< left out: file >%s<, %s",
                static_cast<LPCTSTR>(MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"))),
                static_cast<LPCTSTR>(ctx.PartPath), file.c_str(), dbformat::DescribeDamage(d).c_str());
    ctx.Messages->Add(text);
  }
}

int PartOfDay(DayNumber day) {
  if (day < 0) return -1;
  const CivilDate c = CivilFromDays(day);
  // March 2024 gives 22 * 4 + 0 - 3 = 85. Days before October 2002 fall into part 0, while a
  // negative day has already been answered with -1.
  const int part = (c.year - 2002) * 4 + (c.month - 1) / 3 - 3;  // October 2002 is part 0
  return part < 0 ? 0 : part;
}

void NoteTakenVersion(IndexEditor& ed, ReaderContext& ctx, SourcePathStatistics& stats, VersionSlot slot,
                      bool addToMediumList) {
  const CIndexVersion& v = ed.Version(slot);
  ed.CountVersionAdded();
  if (v.Medium == kMediumPrimary) {
    ++stats.PrimaryCount;
    // A version dated kDay1980 is counted but does not move the earliest date.
    if (v.BackupDate != kDay1980 && v.BackupDate < stats.EarliestPrimary) stats.EarliestPrimary = v.BackupDate;
  } else if (v.Medium > 0) {
    ++stats.ExternalCount;
    if (v.BackupDate != kDay1980 && v.BackupDate < stats.EarliestExternal) stats.EarliestExternal = v.BackupDate;
  }
  // The part is worked out only where a medium's window needs it (not for each primary version).
  int part = -1;
  if (v.Medium >= 0) {
    ArchiveMediumRecord* medium = ctx.Medium ? ctx.Medium : ed.Medium(v.Medium);
    if (medium) {
      part = PartOfDay(v.BackupDate);
      if (part < medium->FirstPart) medium->FirstPart = part;
      if (part > medium->LastPart) medium->LastPart = part;
      if (addToMediumList) ed.AddWorkingVersion(medium->Index, slot);
    }
  }
  if (ctx.Medium) {
    // Still -1 for a version with a negative Medium, which the block above passes over.
    if (part < 0) part = PartOfDay(v.BackupDate);
    if (part < ctx.RequestedFirstPart) ctx.RequestedFirstPart = part;
    if (part > ctx.RequestedLastPart) ctx.RequestedLastPart = part;
  }
}
