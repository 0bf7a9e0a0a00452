/*
 * Walks the record list once and carries a record marked for copying from source to date directory
 * or ZIP part. CopyFiles calls Start, then CopyRecord per such record, and finally End. CopyRecord
 * takes a worker's finished copy or calls CopyOnce, and passes success to Stored and Record,
 * failure to Failed. The steps steer the loop through the Next value they return: StopJob means
 * End has already run, EndLoop means it still has to. They share the paths, flags and CRC of the
 * record in hand in members, so one loop object handles one record at a time.
 */
#include "pipeline/copy_loop.h"

#include <algorithm>
#include <iterator>

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "catalog/database_format.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_messages.h"
#include "copyrun/job_runner.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/held_trees.h"
#include "fileio/screen_paths.h"
#include "fileio/server_sessions.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_workers.h"
#include "pipeline/retry_queue.h"
#include "pipeline/run_messages.h"
#include "pipeline/zip_output.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/open_folders.h"

namespace {

constexpr DWORD kCopyBufferSize = 1 << 20;

}  // namespace

// The products go through double and lose their fraction at each step. For 1000 records and
// 10,000,000 bytes a plain job gives a raw 10,100,000, about 10,605,000 after the first factor and
// about 13,998,600 with the verify.
LONGLONG CopyBytesToProcess(int records, LONGLONG bytesToCopy, bool zipJob, bool verify) {
  const LONGLONG raw = static_cast<LONGLONG>(records) * (zipJob ? 20 : 100) + bytesToCopy;
  LONGLONG total = static_cast<LONGLONG>(static_cast<double>(raw) * 1.05);
  if (verify) total = static_cast<LONGLONG>(static_cast<double>(total) * 1.32);
  return total;
}

// The order of the tests matters: the upper limit comes last and wins over the hundredth of the
// work. With 200,000,000,000 bytes free and 10,000,000,000 to process, the value goes from
// 20,000,000 to 100,000,000 and ends at 52,428,800.
LONGLONG FreeSpaceReserveFor(LONGLONG freeBytes, LONGLONG bytesToProcess) {
  LONGLONG reserve = freeBytes / 10000;
  if (reserve < 1048576) reserve = 1048576;
  if (reserve < bytesToProcess / 100) reserve = bytesToProcess / 100;
  if (reserve > 52428800) reserve = 52428800;
  return reserve;
}

CopyLoop::CopyLoop(CopyApplication& app, CopyRunDatabase& db, PointerArray& retryList, DestinationSpace& space,
                   CopyLoopRun& run)
    : app_(app), db_(db), retryList_(retryList), run_(run), copier_(app.Flags(), space), space_(space), shown_(app) {
  copier_.CountInto(&app.Bytes());
}

// Also runs after End has ended the workers, so EndWorkers must bear a second call.
CopyLoop::~CopyLoop() { EndWorkers(); }

// The array holds untyped pointers, so the entries have to be cast back and deleted here.
CopyLoopRun::~CopyLoopRun() {
  for (int i = retryPassFiles.GetCount() - 1; i >= 0; --i) delete static_cast<RetryEntry*>(retryPassFiles.GetAt(i));
}

// The base stops before the backslash, because the date directory it is joined to has none at its
// end. For "C:\Data\" it is 7, and "C:\Data\a\b.txt" gives "\a\b.txt"; for the single file
// "C:\Data\b.txt" it is 7 as well and gives "\b.txt".
int RelativePathBase(const MyCString& sourcePath, bool singleFile) {
  MyCString root = sourcePath;
  RemoveTrailingBackslash(root);
  if (!singleFile) return root.GetLength();
  const int slash = root.ReverseFind('\\');
  return slash >= 0 ? slash : root.GetLength();
}

void CopyLoop::Stage(int code) { app_.Flags().SetStage(code); }

// The retry is asked for only when QueueForRetry reports success; otherwise the run's retry bits
// stay as they were.
void CopyLoop::Queue(FileRecord* record) {
  if (QueueForRetry(record, retryList_)) run_.retryAsked |= kRetryFiles;
}

// Polls every half second while paused. A stop request ends the pause too, so a paused run can
// still be stopped.
bool CopyLoop::WaitWhilePausedThenStop() {
  while (app_.Flags().PauseRequested() && !app_.Flags().StopRequested()) app_.Clock().Wait(500);
  return app_.Flags().StopRequested();
}

void CopyLoop::Start() {
  Stage(700);
  app_.Activity().SetPhase(RunPhase::Copy);
  run_.zipFailed = false;
  zipStarted_ = false;
  zipping_ = false;
  notFoundRetries_ = 0;
  run_.tooManyErrors = false;
  int records = 0;
  LONGLONG bytesToCopy = 0;
  // Counts up to the first empty entry, where the copying loop ends as well, so the total covers
  // the records that loop can reach.
  for (; records < db_.Files().Count(); ++records) {
    auto* r = db_.Files().At(records);
    if (!r) break;
    if (r->flags & FR_TO_COPY) bytesToCopy += r->size;
  }
  const LONGLONG copyBytes = CopyBytesToProcess(records, bytesToCopy, db_.Job().zipJob, false);
  const LONGLONG extra = run_.zipPartsInTemp ? copyBytes / 2 + 10000 : 0;
  const LONGLONG toProcess = CopyBytesToProcess(records, bytesToCopy, db_.Job().zipJob, run_.verify);
  // A reserve the job brought along stays; one is worked out only when it is 0, from the total
  // that includes the verify's share.
  if (run_.deleteFlag9 && run_.freeSpaceReserve == 0)
    run_.freeSpaceReserve = FreeSpaceReserveFor(GetFreeDiskSpace(run_.destPath), toProcess);
  app_.Bytes().SetTotal(toProcess, extra);
  app_.Bytes().SetProcessed(0);
  StartWorkers();
}

// A null `errorCode` (from StopJob) still stores the open ZIP part but drops its error, so the
// code that stopped the job stays. The workers are ended first, before the last part is closed and
// the display cleared.
void CopyLoop::End(int* errorCode) {
  EndWorkers();
  if (zipStarted_) {
    Stage(780);
    if (!run_.zip->StoreZipPart() && errorCode) {
      DWORD e = GetLastError();
      if (e == 0) e = kZipGeneralError;
      *errorCode = static_cast<int>(e);
      // A full destination noted earlier by a file's copy is kept, as it names the files
      // concerned; the date directory stands in only when there is none.
      if (e == ERROR_DISK_FULL && run_.fullDestination.source.IsEmpty())
        run_.fullDestination = {run_.dateDirectory, run_.dateDirectory, kErrorLocationTarget};
      if (run_.diskFullRetry && e == ERROR_DISK_FULL && run_.RetryPossible()) run_.retryAsked |= kRetryWholeJob;
    }
    // Read after StoreZipPart, since storing the last part can itself change the output's state.
    run_.zipFailed = run_.zip->Run().zipFailed;
  }
  app_.Activity().EndTransfer();
  shown_.Clear();
  app_.Activity().SetPhase(RunPhase::Other);
}

void CopyLoop::CopyFiles(int* errorCode) {
  // The files of one folder follow each other: their source and target folders stay open.
  platform::FolderCache folders;
  platform::FolderCacheScope bindFolders(folders);
  Start();
  for (int n = 0; n < db_.Files().Count(); ++n) {
    auto* r = db_.Files().At(n);
    if (!r) break;
    // Room for the record's database lines, whether it is copied or not.
    const int versions = r->GetVersionCount();
    // The reservation grows record by record: one with 3 versions adds 180 + 54 = 234 bytes in a
    // plain job and 120 + 30 = 150 in a ZIP job.
    space_.SetReservedBytes(space_.ReservedBytes() + (db_.Job().zipJob ? 120 + 10 * versions : 180 + 18 * versions));
    // The ZIP output starts at the first record to copy, so a run without any opens no part. When
    // StartZip returns false, its StopJob has already called End, hence the plain return.
    if ((r->flags & FR_TO_COPY) && db_.Job().zipJob && run_.zip && !zipStarted_ && !run_.initialCrc &&
        !StartZip(errorCode))
      return;
    if (r->flags & FR_TO_COPY) {
      current_ = n;
      if (workers_) HandOutAhead(n);
      const Next next = CopyRecord(r, errorCode);
      // End has run inside StopJob; going on to the call below would store the ZIP part a second
      // time.
      if (next == Next::StopJob) return;
      if (next == Next::EndLoop) break;
    } else if (run_.initialCrc && (r->flags & FR_FOUND)) {
      AddInitialCrcVersion(r, db_.Run().backupDate);
    }
    if (WaitWhilePausedThenStop()) break;
  }
  End(errorCode);
}

// The CRC switch is on just for this copy and is reset on failure too. The error is read before
// the reset and set again afterwards, because CopyRecord picks it up with GetLastError. On failure
// lastCrc_ keeps its previous value, which Stored must then not use.
BOOL CopyLoop::CopyChecked(const MyCString& source, const MyCString& target) {
  CopyState& state = CurrentCopyState();
  state.crcSwitch = 1;
  const BOOL ok = CopyThroughChecker(source, target, run_.readOnlyCopies);
  const DWORD error = GetLastError();
  state.crcSwitch = 0;
  if (ok) lastCrc_ = state.crcResult;
  SetLastError(ok ? 0 : error);
  return ok;
}

BOOL CopyLoop::CopyPartChecked(const MyCString& source, const MyCString& target) {
  return CopyThroughChecker(source, target, FALSE);
}

BOOL CopyLoop::CopyThroughChecker(const MyCString& source, const MyCString& target, BOOL readOnly) {
  // Allocated at the first copy and reused for later ones.
  if (!buffer_) buffer_.reset(new BYTE[kCopyBufferSize]);
  // The copier counts the job's bytes block by block.
  return copier_.CopyFileLocal(source, target, readOnly, buffer_.get(), kCopyBufferSize, nullptr);
}

// Returns true when records can go on, either into the ZIP or as plain copies, and false when the
// job has been stopped. The plain way is closed as soon as the output is to protect its content or
// lacks its password.
bool CopyLoop::StartZip(int* errorCode) {
  zipStarted_ = run_.zip->InitZipCopy(db_.Job().sourcePath, run_.relativeBase, run_.dateDirectory) != FALSE;
  zipping_ = zipStarted_;
  if (zipStarted_) return true;
  const ZipOutputRun& zipRun = run_.zip->Run();
  if (zipRun.protect || zipRun.passwordMissing) {
    // Plain copies would store the files without the protection the job asks for.
    DWORD e = zipRun.passwordMissing ? kZipNoPassword : GetLastError();
    if (e == 0) e = kZipGeneralError;
    if (*errorCode == 0) *errorCode = static_cast<int>(e);
    RunResult& result = app_.Result();
    // The texts are set before StopJob, which fills in only empty ones and would otherwise report
    // a file copy that never began.
    if (result.errorMessage.IsEmpty())
      result.errorMessage = "No ZIP part could be written to: " + run_.dateDirectory + " (nothing stored unprotected)";
    if (result.resultText.IsEmpty()) result.resultText = result.errorMessage;
    run_.zipFailed = true;
    run_.verifySkip = true;
    StopJob(*errorCode);
    return false;
  }
  db_.Job().zipJob = FALSE;  // this and all later files are copied plainly
  return true;
}

// Without a working ZIP output the remaining files cannot be stored in this pass. They are queued
// and marked failed without being tried; records already copied or failed are passed over, so none
// is queued twice from here.
CopyLoop::Next CopyLoop::QueueRestAfterZipFailure(int from) {
  for (int n = from; n < db_.Files().Count(); ++n) {
    auto* r = db_.Files().At(n);
    if (!r) break;
    if (!(r->flags & FR_TO_COPY) || (r->flags & (FR_COPIED | FR_COPY_FAILED))) continue;
    Queue(r);
    r->flags |= FR_COPY_FAILED;
  }
  shown_.Clear();
  return Next::EndLoop;
}

BOOL CopyLoop::CopyOnce(FileRecord* record, SourceState* stored) {
  if (zipping_) {
    // The part's store checks the file and settles the record.
    changedDuringCopy_ = false;
    // The limit is 2^32 bytes: a file of 4,294,967,295 bytes is still handed to the output, one
    // byte more is refused here.
    if (record->size >= 4294967296LL) {
      SetLastError(kZipFileTooBig);
      return FALSE;
    }
    const BOOL ok = run_.zip->AddFileToZip(record->GetName(), record);
    const DWORD e = GetLastError();
    run_.zipFailed = run_.zip->Run().zipFailed;
    // Failed asks the copier where an error arose, so the ZIP output's location is handed over to
    // it.
    if (!ok) copier_.SetErrorLocation(run_.zip->Run().errorLocation);
    SetLastError(e);
    return ok;
  }
  // A local source is looked up after the copy only: the copy tells its state as it opened it.
  const bool local = FileSystemFor(source_).Characteristics().keepsAttributes;
  // For a source that is not local the state is taken before and after the copy, at the price of a
  // second lookup.
  SourceState before = local ? SourceState() : LookUpSource(source_);
  CopyState& copy = CurrentCopyState();
  // Cleared first, so that the size and time left by the previous file's copy cannot pass for this
  // one's.
  copy.sourceOpened = false;
  changedDuringCopy_ = false;
  const BOOL ok = db_.Events().CopyFile(source_, target_, *this);
  if (!ok) return FALSE;
  const SourceState after = LookUpSource(source_);
  if (local && copy.sourceOpened) {
    before.found = true;
    before.size = copy.sourceSize;
    before.lastWrite = copy.sourceLastWrite;
  } else if (local) {
    before = after;  // a copy of the events' own, which tells nothing of its source
  }
  if (!after.found || !(before == after)) {
    // Bytes of two states of the file: never recorded as a copy.
    changedDuringCopy_ = true;
    DropChangedCopy(record);
    copier_.SetErrorLocation(kErrorLocationSource);
    // Set last, since dropping the copy may change the last error. The code is 32, one of those
    // SingleFileError queues for the retry pass.
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  *stored = after;
  return TRUE;
}

void CopyLoop::DropChangedCopy(FileRecord* record) {
  // Windows refuses to delete a read-only file, and the copy may have been given that attribute.
  SetFileAttribute(target_, 0, FILE_ATTRIBUTE_READONLY);
  FileSystemFor(target_).Delete(target_);
  // Without an earlier target there is no version to correct. Otherwise the search runs from the
  // end of the list and marks one stored version of this date as failed, since its file was
  // overwritten and has now been deleted.
  if (!targetExisted_ || db_.Job().zipJob) return;
  // The copy replaced the one stored earlier on this backup date: that one is gone too.
  for (int j = record->GetVersionCount() - 1; j >= 0; --j) {
    VersionRecord* v = record->GetVersion(j);
    if (v->state == VS_STORED && v->backupDate == db_.Run().backupDate) {
      v->state = VS_FAILED;
      break;
    }
  }
}

CopyLoop::Next CopyLoop::CopyRecord(FileRecord* r, int* errorCode) {
  r->zipPart = -1;
  source_ = r->GetName();
  CopyRunDatabase::StripOwnFileCopyName(*r, source_);
  shown_.Show(source_);
  app_.Activity().BeginTransfer(source_);
  const MyCString name = r->GetName();
  // Built from the record's own name and not from source_, which StripOwnFileCopyName may have
  // changed. A name no longer than the base gives the date directory itself.
  target_ = run_.dateDirectory + (name.GetLength() > run_.relativeBase ? MyCString(name.Mid(run_.relativeBase)) : MyCString());

  Stage(zipping_ ? 710 : 750);
  app_.Semaphore().CountStep();
  subtracted_ = false;
  targetExisted_ = false;
  if (!zipping_ && (db_.Run().sameDay || db_.Run().retryRun)) {
    // The file is about to be replaced: its bytes leave the run's count.
    targetExisted_ = ExistsOnDisk(target_, FALSE) != FALSE;
    if (targetExisted_) db_.Counts().runBytes -= static_cast<LONGLONG>(GetFileSize_(target_));
    subtracted_ = true;
  }
  SourceState stored;
  // Stored takes the CRC from lastCrc_, so a worker's copy must leave its value there just as
  // CopyChecked does.
  if (TakeWorkerCopy(&stored)) {
    Stored(r, stored);
    return Record(r);
  }
  if (CopyOnce(r, &stored)) {
    // The record is settled when its part is stored; calling Stored and Record here would count
    // and list it too early.
    if (zipping_) return Next::Go;
    Stored(r, stored);
    return Record(r);
  }
  const DWORD error = GetLastError();
  if (error == ERROR_CANCELLED && !changedDuringCopy_) {
    // Stopped by the user: the partial copy is gone and nothing is recorded; the next run
    // copies the file again.
    if (subtracted_) db_.Counts().runBytes += static_cast<LONGLONG>(GetFileSize_(target_));
    // Go is enough: the stop request is still set, so CopyFiles leaves its loop right after this
    // record and reaches End.
    return Next::Go;
  }
  return Failed(r, error, errorCode);
}

void CopyLoop::Stored(FileRecord* r, const SourceState& state) {
  r->crc = lastCrc_;
  r->flags |= FR_CRC_KNOWN | FR_COPIED | FR_TO_VERIFY;
  // The record takes the time and size of the bytes stored (the source may have changed since
  // the scan; it did not change during the copy).
  r->lastWrite = dbformat::KeptFileTime(TimeValue(state.lastWrite, -1));
  r->size = static_cast<LONGLONG>(state.size);
  ++db_.Counts().filesCopied;
  ++app_.Counters().copied;
}

// Used for copied and failed records alike, after their flags are set. An error of the control
// file's writer can also reveal that the destination is gone; the loop then ends, and End still
// runs.
CopyLoop::Next CopyLoop::Record(FileRecord* r) {
  db_.WriteControlFileLine(r);
  app_.Counters().processed = db_.Counts().filesCopied;
  if ((r->flags & FR_FOUND) && db_.Control().IsOpen() && app_.IsDestinationLost(db_.Control().Error(), 0))
    destinationLost_ = true;
  if (destinationLost_) {
    app_.Job().destinationLost = true;
    return Next::EndLoop;
  }
  return Next::Go;
}

// Sorts the failure from the special cases to the general one, so the order of the tests decides
// the outcome. The error is counted at once, and the branches that settle the file without an
// error take it back.
CopyLoop::Next CopyLoop::Failed(FileRecord* r, DWORD e, int* errorCode) {
  ++app_.Counters().errors;
  if (app_.IsDestinationLost(e, 0)) destinationLost_ = true;
  if (IsDestinationError(e) || run_.zipFailed) run_.verifySkip = true;
  if (subtracted_) {
    // The lookup must not take the failed copy's error, and a server's reply to it, from its report.
    LastErrorKeeper keep;
    // Adds the size of what lies at the target now, which need not be the size subtracted before
    // the copy.
    db_.Counts().runBytes += static_cast<LONGLONG>(GetFileSize_(target_));
    subtracted_ = false;
  }
  r->flags |= FR_COPY_FAILED;
  if (IsPathUnavailableError(e) && run_.RetryPossible()) {
    Queue(r);
    if (zipping_ && run_.zipFailed) {
      Record(r);
      return QueueRestAfterZipFailure(current_ + 1);
    }
    return Record(r);
  }
  if (e == ERROR_DISK_FULL) run_.fullDestination = {source_, target_, copier_.ErrorLocation()};
  // Ends the loop without setting `*errorCode`, as the whole job is to run again. Without that
  // option a full disk falls through to the general handling below.
  if (run_.diskFullRetry && e == ERROR_DISK_FULL) {
    run_.retryAsked |= kRetryWholeJob | kRetryForced;
    return Next::EndLoop;
  }
  if (e == platform::ERROR_STOPPED_ON_SYMLINK && copier_.ErrorLocation() == kErrorLocationSource) {
    // The file or a folder above it turned into a link after the scan: never followed.
    return SkipScannedFile(r, "Scanned file or a folder above it is a symbolic link now: not followed");
  }
  if (*errorCode == 0) *errorCode = static_cast<int>(e);
  // A failure that left no error code must not look like success to the caller, so it gets a
  // general one.
  if (*errorCode == 0) *errorCode = CXERR_DRIVE_ACCESS;
  if (*errorCode == ERROR_FILE_NOT_FOUND && copier_.ErrorLocation() != kErrorLocationTarget) {
    const Next next = RetryNotFound(r, errorCode);
    // RetryNotFound clears the code when it settled the file. A code still set means its return
    // value has no meaning and the file is treated as an ordinary error below.
    if (*errorCode == 0) return next;
  }
  if (*errorCode != 0 && !destinationLost_ && IsFileError(static_cast<DWORD>(*errorCode)))
    return SingleFileError(r, errorCode);
  return StopJob(*errorCode);
}

CopyLoop::Next CopyLoop::SkipScannedFile(FileRecord* r, const char* why) {
  MyCString first;
  first.Format("%s %03d   %s", static_cast<LPCTSTR>(NowText()), app_.Flags().Stage(),
               static_cast<LPCTSTR>(ScreenPathOf(source_)));
  AddFtpServerMessage(db_.Messages(), first, true);
  AddFtpServerMessage(db_.Messages(), MyCString(kLogContinuation) + why, true);
  // Takes back the error Failed counted on entry, so this must be reached through Failed.
  --app_.Counters().errors;
  return Record(r);
}

CopyLoop::Next CopyLoop::RetryNotFound(FileRecord* r, int* errorCode) {
  // Formatted before the retries, so that the log line bears the time and stage of the first
  // failure.
  MyCString first;
  first.Format("%s %03d   %s", static_cast<LPCTSTR>(NowText()), app_.Flags().Stage(),
               static_cast<LPCTSTR>(ScreenPathOf(source_)));
  if (!ExistsOnDisk(source_, FALSE)) {
    *errorCode = 0;
    return SkipScannedFile(r, "Scanned file no more exists");
  }
  // The limit counts files, not attempts: 99 files per loop are tried again and later ones are
  // not. With 9 waits of 300 ms a file costs up to 2.7 seconds, which keeps a vanished folder from
  // holding up the run for hours.
  if (++notFoundRetries_ >= 100) return Next::Go;
  for (int attempt = 1; attempt <= 9; ++attempt) {
    app_.Clock().Wait(300);
    Stage(zipping_ ? 1710 : 1750);
    SourceState stored;
    // A try that fails, for whatever reason, leaves `*errorCode` at the first "file not found".
    if (!CopyOnce(r, &stored)) continue;
    *errorCode = 0;
    AddFtpServerMessage(db_.Messages(), first, true);
    MyCString found;
    found.Format("%sAt first 'file not found'. Found after %d retries", kLogContinuation, attempt);
    AddFtpServerMessage(db_.Messages(), found, false);
    --app_.Counters().errors;
    if (zipping_) return Next::Go;
    Stored(r, stored);
    return Record(r);
  }
  return Next::Go;
}

CopyLoop::Next CopyLoop::SingleFileError(FileRecord* r, int* errorCode) {
  const DWORD code = static_cast<DWORD>(*errorCode);
  // With a budget of 200, the 200th error brings it to 0 and is still tolerated. The 201st brings
  // it to -1, which logs the message below and stops the job; a lower value stops it without that
  // message.
  if (--run_.singleReadErrors >= 0) {
    static const char* const kSides[] = {"", " (SRC)", " (DST)", " (TMP)"};
    const int location = copier_.ErrorLocation();
    MyCString line;
    line.Format("%s %03d   %s%s", static_cast<LPCTSTR>(NowText()), app_.Flags().Stage(),
                static_cast<LPCTSTR>(ScreenPathOf(source_)), location >= 0 && location <= 3 ? kSides[location] : "");
    run_.pendingCopyTexts.push_back(line);
    run_.pendingCopyTexts.push_back(MyCString(kLogContinuation) + "==> " + ScreenPathOf(target_));
    if (changedDuringCopy_)
      run_.pendingCopyTexts.push_back(MyCString(kLogContinuation) + "The file changed while it was copied");
    line.Format("%sError %3d:   %s", kLogContinuation, static_cast<int>(code),
                static_cast<LPCTSTR>(GetErrorText(code)));
    run_.pendingCopyTexts.push_back(line);
    app_.ReportError(code, {MyCString("File Copy Error"), source_, target_});
    static const DWORD kRetried[] = {40, 33, 32, 1231, 3, 1006, 5};
    // Code 32 is queued when a retry is possible. Code 2, still not found after the repeats, is
    // not in the list and marks the job as broken off. The loop goes on in both cases, because
    // `*errorCode` is cleared below.
    const bool retried = std::find(std::begin(kRetried), std::end(kRetried), code) != std::end(kRetried);
    if (retried && run_.RetryPossible())
      Queue(r);
    else
      run_.jobBrokenOff = true;
    AddCopyMessage(app_.Result().failedFiles, source_, db_.Job().jobNumber, 0, code, location, target_, 0);
    *errorCode = 0;
    return Record(r);
  }
  if (run_.singleReadErrors == -1) {
    MyCString line;
    line.Format("%s %03d   Too many SingleReadErrors - No further repeat", static_cast<LPCTSTR>(NowText()),
                app_.Flags().Stage());
    AddFtpServerMessage(db_.Messages(), line, true);
    app_.ReportError(code, {MyCString("Too many SingleReadErrors - No further repeat"), source_, target_});
    run_.tooManyErrors = true;
  }
  return StopJob(*errorCode);
}

// Ends the loop's work itself and returns the value that makes CopyFiles leave at once. For a full
// disk or a lost destination no copy error text is set here.
CopyLoop::Next CopyLoop::StopJob(int code) {
  if (code != ERROR_DISK_FULL && !destinationLost_) {
    RunResult& result = app_.Result();
    if (result.errorMessage.IsEmpty())
      result.errorMessage = "Copying File: " + source_ + "\r\n" + kLogContinuation + "          to: " + target_;
    // A text already collected for the user stays.
    if (result.resultText.IsEmpty()) result.resultText.Format(LoadStr(1359), source_.str().c_str(), target_.str().c_str());
  }
  if (destinationLost_) app_.Job().destinationLost = true;
  run_.jobBrokenOff = true;
  End(nullptr);
  return Next::StopJob;
}

void AddInitialCrcVersion(FileRecord* r, const DateValue& backupDate) {
  for (int j = r->GetVersionCount() - 1; j >= 0; --j) {
    const VersionRecord* v = r->GetVersion(j);
    // A version of the same or a later time makes a new one needless; failed versions do not
    // count.
    if ((v->state == VS_STORED || v->state == VS_REFERENCE) && !(v->fileTime < r->lastWrite)) return;
  }
  VersionRecord* v = NewVersionRecord(r->GetPool());
  if (!v) return;
  v->state = VS_REFERENCE;
  v->fileTime = r->lastWrite;
  v->backupDate = backupDate;
  // Keeps the list ordered by file time, a new version going behind those of equal time. With
  // versions at 10 and 20 and a failed one at 40, a file time of 30 is inserted at index 2.
  for (int j = 0; j < r->GetVersionCount(); ++j) {
    if (r->lastWrite < r->GetVersion(j)->fileTime) {
      r->InsertVersion(j, v);
      return;
    }
  }
  r->AddVersion(v);
}
