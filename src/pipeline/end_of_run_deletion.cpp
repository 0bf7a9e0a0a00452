/*
 * Gathers every maintenance line of the run in one local batch and hands it over in a single
 * append. `DecideZipUpdates` fills the batch from the end-of-run selection and marks the dates it
 * changes; `AddHistoryCommands` then turns those marks into history lines on the run's pending
 * list. `queued_` links the decision to its commit: only after the append succeeds are the pending
 * versions of those parts dropped. The older database parts are rewritten last, once that dropping
 * is done.
 */
#include "pipeline/end_of_run_deletion.h"

#include <vector>

#include "base/path_strings.h"
#include "catalog/database_lines.h"
#include "catalog/database_names.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_log.h"
#include "fileio/file_queries.h"
#include "interop/companion.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/deletion_processor.h"
#include "pipeline/deletion_rules.h"
#include "pipeline/deletion_run.h"
#include "pipeline/record_lines.h"
#include "pipeline/zip_part_record.h"
#include "platform/errors/errors.h"
#include "settings/source_path_record.h"

namespace {
constexpr int kDeleteWaitMs = 100;
constexpr int kRetryAfterDiskFull = 0x8;

// The share of the part's content that waits for removal: 300 pending bytes of 1200 give 0.25. A
// size of 0 or less counts as 1, so the division holds for an empty part too.
double RemovalRatio(const ZipPartRecord& p) {
  LONGLONG whole = p.UncompressedBytes();
  if (whole <= 1) whole = 1;
  return static_cast<double>(p.PendingBytes()) / static_cast<double>(whole);
}

// Appends the whole list and then empties the source, so that no line can be written twice.
void MoveLines(CStringList& from, CStringList& to) {
  to.AddTail(&from);
  from.RemoveAll();
}
}  // namespace

void AddStringUnique(CStringList& list, const MyCString& line) {
  if (!list.Find(line)) list.AddTail(line);
}

EndOfRunDeletion::EndOfRunDeletion(DeletionRun& run, DeletionRules& rules, DeletionProcessor& processor)
    : run_(run), rules_(rules), processor_(processor) {
  // The default holds `run` by reference, so the run must outlive this object. The member is
  // public and can be replaced before `FinishDeletion` is called.
  appendBatch = [&run](CStringList& lines) { return AppendMaintenanceCommands(&run.job, lines); };
}

BOOL EndOfRunDeletion::FinishDeletion() {
  run_.RefreshFreeSpace();
  if (run_.job.DeleteEnabled && (run_.memoryRule || run_.freeSpaceRule)) rules_.SelectBackupsToDelete(1);
  processor_.Run(3, 0);
  run_.CountStep();

  CStringList batch;
  queued_.clear();
  // Must come before `AddHistoryCommands`, which looks at the `databaseChanged` marks set here.
  DecideZipUpdates(batch);
  AddHistoryCommands();
  // A run without a pending list gets a local one, so that thinning entries still have a place to
  // go during this call.
  CStringList* pending = run_.pendingMaintenance;
  CStringList ownPending;
  if (!pending) pending = &ownPending;
  run_.db.Events().AddThinningEntries(*pending);
  CStringList moved;
  // After a disk-full retry mark the pending lines stay where they are and only the ZIP and
  // database lines go out. Otherwise they are copied to `moved` first, because `MoveLines` empties
  // the list and a failed append has to put them back.
  if (!(run_.retryState & kRetryAfterDiskFull)) {
    moved.AddTail(pending);
    MoveLines(*pending, batch);
  }

  // Settled before the append, which empties the batch on success. The result therefore says that
  // commands were produced, not that they were written.
  const BOOL produced = batch.IsEmpty() ? FALSE : TRUE;
  if (produced) {
    if (appendBatch(batch)) {
      for (const Queued& q : queued_) {
        processor_.DropPendingZipVersions(q.datePosition, q.part);
        q.part->pendingRemoval.RemoveAll();
      }
    } else {
      // The queued ZIP removals stay in the database; the job's own lines wait for the next run.
      pending->AddHead(&moved);
    }
  }
  run_.CountStep();
  RewriteChangedParts();
  return produced;
}

void EndOfRunDeletion::DecideZipUpdates(CStringList& batch) {
  const MyCString sourceLine = MyCString(" SrcPath ") + run_.job.SourcePath;
  for (int d = 0; d < run_.DateCount(); ++d) {
    BackupDateRecord& date = *run_.DateAt(d);
    if (!date.deleteSel[1]) continue;
    // A stop request skips the ZIP decisions, but removals already waiting for the date are still
    // sent further down.
    if (!run_.StopRequested()) {
      run_.CountStep();
      // Counts down so that part 0 comes last: by then `date.pendingRemovals` holds the " RemInDB"
      // lines of the higher parts, and the block of part 0 can carry them all.
      for (int n = date.zipParts.GetCount() - 1; n >= 0; --n) {
        ZipPartRecord* p = ZipPartOf(date, n);
        if (!p) continue;
        double ratio = RemovalRatio(*p);
        // Part 0 may have nothing of its own to lose while higher parts have left database
        // removals. Its ratio of 0 is raised to 1.0 so that the part is taken for an update and
        // carries those lines.
        if (n == 0 && !date.pendingRemovals.IsEmpty() && p->pendingRemoval.GetNonNullCount() == 0) ratio = 1.0;
        const MyCString zipPath = run_.ZipPartPath(date, n);
        MyCString trace;
        // A ratio equal to the threshold is enough: at a threshold of 0.25, 0.25 is queued and
        // 0.249 is not. Entries below it stay in `pendingRemoval`.
        if (ratio < run_.zipUpdateThreshold) {
          trace.Format("-- Kein ZIP-Update für >%s<  (R = %5.3f)", static_cast<LPCTSTR>(zipPath), ratio);
          run_.Trace(trace);
          continue;
        }
        bool blockStarted = false;
        for (int slot = 0; slot < p->pendingRemoval.GetCount(); ++slot) {
          auto* f = static_cast<FileRecord*>(p->pendingRemoval.GetAt(slot));
          if (!f) continue;
          const MyCString name = run_.DatabaseName(*f);
          if (!IsSafeEntryName(name)) {
            // Such a name never reaches the maintenance program; the version stays.
            run_.app.WriteErrorLog(MyCString("Refused to queue >") + f->GetName() + "< for removal from " + zipPath,
                                   FALSE, TRUE);
            // The slot is emptied rather than removed, so the other entries keep their slot
            // numbers. The null also keeps this version out of the later drop.
            p->pendingRemoval.SetAt(slot, nullptr);
            continue;
          }
          // The block header waits for the first accepted name, so a part whose names were all
          // refused opens no block here.
          if (!blockStarted) batch.AddTail(MyCString("-ZipFile ") + zipPath);
          blockStarted = true;
          batch.AddTail(MyCString(" DelFile ") + name);
          // The same name can be pending in several parts of the date, but one database removal is
          // enough.
          AddStringUnique(date.pendingRemovals, MyCString(" RemInDB ") + name);
        }
        date.databaseChanged = 1;
        queued_.push_back({p, d});
        run_.MarkPartChanged(date.date);
        trace.Format("-- ZIP-Update für >%s<  (R = %5.3f)", static_cast<LPCTSTR>(zipPath), ratio);
        run_.Trace(trace);
        if (n == 0 && !date.pendingRemovals.IsEmpty()) {
          if (!blockStarted) batch.AddTail(MyCString("-ZipFile ") + zipPath);
          batch.AddTail(sourceLine);
          MoveLines(date.pendingRemovals, batch);
        }
      }
    }
    // Lines are still here when the date has no ZIP parts, when part 0 stayed below the threshold,
    // or when a stop skipped the loop. They then get a block of their own without any " DelFile".
    if (!date.pendingRemovals.IsEmpty()) {
      if (date.zipParts.GetCount() > 0)
        batch.AddTail(MyCString("-ZipFile ") + run_.ZipPartPath(date, 0));
      else
        batch.AddTail(MyCString("-DstPath ") + run_.DateDirectory(date));
      batch.AddTail(sourceLine);
      MoveLines(date.pendingRemovals, batch);
    }
  }
}

void EndOfRunDeletion::AddHistoryCommands() {
  if (!run_.pendingMaintenance) return;
  CStringList& pending = *run_.pendingMaintenance;
  bool first = true;
  for (int d = 0; d < run_.DateCount(); ++d) {
    const BackupDateRecord& date = *run_.DateAt(d);
    if (!date.databaseChanged) continue;
    if (first) {
      // The pending list can still hold these lines from a failed append, hence the unique add.
      // `first` keeps the two headings out when no date changed.
      AddStringUnique(pending, "-UpdHist");
      AddStringUnique(pending, " ChkPres");
      first = false;
    }
    // The format string starts with a blank of its own, which gives the two blanks before the
    // date: " UpdBVol  2024-03-05".
    AddStringUnique(pending, MyCString(" UpdBVol ") + static_cast<const CTime&>(date.date).Format(" %Y-%m-%d"));
  }
}

void EndOfRunDeletion::Report(DWORD error, const char* what, const char* after, const char* summary,
                              const MyCString& path) {
  MyCString text;
  text.Format("%s   %s >%s<%s (Error %lu)", static_cast<LPCTSTR>(dbformat::LogStamp(run_.app.Flags().Stage())), what,
              static_cast<LPCTSTR>(path), after, static_cast<unsigned long>(error));
  run_.app.ReportError(error, {MyCString(summary), MyCString(), path});
  run_.app.Messages().push_back(text);
}

void EndOfRunDeletion::RewriteChangedParts() {
  const MyCString directory = GetJobDataBaseDir(&run_.job);
  // Starts one below the part of this run, which is not rewritten here. With index 5 and a lowest
  // part of 2 it visits 4, 3 and 2.
  for (int part = GetDataBasePartIndex(run_.db.Run().backupDate) - 1; part >= run_.lowestPartToRewrite && part >= 0;
       --part) {
    if (!run_.PartChanged(part)) continue;
    const MyCString name = directory + MakeDataBaseFileName(part);
    // Written beside the part and renamed over it: the old part stays when anything fails.
    SetLastError(0);
    const BOOL written = run_.db.ReplaceDataBasePart(name, part);
    const DWORD error = written ? 0 : GetLastError();
    // FALSE with error 0 is how a part without file lines shows itself. The last error is cleared
    // before the call for this reason: a stale code would turn the empty part into a reported
    // failure and leave it on disk.
    if (!written && error != 0) {
      Report(error, "Saving Database File", " failed", "Saving Database File failed", name);
    } else if (!written) {
      // No file line left: the part goes.
      if (DeleteFile_(name, kDeleteWaitMs)) {
        run_.app.Messages().push_back(MyCString(kLogContinuation) + "Database File >" + name + "< deleted");
      } else {
        const DWORD deleteError = GetLastError();
        Report(deleteError, "Cannot delete Database File", "", "Cannot delete Database File", name);
      }
    }
    run_.CountStep();
  }
}
