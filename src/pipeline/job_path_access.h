#pragma once
// Reaching a job's paths before its files are touched: a remembered network drive of the
// source or destination is reconnected with a few attempts, the destination
// folder is created, and a network failure becomes either a retry request (the whole job in
// the first run, the failed files in a retry pass) or the job's error, with the copy-log lines
// and reports that say which path failed. An FTP destination is checked when its date
// directory is made, not here.
#include <functional>

#include "base/mycstring.h"
#include "platform/errors/wintypes.h"

class CopyApplication;

// What the job run hands the check and what it gets back.
struct PathAccessRun {
  MyCString sourcePath;
  MyCString destPath;           // the destination with its drive resolved
  bool retryMode = false;       // RetryWork runs
  bool retrySwitch = false;     // retries of unreachable paths are on
  int retryPassesLeft = 0;      // 999999999 in the first pass
  DWORD runLogFlags = 0;        // bit 0x8: no "connected after" notices
  bool destinationIsCdRom = false;
  int attemptWaitMs = 2000;
  // Outputs.
  int retryState = 0;           // 0x1 retry the failed files, 0x2 redo the whole job
  DWORD firstError = 0;         // the run's first error
  MyCString accessErrorText;    // shown by the display program and the run report
  bool destinationIsNetwork = false;
  int directoryCreated = -1;    // MakeDirectories' result, for the date directory
  bool attachShown = false;     // the display showed "Trying to Attach the Drive"
};

class JobPathAccess {
 public:
  // `connect` reconnects a remembered network drive (ConnectNetworkDrive by default).
  JobPathAccess(CopyApplication& app, PathAccessRun& run,
                std::function<BOOL(const MyCString&)> connect = nullptr);

  // Nonzero when the job may go on; `*errorCode` gets the final code (0 on success).
  int Check(int* errorCode);
  // Reconnects the drives of source and destination; `*networkFailures` bit 0x1 the source,
  // 0x2 the destination is an unreachable network path. On failure `*errorCode` is set and
  // is the thread's last error.
  void CheckNetworkPaths(int* errorCode, int* networkFailures);

 private:
  bool ReachDrive(const MyCString& path, bool destination, int* errorCode, int* networkFailures);
  void ReportUnreachable(int bits, const MyCString& prefix, const MyCString& suffix);
  // The destination folder is there, but this user may not enter it: 0, error 5.
  int Barred(int* errorCode);

  CopyApplication& app_;
  PathAccessRun& run_;
  std::function<BOOL(const MyCString&)> connect_;
};
