#pragma once
// The days to archive: one row per backup day over the primary-backup lines of the considered
// database records, with the day's stored volume and how much of it is archived; the user ticks
// the days that are still to be archived, and OK rewrites the archive marks of their lines.
//
// Rows are addressed by the order in which they were added (newest day first), never by their
// position on screen, which a header sort changes. A row is checked (archive the day), unchecked
// (archive nothing more of it) or, for a day partly archived and still waiting, marked (archive
// only the part not yet archived).
#include <unordered_map>
#include <vector>

#include "base/day_numbers.h"
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"

class SourcePathIndexRecord;
class SourcePathRecord;
class VersionIndex;
class StoredVolume;
class PrimaryBackupsUpdate;

namespace pages {

enum class DayMark { kUnchecked, kChecked, kMarked };

struct ArchiveDay {
  DayNumber day = -1;
  long long total = 0;     // kB stored on the day over all considered records
  long long archived = 0;  // kB of it archived (a line without the waiting mark counts whole)
  bool partlyArchived = false;
  bool toArchive = false;  // some line of the day waits for archiving
};

class ArchiveDayList {
 public:
  // The days of every line of the records, newest first.
  void Fill(const std::vector<const CStringList*>& records);
  const std::vector<ArchiveDay>& Days() const { return days_; }
  int RowOf(DayNumber day) const;
  // The rows as they open: marked when partly archived and waiting, else checked when waiting
  // (today only with `archiveToday`), else unchecked.
  std::vector<DayMark> InitialMarks(DayNumber today, bool archiveToday) const;
  // The list text of a row: the day on screen, a tab, the total in kB grouped by thousands.
  MyCString RowText(int row) const;
  // kB the marks would archive: a checked day whole, a marked one its part not yet archived.
  long long Volume(const std::vector<DayMark>& marks) const;
  // Waiting days the user left neither checked nor marked, today not counted.
  int UnmarkedWaitingDays(const std::vector<DayMark>& marks, DayNumber today) const;
  // Partly archived waiting days that are no longer marked, oldest first: their record of what
  // is archived goes.
  std::vector<int> ResetRows(const std::vector<DayMark>& marks) const;
  // Rewrites the archive marks of the lines by their day's row (marked rows and unknown days
  // stay); a line of today stays when its row is unchecked. `includeToday` becomes the check of
  // today's row when there is one. TRUE when a line changed.
  bool MarkLines(CStringList& lines, const std::vector<DayMark>& marks, DayNumber today, bool& includeToday) const;

 private:
  std::vector<ArchiveDay> days_;
  std::unordered_map<DayNumber, int> rows_;
};

// The version index's records whose job is one of `jobs` (the job list and the old jobs: those
// the waiting volume counts and the archiving run visits); with `selectedOnly` only those whose
// job is selected for archiving. The records live as long as the index keeps them.
std::vector<SourcePathIndexRecord*> ConsideredRecords(VersionIndex& index, const std::vector<SourcePathRecord*>& jobs,
                                                      bool selectedOnly);

// Deletes the list of archived files of each reset day in each record's destination. The path
// is built from the destination and the day's own name, and nothing is deleted through a link
// or outside the destination. Then the FTP sessions of this thread are closed.
void ResetArchiveRecords(const std::vector<SourcePathIndexRecord*>& records, const ArchiveDayList& days,
                         const std::vector<int>& resetRows);

// OK of the day selection: the lines of the records change under the index's exclusive lock,
// the stored volume is computed again by the one computation, and the changed records' databases
// get their primary-backup section rewritten. `includeToday` in: the option "archive today's
// backups", out: its new value. The changed records are returned.
std::vector<SourcePathIndexRecord*> ApplyArchiveDays(VersionIndex& index, const std::vector<SourcePathIndexRecord*>& records,
                                                     const ArchiveDayList& days, const std::vector<DayMark>& marks,
                                                     DayNumber today, bool& includeToday, StoredVolume* volume,
                                                     PrimaryBackupsUpdate* rewrite);

}  // namespace pages
