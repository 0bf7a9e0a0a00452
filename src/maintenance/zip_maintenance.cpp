/*
 * Carries out one block of deletions on a ZIP archive, on a local copy, so that the archive on the
 * destination changes only in the last step. MaintainZipFile makes the work folder, fetches the
 * archive and hands the copy to a ZipFileBlock. Its Run deletes the listed entries, lets the other
 * lines edit the database part and control file inside the copy, closes it, and then saves it
 * back, removes the archive or leaves the destination alone. Private flags carry the outcome
 * between these steps; lastError and returnBlock carry it out to the caller.
 */
#include "maintenance/zip_maintenance.h"

#include "settings/program_settings.h"
#include "base/date_texts.h"
#include "base/password_text.h"
#include "catalog/database_names.h"
#include "fileio/file_queries.h"
#include "maintenance/batch_file.h"
#include "maintenance/batch_text.h"
#include "maintenance/database_entry_removal.h"
#include "maintenance/maintenance_app.h"
#include "maintenance/work_files.h"
#include "platform/errors/errors.h"
#include "platform/service/service.h"
#include "settings/registry_access.h"
#include "zipfile/zip_archive_interface.h"

namespace maintenance {
namespace {

using platform::service::EVENTLOG_ERROR_TYPE;
using platform::service::EVENTLOG_WARNING_TYPE;

// Tested with <, while kSaveRetries is tested with >: in both cases retry counts 0 to 5 bring the
// block back and 6 is the first that gives up.
constexpr int kFetchRetries = 6;
constexpr int kSaveRetries = 5;

MyCString FileNameOf(const MyCString& path) { return path.Mid(path.ReverseFind('\\') + 1); }

// One -ZipFile block on its work copy.
class ZipFileBlock {
 public:
  // zip_ takes tempDir as it is now, so the block's BlockWorkFolder must already exist.
  ZipFileBlock(CCXMaintenanceApp& app, const MyCString& archive) : app_(app), archive_(archive), zip_(app.Start().tempDir) {}

  void Run(const MyCString& workCopy) {
    workCopy_ = workCopy;
    const MyCString password = JobZipPassword(app_);
    if (!password.IsEmpty()) zip_.SetPassword(password);
    const int listed = ListDeletions();
    if (int e = zip_.OpenForUpdate(workCopy_); e != 0) {
      // A damaged archive, or one the password does not open: it stays as it is on the
      // destination and the block comes back.
      Fail(static_cast<DWORD>(e));
      app_.Event(EVENTLOG_ERROR_TYPE, EV_ZIP_READ, {archive_, ErrorText(app_.Block().lastError)});
      app_.Trace("Cannot read Zip File >" + archive_ + "< (Error " + ErrorText(app_.Block().lastError) + ")", TRUE);
      return;
    }
    // A block without file deletions skips this step and still gets its database lines walked.
    if (listed > 0 && !DeleteEntries(listed)) return;
    WalkSubLines();
    // The copy is closed on failure too, and before SaveBack reads it from disk.
    zip_.Close();
    if (failed_) return;
    // An emptied archive goes before changed_: it is removed, not saved back.
    if (!keep_) {
      RemoveArchive();
    } else if (changed_) {
      SaveBack();
    }
  }

 private:
  // Failures that must leave the destination untouched: the block comes back.
  void Fail(DWORD e) {
    // A failure without an error code still gets a nonzero lastError.
    app_.Block().lastError = e ? e : 31;
    app_.Block().returnBlock = TRUE;
    failed_ = true;
  }

  // Runs over all lines before the archive is opened, so that DeleteEntries removes the names in
  // one pass; the count is what it compares its result with.
  int ListDeletions() {
    int count = 0;
    for (const auto& line : app_.Block().lines) {
      if (!HasKeyword(line, kKeyDelFile)) continue;
      const MyCString name = OperandOf(line).c_str();
      zip_.AddFileToDelete(name);
      app_.Trace("   Deleting file >" + name + "<");
      ++count;
    }
    return count;
  }

  bool DeleteEntries(int listed) {
    const int deleted = zip_.DeleteFiles(TRUE);
    // Tested before the sign and the count, so that this special result is not taken for either.
    if (deleted == CZipArchive::deleteEmptiedArchive) {
      keep_ = false;
      return true;
    }
    if (deleted < 0) {
      // The work copy could not be written (a full disk): nothing is saved back.
      Fail(GetLastError());
      app_.Trace("Could not delete files in ZIP >" + archive_ + "< (Error " + ErrorText(app_.Block().lastError) + ")" +
                     app_.WillRetrySuffix(),
                 TRUE);
      return false;
    }
    if (deleted > 0) changed_ = true;
    // A wrong count is reported but is no failure. With 3 names listed, 1 deleted gives a warning
    // and the copy is saved; 0 deleted gives an error entry and leaves changed_ as it was.
    if (deleted != listed) {
      MyCString d = ErrorText(static_cast<DWORD>(deleted)), n = ErrorText(static_cast<DWORD>(listed));
      app_.Event(deleted == 0 ? EVENTLOG_ERROR_TYPE : EVENTLOG_WARNING_TYPE, EV_ZIP_COUNT, {archive_, d, n});
      app_.Trace("Mismatching Number (" + d + " instead of " + n + ") of deleted files in ZIP >" + archive_ + "<", TRUE);
    }
    return true;
  }

  // Each turn moves i forward, so the walk ends: DatabaseStep consumes at least its first line, or
  // answers lines.size() after a failure. A source path on the last line has nothing to apply to
  // and ends in the format error branch, which skips just that line.
  void WalkSubLines() {
    const auto& lines = app_.Block().lines;
    size_t i = 0;
    while (i < lines.size() && !failed_) {
      const std::string& line = lines[i];
      if (HasKeyword(line, kKeyDelFile)) {
        ++i;
      } else if ((HasKeyword(line, kKeySrcPath) && i + 1 < lines.size()) || HasKeyword(line, kKeyReMulDB)) {
        i = DatabaseStep(i);
      } else {
        app_.Event(EVENTLOG_ERROR_TYPE, EV_FORMAT_ERROR,
                   {line.c_str(), GetJobDataBaseDir(&app_.Loop().jobRecord) + kBatchFileName});
        app_.Trace("Format Error in Batchfile", TRUE);
        ++i;
      }
    }
  }

  // Extracts `name` into the work folder: FALSE only on a failure (an entry that is not in the
  // archive clears the name and is no failure).
  bool Extract(MyCString& name, BOOL close) {
    zip_.SetExtractDir(app_.Start().tempDir);
    zip_.SetFileMask(name);
    // 1 or more means extracted, 0 means not in the archive, below 0 a failure. The emptied name
    // tells DatabaseStep to leave that file out.
    const int n = zip_.ExtractFiles(close);
    if (n >= 1) return true;
    app_.Block().lastError = GetLastError();
    name.Empty();
    if (n < 0) {
      Fail(app_.Block().lastError);
      app_.Trace("Could not extract from ZIP >" + archive_ + "< (Error " + ErrorText(app_.Block().lastError) + ")", TRUE);
      return false;
    }
    return true;
  }

  // The database part and the control file go into the archive plain, as the copy program
  // writes them: its next run of the day replaces them without the password, and the browser
  // reads them without one.
  bool Pack(const MyCString& name, BOOL close) {
    zip_.SetFileMask(app_.Start().tempDir + name);
    const MyCString password = JobZipPassword(app_);
    zip_.SetPassword(MyCString());
    const int added = zip_.AddFiles(close);
    // Kept across SetPassword, which may change the last error before Fail reads it.
    const DWORD error = GetLastError();
    if (!password.IsEmpty()) zip_.SetPassword(password);
    SetLastError(error);
    if (added >= 1) return true;
    Fail(GetLastError());
    app_.Trace("Could not add >" + name + "< to ZIP >" + archive_ + "< (Error " + ErrorText(app_.Block().lastError) + ")", TRUE);
    return false;
  }

  // Edits the database part and control file kept in the archive with the lines from `start`;
  // answers the index of the first line it did not consume.
  size_t DatabaseStep(size_t start) {
    // The archive's folder gives the day: for D:\B\2024-05-01\x.zip, dir is D:\B\2024-05-01 and
    // dateName 2024-05-01, from which the database part's name is derived.
    const MyCString dir = archive_.Left(archive_.ReverseFind('\\'));
    const MyCString dateName = FileNameOf(dir);
    MyCString dbName = MakeDataBaseFileName(GetDataBasePartIndex(ParseDate(dateName)));
    MyCString controlName = kControlFileName;
    if (!keep_) {
      // Nothing is left in the archive to bring up to date.
      dbName.Empty();
      controlName.Empty();
    } else if (!Extract(dbName, FALSE) || !Extract(controlName, TRUE)) {
      return app_.Block().lines.size();
    }

    const auto& lines = app_.Block().lines;
    bool stepChanged = false;
    size_t i = start;
    while (i < lines.size()) {
      const std::string& line = lines[i];
      if (HasKeyword(line, kKeySrcPath)) {
        // Leaving the line unconsumed hands it back to WalkSubLines, which reports it.
        if (i + 1 >= lines.size()) break;  // a source path with nothing after it is a format error
        size_t position = i + 1;
        if (!dbName.IsEmpty() || !controlName.IsEmpty())
          stepChanged |= RemoveEntriesInDataBase(app_, OperandOf(line).c_str(), position, dateName, dbName,
                                                 controlName) != FALSE;
        i = position;
      } else if (HasKeyword(line, kKeyReMulDB)) {
        // Done once per block, however many such lines or steps there are; without a database part
        // it is not counted as done.
        if (!reMulDone_ && !dbName.IsEmpty()) {
          // |= evaluates its right side every time, so the control file is treated even when the
          // database part has already changed.
          stepChanged |= ReMultiplyDataBase(app_, dbName) != FALSE;
          stepChanged |= ReMultiplyControlFile(app_, controlName) != FALSE;
          reMulDone_ = true;
        }
        ++i;
      } else if (HasKeyword(line, kKeyDelFile)) {
        // ListDeletions has already taken these lines; they may stand between database lines
        // without ending the step.
        ++i;
      } else {
        break;
      }
    }
    if (stepChanged) {
      // Both files go back before the step ends, because a later step extracts them from the
      // archive again. The last one packed closes it: the control file, or the database part when
      // there is no control file. If packing fails, failed_ keeps Run from acting on changed_.
      changed_ = true;
      if (!dbName.IsEmpty() && !Pack(dbName, controlName.IsEmpty())) return lines.size();
      if (!controlName.IsEmpty() && !Pack(controlName, TRUE)) return lines.size();
    }
    return i;
  }

  void SaveBack() {
    app_.Stop().abortCopy = 0;
    if (SaveOverTarget(workCopy_, archive_)) {
      app_.Block().clearPostponed = TRUE;
      app_.Trace("File >" + archive_ + "< updated");
      return;
    }
    app_.Block().lastError = GetLastError();
    // Retry counts 0 to 5 return the block; from 6 on the failure goes to the event log and the
    // block is not asked back here.
    if (app_.Block().retryCount > kSaveRetries) {
      app_.Event(EVENTLOG_ERROR_TYPE, EV_COPY, {"2", workCopy_, archive_, ErrorText(app_.Block().lastError)});
    } else {
      app_.Block().returnBlock = TRUE;
    }
    app_.Trace("Could not save file to >" + archive_ + "< (Error " + ErrorText(app_.Block().lastError) + ")" +
                   app_.WillRetrySuffix(),
               TRUE);
  }

  void RemoveArchive() {
    // Set before the attempt, so it holds on failure too: a failed removal is reported and does
    // not return the block.
    app_.Block().clearPostponed = TRUE;
    if (DeleteFile_(archive_, 100)) {
      app_.Trace("File >" + archive_ + "< deleted (no files left)");
      return;
    }
    app_.Block().lastError = GetLastError() ? GetLastError() : 40;
    app_.Event(EVENTLOG_ERROR_TYPE, EV_DELETE, {"3", archive_, ErrorText(app_.Block().lastError)});
    app_.Trace("Could not delete file >" + archive_ + "< (Error " + ErrorText(app_.Block().lastError) + ")", TRUE);
  }

  CCXMaintenanceApp& app_;
  // The path on the destination; workCopy_ is the local file that zip_ works on.
  const MyCString archive_;
  CZipArchiveInterface zip_;
  MyCString workCopy_;
  // The work copy differs from the destination and has to be saved back.
  bool changed_ = false;
  // Cleared when the deletions emptied the archive; database edits are then skipped.
  bool keep_ = true;
  // Set by Fail alone; stops the walk and any change to the destination.
  bool failed_ = false;
  bool reMulDone_ = false;
};

}  // namespace

// Callers need just one test, IsEmpty: the stored password is not even read unless the job's
// record asks for ZIP encryption.
MyCString JobZipPassword(const CCXMaintenanceApp& app) {
  MyCString password;
  if (!app.Loop().jobRecord.ZipPassword) return password;
  DecodeStoredPassword(password, ReadProgramSetting(&ProgramSettings::vp, app.Start().parSet), TRUE);
  return password;
}

void MaintainZipFile(CCXMaintenanceApp& app, const MyCString& archivePath) {
  if (app.Block().lines.empty()) return;
  // Declared before the ZipFileBlock, so it outlives it: the folder is wiped after the archive
  // object is gone.
  BlockWorkFolder folder(app);
  if (!folder.Ok()) {
    app.Block().lastError = GetLastError();
    app.Block().returnBlock = TRUE;
    app.Trace("No temporary folder for >" + archivePath + "< (Error " + ErrorText(app.Block().lastError) + ")", TRUE);
    return;
  }
  MyCString workCopy;
  if (!FetchFileToTemp(app, archivePath, workCopy)) {
    app.Block().lastError = GetLastError();
    // After the last retry an archive that is not there is dropped without an event, since nothing
    // is left to delete from; other errors are logged.
    if (app.Block().retryCount < kFetchRetries) {
      app.Block().returnBlock = TRUE;
    } else if (!IsNotFound(app.Block().lastError)) {
      app.Event(EVENTLOG_ERROR_TYPE, EV_COPY, {"1", archivePath, workCopy, ErrorText(app.Block().lastError)});
      app.Trace("Could not copy file >" + archivePath + "< (Error " + ErrorText(app.Block().lastError) + ")", TRUE);
    }
    return;
  }
  // Cleared after the fetch, so that a quit does not abandon the worker while the archive is being
  // changed.
  app.Stop().safePoint.Set(false);
  {
    ZipFileBlock block(app, archivePath);
    block.Run(workCopy);
  }
  // Counts blocks that got as far as Run, including those it returns for another try.
  ++app.Loop().processedCount;
}

}  // namespace maintenance
