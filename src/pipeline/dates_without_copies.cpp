/*
 * Takes backup dates that no stored version belongs to out of the run's date list, either the
 * run's own date or the other dates of one database part. Only versions in state VS_STORED count
 * as copies, so a date with nothing but failed or reference entries can go. For the single date a
 * scan stops at the first hit; for a whole part the dates with copies are gathered once and then
 * looked up.
 */
#include "pipeline/dates_without_copies.h"

#include <set>

#include "catalog/database_names.h"
#include "fileio/file_system.h"
#include "pipeline/copy_run_database.h"
#include "platform/errors/errors.h"

namespace {

std::set<time_t> DatesWithCopies(const CopyRunDatabase& db) {
  std::set<time_t> dates;
  for (int n = 0; n < db.Files().Count(); ++n) {
    const FileRecord* f = db.Files().At(n);
    for (int j = 0; f && j < f->GetVersionCount(); ++j)
      if (f->GetVersion(j)->state == VS_STORED) dates.insert(f->GetVersion(j)->backupDate.GetTime());
  }
  return dates;
}

}  // namespace

bool DateHoldsCopies(const CopyRunDatabase& db, const DateValue& date) {
  for (int n = 0; n < db.Files().Count(); ++n) {
    const FileRecord* f = db.Files().At(n);
    for (int j = 0; f && j < f->GetVersionCount(); ++j)
      if (f->GetVersion(j)->state == VS_STORED && f->GetVersion(j)->backupDate == date) return true;
  }
  return false;
}

bool DropRunDateWithoutCopies(CopyRunDatabase& db, const MyCString& dateDirectory) {
  const int position = db.Dates().PositionOf(db.Run().backupDate);
  // The position must be tested before At uses it, and the scan over all files comes last because
  // it costs most.
  if (position < 0 || db.Dates().At(position)->stored || DateHoldsCopies(db, db.Run().backupDate)) return false;
  db.Dates().RemoveAt(position);
  // Only an empty folder goes: whatever lies in it stays for the next run's repair. A folder
  // that cannot go leaves the run's error as it was.
  if (!dateDirectory.IsEmpty()) {
    const DWORD error = GetLastError();
    FileSystemFor(dateDirectory).RemoveFolder(dateDirectory);
    SetLastError(error);
  }
  return true;
}

int DropEmptyDatesOfPart(CopyRunDatabase& db, int part) {
  if (part < 0) return 0;
  const std::set<time_t> withCopies = DatesWithCopies(db);
  int dropped = 0;
  // From the end down, so a removal does not shift the positions still to be visited.
  for (int p = db.Dates().Count() - 1; p >= 0; --p) {
    const BackupDateRecord* d = db.Dates().At(p);
    // The run's own date is left to DropRunDateWithoutCopies, and a volume above 1 keeps a date
    // even without stored versions.
    if (d->date == db.Run().backupDate || d->volume > 1 || GetDataBasePartIndex(d->date) != part) continue;
    if (withCopies.count(d->date.GetTime())) continue;
    db.Dates().RemoveAt(p);
    ++dropped;
  }
  return dropped;
}
