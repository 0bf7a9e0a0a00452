// The deletion processor on single versions: unzipped files deleted at once, zipped versions
// queued for the maintenance program (or their ZIP part deleted when they were its last entry).
#include <vector>

#include "base/path_strings.h"
#include "catalog/database_lines.h"
#include "copyrun/copy_application.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/path_checks.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/deletion_run.h"
#include "pipeline/zip_part_record.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"

namespace {
constexpr UINT kDeletingOldBackupsText = 1332;
constexpr int kDeletingTextHoldMs = 800;
constexpr int kDeleteWaitMs = 100;

// INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a path whose attributes
// cannot be read would pass for a link.
bool IsSymlink(const MyCString& path) {
  const DWORD attributes = FileSystemFor(path).Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
}  // namespace

// Tests the name as text first, then looks for links in the folders that lead to its last part.
// For the name a\b\c.txt these are the date directory itself, then a, then a\b.
bool IsPlainPathInDateDirectory(const MyCString& dateDirectory, const MyCString& name) {
  if (name.IsEmpty() || !IsSafeEntryName(name)) return false;
  const MyCString path = GetWithTrailingBackslash(dateDirectory) + name;
  if (!IsPathInside(dateDirectory, path)) return false;
  if (!FileSystemFor(dateDirectory).ShowsLinks()) return true;  // a server shows no links
  if (IsSymlink(dateDirectory)) return false;
  MyCString folder = GetWithoutTrailingBackslash(dateDirectory);
  for (int start = 0;;) {
    const int slash = name.Find('\\', start);
    if (slash < 0) return true;  // the last part: a link there is removed itself, never followed
    folder += MyCString("\\") + name.Mid(start, slash - start);
    if (IsSymlink(folder)) return false;
    start = slash + 1;
  }
}

// Walks up from index 0 and stops at the first stored version that is kept or whose date is not
// selected, so versions behind it stay. TRUE means a version was really removed; one merely queued
// in its ZIP part does not count.
BOOL DeletionProcessor::DeleteFileVersions(FileRecord* f) {
  // Picks which of the date's two deletion selections applies: 1 for a file marked FR_COPIED, else
  // 0.
  const int s = (f->flags & FR_COPIED) ? 1 : 0;
  BOOL result = FALSE;
  for (int j = 0; j < f->GetVersionCount(); ++j) {
    VersionRecord* v = f->GetVersion(j);
    if (v->state != VS_STORED) continue;
    if (v->listMark & LM_KEPT) break;
    const int position = run_.PositionOf(v->backupDate);
    if (position < 0 || !run_.DateAt(position)->deleteSel[s]) break;
    if (v->listMark & LM_PENDING_REMOVAL) continue;
    // Copied beforehand, because a successful deletion gives back the record v points to.
    const DateValue date = v->backupDate;
    if (DeleteSingleVersion(f, position, v, j)) {
      run_.MarkPartChanged(date);
      result = TRUE;
    }
  }
  return result;
}

BOOL DeletionProcessor::DeleteSingleVersion(FileRecord* f, int datePosition, VersionRecord* v, int& versionIndex) {
  run_.CountStep();
  BackupDateRecord* d = run_.DateAt(datePosition);
  if (!d) return FALSE;
  if (v->zipPart < 0) return DeleteUnzipped(f, *d, v, versionIndex);
  return DeleteZipped(f, datePosition, v, versionIndex);
}

// Steps the index back so that a caller's ++j meets the version that moved up: after index 2 is
// removed it is 1, and the loop looks at 2 again.
void DeletionProcessor::RemoveVersion(FileRecord* f, int& versionIndex) {
  VersionRecord* v = f->GetVersion(versionIndex);
  f->RemoveVersion(versionIndex);
  DeleteVersionRecord(v, f->GetPool());
  --versionIndex;
}

// The search keeps one line per file name, however many removals the date sees.
void DeletionProcessor::NoteDatabaseRemoval(BackupDateRecord& d, const FileRecord& f) {
  const MyCString line = MyCString(" RemInDB ") + run_.DatabaseName(f);
  if (!d.pendingRemovals.Find(line)) d.pendingRemovals.AddTail(line);
  d.databaseChanged = 1;
}

BOOL DeletionProcessor::DeleteUnzipped(FileRecord* f, BackupDateRecord& d, VersionRecord* v, int& versionIndex) {
  const MyCString dateDir = run_.DateDirectory(d);
  const MyCString name = run_.DatabaseName(*f);
  const MyCString path = dateDir + "\\" + name;
  run_.Trace(MyCString("Lösche ungepackte Datei ") + path);
  if (!IsPlainPathInDateDirectory(dateDir, name)) {
    // A name that leads out of the date directory or through a link: nothing is touched, the
    // version stays.
    run_.app.WriteErrorLog(MyCString("Refused to delete >") + path + "< (outside its date directory)", FALSE, TRUE);
    run_.Trace(MyCString("Refused to delete >") + path + "< (outside its date directory)", true);
    return FALSE;
  }
  if (!DeleteFile_(path, kDeleteWaitMs)) {
    // The file stays, so its version stays too; a later run tries again.
    run_.Trace(MyCString("Kann Datei >") + path + "< nicht löschen", true);
    return FALSE;
  }
  // The slot is emptied, not removed: other versions' marks hold positions in this list, which a
  // shift would falsify. It must happen before RemoveVersion, which gives v back.
  if (v->listMark & LM_DELETABLE) d.deletable.SetAt(static_cast<int>(v->listMark & LM_SLOT_MASK), nullptr);
  RemoveVersion(f, versionIndex);
  NoteDatabaseRemoval(d, *f);
  return TRUE;
}

// Deletes the whole ZIP file when f is its last live entry; otherwise only moves the version from
// the part's deletable list to its pending removals. The second case returns FALSE, as the version
// record stays.
BOOL DeletionProcessor::DeleteZipped(FileRecord* f, int datePosition, VersionRecord* v, int& versionIndex) {
  BackupDateRecord& d = *run_.DateAt(datePosition);
  ZipPartRecord* p = ZipPartOf(d, v->zipPart);
  if (!p) return FALSE;
  const MyCString zipPath = run_.ZipPartPath(d, p->partNumber);

  // With two deletable files and none kept, the first is queued and its slot emptied; the second
  // then finds a count of 1 and takes the whole archive. Part 0 is never deleted this way.
  if (p->kept.GetNonNullCount() == 0 && p->deletable.GetNonNullCount() == 1 && p->partNumber != 0 &&
      p->deletable.GetFirstNonNull() == f) {
    // The last entry: the whole ZIP file goes now.
    run_.app.WriteDisplayTextId(1, kDeletingOldBackupsText, kDeletingTextHoldMs, false);
    if (!DeleteFile_(zipPath, kDeleteWaitMs)) {
      // The archive stays, so its entries stay in the database; a later run tries again.
      run_.Trace(MyCString("Kein ZIP-Eintrag für Datei ") + f->GetName(), true);
      return FALSE;
    }
    run_.Trace(MyCString(".. === Datei ") + f->GetName() + " war die letzte in \r\n    " + zipPath + ". Gelöscht.");
    const int partNumber = p->partNumber;
    // Files whose removal was only pending lose their versions along with the archive. This reads
    // the part's list, so it comes before the delete.
    DropPendingZipVersions(datePosition, p);
    delete p;
    d.zipParts.SetAt(partNumber, nullptr);
    RemoveVersion(f, versionIndex);
    NoteDatabaseRemoval(d, *f);
    run_.db.Events().ShowPhaseText();
    return TRUE;
  }

  if (v->listMark & LM_DELETABLE) {
    p->deletable.SetAt(static_cast<int>(v->listMark & LM_SLOT_MASK), nullptr);
    int slot = p->pendingRemoval.Find(f);
    if (slot < 0) {
      slot = p->pendingRemoval.GetCount();
      p->pendingRemoval.Add(f);
    }
    // DeleteFileVersions skips versions marked like this, so none is queued twice.
    v->listMark = LM_PENDING_REMOVAL + static_cast<DWORD>(slot);
  }
  MyCString volumeText;
  EstimateMaintenanceSpace(*p, *f, zipPath, volumeText);
  if (run_.DeleteTraceOn()) {
    MyCString line;
    line.Format(".. Datei %s in \r\n    %s könnte entfernt werden\r\n    (Rest: %d Dateien) %s",
                static_cast<LPCTSTR>(f->GetName()), static_cast<LPCTSTR>(zipPath), p->LiveEntries(),
                p->updateExpected ? " ZIP File will be  deleted" : static_cast<LPCTSTR>(volumeText));
    run_.Trace(line);
  }
  run_.db.Events().ShowPhaseText();
  return FALSE;
}

// Keeps the part's ZIP size (-1 not yet asked, -2 failed) and its ratio to the uncompressed size,
// and from them adds to the run's estimate. Nothing is added until the pending share exceeds the
// threshold; then all pending bytes count at once, and each later file adds its own size.
void DeletionProcessor::EstimateMaintenanceSpace(ZipPartRecord& p, const FileRecord& f, const MyCString& zipPath,
                                                 MyCString& volumeText) {
  if (p.zipSizeKB == -1) {
    // The size call reports failure through the last error, so an older code must not remain.
    SetLastError(0);
    const ULONGLONG bytes = GetFileSize_(zipPath);
    if (GetLastError() != 0) {
      p.zipSizeKB = -2;
    } else {
      p.zipSizeKB = static_cast<int>((bytes + 512) / 1024);
      LONGLONG uncompressedKB = (p.UncompressedBytes() + 512) / 1024;
      if (uncompressedKB < 1) uncompressedKB = 1;
      p.compressionFactor = static_cast<float>(p.zipSizeKB) / static_cast<float>(uncompressedKB);
      // The factor is a divisor below, hence the floor: 5 kB from 1000 kB gives 0.005 and is
      // raised to 0.01.
      if (p.compressionFactor < 0.01f) p.compressionFactor = 0.01f;
    }
  }
  if (p.zipSizeKB < 0) return;
  LONGLONG expectedKB = static_cast<LONGLONG>(p.zipSizeKB / p.compressionFactor);
  if (expectedKB < 1) expectedKB = 1;
  if (p.updateExpected) {
    run_.maintenanceEstimate += static_cast<LONGLONG>(static_cast<double>(f.size) * p.compressionFactor);
    return;
  }
  const LONGLONG pending = p.PendingBytes();
  // With 300 kB pending of 800 kB expected the share is about 0.375.
  if ((static_cast<double>(pending + 512) / 1024.0) / static_cast<double>(expectedKB) > run_.zipUpdateThreshold) {
    p.updateExpected = true;
    run_.maintenanceEstimate += static_cast<LONGLONG>(static_cast<double>(pending) * p.compressionFactor);
  }
  volumeText.Format("LoeschVolumen: %lld kB, GesamtVolumen: %lld kB, EstimatedMaintenanceFreeSpace: %lld kB  ",
                    static_cast<long long>((pending + 512) / 1024), static_cast<long long>(expectedKB),
                    static_cast<long long>((run_.maintenanceEstimate + 512) / 1024));
}

void DeletionProcessor::DropPendingZipVersions(int datePosition, ZipPartRecord* p) {
  for (int slot = p->pendingRemoval.GetCount() - 1; slot >= 0; --slot) {
    auto* f = static_cast<FileRecord*>(p->pendingRemoval.GetAt(slot));
    if (!f) continue;
    for (int j = f->GetVersionCount() - 1; j >= 0; --j) {
      const VersionRecord* v = f->GetVersion(j);
      // The date is compared too, since a file can have versions in equally numbered parts of
      // other dates.
      if (v->zipPart == p->partNumber && v->state == VS_STORED && run_.PositionOf(v->backupDate) == datePosition)
        RemoveVersion(f, j);
    }
  }
}
