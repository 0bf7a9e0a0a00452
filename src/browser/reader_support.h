#pragma once
// What the readers of database parts and control files share: the scan state they are handed,
// the check that keeps names read from files inside their tree, and the bookkeeping of a taken
// version.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"
#include "browser/version_index.h"
#include "catalog/database_format.h"

// Progress of the running scan: the reader moves `Shown` towards `Ceiling` in even steps.
struct ScanProgress {
  double Shown = 0;
  double Ceiling = 0;
  double PartStep = 0;
};

// The scan's state handed to a reader (the browser's CurrentDataBaseNode, CurrentMedium, ...).
struct ReaderContext {
  uint16_t Node = 0;                         // reference of the database node being read
  ArchiveMediumRecord* Medium = nullptr;     // set: medium mode (external scan)
  const std::atomic<bool>* UserStop = nullptr;
  ScanProgress* Progress = nullptr;
  StringArray* Messages = nullptr;           // format errors, for the scan's messages
  int RequestedFirstPart = 9999;             // widened in the medium mode
  int RequestedLastPart = -1;
  int SkippedLines = 0;                      // lines left out as format errors
  MyCString PartPath;                        // the part being read, for the messages
  // A folder or file (drive form, without a trailing backslash) the read is limited to: the
  // entries outside it are passed over before their fields are read. Empty: every entry.
  std::string Scope;
  // The read takes the entries' folders alone, for a first view while the rest is read: no
  // files, versions or header lists. The file lines of a folder are passed over unread.
  bool FoldersOnly = false;

  bool Stopped() const { return UserStop && UserStop->load(); }
};

// A directory or file name read from a file that may become a node: not empty, not "." or
// "..", and without '\', '/', ':', NUL or another control character.
bool IsSafeNodeName(std::string_view name);
// Every component of a relative path is a safe node name (the last one may be empty when
// `emptyLast`: the source path is a single file).
bool IsSafeRelativePath(std::string_view path, bool emptyLast);

// Counts and reports a line left out.
void ReportSkippedLine(ReaderContext& ctx, const MyCString& line);
// Reports each damaged piece of an entry line left out (the rest of the line is kept).
void ReportDamagedPieces(ReaderContext& ctx, const std::string& file, const std::vector<dbformat::EntryDamage>& damage);

// The database part (quarter from October 2002) of a day, without a clock call.
int PartOfDay(DayNumber day);

// After a version was kept: counts, statistics, the medium's part window and (with
// `addToMediumList`) the medium's working list.
void NoteTakenVersion(IndexEditor& ed, ReaderContext& ctx, SourcePathStatistics& stats, VersionSlot slot,
                      bool addToMediumList);
