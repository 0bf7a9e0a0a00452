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

// One operation behind a main command: gets the arguments and reads the block's lines.
using BlockOperation = std::function<void(CCXMaintenanceApp&, const MyCString& arguments)>;
struct MaintenanceOperations {
  BlockOperation zipFile, dstPath, updHist, delMult, reEmDir;
};
// The operations are the program's to give (its wiring): an operation knows the app, so the app
// does not know the operations.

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

// What the command line and the start gave the program.
struct MaintenanceStart {
  int parSet = 0;
  int startDelay = 0;
  BOOL commandToRegistry = FALSE;
  BOOL autodialHangup = FALSE;
  MyCString tempDir;
};

// The stop protocol: the main thread asks, the worker answers at its safe points.
struct StopRequests {
  std::atomic<int> abortCopy{0};
  std::atomic<int> terminateAfterBlock{0};
  SafePointFlag safePoint;
};

// The job loop's state: the current job and what the run did and left for later.
struct JobLoopState {
  std::atomic<int> currentJob{-1};
  std::atomic<int> processedCount{0};
  std::atomic<int> versionsDeleted{0};
  BOOL secondPass = FALSE;
  std::vector<MyCString> postponedBatchFiles;
  MyCString triedMarker;
  BOOL restRemains = FALSE;
  SourcePathRecord jobRecord;
  // Main command lines given back unchanged in this run (keepRetryCount): met again at the head
  // of a postponed job, they end the run with the rest left for later.
  std::vector<MyCString> deferredBlocks;
};

// The block being worked on and what it gives back to the batch processor.
struct BlockState {
  MyCString mainCommand;
  std::vector<std::string> lines;
  int retryCount = 0;
  BOOL returnBlock = FALSE;
  // The block goes back as it is, its retry count not raised (work this build cannot do yet).
  BOOL keepRetryCount = FALSE;
  BOOL clearPostponed = FALSE;
  DWORD lastError = 0;
};

class CCXMaintenanceApp {
 public:
  explicit CCXMaintenanceApp(MaintenanceOperations operations = {});
  CCXMaintenanceApp(const CCXMaintenanceApp&) = delete;
  CCXMaintenanceApp& operator=(const CCXMaintenanceApp&) = delete;

  MaintenanceStart& Start() { return start_; }
  const MaintenanceStart& Start() const { return start_; }
  StopRequests& Stop() { return stop_; }
  const StopRequests& Stop() const { return stop_; }
  JobLoopState& Loop() { return loop_; }
  const JobLoopState& Loop() const { return loop_; }
  BlockState& Block() { return block_; }
  const BlockState& Block() const { return block_; }
  MaintenanceOperations& Operations() { return operations_; }

  // Gives the block back for a later run: what keeps it from succeeding (a full or absent
  // destination, a directory this user cannot read) will not change within this run, and
  // retrying it at once would only use up its retries.
  void ReturnBlockForLaterRun() {
    block_.returnBlock = TRUE;
    loop_.deferredBlocks.push_back(block_.mainCommand);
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

 private:
  MaintenanceStart start_;
  StopRequests stop_;
  JobLoopState loop_;
  BlockState block_;
  MaintenanceOperations operations_;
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
