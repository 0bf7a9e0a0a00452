/*
 * Holds what the main thread and the worker share: the safe-point handshake, the reports and the
 * worker's priority. The worker marks through SafePointFlag where it may be cut off, and the main
 * thread either waits for such a point or holds the worker there. Once held, the worker cannot
 * begin another critical part, because its next Set(false) never returns.
 */
#include "maintenance/maintenance_app.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "fileio/trace.h"
#include "interop/system_services.h"
#include "platform/process/process.h"

namespace maintenance {
namespace {

constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioClassIdle = 3;

// The class sits above bit 13 and the level below it: best effort at level 4 is (2 << 13) | 4 =
// 16388.
void SetIoPriority(int ioClass, int level) {
  // Failures leave the thread as it was: priority is a courtesy, never a condition.
  (void)::syscall(SYS_ioprio_set, kIoprioWhoProcess, static_cast<int>(::gettid()),
                  (ioClass << kIoprioClassShift) | level);
}

}  // namespace

void SafePointFlag::Set(bool safe) {
  {
    std::unique_lock<std::mutex> g(lock_);
    // The predicate is constantly false, so no notification can wake the worker from here. The
    // wait gives up the lock, so the main thread can still use the flag.
    if (!safe && held_) changed_.wait(g, [] { return false; });  // the process is ending
    safe_ = safe;
  }
  changed_.notify_all();
}

bool SafePointFlag::HoldIfSafe() {
  std::lock_guard<std::mutex> g(lock_);
  // Nothing resets held_, so later calls return TRUE as well.
  if (safe_) held_ = true;
  return held_;
}

bool SafePointFlag::WaitUntilSafe(int ms) {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, std::chrono::milliseconds(ms), [this] { return safe_.load(); });
}

CCXMaintenanceApp::CCXMaintenanceApp(MaintenanceOperations operations) : operations_(std::move(operations)) {}

MyCString CCXMaintenanceApp::ParSetText() const {
  if (start_.parSet < 2 || start_.parSet > 9) return MyCString();
  MyCString text;
  text.Format("(ParSet %d)", start_.parSet);
  return text;
}

void CCXMaintenanceApp::Event(WORD type, DWORD id, const std::vector<MyCString>& strings) const {
  MyCString all[5];
  all[0] = ParSetText();
  // Strings past the fourth are dropped. Unused places are passed as null: with one string, places
  // 0 and 1 hold text and 2 to 4 are null.
  size_t n = std::min<size_t>(strings.size(), 4);
  for (size_t i = 0; i < n; ++i) all[i + 1] = strings[i];
  auto at = [&](size_t i) -> LPCTSTR { return i <= n ? static_cast<LPCTSTR>(all[i]) : nullptr; };
  ReportEventLog(type, id, at(0), at(1), at(2), at(3), at(4));
}

void CCXMaintenanceApp::Trace(const MyCString& text, BOOL error) const {
  DoSpecialTrace(kTraceMaintenance, text, error);
}

// A count of 5 still gets the suffix, 6 does not.
MyCString CCXMaintenanceApp::WillRetrySuffix() const { return block_.retryCount <= 5 ? " (will retry)" : ""; }

bool CCXMaintenanceApp::IsPostponed(const MyCString& path) const {
  return std::find(loop_.postponedBatchFiles.begin(), loop_.postponedBatchFiles.end(), path) !=
         loop_.postponedBatchFiles.end();
}

void CCXMaintenanceApp::Postpone(const MyCString& path) {
  if (!IsPostponed(path)) loop_.postponedBatchFiles.push_back(path);
}

void CCXMaintenanceApp::LowerWorkerPriority() {
  if (!platform::BackgroundPriorityAllowed()) return;
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  SetIoPriority(kIoprioClassIdle, 0);
}

void CCXMaintenanceApp::RaiseWorkerPriority() {
  // Going back up needs the right to lower a nice value; without it the rewrite runs at 19.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 0);
  SetIoPriority(kIoprioClassBestEffort, 4);
}

}  // namespace maintenance
