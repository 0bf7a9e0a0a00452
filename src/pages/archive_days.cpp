/*
 * Groups primary-backup lines by day and turns the user's choice per day back into archive marks
 * on those lines. Fill builds the rows, InitialMarks proposes one mark per row, and the other
 * methods read a marks vector parallel to those rows, so marks are valid only until the next Fill.
 * ApplyArchiveDays runs MarkLines over the records under the index lock, then starts the follow-up
 * work; ResetArchiveRecords deletes the archived-files lists of the days given by ResetRows.
 */
#include "pages/archive_days.h"

#include <algorithm>

#include "base/date_texts.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "browser/primary_backups_rewrite.h"
#include "browser/stored_volume.h"
#include "browser/version_index.h"
#include "catalog/database_format.h"
#include "catalog/destination_files.h"
#include "catalog/index_records.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/path_checks.h"
#include "platform/files/files.h"
#include "settings/source_path_record.h"

namespace pages {

namespace {

// Needs ten characters after leading blanks, the length of 2024-05-01; otherwise -1. The npos test
// comes first, so the subtraction cannot wrap.
DayNumber LineDay(const MyCString& line) {
  const std::string& t = line.str();
  const size_t i = t.find_first_not_of(' ');
  return i == std::string::npos || t.size() - i < 10 ? -1 : ParseIsoDay(t.c_str() + i);
}

}  // namespace

// Two passes: the first finds the days, so that row numbers are final before the second adds up
// volumes. A day whose lines have no volume still gets a row, with total 0.
void ArchiveDayList::Fill(const std::vector<const CStringList*>& records) {
  days_.clear();
  rows_.clear();
  std::vector<DayNumber> dates;
  for (const CStringList* lines : records)
    for (POSITION p = lines->GetHeadPosition(); p;) {
      const DayNumber day = LineDay(lines->GetNext(p));
      if (day >= 0) dates.push_back(day);
    }
  std::sort(dates.begin(), dates.end(), std::greater<>());
  // unique drops only neighbours, hence the sort before it.
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  days_.resize(dates.size());
  for (size_t r = 0; r < dates.size(); ++r) {
    days_[r].day = dates[r];
    rows_[dates[r]] = static_cast<int>(r);
  }
  for (const CStringList* lines : records)
    for (POSITION p = lines->GetHeadPosition(); p;) {
      const MyCString& line = lines->GetNext(p);
      dbformat::PrimaryBackupLine parsed;
      const int row = RowOf(LineDay(line));
      if (row < 0 || !dbformat::ParsePrimaryBackupLine(line, parsed) || !parsed.hasVolume) continue;
      ArchiveDay& d = days_[static_cast<size_t>(row)];
      d.total += parsed.volume;
      // A waiting line of 500 kB with 200 archived and a line of 300 kB not waiting give total
      // 800, archived 500 and both flags. A fully archived day also has partlyArchived set, so the
      // flag means "partly" only together with toArchive.
      if (parsed.archivingPending) {
        d.toArchive = true;
        if (parsed.archivedVolume != 0) d.partlyArchived = true;
        d.archived += parsed.archivedVolume;
      } else {
        d.partlyArchived = true;
        d.archived += parsed.volume;
      }
    }
}

// -1 for a day without a row, which includes LineDay's -1, as Fill enters no negative day.
int ArchiveDayList::RowOf(DayNumber day) const {
  auto it = rows_.find(day);
  return it == rows_.end() ? -1 : it->second;
}

std::vector<DayMark> ArchiveDayList::InitialMarks(DayNumber today, bool archiveToday) const {
  std::vector<DayMark> marks(days_.size(), DayMark::kUnchecked);
  for (size_t r = 0; r < days_.size(); ++r) {
    const ArchiveDay& d = days_[r];
    // Comes before the test for today: a partly archived today opens marked even without
    // archiveToday.
    if (d.partlyArchived && d.toArchive)
      marks[r] = DayMark::kMarked;
    else if (d.toArchive && (archiveToday || d.day != today))
      marks[r] = DayMark::kChecked;
  }
  return marks;
}

// The row is not checked against the list; it must come from the current Fill.
MyCString ArchiveDayList::RowText(int row) const {
  const ArchiveDay& d = days_[static_cast<size_t>(row)];
  // The grouping takes an int, so larger totals show as 2147483647 instead of wrapping.
  const int total = static_cast<int>(std::min<long long>(d.total, 0x7FFFFFFF));
  // Aligned, so that the column sorts by size as text.
  const MyCString grouped = IntToStringGroupedAligned(&total, 10);
  return FormatDateForDisplay(DateFromDay(d.day)) + "\t" + grouped + " kB";
}

// For a day with total 800 and archived 500, marked adds 300, checked 800 and unchecked nothing.
long long ArchiveDayList::Volume(const std::vector<DayMark>& marks) const {
  long long sum = 0;
  for (size_t r = 0; r < days_.size() && r < marks.size(); ++r) {
    if (marks[r] == DayMark::kMarked) sum += days_[r].total - days_[r].archived;
    if (marks[r] == DayMark::kChecked) sum += days_[r].total;
  }
  return sum;
}

int ArchiveDayList::UnmarkedWaitingDays(const std::vector<DayMark>& marks, DayNumber today) const {
  int k = 0;
  for (size_t r = 0; r < days_.size() && r < marks.size(); ++r)
    if (days_[r].toArchive && marks[r] == DayMark::kUnchecked && days_[r].day != today) ++k;
  return k;
}

std::vector<int> ArchiveDayList::ResetRows(const std::vector<DayMark>& marks) const {
  std::vector<int> rows;
  // Rows run newest first, so counting down gives the oldest first. Checked and unchecked rows
  // both qualify: the first archives the whole day again, the second drops it.
  for (size_t r = days_.size(); r-- > 0;)
    if (days_[r].partlyArchived && days_[r].toArchive && r < marks.size() && marks[r] != DayMark::kMarked)
      rows.push_back(static_cast<int>(r));
  return rows;
}

bool ArchiveDayList::MarkLines(CStringList& lines, const std::vector<DayMark>& marks, DayNumber today,
                               bool& includeToday) const {
  bool changed = false;
  for (POSITION p = lines.GetHeadPosition(); p;) {
    // GetNext moves p on, but SetAt needs the position of this line.
    const POSITION at = p;
    const MyCString& line = lines.GetNext(p);
    const int row = RowOf(LineDay(line));
    if (row < 0 || static_cast<size_t>(row) >= marks.size() || marks[static_cast<size_t>(row)] == DayMark::kMarked)
      continue;
    const bool checked = marks[static_cast<size_t>(row)] == DayMark::kChecked;
    const bool isToday = days_[static_cast<size_t>(row)].day == today;
    // Set before the line may be skipped, so unchecking today turns the option off though today's
    // lines keep their marks. A list without a line of today leaves it alone.
    if (isToday) includeToday = checked;
    if (isToday && !checked) continue;
    MyCString trimmed = line;
    trimmed.TrimLeft();
    const MyCString marked = dbformat::SetPrimaryBackupArchiveMark(line, checked);
    // Compared without leading blanks, so that indentation alone does not count as a change and
    // cause a database rewrite.
    if (marked != trimmed) {
      lines.SetAt(at, marked);
      changed = true;
    }
  }
  return changed;
}

std::vector<SourcePathIndexRecord*> ConsideredRecords(VersionIndex& index, const std::vector<SourcePathRecord*>& jobs,
                                                      bool selectedOnly) {
  std::vector<SourcePathIndexRecord*> records;
  IndexReader view = index.Read();
  // Node numbers start at 1 and include the count.
  for (size_t i = 1; i <= view.DataBaseNodeCount(); ++i) {
    SourcePathIndexRecord* node = view.DataBaseNode(static_cast<uint16_t>(i));
    if (!node || !node->Job || std::find(jobs.begin(), jobs.end(), node->Job) == jobs.end()) continue;
    if (!selectedOnly || node->Job->SelectedInDialog) records.push_back(node);
  }
  return records;
}

void ResetArchiveRecords(const std::vector<SourcePathIndexRecord*>& records, const ArchiveDayList& days,
                         const std::vector<int>& resetRows) {
  for (const SourcePathIndexRecord* record : records) {
    const MyCString destination = GetWithTrailingBackslash(record->DestPath);
    // Skips an empty destination or a lone backslash, from which no path may be built.
    if (destination.GetLength() <= 1) continue;
    FileSystem& fs = FileSystemFor(destination);
    for (int row : resetRows) {
      const MyCString dateDir = destination + FormatIsoDay(days.Days()[static_cast<size_t>(row)].day);
      const MyCString list = dateDir + "\\" + kArchivedFilesName;
      if (!IsPathInside(destination, list)) continue;
      FileStatus dir;
      // A date directory that is missing, is a file or is a link is passed over, so the deletion
      // cannot be led elsewhere.
      if (!fs.Stat(dateDir, &dir) || !dir.IsFolder() || (dir.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
      FileStatus file;
      if (fs.Stat(list, &file) && (file.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
      DeleteFile_(list, 100);
    }
  }
  // Once after the loop, so that all records can share the sessions.
  EndThreadSessions();
}

std::vector<SourcePathIndexRecord*> ApplyArchiveDays(VersionIndex& index, const std::vector<SourcePathIndexRecord*>& records,
                                                     const ArchiveDayList& days, const std::vector<DayMark>& marks,
                                                     DayNumber today, bool& includeToday, StoredVolume* volume,
                                                     PrimaryBackupsUpdate* rewrite) {
  std::vector<SourcePathIndexRecord*> changed;
  {
    // This scope releases the exclusive lock before the volume update and the rewrite are started.
    IndexEditor edit = index.Edit();
    // A record no longer in the index is passed over before its lines are touched.
    for (SourcePathIndexRecord* record : records)
      if (edit.DataBaseNodeRef(record) != 0 && days.MarkLines(record->PrimaryBackupLines, marks, today, includeToday)) changed.push_back(record);
  }
  // Requested even when no line changed, while the rewrite needs changed records; either pointer
  // may be null.
  if (volume) volume->RequestStoredVolumeUpdate(true, false);
  if (rewrite && !changed.empty()) rewrite->Start(changed);
  return changed;
}

}  // namespace pages
