/*
 * Drives the check of a run's copies: VerifyFiles switches phase, progress scale and display, runs
 * either the ZIP pass or the plain one, then sets them again at the end. The plain pass takes the
 * records marked FR_TO_VERIFY, computes each copy's CRC anew and hands a bad copy to
 * RecordVerifyError, which marks the record and its version and queues a retry.
 */
#include "pipeline/copy_verify.h"

#include "base/error_texts.h"
#include "copyrun/copy_application.h"
#include "copyrun/copy_messages.h"
#include "fileio/crc_copy.h"
#include "fileio/file_system.h"
#include "pipeline/copy_run_database.h"
#include "pipeline/copy_loop.h"
#include "pipeline/progress_totals.h"
#include "pipeline/retry_queue.h"
#include "pipeline/run_messages.h"
#include "platform/errors/errors.h"

namespace {
constexpr DWORD kVerifyBufferSize = 2000000;
constexpr DWORD kSilentError = 93;
}  // namespace

CopyVerify::CopyVerify(CopyApplication& app, CopyRunDatabase& db, CopyLoopRun& run)
    : app_(app), db_(db), run_(run), shown_(app) {}

// run_.progressScale carries the scale from call to call, so the closing Rescale(1.0) starts from
// the one then in force.
void CopyVerify::Rescale(double factor) {
  JobBytes& bytes = app_.Bytes();
  ProgressTotals totals{bytes.Processed(), bytes.ToProcess(), run_.progressScale};
  RescaleProgressTotals(totals, factor);
  run_.progressScale = totals.scaleProduct;
  // Unknown processed bytes stay unknown.
  if (bytes.Processed() >= 0) bytes.SetProcessed(totals.bytesProcessed);
  bytes.SetTotal(totals.bytesToProcess, bytes.Extra());
}

void CopyVerify::VerifyFiles() {
  if (app_.Flags().RunStopped()) return;
  app_.Activity().SetPhase(RunPhase::Verify);
  Rescale(0.32);
  app_.Result().verifyStop = false;
  app_.Counters().processed = 0;
  app_.Flags().SetStage(1000);
  app_.Mailbox().SetBits("Visible", display::kVerifying);

  if (db_.Job().zipJob && run_.zip)
    VerifyZipParts();
  else
    VerifyPlainCopies();

  // A stop is only noted here; the steps below still run, so the phase and display bits do not
  // stay on verifying.
  if (app_.Flags().StopRequested()) {
    AddFtpServerMessage(db_.Messages(), NowText() + "       Verify has been aborted by user.", false);
    app_.Result().verifyStop = true;
  }
  Rescale(1.0);
  app_.Activity().SetPhase(RunPhase::Other);
  shown_.Clear();
  app_.Mailbox().ClearBits("Visible", display::kVerifying);
}

void CopyVerify::VerifyPlainCopies() {
  app_.Flags().SetStage(1070);
  if (buffer_.empty()) buffer_.resize(kVerifyBufferSize);
  for (int n = 0; n < db_.Files().Count(); ++n) {
    auto* r = db_.Files().At(n);
    if (!r) break;
    if (!(r->flags & FR_TO_VERIFY)) continue;
    r->flags &= ~static_cast<DWORD>(FR_TO_VERIFY);
    const MyCString name = r->GetName();
    // Cuts the first relativeBase characters off the name: with 7, "C:\Data\a.txt" adds "\a.txt"
    // to the date directory. A name no longer than that adds nothing.
    const MyCString path =
        run_.dateDirectory + (name.GetLength() > run_.relativeBase ? MyCString(name.Mid(run_.relativeBase)) : MyCString());
    shown_.Show(path);

    CopyState state;
    // Runs between blocks, so a pause or stop takes hold inside a large file too.
    state.afterBlock = [this](CopyState& s) {
      while (app_.Flags().PauseRequested() && !app_.Flags().StopRequested()) app_.Clock().Wait(200);
      if (app_.Flags().StopRequested()) s.stopRequest = 1;
    };
    // CalculateFileCRC takes no state argument, so this scope must stand before the call and last
    // through it for the hook to run.
    CopyStateScope scope(state);
    DWORD crc = 0;
    ULONGLONG read = 0;
    const BOOL ok = CalculateFileCRC(path, crc, buffer_.data(), kVerifyBufferSize, &read);
    // A readable copy with another CRC becomes ERROR_CRC; a failed read keeps its own code,
    // fetched before later calls can overwrite it.
    const DWORD error = ok ? (crc == r->crc ? 0 : static_cast<DWORD>(ERROR_CRC)) : GetLastError();
    app_.Bytes().AddProcessed(static_cast<LONGLONG>(read));
    ++run_.verifiedFiles;
    // A match clears an earlier failure mark. A failure during a stop is not recorded, since the
    // stop itself may have cut the read short.
    if (error == 0) {
      r->flags &= ~static_cast<DWORD>(FR_COPY_FAILED);
    } else if (!app_.Flags().StopRequested()) {
      RecordVerifyError(path, error, r, true);
      MyCString source = name;
      CopyRunDatabase::StripOwnFileCopyName(*r, source);
      AddCopyMessage(app_.Result().verifyFailed, source, db_.Job().jobNumber, 0, error, 0, path, 1);
    }
    ++app_.Counters().processed;
    while (app_.Flags().PauseRequested() && !app_.Flags().StopRequested()) app_.Clock().Wait(200);
    if (app_.Flags().StopRequested()) break;
  }
}

void CopyVerify::RecordVerifyError(const MyCString& path, DWORD error, FileRecord* record, bool report) {
  if (report) {
    MyCString line;
    line.Format("%s %03d  Verify Error - %s: >%s<", static_cast<LPCTSTR>(NowText()), app_.Flags().Stage(),
                static_cast<LPCTSTR>(GetErrorText(error, TRUE)), static_cast<LPCTSTR>(path));
    AddFtpServerMessage(db_.Messages(), line, true);
    // A zero code is stored as 40, so a reported error leaves verifyError nonzero.
    app_.Result().verifyError = error ? error : 40;
    app_.ReportError(kSilentError, {MyCString("Verify Error"), path, MyCString()});
  }
  if (!record) return;
  ++run_.verifyErrors;
  record->flags |= FR_COPY_FAILED;
  // The bad copy is no stored version: the database must not offer it for a restore.
  for (int j = record->GetVersionCount() - 1; j >= 0; --j) {
    VersionRecord* v = record->GetVersion(j);
    // Searched from the last version down, and just the first match changes: a stored version of
    // an earlier backup date remains stored.
    if (v->state == VS_STORED && v->backupDate == db_.Run().backupDate) {
      v->state = VS_FAILED;
      break;
    }
  }
  // A line that cannot be patched keeps its mark; the database still says "E".
  db_.MarkControlLineFailed(*record);
  AddRetryEntry(record, run_.retryPassFiles, record->zipPart, db_.Run().backupDate);
}
