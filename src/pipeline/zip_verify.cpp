// The verify of a ZIP job: the parts written in this run, entry by entry.
#include "base/error_texts.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_messages.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_loop.h"
#include "pipeline/copy_verify.h"
#include "pipeline/zip_output.h"
#include "platform/errors/errors.h"
#include "zipfile/zip_archive_interface.h"

namespace {
constexpr DWORD kReadError = 44;
}  // namespace

// Finds the lowest and highest part among the records still marked FR_TO_VERIFY, then walks the
// numbers between them. A number without marked records is still opened or copied, but gives no
// verify errors. Verifying clears the marks, so the range has to be found first.
void CopyVerify::VerifyZipParts() {
  const ZipOutputRun& zipRun = run_.zip->Run();
  CZipArchiveInterface archive(zipRun.tempDirectory);
  DWORD crc = 0;
  // Gets the unpacked data of an entry under test. It holds crc by reference, so
  // VerifyZipPartFiles has to reset that variable before an entry and read it right after. A pause
  // blocks in here; a stop ends the wait and returns false.
  archive.SetDataCallback([this, &crc](const void* data, size_t size) {
    UpdateCRC(static_cast<DWORD>(size), crc, static_cast<const BYTE*>(data), GetCRCTable());
    app_.Bytes().AddProcessed(static_cast<LONGLONG>(size));
    while (app_.Flags().PauseRequested() && !app_.Flags().StopRequested()) app_.Clock().Wait(200);
    return !app_.Flags().StopRequested();
  });
  run_.zip->ApplyPassword(archive);

  int first = -1, last = -1;
  for (int n = 0; n < db_.Files().Count(); ++n) {
    auto* r = db_.Files().At(n);
    if (!r) break;
    if (!(r->flags & FR_TO_VERIFY) || r->zipPart < 0) continue;
    if (first < 0 || r->zipPart < first) first = r->zipPart;
    if (r->zipPart > last) last = r->zipPart;
  }
  if (first < 0) return;
  // Parts built in the temporary folder are checked through a local copy; others directly, and
  // through a local copy once a direct check failed. Without a temporary folder only directly.
  bool viaLocal = zipRun.staging && !zipRun.tempDirectory.IsEmpty();
  const bool noLocal = zipRun.tempDirectory.IsEmpty();
  bool rescaled = false;
  for (int part = first; part <= last && !app_.Flags().StopRequested(); ++part) {
    app_.Flags().SetStage(1010);
    const MyCString path = run_.dateDirectory + "\\" + ZipPartFileName(part);
    if (!viaLocal) {
      // Taken before the direct check, so both counters can go back to this point when the part is
      // checked again through a local copy.
      const int counted = app_.Counters().processed;
      const LONGLONG processed = app_.Bytes().Processed();
      app_.Flags().SetStage(1020);
      const int opened = archive.OpenReadOnly(path);
      DWORD error = opened == 0 ? 0 : static_cast<DWORD>(opened);
      app_.Flags().SetStage(1030);
      BOOL ok = FALSE;
      if (opened == 0) {
        // Failures are reported here only when no local copy can follow; otherwise the failed
        // records are just marked again for the second check.
        ok = VerifyZipPartFiles(part, archive, crc, noLocal);
      } else if (noLocal) {
        ReportZipPartVerifyError(path, error ? error : kZipArchiveError, part, MyCString(), true);
      }
      if (ok || noLocal) continue;
      // Stays set for the rest of the loop: after one failed direct check, the later parts go
      // straight to a local copy.
      viaLocal = true;
      app_.Counters().processed = counted;
      app_.Bytes().SetProcessed(processed);
    }
    CheckPartThroughLocalCopy(part, archive, crc, &rescaled);
  }
}

BOOL CopyVerify::CheckPartThroughLocalCopy(int part, CZipArchiveInterface& archive, DWORD& crc, bool* rescaled) {
  const ZipOutputRun& zipRun = run_.zip->Run();
  const MyCString path = run_.dateDirectory + "\\" + ZipPartFileName(part);
  MyCString local = zipRun.tempDirectory;
  if (local.GetLength() > 0 && local[local.GetLength() - 1] != '\\') local += "\\";
  local += ZipPartFileName(part);
  app_.Flags().SetStage(1040);
  // The flag belongs to the caller and lasts from part to part, so the rescale happens once, at
  // the first part that needs a local copy.
  if (!*rescaled) {
    Rescale(FileSystemFor(path).Characteristics().costlyTransfers ? 0.2 : 0.6);
    *rescaled = true;
  }
  shown_.Show(path);
  ULONGLONG counter = 0;
  const BOOL copied = CopyFile_(path, local, &counter);
  app_.Bytes().AddProcessed(static_cast<LONGLONG>(counter));
  BOOL ok = FALSE;
  if (!copied) {
    // Read at once, before another call can change the last error. If it is 0, kReadError stands
    // in, so the failure never carries a zero code.
    DWORD error = GetLastError();
    ReportZipPartVerifyError(path, error ? error : kReadError, part, local, true);
  } else {
    app_.Flags().SetStage(1050);
    const int opened = archive.OpenReadOnly(local);
    shown_.Clear();
    app_.Flags().SetStage(1060);
    if (opened == 0) {
      ok = VerifyZipPartFiles(part, archive, crc, true);
    } else {
      // A part no unzip could open: its files are not safely stored.
      ReportZipPartVerifyError(path, kZipArchiveError, part, local, true);
    }
  }
  // Has to come before the delete, because Windows can refuse to delete a file that is still open.
  // It also covers the paths where VerifyZipPartFiles, which closes the archive itself, was not
  // reached.
  archive.Close(TRUE);
  DeleteFile_(local, 100);
  return ok;
}

// Expects an opened archive and closes it before returning, also after a stop. One failed entry
// makes the result FALSE, but the remaining entries are still tested.
BOOL CopyVerify::VerifyZipPartFiles(int part, CZipArchiveInterface& archive, DWORD& crc, bool report) {
  BOOL result = TRUE;
  const MyCString archiveName = archive.GetArchivePath();
  for (int n = 0; n < db_.Files().Count(); ++n) {
    auto* r = db_.Files().At(n);
    if (!r) break;
    if (r->zipPart != part || !(r->flags & FR_TO_VERIFY)) continue;
    // Cleared ahead of the test so that a good entry is not tested twice; a failed one gets the
    // mark back below when `report` is false.
    r->flags &= ~static_cast<DWORD>(FR_TO_VERIFY);
    // CRC-32 starts with all bits set and is inverted at the end. An entry that delivers no data
    // therefore gives ~0xFFFFFFFF = 0.
    crc = 0xFFFFFFFFu;
    const int tested = archive.TestFile(run_.zip->EntryName(r->GetName()), FALSE);
    crc = ~crc;
    DWORD error = 0;
    if (tested != 0) {
      error = GetLastError();
      // A last error of 0 or ERROR_CANCELLED says nothing about the cause, so the return code of
      // TestFile takes its place.
      if (error == 0 || error == ERROR_CANCELLED) error = static_cast<DWORD>(tested);
      if (error == 0) error = kZipArchiveError;
    } else if (crc != r->crc) {
      // The entry unpacked without error, but its data differs from the CRC held in the record.
      error = ERROR_CRC;
    }
    if (error != 0) result = FALSE;
    // When `report` is true and a stop was requested, neither failure branch runs, so a test cut
    // short by the stop is not recorded as a verify error.
    if (error == 0) {
      r->flags &= ~static_cast<DWORD>(FR_COPY_FAILED);
    } else if (report && !app_.Flags().StopRequested()) {
      MyCString source = r->GetName();
      CopyRunDatabase::StripOwnFileCopyName(*r, source);
      AddCopyMessage(app_.Result().verifyFailed, source, db_.Job().jobNumber, 0, error, 2, archiveName, 1);
      RecordVerifyError(archiveName, error, r, true);
    } else if (!report) {
      // Checked again through a local copy.
      r->flags |= FR_TO_VERIFY;
    }
    ++run_.verifiedFiles;
    ++app_.Counters().processed;
    if (app_.Flags().StopRequested()) break;
  }
  archive.Close(TRUE);
  return result;
}

// Serves a part that could not be copied or opened as a whole: its records still marked all get
// the same error. Clearing the mark keeps a record from being reported a second time, and records
// already verified are left as they are.
void CopyVerify::ReportZipPartVerifyError(const MyCString& path, DWORD error, int part, const MyCString& text,
                                          bool report) {
  for (int n = 0; n < db_.Files().Count(); ++n) {
    auto* r = db_.Files().At(n);
    if (!r) break;
    if (r->zipPart != part || !(r->flags & FR_TO_VERIFY)) continue;
    r->flags &= ~static_cast<DWORD>(FR_TO_VERIFY);
    MyCString source = r->GetName();
    CopyRunDatabase::StripOwnFileCopyName(*r, source);
    AddCopyMessage(app_.Result().verifyFailed, source, db_.Job().jobNumber, 0, error, 2, text, 1);
    RecordVerifyError(path, error, r, report);
  }
}
