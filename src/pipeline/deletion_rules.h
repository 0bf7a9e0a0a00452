#pragma once
// The job's deletion and keeping rules turned into marks on the run's backup dates: which dates
// go (delete[s]) and which must not be given up to win space (protected[s]), for the selection
// before the copy (0) and the one at the end of the run (1); and, per file, from which version
// on the per-file rules (time horizon, single versions) protect its versions. Nothing on disk
// changes here.
//
// Rules of the job (DeleteFlags bits): 1 more than Del_AfterBackups dates, 2 older than
// Del_AfterDays, 3 all dates above Del_AfterMemory MB, 8 free space below Del_RestMemory MB;
// keeping: 4 Keep_Backups dates, 5 the last Keep_Days days, 6 Keep_FullBackups full backups,
// 7 only completely archived dates go. The newest date never goes; before the copy not even
// the one before it, unless the run copies again into the same date.
#include <string>
#include <vector>

#include "catalog/database_format.h"
#include "pipeline/records.h"

class DeletionRun;

constexpr int kNoKeepIndex = 999999999;

class DeletionRules {
 public:
  explicit DeletionRules(DeletionRun& run) : run_(run) {}

  // Once per job run, before the versions are distributed: both selections, the rule
  // switches, the changed-part marks cleared and the lowest part to rewrite.
  void PrepareDeletion();
  // Marks delete[s] and protected[s] of every date. Selection 0 may ask the user whether a
  // space rule may leave only the newest backup.
  void SelectBackupsToDelete(int selection);
  // The index in the file's versions (oldest first) from which on the per-file rules protect
  // them; kNoKeepIndex when no per-file rule applies. Sets or clears FR_YIELD_SINGLE and
  // FR_YIELD_HORIZON.
  int GetVersionKeepIndex(FileRecord* file);

 private:
  // The number of leading dates earlier than `days` days before now.
  int CountDatesOlderThan(int days) const;
  int MostToDelete(int selection) const;
  // `date` moved by `days`, the last answers remembered: every file asks for the same few.
  DateValue Shifted(const DateValue& date, int days);
  // The presence history's valid ranges as day numbers (ParsePresenceHistory's), into `out`.
  static void ValidPresenceDays(const std::string& history, bool stopAtBadShape, std::vector<dbformat::DayRange>& out);

  DeletionRun& run_;
  struct Shift {
    DateValue from;
    int days = 0;
    DateValue to;
    bool known = false;
  };
  Shift shifts_[4];
  int nextShift_ = 0;
  std::vector<dbformat::DayRange> ranges_;       // the history's, for the horizon
  std::vector<dbformat::DayRange> wholeRanges_;  // the same up to a range out of shape
};
