#pragma once
// One day of one job onto the medium: the day's names and its folder on the medium, the copy of
// its tree (day_tree_copy.h), its database and control file last (deferred_copies.h), and
// undoing a day that does not fit. The day's archived-file list (archived_file_list.h) names what
// earlier media hold and what this one takes.
//
// The day reads the medium as it found it and returns what it decided (DayResult): the medium
// takes it over, and the changes to the backup destination wait there until the medium succeeded.
#include <memory>
#include <vector>

#include "archiving/archived_file_list.h"
#include "archiving/day_paths.h"
#include "archiving/day_tree_copy.h"
#include "archiving/medium_state.h"
#include "archiving/run_context.h"
#include "base/hash_string_list.h"

namespace archiving {

// What one day decided, for its medium.
struct DayResult {
  DayTally tally;               // files on the medium (0: none, or the day undone), room, failures
  bool replaced = false;        // the day replaced its copy on the medium
  bool full = false;            // the day did not fit: the medium is full
  bool splitDay = false;        // days may be split (the user may have allowed it during the day)
  bool onMedium = false;        // the day is on the medium: `job` took it
  ArchivedJob job;              // the job and day, with the day's file count
  MyCString completeDay;        // the date directory, to be marked archived (empty: not complete)
  MyCString countedDay;         // "<date directory>*<kB>": a split day's part, to be counted
  ListOutcome list;             // what the day's archived-file list leaves to the medium's end
};

class ArchiveDay {
 public:
  ArchiveDay(RunContext& run, const MediumState& medium) : run_(run), medium_(medium), list_(run) {}
  ArchiveDay(const ArchiveDay&) = delete;
  ArchiveDay& operator=(const ArchiveDay&) = delete;

  // Archives the day of `entry` ("<dir name>*<date directory>"); a day already on the medium is
  // replaced.
  DayResult Run(const MyCString& entry);

 private:
  SourcePathRecord* JobOfEntry() const;
  // The day's names and its folder on the medium (an old copy there goes).
  void BeginDay(const MyCString& entry);
  // FALSE (the medium ends with the error) when the day's directory cannot be made.
  bool MakeDayTarget();
  // The day stays on the medium: reduced database copies for a split day, the database and
  // control file, the day noted for the medium and the browser. TRUE when reduced copies are ready.
  bool KeepDay(const TreeCopyResult& copy, bool split, bool allOnMedium);
  // The day's ZIP parts (ZIP days) or files (other days) that are on the medium.
  void SelectCopied(const std::vector<MyCString>& copiedNames, std::unique_ptr<IntArray>& zipSel,
                    std::unique_ptr<CHashStringList>& fileSel) const;
  // The day does not fit, may not be split and continues nothing: it leaves the medium.
  void UndoDay();

  RunContext& run_;
  const MediumState& medium_;
  DayPaths day_;
  SourcePathRecord* job_ = nullptr;
  ArchivedFileList list_;
  bool deferredFailed_ = false;  // the database or control file is not on the medium
  long long bytesBefore_ = 0;    // the run's progress when the day began: an undone day goes back
  DayResult r_;
};

}  // namespace archiving
