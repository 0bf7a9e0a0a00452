/*
 * Goes through the files of the run's database and enters their stored versions as kept or
 * deletable under the backup date they belong to. The rules supply the index from which a file's
 * versions are kept; the run finds the date record, and a missing one is inserted on the spot.
 * Byte sums for inserted dates are gathered on the way and become volume and archived state after
 * the last file.
 */
#include "pipeline/version_inventory.h"

#include <cstdint>
#include <unordered_map>

#include "catalog/destination_files.h"
#include "catalog/volume_to_archive.h"
#include "fileio/file_queries.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/deletion_rules.h"
#include "pipeline/deletion_run.h"
#include "pipeline/zip_part_record.h"

namespace {

// Appends the file to the list and marks the version with list and slot.
void EnterDeletable(CountedPointerArray& list, VersionRecord* v, FileRecord* f) {
  // Marked before the add, while the count still equals the coming slot: with 5 files listed, the
  // slot is 5.
  v->listMark = LM_DELETABLE + static_cast<DWORD>(list.GetCount());
  list.Add(f);
}

// Volume and archived state of a date found only through its versions.
void FillNewDate(DeletionRun& run, BackupDateRecord& d, ULONGLONG bytes) {
  // Rounds to whole kilobytes: 2560 bytes are 2.5 and become 3.
  d.volume = static_cast<DWORD>(static_cast<double>(bytes) / 1024.0 + 0.5);
  const MyCString dir = run.DateDirectory(d);
  d.archivingPending = ExistsOnDisk(dir + "\\" + kArchivedMarkerName, FALSE) ? 0 : 1;
  if (!d.archivingPending || !ExistsOnDisk(dir + "\\" + kArchivedFilesName, FALSE)) return;
  BOOL hasList = FALSE;
  const DWORD toArchive = static_cast<DWORD>(GetVolumeToArchive(dir, hasList));
  // More left to archive than the date holds means nothing of it is archived yet.
  d.archivedVolume = toArchive < d.volume ? d.volume - toArchive : 0;
}

}  // namespace

void VersionInventory::AssignVersionsToBackupDates() {
  run_.versionsByDate.Clear(run_.db.Files());
  std::unordered_map<BackupDateRecord*, ULONGLONG> newDates;
  for (int n = 0; n < run_.db.Files().Count(); ++n) {
    auto* f = run_.db.Files().At(n);
    if (!f) continue;
    const int keepFrom = rules_.GetVersionKeepIndex(f);
    for (int j = 0; j < f->GetVersionCount(); ++j) {
      VersionRecord* v = f->GetVersion(j);
      if (v->state != VS_STORED) continue;
      BackupDateRecord* d = nullptr;
      const int position = run_.PositionOf(v->backupDate);
      if (position >= 0) d = run_.DateAt(position);
      if (!d) {
        d = run_.db.Dates().Insert(v->backupDate);
        // The map entry also marks the date as new, so its later versions add to the same sum.
        newDates[d] = 0;
      }
      if (auto found = newDates.find(d); found != newDates.end())
        found->second += static_cast<ULONGLONG>(f->size > 0 ? f->size : 0);
      // With keepFrom 2, versions 0 and 1 are deletable and those from 2 on are kept.
      const bool keep = j >= keepFrom;
      if (keep) d->holdsKeptVersions = 1;
      if (keep)
        EnterKept(*d, f, v);
      else
        EnterDeletable(v->zipPart >= 0 ? ZipPartFor(*d, v->zipPart)->deletable : d->deletable, v, f);
    }
  }
  for (auto& [record, bytes] : newDates) FillNewDate(run_, *record, bytes);
}
