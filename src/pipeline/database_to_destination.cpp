// The database part of the backup date and the run's control file: written, put in place in
// the job's database folder, and copied into the date directory beside the run's files.
//
// A part is only ever replaced by a complete new one: it is written beside the old part
// (the part's name + "2"), copied into the destination and renamed over the old part. A full
// disk or a failed rename leaves the old part as it was; a complete "2" file that could not be
// renamed is taken over by the next lookup of the part.
#include "base/error_texts.h"
#include "base/waits.h"
#include "catalog/database_names.h"
#include "copyrun/copy_application.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/held_trees.h"
#include "pipeline/database_to_destination.h"
#include "pipeline/dates_without_copies.h"
#include "pipeline/job_run_context.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_loop.h"
#include "pipeline/records.h"
#include "pipeline/zip_output.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/kill_points.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"
#include "settings/source_path_record.h"

namespace {

constexpr int kRenameRetryWaitMs = 1000;

// Sets the step's error when none is set yet, and the thread's last error.
template <typename Step>
void SetError(Step& step, DWORD error) {
  if (step.error == 0) step.error = static_cast<int>(error);
  SetLastError(error);
}

BOOL ReplaceByRename(const MyCString& from, const MyCString& to) {
  return FileSystemFor(from).Rename(from, to, TRUE);
}

}  // namespace

DatabaseToDestination::DatabaseToDestination(JobRunContext& run, const ZipOutputRun& zipRun)
    : run_(run), zipRun_(zipRun) {}

int DatabaseToDestination::CopyDataBaseToDestination(const PlacedDatabase& placed, const DateChoice& choice,
                                                     const MyCString& dateDir) {
  // A stop that dropped ZIP part 000 leaves nothing to put the copies into.
  if (run_.app.Job().destinationLost || zipRun_.part000Abandoned) return 0;
  run_.Stage(800);
  if (choice.initialCrc) {
    // A run that only registered the files stores nothing under its date.
    const int last = run_.db.Dates().Count() - 1;
    auto* newest = last >= 0 ? run_.db.Dates().At(last) : nullptr;
    if (newest && newest->date == run_.db.Run().backupDate && !newest->stored) {
      run_.db.Dates().RemoveAt(last);
    }
  }
  // A run that stored nothing under its date made no backup: the date is not entered.
  DropRunDateWithoutCopies(run_.db, dateDir);
  run_.Stage(801);
  if (run_.db.Run().olderPart && !placed.fileName.IsEmpty() && run_.db.Counts().filesCopied > 0) {
    run_.Stage(803);
    const MyCString name = MakeDataBaseFileName(run_.db.Run().currentPart - 1);
    const MyCString target = dateDir + "\\" + name;
    if (ExistsOnDisk(placed.dbDir + name, FALSE) && !CopyFileViaTemp(placed.dbDir + name, target)) {
      MyCString text;
      text.Format("(2) Data Base File could not be written to >%s< (Error %d)", static_cast<LPCTSTR>(target),
                  static_cast<int>(GetLastError()));
      run_.Message(text);
      run_.app.ReportError(GetLastError(), {MyCString("Data Base File could not be written"), target});
    }
  }
  Step step{placed, choice, dateDir};
  if (WriteCurrentPart(step)) CompleteControlFile(step);
  if (dateCopiesMarked_) run_.SetBusyBits(0, kBusyCopying);
  dateCopiesMarked_ = false;
  run_.app.Semaphore().CountStep();
  return step.error;
}

std::optional<DateValue> DatabaseToDestination::DateOfLastCompletedCopy() const {
  if (run_.app.Job().destinationLost || zipRun_.part000Abandoned) return std::nullopt;
  if (!run_.db.Run().olderPart || run_.db.Counts().filesCopied > 0 || !(MinimumTime < run_.state.lastCopyDoneDate))
    return std::nullopt;
  return DateValue(run_.state.lastCopyDoneDate);
}

void DatabaseToDestination::PutAgainAfterVerify(const PlacedDatabase& placed, const DateChoice& choice,
                                                const MyCString& dateDir) {
  CopyDataBaseToDestination(placed, choice, dateDir);
  // The lines the verify marked "E" in the placed control file reach its copy in the date
  // directory.
  if (run_.db.Control().Path() != placed.dbDir + kControlFileName) return;
  Step step{placed, choice, dateDir};
  PlaceControlFile(step);
}

bool DatabaseToDestination::WriteCurrentPart(Step& step) {
  const MyCString name = MakeDataBaseFileName(run_.db.Run().currentPart);
  const MyCString partPath = step.placed.dbDir + name;
  MyCString written = WrittenPartPath(partPath, name);
  run_.Stage(808);
  if (step.choice.fullBackup && !run_.app.Result().retryPass) run_.db.CompactPresenceHistories();
  run_.Stage(810);
  // A part that would come out as it stands is left as it is (a run that changed nothing).
  const bool compare = !run_.db.Job().zipJob && written != partPath &&
                       FileSystemFor(partPath).Characteristics().cheapReadBack && ExistsOnDisk(partPath, FALSE);
  bool kept = false;
  run_.db.Run().partWrittenAway = written != partPath + "2";
  // The database phase begins: a step a test may hold the run at.
  platform::PassStep("database");
  DropCopiesInFoldersGone(step);
  // A part without a file line (a source that holds none yet) is written all the same: only a
  // failure that set an error leaves the old part.
  if (!run_.db.WriteDataBase(written, run_.db.Run().currentPart, compare ? partPath : MyCString(), &kept) &&
      GetLastError() != 0) {
    const DWORD error = GetLastError();
    run_.Stage(820);
    MyCString text;
    text.Format("Error %d writing Data Base File >%s<", static_cast<int>(error), static_cast<LPCTSTR>(written));
    run_.Message(text);
    run_.app.ReportError(error, {MyCString("Error writing Data Base File"), written});
    SetError(step, error);
    run_.TakeDatabaseMessages();
    // The old part stays as it was; the control file still gets its place.
    CompleteControlFile(step);
    return false;
  }
  run_.app.Result().databaseWritten = true;
  // Written beside its place, neither copied nor put in place yet.
  platform::PassStep("part written");
  if (kept) written = partPath;
  run_.Stage(830);
  if (run_.db.Counts().filesCopied > 0) {
    // The part's and the control file's copies in the date directory are written beside their
    // places: a run broken off meanwhile leaves work files there that no part lists. The mark
    // has the next run remove them (a run that only fails to reach the disk keeps it).
    if (!(run_.ReadBusy() & kBusyCopying)) {
      run_.SetBusyBits(kBusyCopying, 0);
      dateCopiesMarked_ = true;
    }
    const MyCString target = step.dateDir + "\\" + name;
    if (!CopyWrittenPartIntoDestination(written, name, step.dateDir)) {
      const DWORD error = GetLastError() != 0 ? GetLastError() : 40;
      MyCString text;
      text.Format("Error %d: Data Base File >%s<  \r\ncould not be written to >%s<", static_cast<int>(error),
                  static_cast<LPCTSTR>(written), static_cast<LPCTSTR>(target));
      run_.Message(text);
      run_.app.ReportError(error, {MyCString("Data Base File could not be written"), target});
    }
  }
  run_.Stage(850);
  // The part takes its place only on the disk the run wrote onto: one that went meanwhile, before
  // the change of the mounts was seen, ends the run "not ready" and leaves its copies to the next
  // run's repair; so does a folder of the run moved away since the part was written.
  const bool foldersStand = FoldersGone().Folders().size() <= step.foldersGone;
  if (!WrittenTreesStand() || !foldersStand) {
    if (!foldersStand) SetLastError(ERROR_NOT_READY);
    const DWORD error = GetLastError();
    MyCString text;
    text.Format("Error %d: Data Base File >%s< not put in place: %s", static_cast<int>(error),
                static_cast<LPCTSTR>(written), static_cast<LPCTSTR>(GetErrorText(error)));
    run_.Message(text);
    run_.app.ReportError(error, {MyCString("Error writing Data Base File"), written});
    SetError(step, error);
    CompleteControlFile(step);
    return false;
  }
  if (run_.db.Job().zipJob && !MoveBesidePart(written, partPath, step)) return true;
  // Beside its place (on the disk) the lookup takes the part over: the destination is
  // consistent again.
  if (run_.db.Run().partWrittenAway && !run_.db.Run().destinationIncomplete && SyncWrittenFile(written))
    run_.db.CopiesListed();
  run_.db.Run().partWrittenAway = FALSE;
  run_.Stage(870);
  if (kept) return true;
  if (!ReplaceByRename(written, partPath)) {
    run_.Stage(843);
    WaitMilliseconds(kRenameRetryWaitMs);
    if (!ReplaceByRename(written, partPath)) {
      const DWORD error = GetLastError() != 0 ? GetLastError() : 40;
      MyCString text;
      text.Format("Error %d renaming of >%s<", static_cast<int>(error), static_cast<LPCTSTR>(written));
      run_.Message(text);
      run_.app.ReportError(error, {MyCString("Error renaming Data Base File"), written});
      SetError(step, error);
    }
  }
  return true;
}

void DatabaseToDestination::DropCopiesInFoldersGone(Step& step) {
  // A disk that went takes every folder along: the run ends "not ready" before its part goes in
  // place, and the next run's repair lists what is on the disk then.
  if (!WrittenTreesStand()) return;
  const FoldersGone gone;
  step.foldersGone = gone.Folders().size();
  if (gone.Empty()) return;
  // A folder renamed away or removed while the run wrote into it (a user, a sync or clean-up
  // tool) took its copies along: the part lists them as failed, so that the next run stores
  // them again and no restore is offered a copy that is not there. A copy in the folder the run
  // made again at that path is there.
  const int base = RelativePathBase(run_.job.SourcePath, run_.db.Job().singleFileSource != FALSE);
  const DateValue& date = run_.db.Run().backupDate;
  int dropped = 0;
  for (int n = 0; n < run_.db.Files().Count(); ++n) {
    FileRecord* r = run_.db.Files().At(n);
    if (!r) break;
    VersionRecord* stored = nullptr;
    for (int j = r->GetVersionCount() - 1; j >= 0 && !stored; --j) {
      VersionRecord* v = r->GetVersion(j);
      if (v->state == VS_STORED && v->backupDate == date) stored = v;
    }
    if (!stored) continue;
    MyCString copy;
    if (stored->zipPart >= 0) {
      copy.Format("%s\\ChronoarchiveData_%03d.Zip", static_cast<LPCTSTR>(step.dateDir), static_cast<int>(stored->zipPart));
    } else {
      const MyCString name = r->GetName();
      if (name.GetLength() <= base) continue;
      copy = step.dateDir + name.Mid(base);
    }
    if (!gone.Holds(copy) || ExistsOnDisk(copy, FALSE)) continue;
    stored->state = VS_FAILED;
    r->flags |= FR_COPY_FAILED;
    run_.db.MarkControlLineFailed(*r);
    ++dropped;
  }
  for (const std::string& folder : gone.Folders()) {
    MyCString text;
    text.Format("Error %d: the folder >%s< the run wrote into is no longer there (moved away or removed during the "
                "run)",
                static_cast<int>(ERROR_NOT_READY), folder.c_str());
    run_.Message(text);
  }
  MyCString text;
  text.Format("%d copies written there are not stored; the next run stores them again", dropped);
  run_.Message(text);
  run_.app.ReportError(ERROR_NOT_READY, {MyCString("A folder of the backup was moved away during the run"),
                                         MyCString(gone.Folders().front().c_str())});
  SetError(step, ERROR_NOT_READY);
}

void DatabaseToDestination::CompleteControlFile(Step& step) {
  run_.Stage(880);
  ControlFile& control = run_.db.Control();
  if (!control.IsOpen()) return;
  if (control.Error() != 0) {
    MyCString text;
    text.Format("Error writing to File >%s< (Error %d)", static_cast<LPCTSTR>(control.Path()),
                static_cast<int>(control.Error()));
    run_.Message(text);
    SetError(step, control.Error());
    control.Abort();
    run_.app.Semaphore().CountStep();
    return;
  }
  run_.Stage(885);
  const BackupDateRecord* date = run_.db.Dates().Find(run_.db.Run().backupDate);
  const bool patched = control.Patch(run_.db.Run().lastZipPart, date ? date->volume : 0) != FALSE;
  const MyCString section = run_.JobSection();
  if (!patched) {
    MyCString text;
    text.Format("Error seeking position in file >%s< (Error %d)", static_cast<LPCTSTR>(control.Path()),
                static_cast<int>(GetLastError()));
    run_.Message(text);
  }
  if (!run_.place.seekErrorMode && run_.job.JobNumber >= 0) {
    // Five failed runs in a row make the next ones write the file in the temporary folder.
    const int errors = static_cast<int>(App().GetProfileInt(section, "CXtxtSeekErrors", 0));
    if (!patched)
      App().WriteProfileInt(section, "CXtxtSeekErrors", errors + 1);
    else if (errors > 1)
      App().WriteProfileInt(section, "CXtxtSeekErrors", errors - 1);
    else if (errors == 1)
      DeleteAppRegistryValue(section, "CXtxtSeekErrors", FALSE);
  }
  if (!control.Close()) {
    const DWORD error = GetLastError() != 0 ? GetLastError() : 40;
    MyCString text;
    text.Format("Error writing to File >%s< (Error %d)", static_cast<LPCTSTR>(control.Path()),
                static_cast<int>(error));
    run_.Message(text);
    SetError(step, error);
    return;
  }
  PlaceControlFile(step);
  run_.app.Semaphore().CountStep();
}

void DatabaseToDestination::PlaceControlFile(Step& step) {
  run_.Stage(890);
  const MyCString place = step.placed.dbDir + kControlFileName;
  if (run_.db.Control().Path() != place) {
    if (run_.place.seekErrorMode) {
      run_.Stage(891);
      if (CopyFileViaTemp(run_.db.Control().Path(), place)) {
        DeleteFile_(run_.db.Control().Path(), 0);
      } else {
        const DWORD error = GetLastError() != 0 ? GetLastError() : 40;
        MyCString text;
        text.Format("Error %d copying file to >%s< (TMP)", static_cast<int>(error), static_cast<LPCTSTR>(place));
        run_.Message(text);
        SetError(step, error);
        return;
      }
    } else {
      run_.Stage(892);
      if (!ReplaceByRename(run_.db.Control().Path(), place)) {
        const DWORD error = GetLastError() != 0 ? GetLastError() : 40;
        MyCString text;
        text.Format("Error %d renaming file >%s<", static_cast<int>(error),
                    static_cast<LPCTSTR>(run_.db.Control().Path()));
        run_.Message(text);
        SetError(step, error);
        return;
      }
    }
    run_.db.Control().MovedTo(place);
  }
  if (run_.db.Counts().filesCopied > 0 && !step.dateDir.IsEmpty() && !CopyControlFileIntoDestination(place, step))
    return;
  if (run_.db.Counts().filesCopied > 0 && !step.dateDir.IsEmpty() && !run_.db.Job().zipJob) {
    run_.Stage(893);
    const MyCString target = step.dateDir + "\\" + kControlFileName;
    if (!CopyFileViaTemp(place, target)) {
      const DWORD error = GetLastError() != 0 ? GetLastError() : 5;
      MyCString text;
      text.Format("File Chronoarchive.txt could not be written to >%s< (Error %d)", static_cast<LPCTSTR>(target),
                  static_cast<int>(error));
      run_.Message(text);
      SetError(step, error);
    }
  }
}
