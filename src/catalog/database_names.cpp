/*
 * Turns dates into quarterly part numbers and names, and builds and lists the date directories
 * beside them. Parts count quarters from October 2002, and the index, start and tag calculations
 * must agree on that origin, or a part would be looked up under another quarter's name. Path
 * helpers add the separator through WithSeparator, so local and FTP destinations share the same
 * code.
 */
#include "catalog/database_names.h"

#include "base/date_directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"

namespace {

// The quarter of a year and month, counted from October 2002; 0 before that.
int QuarterIndex(int year, int month) {
  // May 2026 gives (288 + 5 - 10) / 3 = 94.
  const int q = ((year - 2002) * 12 + month - 10) / 3;
  return q > 0 ? q : 0;
}

}  // namespace

// ---- Parts ----

MyCString MakeDataBasePartTag(int part) {
  if (part < 0) part = 0;
  // The shift by 3 makes part 0 a fourth quarter: part 94 gives a = 97, so year 2026 and digit 2,
  // "26-2".
  const int a = part + 3;
  MyCString tag;
  tag.Format("%02d-%c", (2002 + a / 4) % 100, static_cast<char>('1' + a % 4));
  return tag;
}

MyCString MakeDataBaseFileName(int part) {
  return MyCString(kDataBaseFilePrefix) + MakeDataBasePartTag(part) + kDataBaseFileExtension;
}

MyCString MakeDataBasePartTagOfDate(const TimeValue& date) { return MakeDataBasePartTag(GetDataBasePartIndex(date)); }

TimeValue GetDataBasePartStart(int part) {
  if (part < 0) part = 0;
  const int month = 3 * part + 9;  // months from January 2002, from 0
  return TimeValue(2002 + month / 12, month % 12 + 1, 1, 0, 0, 0, -1);
}

int GetDataBasePartIndex(const TimeValue& date) {
  if (date == MinimumTime) return -1;
  // The start of every part up to the one after today's, built once.
  static const std::vector<time_t> starts = [] {
    TimeValue now = GetCurrentDateTime();
    // Two more than the current index, so the last entry is the start of the next quarter.
    const int count = QuarterIndex(now.GetYear(), now.GetMonth()) + 2;
    std::vector<time_t> table;
    table.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) table.push_back(GetDataBasePartStart(i).GetTime());
    return table;
  }();
  const time_t t = date.GetTime();
  int i = static_cast<int>(starts.size()) - 1;
  // Stops at index 0, so dates before the first part belong to it too.
  if (t < starts[static_cast<size_t>(i)]) {
    while (i > 0 && t < starts[static_cast<size_t>(i)]) --i;
    return i;
  }
  // Dates past the table are calculated, so a table built in an earlier quarter still gives
  // correct results.
  return QuarterIndex(date.GetYear(), date.GetMonth());
}

// ---- Date directories ----

MyCString WithSeparator(const MyCString& path) {
  MyCString p = path;
  if (p.IsEmpty()) return p;
  const char last = p.GetAt(p.GetLength() - 1);
  if (last != '\\' && last != '/') p += FileSystemFor(p).Separator();
  return p;
}

MyCString AppendDateDir(const MyCString& path, const TimeValue& date) {
  return WithSeparator(path) + MakeDateDirName(date) + FileSystemFor(path).Separator();
}

MyCString MakeMonthPattern(const MyCString& destination, int year, int month) {
  MyCString pattern;
  pattern.Format("%4d-%02d-*", year, month);
  return WithSeparator(destination) + pattern;
}

MyCString GetDateDirInfoFile(const MyCString& directory, BOOL& zip) {
  const MyCString dir = WithSeparator(directory);
  // The caller's wish is saved first because `zip` is also the result.
  const bool lookForZip = zip != FALSE;
  zip = FALSE;
  if (lookForZip && ExistsOnDisk(dir + kZipDataBaseCopyName, FALSE)) {
    zip = TRUE;
    return kZipDataBaseCopyName;
  }
  for (const char* name : {kControlFileName, kAutoBackupFileName})
    if (ExistsOnDisk(dir + name, FALSE)) return name;
  return MyCString();
}

MyCString GetDateDirInfoFile(const MyCString& directory) {
  BOOL zip = TRUE;
  return GetDateDirInfoFile(directory, zip);
}

void ListDateDirs(const MyCString& pattern, TimeArray& dates) {
  std::vector<FileStatus> entries;
  FileSystemFor(pattern).List(pattern, &entries, kAllEntries);
  for (const FileStatus& d : entries) {
    if (!d.IsFolder() || !IsDateDirName(d.name)) continue;
    DateValue date;
    date.SetFromText(d.name);
    // A name can have the right form and still give no valid date; such folders are dropped.
    if (date != DateValue(MinimumTime)) dates.InsertSorted(date);
  }
}
