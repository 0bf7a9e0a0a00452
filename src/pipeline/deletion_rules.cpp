/*
 * Turns the job's rules into delete and protected marks on the backup dates, and finds for one
 * file the version from which the per-file rules protect it. Dates are positions from oldest to
 * newest, so a deletion rule yields a number of oldest dates; the largest number wins and
 * MostToDelete caps it. PrepareDeletion runs selection 0 before selection 1, because a space rule
 * refused in the first stays off for the second. GetVersionKeepIndex reads the protected marks of
 * selection 1 and therefore needs PrepareDeletion to have run.
 */
#include "pipeline/deletion_rules.h"

#include <algorithm>
#include <cstdint>

#include "base/date_texts.h"
#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "pipeline/checked_file_copy.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/deletion_run.h"
#include "settings/source_path_record.h"

namespace {

// The walk over the dates from the newest that counts full backups: the index at which
// `wanted` were reached, -1 when the oldest date was passed first. Before the copy the newest
// date is the run's own, which is no full backup yet.
int NewestIndexKeepingFullBackups(const DeletionRun& run, int selection, int wanted) {
  const int n = run.DateCount();
  int counted = 0;
  for (int i = n - 1; i >= 0; --i) {
    // With five dates, full backups at 1, 3 and 4, and two wanted, selection 0 passes over 4,
    // counts 3 and then 1, and returns 1: only date 0 may go.
    if ((run.DateAt(i)->flags & BD_FULL_BACKUP) && (selection == 1 || i < n - 1)) ++counted;
    if (counted >= wanted) return i;
  }
  return -1;
}

int NewestArchivedIndex(const DeletionRun& run) {
  for (int i = run.DateCount() - 1; i >= 0; --i)
    if (!run.DateAt(i)->archivingPending) return i;
  return -1;
}

}  // namespace

void DeletionRules::PrepareDeletion() {
  std::fill(run_.changedParts.begin(), run_.changedParts.end(), 0);
  run_.lowestPartToRewrite = kNoPartToRewrite;
  run_.db.Dates().RebuildIndex();
  const SourcePathRecord& job = run_.job;
  if (!job.DeleteEnabled) {
    // Without deletion every date is marked kept and protected in both selections, so no marks of
    // an earlier preparation stay in force.
    for (int m = 0; m < run_.DateCount(); ++m) {
      BackupDateRecord* d = run_.DateAt(m);
      d->deleteSel[0] = d->deleteSel[1] = 0;
      d->protectedSel[0] = d->protectedSel[1] = 1;
    }
    return;
  }
  run_.memoryRule = job.DeleteOverSpace != 0;
  run_.freeSpaceRule = job.DeleteUnderFreeSpace != 0 && run_.space.Known();
  SelectBackupsToDelete(0);
  SelectBackupsToDelete(1);
  if (run_.DateCount() == 0) return;
  const BackupDateRecord* oldest = run_.DateAt(0);
  if (job.KeepUnarchived && oldest->archivingPending) return;
  if (!oldest->deleteSel[1] && !run_.memoryRule && !run_.freeSpaceRule) return;
  run_.lowestPartToRewrite = std::min(run_.lowestPartToRewrite, GetDataBasePartIndex(oldest->date));
}

int DeletionRules::CountDatesOlderThan(int days) const {
  // Ages as the job's history bears them out: a clock ahead makes no backup old.
  const DayNumber limit = run_.AgeToday() - days;
  int i = 0;
  while (i < run_.DateCount() && run_.AgeDayOf(run_.DateAt(i)->date) < limit) ++i;
  // The calendar of the clock alone would have given more: the run says why it did not.
  const DayNumber byClock = DayFromTime(run_.now) - days;
  // The dates are in order, so looking at the first date that was not counted is enough to tell
  // whether the clock alone would have taken more.
  if (i < run_.DateCount() && DayFromTime(run_.DateAt(i)->date) < byClock) run_.dateRulesHeldBack = true;
  return i;
}

int DeletionRules::MostToDelete(int selection) const {
  const SourcePathRecord& job = run_.job;
  const int n = run_.DateCount();
  // The result is a number of oldest dates, and each keeping rule can only lower it. With 10
  // dates, selection 0 and a new date it starts at 8; Keep_Backups = 5 lowers it to 5, so
  // positions 0 to 4 may go. It can be negative, for instance when too few full backups exist;
  // then nothing is selected and every date is protected.
  int most = (selection == 1 || run_.sameDate) ? n - 1 : n - 2;
  if (job.KeepMinAge) most = std::min(most, CountDatesOlderThan(job.Keep_Days));
  if (job.KeepMinCount) most = std::min(most, n - job.Keep_Backups);
  if (job.KeepMinFullBackups)
    most = std::min(most, NewestIndexKeepingFullBackups(run_, selection, job.Keep_FullBackups));
  if (job.KeepUnarchived) most = std::min(most, NewestArchivedIndex(run_) + 1);
  return most;
}

void DeletionRules::SelectBackupsToDelete(int selection) {
  const SourcePathRecord& job = run_.job;
  const int n = run_.DateCount();
  run_.CountStep();

  int count = 0;
  if (job.DeleteOverCount) count = std::max(count, n - job.Del_AfterBackups);
  if (job.DeleteOverAge) count = std::max(count, CountDatesOlderThan(job.Del_AfterDays));
  int ruleCount = count;

  if (run_.memoryRule) {
    LONGLONG total = 512;
    int stop = -1;
    for (int i = n - 1; i >= 0; --i) {
      total += run_.DateAt(i)->volume;
      // Volumes are in KB, the limit in MB. With five dates of 1,024,000 KB and a limit of 2500,
      // the third newest (position 2) passes the limit, so it and all older ones go: count 3.
      if ((total + 512) / 1024 > job.Del_AfterMemory) {
        stop = i;
        break;
      }
    }
    count = std::max(count, stop + 1);
  }
  int memoryCount = count;

  if (run_.freeSpaceRule) {
    // Reserved bytes above the free space leave no room at all: 0 KB, not a huge number.
    const LONGLONG freeBytes = run_.space.FreeBytes() - run_.space.ReservedBytes();
    ULONGLONG freeKB = freeBytes > 0 ? static_cast<ULONGLONG>((freeBytes + 512) / 1024) : 0;
    const ULONGLONG target = static_cast<ULONGLONG>(job.Del_RestMemory) * 1024;
    int j = 0;
    while (freeKB < target && j < n - 1) freeKB += run_.DateAt(j++)->volume;
    count = std::max(count, j);
  }

  const int most = MostToDelete(selection);
  count = std::min(count, most);
  if (selection == 0) {
    ruleCount = std::min(ruleCount, most);
    memoryCount = std::min(memoryCount, most);
    // Without sameDate the cap is at most n - 2 and this test cannot be met, so the user is asked
    // only when the run copies into the same date again. A refusal falls back to the count and age
    // rules.
    if (memoryCount > ruleCount && memoryCount >= n - 1 && !run_.confirmSpaceRule(false, job.Del_AfterMemory)) {
      run_.memoryRule = false;
      count = ruleCount;
    }
    if (count > memoryCount && count >= n - 1 && !run_.confirmSpaceRule(true, job.Del_RestMemory)) {
      run_.freeSpaceRule = false;
      count = memoryCount;
    }
  }

  // Dates that are not selected stay open to later deletion for space only under these two
  // settings. Positions from the cap upwards are protected regardless.
  const BYTE unprotected = (run_.freeSpaceRule || job.DeleteFlag9) ? 0 : 1;
  for (int m = 0; m < n; ++m) {
    BackupDateRecord* d = run_.DateAt(m);
    d->deleteSel[selection] = 0;
    if (m < count && (!job.KeepUnarchived || !d->archivingPending)) {
      d->deleteSel[selection] = 1;
      MyCString line;
      line.Format("Löschbackup (%d): %s", selection, static_cast<LPCTSTR>(MakeDateDirName(d->date)));
      run_.Trace(line);
    }
    d->protectedSel[selection] = unprotected;
    if (m >= most) d->protectedSel[selection] = 1;
    if (d->deleteSel[selection]) d->protectedSel[selection] = 0;
  }
}

DateValue DeletionRules::Shifted(const DateValue& date, int days) {
  for (const Shift& s : shifts_)
    if (s.known && s.days == days && s.from == date) return s.to;
  Shift& s = shifts_[nextShift_];
  // The oldest answer is replaced in turn. Four slots match the at most four shifts
  // GetVersionKeepIndex asks for per file.
  nextShift_ = (nextShift_ + 1) % static_cast<int>(std::size(shifts_));
  s = Shift{date, days, date.PlusDays(days), true};
  return s.to;
}

void DeletionRules::ValidPresenceDays(const std::string& history, bool stopAtBadShape,
                                      std::vector<dbformat::DayRange>& out) {
  out.clear();
  dbformat::ParsePresenceDays(history, 0, stopAtBadShape, out);
  std::erase_if(out, [](const dbformat::DayRange& r) {
    return !dbformat::IsValid(DateFromDay(r.first)) || !dbformat::IsValid(DateFromDay(r.last));
  });
}

int DeletionRules::GetVersionKeepIndex(FileRecord* file) {
  const SourcePathRecord& job = run_.job;
  file->flags &= ~static_cast<DWORD>(FR_YIELD_SINGLE | FR_YIELD_HORIZON);
  bool horizon = job.KeepRecoveryPeriod && job.Keep_Zeithorizont > 0;
  bool single = job.KeepFileVersions && job.Keep_FilesMaxDays > 0 && job.Keep_Einzelfiles > 0;
  if (!horizon && !single) return kNoKeepIndex;

  const DateValue reference = run_.referenceDate;
  DateValue h = horizon ? Shifted(reference, -job.Keep_Zeithorizont) : reference;
  const DateValue d2 = single ? Shifted(reference, -job.Keep_FilesMaxDays) : reference;
  DateValue d3 = h;
  const std::string history(file->PresenceHistory().View());
  if (horizon) {
    // The start of the presence that reaches back to the horizon without a gap.
    ValidPresenceDays(history, false, ranges_);
    TimeValue e = MaximumTime;
    for (auto r = ranges_.rbegin(); r != ranges_.rend(); ++r) {
      if (DateFromDay(r->last) < d3) break;
      const DateValue first = DateFromDay(r->first);
      if (first < e) e = first;
    }
    // No presence range reaches the horizon or lies after it, so the horizon rule protects nothing
    // of this file.
    if (e == MaximumTime) {
      horizon = false;
    } else {
      if (d3 < e) d3 = DateValue(e);
      // One day later, so that the "earlier than" tests below also accept a file time on the
      // boundary day itself. With the horizon on 1 June and a presence from 5 June, h becomes 2
      // June and d3 becomes 6 June: a version with a file time on 5 June ends the rule if the
      // history covers that day.
      d3 = Shifted(d3, 1);
      h = Shifted(h, 1);
    }
  }
  // Whether the day of a time lies within the history (IsDateInPresenceHistory), its ranges
  // read when first asked.
  bool wholeRead = false;
  auto present = [&](const TimeValue& t) {
    if (!wholeRead) {
      ValidPresenceDays(history, true, wholeRanges_);
      wholeRead = true;
    }
    const DayNumber day = DayFromTime(DateValue(t));
    for (const dbformat::DayRange& r : wholeRanges_)
      if (r.first <= day && day <= r.last) return true;
    return false;
  };

  int distinct = 0;
  const VersionRecord* previous = nullptr;
  const VersionRecord* lastSeen = nullptr;
  const VersionRecord* lastSingle = nullptr;
  const VersionRecord* lastHorizon = nullptr;
  int stoppedAt = -1;
  for (int j = file->GetVersionCount() - 1; j >= 0; --j) {
    const VersionRecord* v = file->GetVersion(j);
    if (v->state != VS_STORED) continue;
    // Tested before the version is counted: with two single versions to keep and stored versions
    // of three dates at indexes 0 to 2, indexes 2 and 1 are kept, index 0 stops the walk and the
    // result is 1.
    if (single && (distinct >= job.Keep_Einzelfiles || v->backupDate < d2)) single = false;
    if (!single && !horizon) {
      stoppedAt = j;
      break;
    }
    if (!previous || previous->backupDate != v->backupDate) ++distinct;
    previous = v;
    lastSeen = v;
    if (single) lastSingle = v;
    if (horizon) {
      lastHorizon = v;
      if (v->fileTime < h)
        horizon = false;  // the newest version older than the horizon stays protected
      else if (v->fileTime < d3 && present(v->fileTime))
        horizon = false;
    }
  }

  if (lastSeen) {
    const int position = run_.PositionOf(lastSeen->backupDate);
    const BackupDateRecord* d = position >= 0 ? run_.DateAt(position) : nullptr;
    // The oldest version still protected may be given up for space only if its date is
    // unprotected. Each flag survives only when its own rule was the one that reached back to this
    // version, and the horizon flag only when that rule also found its end.
    if (d && !d->protectedSel[1] && (!single || distinct >= job.Keep_Einzelfiles)) {
      file->flags |= FR_YIELD_SINGLE | FR_YIELD_HORIZON;
      if (lastSeen != lastSingle) file->flags &= ~static_cast<DWORD>(FR_YIELD_SINGLE);
      if (horizon || lastSeen != lastHorizon) file->flags &= ~static_cast<DWORD>(FR_YIELD_HORIZON);
    }
  }
  // When the walk never stopped this is 0, and all versions are protected.
  return stoppedAt + 1;
}
