/*
 * Packs a job's files into numbered ZIP parts and brings them to the destination, directly or
 * through the temporary folder. InitZipCopy must come first; AddFileToZip then adds file after
 * file, has StoreZipPart close a full part and opens the next. Entries are written only when a
 * part is closed, so records become copied or failed in StoreZipPart, which checks the finished
 * part and ends in FinishStore. The ZipOutputRun object carries part number, staging choice and
 * failure flags between the calls. ZipCopy works apart from this and adds files matching a mask to
 * one ZIP file.
 */
#include "pipeline/zip_output.h"

#include <algorithm>
#include <iterator>

#include "base/error_texts.h"
#include "base/text_helpers.h"
#include "catalog/database_format.h"
#include "copyrun/backup_password_manager.h"
#include "pipeline/checked_file_copy.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_messages.h"
#include "copyrun/display_question.h"
#include "copyrun/job_runner.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/held_trees.h"
#include "fileio/screen_paths.h"
#include "interop/system_services.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/failed_uploads.h"
#include "pipeline/ftp_destination_access.h"
#include "pipeline/retry_queue.h"
#include "pipeline/run_messages.h"
#include "fileio/source_state.h"
#include "platform/errors/errors.h"
#include "settings/registry_keys.h"
#include "platform/service/service.h"
#include "platform/zip/zip_archive.h"
#include "zipfile/zip_archive_interface.h"

namespace {

// Limits at which a part is closed; the smaller byte limit holds where transfers are costly, the
// smaller file limit for part 000.
constexpr LONGLONG kPartBytes = 30000000;
constexpr LONGLONG kFtpPartBytes = 2000000;
constexpr int kPartFiles = 300;
constexpr int kFirstPartFiles = 20;
constexpr DWORD kSilentError = 93;
constexpr DWORD kMoveFailed = 49;

// An empty path stays empty, so that it does not turn into a lone backslash.
MyCString WithBackslash(const MyCString& path) {
  if (path.IsEmpty() || path[path.GetLength() - 1] == '\\') return path;
  return path + "\\";
}

const char* LocationSuffix(int location) {
  static const char* const kSides[] = {"", " (SRC)", " (DST)", " (TMP)"};
  return location >= 0 && location <= 3 ? kSides[location] : "";
}

}  // namespace

// A file handed to the archive but not yet settled. The look is the source's state before it was
// added, for comparison once the part is written.
struct ZipOutput::Added {
  FileRecord* record;
  MyCString source;
  MyCString entryName;
  SourceState look;
};

// Three digits are the minimum: part 7 is written 007, part 1000 in full.
MyCString ZipPartFileName(int part) {
  MyCString name;
  name.Format("ChronoarchiveData_%03d.Zip", part);
  return name;
}

ZipOutput::ZipOutput(CopyApplication& app, CopyRunDatabase& db, PointerArray& retryList, ZipOutputRun& run,
                     const BackupPasswordManager* passwords)
    : app_(app), db_(db), retryList_(retryList), run_(run), passwords_(passwords) {}

ZipOutput::~ZipOutput() {
  // A part still open when the job ends without storing it holds no recorded file.
  if (HasOpenPart()) DropOpenPart();
}

void ZipOutput::Stage(int code) { app_.Flags().SetStage(code); }

void ZipOutput::Message(const MyCString& text, bool withReply) { AddFtpServerMessage(db_.Messages(), text, withReply); }

// The archive object outlives its parts, so its existence alone does not mean that one is open.
BOOL ZipOutput::HasOpenPart() const { return zip_ && zip_->IsOpen(); }

MyCString ZipOutput::PartPath(int part) const { return zipDirectory_ + ZipPartFileName(part); }

BOOL ZipOutput::InitZipCopy(const MyCString& sourcePath, int relativeBase, const MyCString& zipDirectory) {
  // A destination not written in place (an FTP server): its parts are always built in the
  // temporary folder.
  if (!run_.destination.randomAccess) run_.staging = true;
  if (run_.tempDirectory.IsEmpty() && run_.staging) {
    MyCString line;
    line.Format("%s %03d   InitZipCopy not possible (TempDirPath not available)", static_cast<LPCTSTR>(NowText()),
                app_.Flags().Stage());
    Message(line, true);
    app_.ReportError(kSilentError, {MyCString("InitZipCopy not possible (TempDirPath not available)")});
    Message(MyCString(kLogContinuation) + "Deactivate compression", true);
    app_.WriteCopyMessage(LoadStr(1350));
    return FALSE;
  }
  zipDirectory_ = WithBackslash(zipDirectory);
  // With the source path C:\Data\Docs and a base of 8 the root is C:\Data\, and the file
  // C:\Data\Docs\a.txt becomes the entry Docs\a.txt.
  rootPath_ = sourcePath.Left(relativeBase);
  if (!zip_) zip_ = std::make_unique<CZipArchiveInterface>(run_.tempDirectory);
  return OpenNextZipPart();
}

// Closes an open part, moves to the next number and sets up the archive before opening it. Once
// zipFailed is set, here or elsewhere, no further part is opened.
BOOL ZipOutput::OpenNextZipPart() {
  if (run_.zipFailed) return FALSE;
  if (HasOpenPart() && !zip_->Close()) return FALSE;
  Stage(app_.Flags().Stage() + 1);
  ++run_.partNumber;
  // Part 000 is kept for the database copy when a run repeats the date or its destination is not
  // written in place.
  if ((!run_.destination.randomAccess || run_.repeatedDate) && run_.partNumber < 1) run_.partNumber = 1;
  fileLimit_ = run_.partNumber == 0 ? kFirstPartFiles : kPartFiles;
  filesInPart_ = 0;
  bytesInPart_ = 0;
  if (!zip_) zip_ = std::make_unique<CZipArchiveInterface>(run_.tempDirectory);
  SetZipPassword(*zip_);
  // Checked before the opening, so that a job without its password leaves no archive file behind.
  if (run_.passwordMissing) {
    run_.zipFailed = true;
    SetLastError(kZipNoPassword);
    return FALSE;
  }
  zip_->SetRootPath(rootPath_);
  zip_->SetCompressionLevel(run_.compressionLevel);
  // Without a temporary folder, a destination written in place can still take its parts directly;
  // for another kind the ZIP output ends here.
  if (run_.tempDirectory.IsEmpty()) {
    if (!run_.destination.randomAccess) {
      run_.zipFailed = true;
      SetLastError(kZipNoTempDirectory);
      return FALSE;
    }
    run_.staging = false;
  }
  if (run_.staging) {
    // A staged file of an earlier run would otherwise receive this run's entries.
    const MyCString staged = WithBackslash(run_.tempDirectory) + ZipPartFileName(run_.partNumber);
    DeleteFile_(staged, 100);
    partStaged_ = true;
    partExisted_ = false;
    // If the staged file cannot be opened, control falls through to the part's destination path.
    if (OpenPartAt(staged)) return TRUE;
  }
  partStaged_ = false;
  return OpenWithRetries();
}

// Notes whether the file was there before: DropOpenPart deletes an unstaged part only if this
// opening created it.
BOOL ZipOutput::OpenPartAt(const MyCString& path) {
  partExisted_ = ExistsOnDisk(path, FALSE) != FALSE;
  // The entries are compressed and written when the part is stored: that is where the job's
  // bytes are processed, and where a pause holds and a stop ends the writing.
  zip_->SetProgressCallback([this](double done) { return CountStoredBytes(done); });
  return zip_->OpenForUpdate(path) == 0;
}

// Turns the written share into bytes of the part and reports only the increase: with 10,000 bytes
// in the part, calls with 0.3 and 0.5 add 3,000 and 2,000. A repeated or lower share adds nothing.
// The result is false once a stop is requested.
bool ZipOutput::CountStoredBytes(double done) {
  const LONGLONG due = static_cast<LONGLONG>(std::clamp(done, 0.0, 1.0) * static_cast<double>(bytesInPart_));
  if (due > storeCounted_) {
    app_.Bytes().AddProcessed(due - storeCounted_);
    storeCounted_ = due;
  }
  while (app_.Flags().PauseRequested() && !app_.Flags().StopRequested()) app_.Clock().Wait(200);
  return !app_.Flags().StopRequested();
}

// Tries the path as it is, then after deleting the file there, then the next number after a
// deletion as well. If part 4 fails twice, part 5 is used, and partNumber stays at 5 for the
// records added later.
BOOL ZipOutput::OpenWithRetries() {
  if (OpenPartAt(PartPath(run_.partNumber))) return TRUE;
  Stage(app_.Flags().Stage() + 1);
  DeleteFile_(PartPath(run_.partNumber), 100);
  if (OpenPartAt(PartPath(run_.partNumber))) return TRUE;
  Stage(app_.Flags().Stage() + 1);
  ++run_.partNumber;
  DeleteFile_(PartPath(run_.partNumber), 100);
  if (OpenPartAt(PartPath(run_.partNumber))) return TRUE;
  DWORD error = static_cast<DWORD>(zip_->GetErrorCode());
  // The failure needs a code other than 0, which callers would read as no error.
  if (error == 0) error = kZipArchiveError;
  MyCString line;
  line.Format("%s %03d Cannot open for writing: >%s< (Error %d)", static_cast<LPCTSTR>(NowText()),
              app_.Flags().Stage(), static_cast<LPCTSTR>(PartPath(run_.partNumber)), static_cast<int>(error));
  Message(line, true);
  app_.ReportError(error, {MyCString("Cannot open file for writing"), MyCString(), PartPath(run_.partNumber)});
  run_.zipFailed = true;
  SetLastError(error);
  return FALSE;
}

// An unprotected job gets an empty password. When none is stored the question is asked once, as
// noPassword ends later calls early; passwordError likewise limits the report of a refused
// password to one.
void ZipOutput::SetZipPassword(CZipArchiveInterface& zip) {
  if (!run_.protect) {
    zip.SetPassword(MyCString());
    return;
  }
  if (run_.noPassword) return;
  MyCString password = passwords_ ? passwords_->GetPassword(TRUE) : MyCString();
  if (password.IsEmpty()) {
    AskForUnprotected();
    return;
  }
  if (zip.SetPassword(password) || run_.passwordError) return;
  const DWORD error = GetLastError();
  MyCString line;
  line.Format("%s %03d Password error %d", static_cast<LPCTSTR>(NowText()), app_.Flags().Stage(), static_cast<int>(error));
  Message(line, false);
  app_.ReportError(error, {MyCString("Password error"), MyCString(), zip.GetArchivePath()});
  run_.passwordError = true;
  SetLastError(error);
}

// Has three outcomes. A person answering 2 stops the run; without a person's answer the job's
// backups are not made; any other answer of a person lets the run go on unprotected, with a
// warning in the event log. The first two set passwordMissing, which makes OpenNextZipPart fail.
void ZipOutput::AskForUnprotected() {
  run_.noPassword = true;
  bool byPerson = false;
  const int answer = ::AskDisplayQuestion(app_, LoadStr(3986), 1, 0, 0, &byPerson);
  if (byPerson && answer == 2) {
    app_.Flags().SetStopRequest(true);
    run_.passwordMissing = true;
    return;
  }
  if (!byPerson) {
    // Nobody chose to give up the protection: nothing of this job is stored.
    run_.passwordMissing = true;
    MyCString text;
    text.Format("No backup password is stored for the job >%s<: its backups were not made, so that none is "
                "stored without password protection.",
                static_cast<LPCTSTR>(db_.Job().sourcePath));
    app_.WriteCopyMessage(text, nullptr, "AE");
    MyCString line;
    line.Format("%s %03d No Password available - No backups made", static_cast<LPCTSTR>(NowText()), app_.Flags().Stage());
    Message(line, false);
    return;
  }
  ReportEventLog(platform::service::EVENTLOG_WARNING_TYPE, 301);
  MyCString line;
  line.Format("%s %03d No Password available - Creating backups without password", static_cast<LPCTSTR>(NowText()),
              app_.Flags().Stage());
  Message(line, false);
}

// The result must match the name in the archive, because SettleAddedRecords finds the entry by it.
// A name outside the root path is kept whole.
MyCString ZipOutput::EntryName(const MyCString& storedName) const {
  // As the archive interface stores it: the root path cut off.
  MyCString name = storedName;
  if (!rootPath_.IsEmpty() && StartsWithNoCase(name, rootPath_)) {
    name = name.Mid(rootPath_.GetLength());
    if (name[0] == '\\') name = name.Mid(1);
  }
  return name;
}

// TRUE means only that the file is registered in the open part; whether it counts as copied is
// decided when the part is stored. After FALSE the last error tells the cause.
BOOL ZipOutput::AddFileToZip(const MyCString& storedName, FileRecord* record) {
  if (run_.zipFailed) {
    // The cause of the failed part, so that the copy loop treats the rest alike.
    SetLastError(run_.passwordMissing ? kZipNoPassword : run_.failError ? run_.failError : kZipArchiveError);
    return FALSE;
  }
  // Stages move within a block of ten: entered at 734, the base is 730 and the steps run from 732
  // to 740.
  const int base = app_.Flags().Stage() / 10 * 10;
  Stage(base + 2);
  const LONGLONG limit = run_.destination.costlyTransfers ? kFtpPartBytes : kPartBytes;
  const LONGLONG size = record->size;
  // A part holding 29,000,000 bytes is closed before a file of 2,000,000, as the sum passes
  // 30,000,000. A file above the limit by itself still goes whole into an empty part, except part
  // 000, which is closed empty so that the file lands in the next one.
  if ((filesInPart_ > 0 || run_.partNumber == 0) && HasOpenPart() &&
      (filesInPart_ >= fileLimit_ || bytesInPart_ + size > limit)) {
    if (!StoreZipPart()) return FALSE;
  }
  Stage(base + 6);
  if (!HasOpenPart() && !OpenNextZipPart()) return FALSE;
  Stage(base + 8);
  MyCString source = storedName;
  CopyRunDatabase::StripOwnFileCopyName(*record, source);
  // Looked at before the archive gets the file, so that a change between adding and storing is
  // noticed.
  Added added{record, source, MyCString(), LookUpSource(source)};
  // The bytes are read from the source path, while the entry is named after storedName; the two
  // differ where StripOwnFileCopyName changed the path.
  if (zip_->AddFile(source, storedName)) {
    added.entryName = EntryName(storedName);
    ++filesInPart_;
    bytesInPart_ += size;
    // Read only after the opening, which may have moved on to a higher number.
    record->zipPart = static_cast<short>(run_.partNumber);
    added_.push_back(added);
    Stage(base + 10);
    return TRUE;
  }
  // The file could not be read when it was added: the copy loop sorts the error.
  DWORD error = GetLastError();
  if (error == 0) error = kZipGeneralError;
  run_.errorLocation = kErrorLocationSource;
  ReportAddError(error, storedName, source);
  SetLastError(error);
  return FALSE;
}

void ZipOutput::ReportAddError(DWORD error, const MyCString& storedName, const MyCString& source) {
  MyCString line;
  line.Format("%s %03d   Error (%d) writing file >%s<%s", static_cast<LPCTSTR>(NowText()), app_.Flags().Stage(),
              static_cast<int>(error), static_cast<LPCTSTR>(storedName), LocationSuffix(run_.errorLocation));
  Message(line, true);
  Message(MyCString(kLogContinuation) + GetErrorText(error), true);
  app_.ReportError(error, {MyCString("Error writing file to ZIP"), source, zip_->GetArchivePath()});
}

// Writes the open part, settles its records and copies a staged part to the destination. Without
// an open part there is nothing to do and the result is TRUE. A stop also gives TRUE, with
// ERROR_CANCELLED as the last error.
BOOL ZipOutput::StoreZipPart() {
  app_.Semaphore().CountStep();
  app_.Activity().SetZipStoring(true);
  const int part = run_.partNumber;
  if (!HasOpenPart()) {
    app_.Activity().SetZipStoring(false);
    return TRUE;
  }
  if (app_.Flags().StopRequested()) {
    DropOpenPart();
    return FinishStore(part, ERROR_CANCELLED);
  }
  if (partStaged_ && part > 0 && !app_.Job().destinationLost) ShowTransfer();
  const MyCString local = zip_->GetArchivePath();
  // The entries are written now (counted as they go); a stop meanwhile leaves the old file as
  // it was.
  storeCounted_ = 0;
  const BOOL closed = zip_->Close();
  // A part written whole has processed all its bytes; one that was not, none.
  app_.Bytes().AddProcessed(closed ? bytesInPart_ - storeCounted_ : -storeCounted_);
  storeCounted_ = 0;
  // Only a close that failed is put down to the stop; a part written whole is still settled and
  // stored.
  if (!closed && app_.Flags().StopRequested()) {
    if (partStaged_) DeleteFile_(local, 100);
    return FinishStore(part, ERROR_CANCELLED);
  }
  DWORD error = 0;
  if (!closed) {
    error = GetLastError();
    if (error == 0) error = kZipArchiveError;
    run_.errorLocation = partStaged_ ? kErrorLocationTemporary : kErrorLocationTarget;
  }
  // Settled from the closed file before the transfer; if that fails, HandleFailedZipPart takes the
  // copied state back.
  if (error == 0) SettleAddedRecords(local);
  if (error == 0 && partStaged_ && filesInPart_ > 0) {
    const LONGLONG stagedSize = static_cast<LONGLONG>(GetFileSize_(local));
    // The correction can go either way: for 10 MB of files, a ZIP of 7 MB adds 2 MB and one of 4
    // MB takes off 1 MB.
    app_.Bytes().AddExtra(stagedSize - bytesInPart_ / 2);
    if (CopyStagedPart(local)) {
      run_.bytesWritten += stagedSize;
      DeleteFile_(local, 100);
    } else {
      // Where lost connections are retried, the error is turned into an unavailable path, a kind
      // that FailRecord queues again.
      error = run_.destination.retriesLostConnection ? AsPathUnavailable(GetLastError()) : GetLastError();
      // Left at 0, the failed transfer would pass for a stored part in FinishStore.
      if (error == 0) error = kMoveFailed;
      // The part is new on the server: what the server kept of it is removed by the next pass or
      // run that reaches it.
      if (run_.destination.failedWriteLeavesPart && db_.Job().HasJobKey())
        NoteFailedUpload(MakePathName(db_.Job().jobNumber), PartPath(part));
      // The source of this copy is the staged file, so the fault lies in the temporary folder and
      // not with the job's source.
      if (run_.errorLocation == kErrorLocationSource) run_.errorLocation = kErrorLocationTemporary;
      DeleteFile_(local, 100);
    }
  } else if (error == 0 && !partStaged_) {
    run_.bytesWritten += static_cast<LONGLONG>(GetFileSize_(local));
    // The ZIP library wrote the part by its path: its folder is looked at again with the copies'.
    NoteWrittenFolder(zipDirectory_);
  }
  app_.Semaphore().CountStep();
  // Must be known before FinishStore, because FailRecord leaves out the message per file when the
  // destination is gone.
  if (error != 0 && app_.IsDestinationLost(error, 0)) run_.destinationGone = true;
  return FinishStore(part, error);
}

// Common end of a stored, failed or cancelled part. Failures are handled before the control file
// lines are written, so the lines show the records' final state; the list is cleared after both
// have used it.
BOOL ZipOutput::FinishStore(int part, DWORD error) {
  if (error != 0) HandleFailedZipPart(error);
  db_.Run().currentZipPart = part;
  for (Added& a : added_) db_.WriteControlFileLine(a.record);
  added_.clear();
  // The part's files count as processed once they are stored.
  app_.Counters().processed = db_.Counts().filesCopied;
  filesInPart_ = 0;
  bytesInPart_ = 0;
  app_.Activity().SetZipStoring(false);
  if (error == ERROR_CANCELLED) {
    // The part's number is given back; part 000 dropped means the database copy needs it anew.
    if (part == 0) run_.part000Abandoned = true;
    --run_.partNumber;
    SetLastError(error);
    return TRUE;
  }
  if (error == 0) ++run_.partsStored;
  // Set last, because the calls above may change the last error that the caller reads.
  SetLastError(error);
  return error == 0 && !run_.destinationGone;
}

// The text is added only to a line that starts with a digit and does not hold it yet, so it does
// not pile up from part to part.
void ZipOutput::ShowTransfer() {
  const MyCString shown = app_.Mailbox().GetTextLine(1);
  const MyCString text = LoadStr(1383);
  MyCString trimmed = shown;
  trimmed.TrimLeft();
  if (shown.Find(text) < 0 && !trimmed.IsEmpty() && trimmed[0] >= '0' && trimmed[0] <= '9')
    app_.WriteDisplayText(1, shown + " - " + text);
}

BOOL ZipOutput::CopyStagedPart(const MyCString& staged) {
  return db_.Events().CopyZipPart(staged, PartPath(run_.partNumber), *this);
}

BOOL ZipOutput::CopyPartPlainly(const MyCString& staged, const MyCString& target) {
  ULONGLONG counter = 0;
  const BOOL ok = CopyFile_(staged, target, &counter);
  // Saved at once, since the byte counting that follows may overwrite it.
  const DWORD error = GetLastError();
  app_.Bytes().AddProcessed(static_cast<LONGLONG>(counter));
  SetLastError(ok ? 0 : error);
  return ok;
}

// Reopens the finished part and looks up each added file in it. A missing entry is no error if the
// source is gone too, otherwise a failure; so is a source that changed since it was added. The
// remaining records take CRC, size and time and count as copied.
void ZipOutput::SettleAddedRecords(const MyCString& partFile) {
  CZipArchive written;
  try {
    written.Open(partFile, CZipArchive::zipOpenReadOnly);
  } catch (...) {
    // Nothing of the part can be vouched for.
    for (Added& a : added_) FailRecord(a.record, kZipArchiveError, kErrorLocationTarget, true);
    return;
  }
  for (Added& a : added_) {
    FileRecord* r = a.record;
    const int index = written.FindFile(a.entryName);
    CZipFileHeader header;
    if (index < 0 || !written.GetFileInfo(header, index)) {
      if (!LookUpSource(a.source).found) {
        // Gone since the scan: like a file the copy no longer finds, no error.
        MyCString line;
        line.Format("%s %03d   %s", static_cast<LPCTSTR>(NowText()), app_.Flags().Stage(),
                    static_cast<LPCTSTR>(ScreenPathOf(a.source)));
        Message(line, true);
        Message(MyCString(kLogContinuation) + "Scanned file no more exists", false);
        r->zipPart = -1;
        continue;
      }
      // The code is 32, one of those FailRecord retries, so the file can get another try in a
      // later pass.
      FailRecord(r, ERROR_SHARING_VIOLATION, kErrorLocationSource, true);
      continue;
    }
    // Both tests are needed: a source with 500 bytes before and after still fails if its entry
    // holds 480.
    if (!(a.look == LookUpSource(a.source)) || header.GetSize() != a.look.size) {
      // The bytes stored may mix two states of the file: never recorded as a copy.
      FailRecord(r, ERROR_SHARING_VIOLATION, kErrorLocationSource, true);
      continue;
    }
    r->crc = header.GetCrc();
    r->flags |= FR_CRC_KNOWN | FR_COPIED | FR_TO_VERIFY;
    // Time and size come from the look before adding, which the comparison above found unchanged.
    r->lastWrite = dbformat::KeptFileTime(TimeValue(a.look.lastWrite, -1));
    r->size = static_cast<LONGLONG>(a.look.size);
    ++db_.Counts().filesCopied;
    ++app_.Counters().copied;
  }
  written.Close(true);
}

// A cancelled record only loses its copied mark: it gets no failure flag, error count, message or
// retry.
void ZipOutput::FailRecord(FileRecord* r, DWORD error, int location, bool queue) {
  r->flags &= ~static_cast<DWORD>(FR_COPIED);
  if (error == ERROR_CANCELLED) return;
  r->flags |= FR_COPY_FAILED;
  ++app_.Counters().errors;
  MyCString path = r->GetName();
  CopyRunDatabase::StripOwnFileCopyName(*r, path);
  if (!run_.destinationGone)
    AddCopyMessage(app_.Result().failedFiles, path, db_.Job().jobNumber, -2, error, location, "", 0);
  static const DWORD kRetried[] = {3, 5, 32, 33, 40, 1006, 1231};
  // A server or drive that went away is tried again too.
  const bool retried = std::find(std::begin(kRetried), std::end(kRetried), error) != std::end(kRetried) ||
                       IsPathUnavailableError(error) != FALSE;
  // QueueForRetry stands last so that it runs only when the other conditions hold, and the pass is
  // requested only if it accepts the record.
  if (queue && retried && run_.retrySwitch && run_.retryPassesLeft > 0 && QueueForRetry(r, retryList_))
    run_.retryAsked |= kRetryFiles;
}

// Also runs for a cancelled part, but then without messages and without zipFailed. After a real
// error zipFailed makes AddFileToZip refuse the remaining files, with failError as their cause.
void ZipOutput::HandleFailedZipPart(DWORD error) {
  for (Added& a : added_) {
    // Records already settled from the written part lose their copy too.
    if (a.record->flags & FR_COPIED) {
      a.record->flags &= ~static_cast<DWORD>(FR_COPIED | FR_TO_VERIFY);
      if (db_.Counts().filesCopied > 0) --db_.Counts().filesCopied;
      if (app_.Counters().copied > 0) --app_.Counters().copied;
    }
    FailRecord(a.record, error, run_.errorLocation, true);
  }
  filesInPart_ = 0;
  if (error != ERROR_CANCELLED) {
    MyCString line;
    line.Format("%s %03d   Error (%d) writing to file >%s<%s", static_cast<LPCTSTR>(NowText()), app_.Flags().Stage(),
                static_cast<int>(error), static_cast<LPCTSTR>(PartPath(run_.partNumber)),
                LocationSuffix(run_.errorLocation));
    Message(line, true);
    Message(MyCString(kLogContinuation) + GetErrorText(error), true);
    app_.ReportError(error, {MyCString("Error storing ZIPed files"), MyCString(), PartPath(run_.partNumber)});
    run_.zipFailed = true;
    run_.failError = error;
    // Only the first error is kept; later ones do not replace it.
    if (app_.Result().firstError == 0) app_.Result().firstError = error;
  }
  SetLastError(error);
}

// Path and open state are read before the close, since the deletion depends on both. An unstaged
// file that was there before the opening is left in place.
void ZipOutput::DropOpenPart() {
  if (!zip_) return;
  const MyCString path = zip_->GetArchivePath();
  const bool wasOpen = zip_->IsOpen();
  zip_->Close(TRUE);
  // Discarded changes leave no new file; a staged one is never kept.
  if (wasOpen && partStaged_) DeleteFile_(path, 100);
  else if (wasOpen && !partExisted_ && ExistsOnDisk(path, FALSE)) DeleteFile_(path, 100);
}

namespace {

// Makes two attempts, each with a new archive object, and discards the changes of a failed one. A
// mask that matches no file counts as failure, because at least one file must be added.
BOOL AddToZipFile(const ZipOutputRun& run, const MyCString& mask, const MyCString& zipPath) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    CZipArchiveInterface zip(run.tempDirectory);
    zip.SetRecursive(FALSE);
    zip.SetFileMask(mask);
    if (zip.OpenForUpdate(zipPath) == 0 && zip.AddFiles(TRUE) > 0) return TRUE;
    zip.Close(TRUE);
  }
  if (GetLastError() == 0) SetLastError(kZipArchiveError);
  return FALSE;
}

}  // namespace

// Works on the ZIP file directly if no staging is needed or it already lies in the temporary
// folder. Otherwise an existing archive is copied there, extended and copied back.
BOOL ZipCopy(CopyApplication& app, const ZipOutputRun& run, const MyCString& mask, const MyCString& zipPath) {
  app.Semaphore().CountStep();
  const int entry = app.Flags().Stage();
  const bool staged = run.staging || !FileSystemFor(zipPath).Characteristics().randomAccess;
  BOOL ok = FALSE;
  if (!staged || StartsWithNoCase(zipPath, run.tempDirectory)) {
    app.Flags().SetStage(entry + 4);
    ok = AddToZipFile(run, mask, zipPath);
    app.Flags().SetStage(entry + 5);
  } else if (run.tempDirectory.IsEmpty()) {
    MyCString line;
    line.Format("%s %03d   *** ZipCopy not possible (TempDirPath not available)", static_cast<LPCTSTR>(NowText()), entry);
    app.WriteErrorLog(line, FALSE, FALSE);
    app.ReportError(kSilentError, {MyCString("ZipCopy not possible (TempDirPath not available)"), MyCString(), zipPath});
    SetLastError(kZipNoTempDirectory);
  } else {
    const int slash = zipPath.ReverseFind('\\');
    // Without a backslash in the path ReverseFind gives -1, so Mid starts at 0 and takes the whole
    // name.
    const MyCString local = WithBackslash(run.tempDirectory) + zipPath.Mid(slash + 1);
    app.Flags().SetStage(entry + 10);
    // With no ZIP file at the target yet, nothing would overwrite a leftover, and its entries
    // would be carried along.
    DeleteFile_(local, 100);
    ULONGLONG counter = 0;
    const bool exists = ExistsOnDisk(zipPath, FALSE) != FALSE;
    // If the existing archive cannot be fetched the work ends here; copying back a new one would
    // lose the entries already stored.
    if (exists && !CopyFile_(zipPath, local, &counter)) return FALSE;
    app.Flags().SetStage(entry + 1);
    ok = AddToZipFile(run, mask, local);
    // Copied back only after a successful add, so a failed one leaves the archive at the target as
    // it was.
    if (ok) {
      app.Flags().SetStage(entry + 20);
      ok = CopyFile_(local, zipPath, &counter);
    }
    // Kept across the deletion, which may set an error of its own.
    const DWORD error = GetLastError();
    DeleteFile_(local, 100);
    SetLastError(ok ? 0 : error);
  }
  app.Semaphore().CountStep();
  return ok;
}
