/*
 * Tries to make the destination folder on the server and sorts a failure into "try again later" or
 * "error of the job". Connection codes are first reduced to one system code, so the test for an
 * unavailable path need not know the Internet layer's numbers. The outcome is left in the shared
 * `PathAccessRun`.
 */
#include "pipeline/ftp_destination_access.h"

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "copyrun/copy_application.h"
#include "fileio/drive_queries.h"
#include "fileio/file_system.h"
#include "pipeline/job_path_access.h"
#include "pipeline/run_text_ids.h"
#include "platform/errors/errors.h"

namespace {
constexpr DWORD kNoCreateCode = 49;
}  // namespace

bool IsFtpConnectionError(DWORD code) {
  static const DWORD kCodes[] = {12002, 12007, 12029, 12030, 12031, 12111};
  for (DWORD c : kCodes)
    if (c == code) return true;
  return false;
}

// 12029 comes out as 64, for example, while 5 (access denied) passes through unchanged.
DWORD AsPathUnavailable(DWORD code) {
  // A session handle that went bad means the server dropped the connection.
  const bool lost = IsFtpConnectionError(code) || code == ERROR_INVALID_HANDLE;
  return lost ? static_cast<DWORD>(ERROR_NETNAME_DELETED) : code;
}

int CheckFtpDestination(CopyApplication& app, PathAccessRun& run, int* errorCode) {
  // Returns before a run value, the stage or the step count is touched.
  if (!FileSystemFor(run.destPath).Characteristics().retriesLostConnection) return 1;
  app.Semaphore().CountStep();
  app.Flags().SetStage(70);
  run.destinationIsNetwork = true;
  const MyCString folder = GetWithTrailingBackslash(run.destPath);
  run.directoryCreated = FileSystemFor(folder).MakeDirectories(folder);
  app.Semaphore().CountStep();
  const bool created = run.directoryCreated > 0;
  bool unreachable = false;
  if (!created) {
    // A code the caller already brought along is kept and decides the branches below.
    if (*errorCode == 0) *errorCode = static_cast<int>(AsPathUnavailable(GetLastError()));
    unreachable = IsNetworkPath(run.destPath) != FALSE;
  }
  const DWORD code = static_cast<DWORD>(*errorCode);
  const bool unavailable = IsPathUnavailableError(code) != FALSE;
  // Access denied counts as temporary in the first pass only; in a retry pass it falls through to
  // the final error.
  if (unreachable && (unavailable || (!run.retryMode && code == ERROR_ACCESS_DENIED))) {
    const bool retriesLeft = run.retrySwitch && run.retryPassesLeft > 0;
    const MyCString suffix = retriesLeft ? MyCString(" - Retry later") : MyCString();
    // 0x2 is set in the first pass and 0x1 in a retry pass. Without retries left no bit is set,
    // and the message lacks "Retry later", but the check fails all the same.
    if (retriesLeft) run.retryState |= run.retryMode ? 0x1 : 0x2;
    if (run.firstError == 0) run.firstError = code;
    app.WriteErrorLog(MyCString(run.retryMode ? "" : "(1) ") + "Error accessing Destination FTP Path >" +
                          run.destPath + "<" + suffix,
                      FALSE, TRUE);
    app.ReportError(run.firstError, {"Error accessing Destination FTP Path" + suffix, run.destPath});
    return 0;
  }
  if (created) return 1;
  if (*errorCode == 0) *errorCode = static_cast<int>(kNoCreateCode);
  // `firstError` keeps the earliest code, and stays unset here if a retry has already been asked
  // for.
  if (run.firstError == 0 && run.retryState == 0) run.firstError = static_cast<DWORD>(*errorCode);
  if (run.accessErrorText.IsEmpty()) {
    MyCString text;
    text.Format(LoadStr(kIdsErrorCreating), static_cast<LPCTSTR>(run.destPath));
    run.accessErrorText = text;
  }
  app.WriteErrorLog("Error Creating >" + run.destPath + "<", TRUE, TRUE);
  app.ReportError(run.firstError, {MyCString("Error Creating Destination FTP Path"), run.destPath});
  return 0;
}
