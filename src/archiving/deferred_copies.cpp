// A day's database and control file, copied last (deferred_copies.h).
#include "archiving/deferred_copies.h"

#include "archiving/copy_failures.h"
#include "archiving/copy_marking.h"
#include "archiving/disc_session.h"
#include "archiving/work_folders.h"
#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/path_strings.h"
#include "base/text_helpers.h"
#include "catalog/database_names.h"
#include "catalog/destination_files.h"
#include "fileio/crc_copy.h"
#include "fileio/file_system.h"
#include "fileio/temp_directory.h"
#include "platform/errors/errors.h"
#include "zipfile/zip_archive_interface.h"

namespace archiving {

// Builds reduced copies of the database and control file in the work folder and puts the day's
// bookkeeping files onto the medium behind its data. PrepareReduced, when used, must run before
// Copy: it replaces the pairs db_ and control_ that the tree copy put aside, or empties them on
// failure. Copy then skips empty pairs, so a failed preparation puts neither file on the medium.
// Copy syncs before and after its own writes and hands the tally on with the results.
bool DeferredCopies::PrepareReduced(const IntArray* zipSel, const CHashStringList* fileSel) {
  const MyCString work = WorkDirectory() + day_.dirName + "\\" + day_.dateText + "\\";
  const MyCString workControl = work + kControlFileName;
  FileSystemFor(work).MakeDirectories(work);
  bool ok = !day_.dbPath.IsEmpty();
  MyCString workDb;
  MyCString zipCopy;
  // In a ZIP day both files are inside the database ZIP, so the ZIP is copied first and they are
  // extracted from that copy; the backup itself is just read.
  if (ok && day_.zip) {
    zipCopy = work + kZipDataBaseCopyName;
    ok = CopyFileWithBuffer(day_.dbPath, zipCopy, FALSE, run_.buffer.get(), kRunBufferSize) != FALSE;
    CZipArchiveInterface z(work);
    if (ok) ok = z.OpenReadOnly(zipCopy) == 0 || z.IsOpen();
    StringArray names;
    if (ok) ok = z.ListZipFileNames(names, zipCopy) != FALSE;
    for (int i = 0; ok && i < names.GetCount(); ++i) {
      const MyCString n = names.GetAt(i);
      if (n.Find('\\') >= 0 || n.Find('/') >= 0) continue;  // only the bookkeeping files at the top
      if ((n.Left(13) == kDataBaseFilePrefix && EndsWithNoCase(n, ".dat")) || n == kControlFileName) {
        // A failed extraction clears ok, which also ends the loop.
        ok = z.ExtractFile(n, work + n) != FALSE;
        if (n != kControlFileName) workDb = work + n;
      }
    }
    // Closed here because the same file is opened again for update below.
    z.Close();
  } else if (ok) {
    workDb = work + day_.dbPath.Mid(day_.dbPath.ReverseFind('\\') + 1);
    ok = CopyFileWithBuffer(day_.dbPath, workDb, FALSE, run_.buffer.get(), kRunBufferSize) != FALSE &&
         CopyFileWithBuffer(day_.dateDir + "\\" + kControlFileName, workControl, FALSE, run_.buffer.get(), kRunBufferSize);
  }
  if (ok && !workDb.IsEmpty()) {
    const MyCString stamp = day_.date.Format("%y%m%d");
    // A day that is not zipped passes no ZIP selection, so the file selection decides. The run's
    // abort flag serves as the stop flag, so a user abort also ends the marking.
    MarkOutcome a = MarkDataBaseCopy(workDb, stamp, day_.zip ? zipSel : nullptr, fileSel, &run_.userAbort);
    MarkOutcome b = MarkControlFileCopy(workControl, day_.zip ? zipSel : nullptr, fileSel, &run_.userAbort);
    for (const MyCString& note : a.notes) run_.report.summary.push_back(note);
    // Both outcomes are looked at, so that a failure of each file gets its own report line.
    for (MarkOutcome* m : {&a, &b}) {
      if (m->text.IsEmpty()) continue;
      run_.report.AddError(m->text, m->error);
      ok = false;
    }
    // A copy that was not rewritten would still list the whole day, so both must have changed to
    // be used.
    ok = ok && a.changed && b.changed;
  }
  if (!ok || run_.userAbort || workDb.IsEmpty()) {
    db_ = control_ = Pair();
    return false;
  }
  if (day_.zip) {
    CZipArchiveInterface z(work);
    ok = z.OpenForUpdate(zipCopy) == 0 || z.IsOpen();
    // The names are given relative to the work folder, which puts both files at the top level of
    // the ZIP, where they were extracted from.
    ok = ok && z.AddFile(workDb, workDb.Mid(work.GetLength())) && z.AddFile(workControl, kControlFileName);
    // Close stands first in the expression so that it runs even when adding a file failed.
    ok = z.Close() && ok;
    if (!ok) {
      db_ = control_ = Pair();
      return false;
    }
    db_ = {zipCopy, day_.target + "\\" + kZipDataBaseCopyName};
    // The control file travels inside the ZIP, so there is no second file to copy.
    control_ = Pair();
  } else {
    db_ = {workDb, day_.target + "\\" + workDb.Mid(work.GetLength())};
    control_ = {workControl, day_.target + "\\" + kControlFileName};
  }
  return true;
}

bool DeferredCopies::SyncCopies(DayTally& tally) {
  // Disc files go into an image and are not written to the target folder here, so there is nothing
  // to sync.
  if (run_.options.disk || FileSystemFor(day_.target).SyncWritten()) return true;
  const DWORD code = GetLastError();
  run_.report.NoteError(code);
  tally.failed = true;
  failed_ = true;
  run_.report.AddError("**  Error " + UIntToString(code) + " making the copies on >" + run_.dest + "< durable", code);
  return false;
}

DayTally DeferredCopies::Copy(DayTally tally, ArchivedFileList& list) {
  // The day's copies reach the medium's disk before its database and control file list them.
  const bool synced = SyncCopies(tally);
  // Without durable data the bookkeeping files must not follow. The tree copy already counted
  // their bytes, so room and progress get them back, and the emptied pairs make the loop below do
  // nothing.
  if (!synced) {
    tally.room.remaining += deferredBytes_;
    run_.progress.bytesProcessed -= deferredBytes_;
    db_ = control_ = Pair();
  }
  for (Pair* pair : {&db_, &control_}) {
    if (pair->first.IsEmpty() || run_.userAbort || tally.error) continue;
    if (run_.options.disk) run_.disc->ForgetDayDir();
    const bool ok = run_.options.disk
                        ? run_.disc->AddFileToDisk(pair->first, pair->second, tally.room)
                        : CopyFileWithBuffer(pair->first, pair->second, FALSE, run_.buffer.get(), kRunBufferSize) != FALSE;
    if (ok) {
      ++tally.files;
      // Built from the source directory plus the path below the target, because a reduced copy's
      // own source is in the work folder: the list must name the file in the backup.
      list.Add(day_.dateDir + "\\" + pair->second.Mid(day_.target.GetLength() + 1));
      run_.progress.Update();
    } else {
      const DWORD code = GetLastError();
      run_.report.NoteError(code);
      run_.report.notExported.push_back(NotArchivedLine(pair->first, code));
      tally.failed = true;
      MyCString text;
      text.Format("**  Error %u during PostCopy >%s< -> >%s<", static_cast<unsigned>(code),
                  static_cast<LPCTSTR>(pair->first), static_cast<LPCTSTR>(pair->second));
      run_.report.AddError(text, code);
      if (pair == &db_) {
        tally.room.remaining += deferredBytes_;
        run_.progress.bytesProcessed -= deferredBytes_;
      }
      failed_ = true;
      // Losing the medium with the database also keeps the control file from being tried, as the
      // loop tests this flag.
      if (!run_.options.disk && MediumLost(run_, labelPath_, code)) tally.error = true;
    }
    *pair = Pair();
  }
  // And those before the day counts as archived.
  if (synced) SyncCopies(tally);
  // The pairs are empty now too, so a second call would neither copy nor give back bytes again.
  deferredBytes_ = 0;
  return tally;
}

}  // namespace archiving
