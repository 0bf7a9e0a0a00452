// The deletion processor's passes and the deletion of whole backup dates.
#include <cstdint>

#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "pipeline/checked_file_copy.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_log.h"
#include "fileio/tree_deletion.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/deletion_run.h"
#include "pipeline/held_versions.h"
#include "pipeline/zip_part_record.h"
#include "platform/errors/errors.h"
#include "settings/source_path_record.h"

namespace {
constexpr UINT kDeletingOldBackupsText = 1332;
constexpr UINT kCouldNotDeleteText = 1384;
constexpr int kDeletingTextHoldMs = 800;

// A selected date before the first protected one: single versions are worth looking at.
bool SelectedBeforeProtected(const DeletionRun& run, int selection) {
  for (int i = 0; i < run.DateCount(); ++i) {
    const BackupDateRecord* d = run.DateAt(i);
    // Protection is tested first, so a date that is both protected and selected already ends the
    // search with false.
    if (d->protectedSel[selection]) return false;
    if (d->deleteSel[selection]) return true;
  }
  return false;
}

// The version stays as a reference entry: the scan still sees the file and no later stored
// version exists.
bool BecomesReference(const FileRecord& file, const DateValue& date) {
  if (!(file.flags & FR_FOUND)) return false;
  // Walking back from the end may stop at the first version older than `date`, which relies on the
  // versions lying in ascending date order. The version of `date` itself never counts as a later
  // one.
  for (int j = file.GetVersionCount() - 1; j >= 0; --j) {
    const VersionRecord* v = file.GetVersion(j);
    if (v->backupDate < date) break;
    if (v->state == VS_STORED && date < v->backupDate) return false;
  }
  return true;
}
}  // namespace

// One pass holds the needed versions, deletes selected dates whole, goes through the files for
// single versions and then asks SelectForSpace for more. A result above 0 means that at least one
// further date was marked, so the passes end at the latest when no unmarked date is left. Dates
// that are emptied only by the file step go after the last pass. A stop request leaves the two
// loops, not the pass.
void DeletionProcessor::Run(int mode, LONGLONG extraBytes) {
  const int s = mode >= 3 ? 1 : 0;
  for (;;) {
    MyCString line;
    line.Format("LoeschProzessor (%d)", mode);
    run_.Trace(line);
    run_.CountStep();
    HoldNeededVersions(run_, s);

    bool deleted = false;
    for (int i = 0; i < run_.DateCount(); ++i) {
      BackupDateRecord* d = run_.DateAt(i);
      // Only the unbroken stretch of selected dates at the front is handled here; one selected
      // behind an unselected date waits for DeleteEmptiedBackupDates.
      if (!d->deleteSel[s]) break;
      if (d->holdsKeptVersions || d->heldVersions > 0) continue;
      if (DeleteBackupDate(d, i)) deleted = true;
      if (run_.WaitWhilePausedThenStop()) break;
    }
    if (deleted) run_.RefreshFreeSpace();

    run_.CountStep();
    if (SelectedBeforeProtected(run_, s)) {
      for (int n = 0; n < run_.db.Files().Count(); ++n) {
        if (auto* f = run_.db.Files().At(n)) DeleteFileVersions(f);
        if (run_.WaitWhilePausedThenStop()) break;
      }
    }

    run_.CountStep();
    if (SelectForSpace(mode, s, extraBytes) > 0) {
      run_.RefreshFreeSpace();
      continue;  // the next pass deletes the dates just selected
    }
    DeleteEmptiedBackupDates(s);
    run_.RefreshFreeSpace();
    ReportHeldVersions(run_, s);
    return;
  }
}

// Marks further dates from the front of the list and returns the bytes they should free, 0 if none
// is needed or the free space is unknown. With DeleteUnderFreeSpace, 700 MB available, 1000 MB
// wanted, no estimate and dates of 200 MB each, the sums 700 and 900 each select a date and 1100
// ends the loop.
LONGLONG DeletionProcessor::SelectForSpace(int mode, int selection, LONGLONG extraBytes) {
  const SourcePathRecord& job = run_.job;
  if (!(job.DeleteUnderFreeSpace || job.DeleteFlag9) || !run_.space.Known()) return 0;
  const LONGLONG available = run_.space.FreeBytes() - run_.space.ReservedBytes();
  const LONGLONG wanted = static_cast<LONGLONG>(job.Del_RestMemory) * 1048576 + extraBytes;
  LONGLONG freed = 0;
  for (int i = 0; i < run_.DateCount(); ++i) {
    BackupDateRecord* d = run_.DateAt(i);
    bool more = job.DeleteUnderFreeSpace && available + run_.maintenanceEstimate + freed < wanted;
    if (mode == 2 && job.DeleteFlag9 && run_.freeSpaceReserve > 0 &&
        available + freed < run_.freeSpaceReserve + extraBytes)
      more = true;
    if (!more || d->protectedSel[selection]) break;
    // A date marked earlier adds nothing to `freed`, which counts only what this call selects.
    if (d->deleteSel[selection]) continue;
    d->deleteSel[selection] = 1;
    // A date chosen under selection 0 is marked for selection 1 too, so a later Run with mode 3 or
    // above finds it selected.
    d->deleteSel[1] = 1;
    freed += static_cast<LONGLONG>(d->volume) * 1024;
    run_.Trace(MyCString("--- zusätzliches Löschbackup: ") + MakeDateDirName(d->date) + " - damit sollten " +
               FormatByteSize(available + freed) + " verfügbar sein.");
  }
  return freed;
}

// The directory goes first and the records follow only on success, so a failed deletion leaves the
// date and its versions listed. A directory that is already missing counts as deleted.
BOOL DeletionProcessor::DeleteBackupDate(BackupDateRecord* d, int& position) {
  run_.CountStep();
  run_.app.WriteDisplayTextId(1, kDeletingOldBackupsText, kDeletingTextHoldMs, false);
  const MyCString path = run_.DateDirectory(*d);
  StringArray refusals;
  const BOOL ok = LoescheDatDir(path, &refusals, nullptr, run_.destPath);
  const DWORD error = ok ? 0 : GetLastError();
  for (int i = 0; i < refusals.GetCount(); ++i) run_.app.Messages().push_back(refusals.GetAt(i));
  run_.CountStep();
  if (error != 0 && error != ERROR_FILE_NOT_FOUND) {
    run_.NoteError(error);
    MyCString text = LoadStr(kCouldNotDeleteText);
    run_.lastErrorText.Format(static_cast<LPCTSTR>(text), static_cast<LPCTSTR>(path));
    run_.app.WriteErrorLog(MyCString("Deleting >") + path + "< not possible", FALSE, TRUE);
    run_.Trace(MyCString("Deleting >") + path + "< not possible");
    return FALSE;
  }

  const DateValue date = d->date;
  for (FileRecord* f : run_.versionsByDate.FilesOf(date)) {
    // Backwards, because RemoveVersion(j) takes entries out of the list being walked.
    for (int j = f->GetVersionCount() - 1; j >= 0; --j) {
      VersionRecord* v = f->GetVersion(j);
      if (v->backupDate != date || (v->state != VS_STORED && v->state != VS_FAILED)) continue;
      // With stored versions of 1 March and 1 June of a file the scan found, deleting March
      // removes its entry, since June is still stored; deleting June turns its entry into a
      // reference.
      if (BecomesReference(*f, date)) {
        v->state = VS_REFERENCE;
        v->listMark = 0;
      } else {
        f->RemoveVersion(j);
        DeleteVersionRecord(v, f->GetPool());
      }
    }
  }
  run_.db.Dates().RemoveAt(position);
  // The caller's loop index steps back with the removal: after deleting position 0 it is -1, and
  // the loop's ++i brings it to the date that moved up.
  --position;
  run_.MarkPartChanged(date);

  const MyCString done = MyCString(static_cast<const CTime&>(date).Format("== Backup %Y-%m-%d finally deleted"));
  run_.app.WriteErrorLog(done, FALSE, TRUE);
  run_.db.Events().ShowPhaseText();
  run_.Trace(done);
  return TRUE;
}

// Unlike the first loop in Run, this one passes over unselected dates and ends only at a protected
// one.
void DeletionProcessor::DeleteEmptiedBackupDates(int selection) {
  for (int i = 0; i < run_.DateCount(); ++i) {
    BackupDateRecord* d = run_.DateAt(i);
    if (d->protectedSel[selection]) break;
    if (!d->deleteSel[selection]) continue;
    run_.CountStep();
    bool empty = d->keptVersions == 0 && d->deletable.GetNonNullCount() == 0;
    for (int n = 0; empty && n < d->zipParts.GetCount(); ++n) {
      const ZipPartRecord* p = ZipPartOf(*d, n);
      if (!p || p->LiveEntries() == 0) continue;
      empty = false;
      // The line below serves the trace alone; without it the first part with live entries settles
      // the matter.
      if (!run_.DeleteTraceOn()) break;
      const PointerArray& list = p->kept.GetNonNullCount() > 0 ? p->kept : p->deletable;
      auto* f = static_cast<const FileRecord*>(list.GetFirstNonNull());
      MyCString line;
      line.Format("-  Datei >%s<\r\n      (und %d andere) verhindern Löschen der Zipdatei %s\\ChronoarchiveData_%03d.Zip",
                  f ? static_cast<LPCTSTR>(f->GetName()) : "", p->LiveEntries() - 1,
                  static_cast<LPCTSTR>(MakeDateDirName(d->date)), n);
      run_.Trace(line);
    }
    if (empty) DeleteBackupDate(d, i);
  }
}
