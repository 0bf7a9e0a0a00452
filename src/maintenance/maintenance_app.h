#pragma once
// The maintenance program's state shared by its two threads and by every maintenance operation:
// the parameter set, the current job and block, the stop protocol (terminate request, safe
// point) and the reports a block gives back to the batch processor. One object per program.
//
// Threads: the main thread (event loop, terminate and session-end handling) writes
// `abortCopy` and `terminateAfterBlock` and waits for the safe point; the worker runs the job
// loop and the operations and writes everything else. Shared flags are atomics.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "interop/companion.h"
#include "settings/source_path_record.h"
#include "platform/errors/wintypes.h"

namespace maintenance {

class CCXMaintenanceApp;

// One operation behind a main command: gets the arguments and reads `BlockLines`.
using BlockOperation = std::function<void(CCXMaintenanceApp&, const MyCString& arguments)>;
struct MaintenanceOperations {
  BlockOperation zipFile, dstPath, updHist, delMult, reEmDir;
};
// The operations of the program (tests may replace one).
MaintenanceOperations DefaultOperations();

// Whether the worker may be cut off now. The main thread decides to quit at a safe point under
// the same lock the worker takes to leave it, so a worker never starts a critical part after the
// program decided to end: it then waits there until the process ends.
class SafePointFlag {
 public:
  void Set(bool safe);
  bool IsSafe() const { return safe_.load(); }
  // TRUE when the worker is (or comes) at a safe point within `ms`.
  bool WaitUntilSafe(int ms);
  // TRUE (and the worker held at its safe point from now on) when it is at one.
  bool HoldIfSafe();

 private:
  std::atomic<bool> safe_{true};
  bool held_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
};

class CCXMaintenanceApp {
 public:
  CCXMaintenanceApp();

  // ---- From the command line and start-up
  int ParSet = 0;
  int StartDelay = 0;
  BOOL CommandToRegistry = FALSE;
  BOOL AutodialHangup = FALSE;
  MyCString TempDir;

  // ---- Stop protocol
  std::atomic<int> AbortCopy{0};
  std::atomic<int> TerminateAfterBlock{0};
  SafePointFlag SafePoint;

  // ---- Job loop
  std::atomic<int> CurrentJob{-1};
  std::atomic<int> ProcessedCount{0};
  std::atomic<int> VersionsDeleted{0};
  BOOL SecondPass = FALSE;
  std::vector<MyCString> PostponedBatchFiles;
  MyCString TriedMarker;
  BOOL RestRemains = FALSE;
  SourcePathRecord JobRecord;
  // Main command lines given back unchanged in this run (KeepRetryCount): met again at the head
  // of a postponed job, they end the run with the rest left for later.
  std::vector<MyCString> DeferredBlocks;

  // ---- Current block
  MyCString MainCommand;
  std::vector<std::string> BlockLines;
  int RetryCount = 0;
  BOOL ReturnBlock = FALSE;
  // The block goes back as it is, its retry count not raised (work this build cannot do yet).
  BOOL KeepRetryCount = FALSE;
  BOOL ClearPostponed = FALSE;
  DWORD LastError = 0;

  MaintenanceOperations Operations;

  // Gives the block back for a later run: what keeps it from succeeding (a full or absent
  // destination, a directory this user cannot read) will not change within this run, and
  // retrying it at once would only use up its retries.
  void ReturnBlockForLaterRun() {
    ReturnBlock = TRUE;
    DeferredBlocks.push_back(MainCommand);
  }

  // ---- Reports
  // "(ParSet n)" for sets 2-9, empty for 0.
  MyCString ParSetText() const;
  // An event-log entry of the program: the parameter-set text first, then `strings`.
  void Event(WORD type, DWORD id, const std::vector<MyCString>& strings = {}) const;
  // A line of the maintenance trace.
  void Trace(const MyCString& text, BOOL error = FALSE) const;
  // " (will retry)" while the block may still come back, else "".
  MyCString WillRetrySuffix() const;

  // Postponed-list helpers.
  bool IsPostponed(const MyCString& path) const;
  void Postpone(const MyCString& path);

  // Worker priority: lowest (nice 19, idle I/O) for the work, raised for a rewrite that must
  // finish quickly. Each acts on the calling thread.
  static void LowerWorkerPriority();
  static void RaiseWorkerPriority();
};

// The constants that other programs share with this one (WM_TERMINATE and its guard are in
// interop/companion.h).
constexpr UINT kEndTimerId = 1;
constexpr DWORD kEndTimerMs = 200;

// Event ids.
enum : DWORD {
  EV_STARTING = 500, EV_ALL_DONE = 501, EV_BATCH_OPEN = 503, EV_ILLEGAL_COMMAND = 504,
  EV_FORMAT_ERROR = 505, EV_JOB_COPIED = 506, EV_DELETE = 507, EV_TMP_OPEN = 508, EV_WRITE = 509,
  EV_RENAME = 510, EV_WRONG_GUARD = 513, EV_TERMINATED = 514, EV_TERMINATED_AFTER_BLOCK = 516,
  EV_SHUTDOWN = 517, EV_GIVEN_UP = 518, EV_REST_LEFT = 519, EV_DB_OPEN = 520, EV_DB_FORMAT = 521,
  EV_DB_UPDATE = 522, EV_COPY = 511, EV_ZIP_READ = 512, EV_ZIP_COUNT = 524, EV_CHANGED_BY_OTHER = 525,
};

}  // namespace maintenance
