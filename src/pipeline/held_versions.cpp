/*
 * Decides which versions of the dates selected for deletion must stay, and moves them from the
 * deletable lists to the kept lists. Each pass first undoes the holds of the pass before, then
 * goes through the files of every selected date and tests each version against the dates that
 * stay. `run.holds` remembers what was moved, and the counters in the date records feed the log
 * lines.
 */
#include "pipeline/held_versions.h"

#include <optional>
#include <vector>

#include "catalog/database_format.h"
#include "catalog/database_names.h"
#include "copyrun/copy_application.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/deletion_run.h"
#include "pipeline/zip_part_record.h"
#include "settings/source_path_record.h"

namespace {

// A stored version, or the reference entry of a date the job still holds (its copy lies in
// an older database part).
bool StandsForCopy(const DeletionRun& run, const VersionRecord& v) {
  return v.state == VS_STORED || (v.state == VS_REFERENCE && run.PositionOf(v.backupDate) >= 0);
}

// A version outside any ZIP part has a negative `zipPart` and is listed with the date itself.
CountedPointerArray& DeletableList(BackupDateRecord& d, const VersionRecord& v) {
  return v.zipPart >= 0 ? ZipPartFor(d, v.zipPart)->deletable : d.deletable;
}

// Version `j` of the file is needed by a date that stays in the selection, or by the source.
bool IsNeeded(const DeletionRun& run, const FileRecord& f, int j, int selection) {
  const VersionRecord& v = *f.GetVersion(j);
  std::optional<DateValue> next;
  for (int k = 0; k < f.GetVersionCount(); ++k) {
    const VersionRecord& w = *f.GetVersion(k);
    if (k == j || !StandsForCopy(run, w)) continue;
    if (w.backupDate == v.backupDate) {
      // A later copy of the same day stands for the day; a reference entry (the newer part's
      // pointer to this copy, read from an older part) does not.
      if (k > j && !(w.state == VS_REFERENCE && v.state == VS_STORED)) return false;
      continue;
    }
    // Keeps the earliest later copy: with copies of 1, 5 and 9 March, `next` for the first one is
    // 5 March.
    if (v.backupDate < w.backupDate && (!next || w.backupDate < *next)) next = w.backupDate;
  }
  if (!next && (f.flags & FR_FOUND)) return true;
  std::vector<dbformat::DateRange> presence;
  bool parsed = false;
  // Relies on the dates being in ascending order. A version whose date the run does not hold has
  // position -1, so the loop is skipped and the version is not needed.
  for (int p = run.PositionOf(v.backupDate); p >= 0 && p < run.DateCount(); ++p) {
    const BackupDateRecord& x = *run.DateAt(p);
    if (next && !(x.date < *next)) break;
    if (x.deleteSel[selection]) continue;
    if (x.date == v.backupDate) return true;  // the file was there when this copy was made
    // The history is parsed once, and only when a later staying date has to be looked up in it.
    if (!parsed) {
      presence = dbformat::ParsePresenceHistory(f.PresenceHistory().GetCString().str(), true);
      parsed = true;
    }
    if (presence.empty() || presence.back().last < x.date) break;
    // With presence from 1 to 4 and from 8 to 10 March, a staying 6 March does not need the
    // version, but a staying 9 March does, unless a newer copy came by then.
    for (const dbformat::DateRange& r : presence)
      if (!(x.date < r.first) && !(r.last < x.date)) return true;
  }
  return false;
}

void Hold(DeletionRun& run, BackupDateRecord& d, FileRecord* f, VersionRecord* v) {
  // The slot is set to null, not removed: other versions store their slot number in `listMark`,
  // and closing the gap would make them point to the wrong entry.
  if (v->listMark & LM_DELETABLE) DeletableList(d, *v).SetAt(static_cast<int>(v->listMark & LM_SLOT_MASK), nullptr);
  EnterKept(d, f, v, true);
  ++d.heldVersions;
  run.holds.emplace_back(f, v);
}

// The holds refer to file and version records by pointer, so these must live until the next pass
// has released them.
void ReleaseHolds(DeletionRun& run) {
  for (auto& [f, v] : run.holds) {
    // A version whose marks have changed since it was held is no longer in that state and is left
    // alone.
    if ((v->listMark & (LM_KEPT | LM_HELD)) != (LM_KEPT | LM_HELD)) continue;
    BackupDateRecord* d = run.db.Dates().Find(v->backupDate);
    if (!d) continue;
    LeaveKept(*d, f, v);
    if (v->state == VS_STORED) {
      CountedPointerArray& deletable = DeletableList(*d, *v);
      // The new slot is the count before the entry is added: in a list of 4 entries it becomes
      // slot 4.
      v->listMark = LM_DELETABLE + static_cast<DWORD>(deletable.GetCount());
      deletable.Add(f);
    } else {
      v->listMark = 0;
    }
    --d->heldVersions;
  }
  run.holds.clear();
}

}  // namespace

void HoldNeededVersions(DeletionRun& run, int selection) {
  // Comes before the check of `DeleteEnabled`, so that old holds go even when nothing new may be
  // held.
  ReleaseHolds(run);
  if (!run.job.DeleteEnabled) return;
  for (int p = 0; p < run.DateCount(); ++p) {
    BackupDateRecord& d = *run.DateAt(p);
    // Dates of both selections are gone through, but whether a date stays is judged by `selection`
    // alone.
    if (!d.deleteSel[0] && !d.deleteSel[1]) continue;
    for (FileRecord* f : run.versionsByDate.FilesOf(d.date)) {
      for (int j = 0; j < f->GetVersionCount(); ++j) {
        VersionRecord* v = f->GetVersion(j);
        if (!(v->backupDate == d.date) || !StandsForCopy(run, *v)) continue;
        // Versions already kept, or already waiting to be taken out of a ZIP part, are not moved
        // again.
        if (v->listMark & (LM_KEPT | LM_PENDING_REMOVAL)) continue;
        if (IsNeeded(run, *f, j, selection)) Hold(run, d, f, v);
      }
    }
  }
}

void ReportHeldVersions(DeletionRun& run, int selection) {
  for (int p = 0; p < run.DateCount(); ++p) {
    BackupDateRecord& d = *run.DateAt(p);
    if (!d.deleteSel[selection] || d.heldVersions == d.heldReported) continue;
    // Stored even for a count of 0, which prints nothing. Counts of 3, 3, 0 and 3 in successive
    // calls therefore give a line at the first and the last.
    d.heldReported = d.heldVersions;
    if (d.heldVersions == 0) continue;
    MyCString line;
    line.Format("== Backup %s: %d versions kept back from deletion (the only copies of files still in the source "
                "or in a backup that stays)",
                static_cast<LPCTSTR>(MakeDateDirName(d.date)), d.heldVersions);
    run.app.WriteErrorLog(line, FALSE, TRUE);
    run.Trace(line);
  }
}
