// What a copy stored by this run changes besides its version: the run's byte counts, the
// source's archive attribute, the oldest kept version that gives way to it, and the versions
// it lets go.
#include "fileio/directories.h"
#include "fileio/file_system.h"
#include "pipeline/backup_database.h"
#include "pipeline/change_judgement.h"
#include "pipeline/zip_part_record.h"
#include "platform/files/files.h"

void CopyRunDatabase::AccountStoredCopy(FileRecord* r, const VersionRecord* stored) {
  counts_.CountStoredCopy(r->size, job_.zipJob != FALSE);
  run_.stageCode = 775;
  if (job_.clearArchiveBit) {
    // The file of this record, also when a ZIP part's lines are written after later files.
    MyCString source = r->GetName();
    StripOwnFileCopyName(*r, source);
    if (FileSystemFor(source).KeepsAttributes()) SetFileAttribute(source, 0, FILE_ATTRIBUTE_ARCHIVE);
  }
  if (r->flags & (FR_YIELD_SINGLE | FR_YIELD_HORIZON)) {
    run_.stageCode = 776;
    GiveWayOldestKeptVersion(r, stored);
    r->flags &= ~static_cast<DWORD>(FR_YIELD_SINGLE | FR_YIELD_HORIZON);
  }
  run_.stageCode = 777;
  if (events_->DeleteFileVersions(r)) events_->DeleteEmptiedBackupDates(1);
}

void CopyRunDatabase::GiveWayOldestKeptVersion(FileRecord* r, const VersionRecord* stored) {
  for (int j = 0; j < r->GetVersionCount(); ++j) {
    VersionRecord* v = r->GetVersion(j);
    // The copy just stored never makes room for itself.
    // A version held for a backup that stays is no per-file keeping that could give way.
    if (v == stored || !(v->listMark & LM_KEPT) || (v->listMark & LM_HELD) || v->state != VS_STORED) continue;
    BackupDateRecord* date = dates_.Find(v->backupDate);
    if (!date) continue;
    if (!(r->flags & FR_YIELD_SINGLE) && !IsSameDatabaseTime(v->fileTime, r->lastWrite)) return;
    // A zipped version's lists belong to its ZIP part record.
    ZipPartRecord* part = v->zipPart >= 0 ? ZipPartOf(*date, v->zipPart) : nullptr;
    if (v->zipPart >= 0 && !part) return;
    CountedPointerArray& kept = part ? part->kept : date->kept;
    CountedPointerArray& deletable = part ? part->deletable : date->deletable;
    const int slot = static_cast<int>(v->listMark & LM_SLOT_MASK);
    if (slot < kept.GetCount() && kept.GetAt(slot) == r) kept.SetAt(slot, nullptr);
    deletable.Add(r);
    v->listMark = LM_DELETABLE + static_cast<DWORD>(deletable.GetCount() - 1);
    return;
  }
}
