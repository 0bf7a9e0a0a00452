/*
 * Checks that both sides of a job can be reached and that the destination folder exists or can be
 * made. `Check` has each drive connected in turn, collects network failures as bits (0x1 source,
 * 0x2 destination), tries to make the folder and then corrects the bits by what it found. What
 * remains decides between a later retry, a final error and success. Codes, texts and retry wishes
 * go to the shared `PathAccessRun`, where the first error recorded is kept.
 */
#include "pipeline/job_path_access.h"

#include <chrono>
#include <thread>

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "copyrun/copy_application.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/screen_paths.h"
#include "interop/network_resources.h"
#include "platform/errors/errors.h"
#include "pipeline/run_text_ids.h"

namespace {
constexpr int kDriveAttempts = 5;
constexpr UINT kIdsTryingToAttach = 3657;
constexpr UINT kIdsReadAccessError = 1361;
constexpr UINT kIdsWriteAccessError = 1362;
}  // namespace

JobPathAccess::JobPathAccess(CopyApplication& app, PathAccessRun& run, std::function<BOOL(const MyCString&)> connect)
    : app_(app), run_(run), connect_(connect ? std::move(connect) : ConnectNetworkDrive) {}

// Tries the connection up to five times. FALSE after the last try comes with a log line, an error
// report and, for a network path, the side's bit.
bool JobPathAccess::ReachDrive(const MyCString& path, bool destination, int* errorCode, int* networkFailures) {
  const int base = app_.Flags().Stage();
  for (int attempt = 1; attempt <= kDriveAttempts; ++attempt) {
    app_.Flags().SetStage(base);
    if (connect_(path)) {
      // The count is of retries, not attempts: success at the third attempt logs 2. Bit 0x8 of
      // `runLogFlags` suppresses the line.
      if (attempt > 1 && !(run_.runLogFlags & 0x8)) {
        MyCString text;
        text.Format("Network %s drive connected after %d connect retries", destination ? "Destination" : "Source",
                    attempt - 1);
        app_.WriteErrorLog(text, FALSE, TRUE);
      }
      return true;
    }
    *errorCode = static_cast<int>(GetLastError());
    // The flag belongs to the run, so the text appears once even if both sides need retries.
    if (!run_.attachShown) {
      app_.WriteDisplayTextId(1, kIdsTryingToAttach, 800);
      run_.attachShown = true;
    }
    // No wait follows the last attempt: five attempts have four waits between them.
    if (attempt == kDriveAttempts) break;
    // A stop leaves the last connect code in `*errorCode`, but sets no bit and reports nothing.
    if (app_.Flags().StopRequested()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(run_.attemptWaitMs));
    app_.Semaphore().CountStep();
  }
  // Unreachable after every attempt.
  const DWORD code = static_cast<DWORD>(*errorCode);
  const char* side = destination ? "Destination" : "Source";
  run_.accessErrorText = LoadStr(destination ? kIdsWriteAccessError : kIdsReadAccessError) + ScreenPathOf(path);
  MyCString line;
  line.Format("**** Disk Error %u: %s\r\n", static_cast<unsigned>(code), static_cast<LPCTSTR>(GetErrorText(code)));
  MyCString what;
  // For a network path the caller gets ERROR_BAD_NETPATH instead of the connect code. The log line
  // and the report keep the original, which was saved in `code` beforehand.
  if (IsNetworkPath(path)) {
    what.Format("Unable to access Network %s Path", side);
    *networkFailures |= destination ? 0x2 : 0x1;
    *errorCode = ERROR_BAD_NETPATH;
  } else {
    what.Format("Unable to access %s Path", side);
  }
  line += "                          " + what + ": " + ScreenPathOf(path);
  const MyCString why = destination ? VolumeNotReadyReason(path) : MyCString();
  if (!why.IsEmpty()) {
    line += "\r\n                          " + why;
    run_.accessErrorText += "\n" + why;
  }
  app_.ReportError(code, {what, path, MyCString()});
  app_.WriteErrorLog(line, TRUE, TRUE);
  app_.Flags().SetStage(base);
  // Set again at the end because the reporting calls in between may have changed the last error.
  SetLastError(static_cast<DWORD>(*errorCode));
  return false;
}

void JobPathAccess::CheckNetworkPaths(int* errorCode, int* networkFailures) {
  *networkFailures = 0;
  const int base = app_.Flags().Stage();
  // When the source fails, the destination is not connected here; `Check` still tries to make its
  // folder.
  if (!ReachDrive(run_.sourcePath, false, errorCode, networkFailures)) return;
  // The destination has its own stage, 20 above the source: called from `Check`, that is 20 for
  // the source and 40 for the destination.
  app_.Flags().SetStage(base + 20);
  const bool reached = ReachDrive(run_.destPath, true, errorCode, networkFailures);
  app_.Flags().SetStage(base);
  if (!reached) SetLastError(static_cast<DWORD>(*errorCode));
}

// Writes one line for each bit set, so both sides can be reported in one call. `firstError` must
// be filled before, as it goes into the reports.
void JobPathAccess::ReportUnreachable(int bits, const MyCString& prefix, const MyCString& suffix) {
  if (bits & 0x1) {
    app_.WriteErrorLog(prefix + "Error accessing Source Network Path >" + run_.sourcePath + "<" + suffix, FALSE, TRUE);
    app_.ReportError(run_.firstError, {"Error accessing Source Network Path" + suffix, run_.sourcePath});
  }
  if (bits & 0x2) {
    app_.WriteErrorLog(prefix + "Error accessing Destination Network Path >" + run_.destPath + "<" + suffix, FALSE,
                       TRUE);
    app_.ReportError(run_.firstError, {"Error accessing Destination Network Path" + suffix, run_.destPath});
  }
}

int JobPathAccess::Check(int* errorCode) {
  // Destinations without system paths pass at once, before `*errorCode` or a run value is changed.
  if (!FileSystemFor(run_.destPath).Characteristics().systemPaths) return 1;
  app_.Flags().SetStage(20);
  int bits = 0;
  CheckNetworkPaths(errorCode, &bits);
  app_.Flags().SetStage(70);
  run_.destinationIsNetwork = IsNetworkPath(run_.destPath) != FALSE;

  const MyCString folder = GetWithTrailingBackslash(run_.destPath);
  // Tried even after a failed connection, since the folder may be reachable all the same; the
  // result feeds the correction of the bits below.
  run_.directoryCreated = FileSystemFor(folder).MakeDirectories(folder);
  const bool created = run_.directoryCreated > 0;
  if (!created) {
    // A code from the connection attempts takes precedence over the one from making the folder.
    if (*errorCode == 0) *errorCode = static_cast<int>(GetLastError());
    if (run_.destinationIsNetwork) bits |= 0x2;
    if (run_.destinationIsCdRom && run_.firstError == 0) run_.firstError = static_cast<DWORD>(*errorCode);
  }
  // From here on a bit stands for a network path only, so a local path cannot ask for a network
  // retry.
  if (!IsNetworkPath(run_.sourcePath)) bits &= ~0x1;
  if (!run_.destinationIsNetwork) bits &= ~0x2;

  // A share that reported an error while its server's root answers.
  if (!run_.retryMode && created && (bits & 0x2) && run_.destPath.GetLength() > 2) {
    MyCString root;
    // For "\\srv\data\x" the search from position 3 finds the backslash after the server name and
    // gives "\\srv\"; "Z:\Backup" gives "Z:\".
    if (run_.destPath[0] == '\\') {
      int cut = run_.destPath.Find('\\', 3);
      root = cut >= 0 ? MyCString(run_.destPath.Left(cut + 1)) : run_.destPath;
    } else {
      root = MyCString(run_.destPath.Left(3));
    }
    if (!root.IsEmpty() && ExistsOnDisk(root + "*")) {
      app_.WriteErrorLog("Path >" + run_.destPath + "< valid in spite of network error", FALSE, TRUE);
      bits &= ~0x2;
      // The code is cleared only if the source has no failure of its own, which still needs it
      // below.
      if (bits == 0) *errorCode = 0;
    }
  }

  const DWORD code = static_cast<DWORD>(*errorCode);
  const bool retriesLeft = run_.retrySwitch && run_.retryPassesLeft > 0;
  const bool unavailable = IsPathUnavailableError(code) != FALSE;
  // A retry pass accepts only an unavailable path as temporary. The first pass also accepts a path
  // not found and, when the destination failed, access denied. A failure without a bit never gets
  // here.
  if (bits != 0 && ((run_.retryMode && unavailable) ||
                    (!run_.retryMode && (unavailable || code == ERROR_PATH_NOT_FOUND ||
                                         ((bits & 0x2) && code == ERROR_ACCESS_DENIED))))) {
    MyCString suffix = retriesLeft ? MyCString(" - Retry later") : MyCString();
    // 0x2 is set in the first pass and 0x1 in a retry pass. With no retries left the check fails
    // too, only without the promise in the log.
    if (retriesLeft) run_.retryState |= run_.retryMode ? 0x1 : 0x2;
    if (run_.firstError == 0) run_.firstError = code;
    ReportUnreachable(bits, run_.retryMode ? MyCString() : MyCString("(1) "), suffix);
    return 0;
  }
  // Asked only after the network failures are dealt with, so a share that is merely away is not
  // reported as barred.
  if (created && IsFolderBarred(run_.destPath)) return Barred(errorCode);
  if (created) {
    *errorCode = 0;
    return 1;
  }
  // The destination folder cannot be made.
  if (*errorCode == 0) *errorCode = 40;
  // A retry already asked for keeps the code out of `firstError`.
  if (run_.firstError == 0 && run_.retryState == 0) run_.firstError = static_cast<DWORD>(*errorCode);
  // A text from the failed connection is kept, as it names the access problem itself.
  if (run_.accessErrorText.IsEmpty()) {
    MyCString text;
    text.Format(LoadStr(kIdsErrorCreating), static_cast<LPCTSTR>(ScreenPathOf(run_.destPath)));
    run_.accessErrorText = text;
  }
  MyCString line;
  line.Format("Error %u Creating >%s<", static_cast<unsigned>(run_.firstError), static_cast<LPCTSTR>(run_.destPath));
  app_.WriteErrorLog(line, TRUE, TRUE);
  // A disk that is not the one of the last good run, or none on a folder that takes one: the
  // closing message says so too, with what to do.
  const MyCString why = VolumeNotReadyReason(run_.destPath);
  if (!why.IsEmpty()) {
    app_.WriteErrorLog(why, TRUE, TRUE);
    run_.accessErrorText += "\n" + why;
  }
  app_.ReportError(run_.firstError, {MyCString("Error Creating Destination Path"), run_.destPath});
  return 0;
}

int JobPathAccess::Barred(int* errorCode) {
  // The folder is there, but nothing can be read or written in it: the job ends before the
  // database or a date directory is tried, and the closing message names the folder.
  *errorCode = ERROR_ACCESS_DENIED;
  if (run_.firstError == 0 && run_.retryState == 0) run_.firstError = ERROR_ACCESS_DENIED;
  // Replaces a text set earlier, unlike the failed creation above, because the barred folder is
  // what the closing message has to name.
  run_.accessErrorText = LoadStr(kIdsWriteAccessError) + ScreenPathOf(run_.destPath) +
                         "\n(this user may not enter the folder: its owner or permissions changed)";
  MyCString line;
  line.Format("Error %u Entering >%s<: this user may not enter the folder", static_cast<unsigned>(ERROR_ACCESS_DENIED),
              static_cast<LPCTSTR>(run_.destPath));
  app_.WriteErrorLog(line, TRUE, TRUE);
  app_.ReportError(ERROR_ACCESS_DENIED, {MyCString("Destination Path cannot be entered"), run_.destPath});
  return 0;
}

