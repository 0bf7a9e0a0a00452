/*
 * Waits for the shared copy semaphore on the run's clock and then claims it. AcquireSemaphore
 * loops over WaitForSemaphore: a free result leads to Take, a stale one to TakeOver with the value
 * and mark that the wait saw, and a lost claim goes back to waiting. The stop callback is asked in
 * both functions, so an abort ends either one.
 */
#include "copyrun/copy_semaphore.h"

#include "copyrun/run_clock.h"
#include "settings/registry_access.h"

namespace {
constexpr DWORD kSemaphorePollMs = 2500;
}  // namespace

SemaphoreWait WaitForSemaphore(CopySemaphore& semaphore, RunClock& clock, const std::function<bool()>& stop,
                               DWORD* value, std::string* mark) {
  int s = semaphore.Value();
  if (s == 0) return SemaphoreWait::Free;
  auto ownerGone = [&] { return CopySemaphore::OwnerGone(semaphore.OwnerMark(), static_cast<DWORD>(s)); };
  if (!ownerGone()) {
    const HKEY root = semaphore.Root();
    const MyCString settings = GetParSetKeyPath(0) + "Settings\\";
    const DWORD r = static_cast<DWORD>(GetRegistryInt(root, settings + "SemaphoreResetTime", 240)) * 1000;
    const DWORD t0 = clock.Now();
    DWORD deadline = t0 + r;
    const DWORD hardDeadline = t0 + static_cast<DWORD>(GetRegistryInt(root, settings + "MaxSemaphoreResetTime", 54000)) * 1000;
    semaphore.AddShoveLevel(100);
    while (true) {
      clock.Wait(kSemaphorePollMs);
      const DWORD now = clock.Now();
      const int previous = s;
      s = semaphore.Value();
      // A changed value is the holder's sign of life and moves the deadline on by r, 240000 ms by
      // default; the hard deadline stays where it was set.
      if (s != previous && deadline < now + r) deadline = now + r;
      // The signed differences keep the comparison right when the tick counter wraps.
      if (s <= 0 || static_cast<int>(now - deadline) >= 0 || static_cast<int>(now - hardDeadline) >= 0) break;
      if (stop() || ownerGone()) break;
    }
    semaphore.AddShoveLevel(-100);
  }
  if (stop()) return SemaphoreWait::Stopped;
  if (s == 0) return SemaphoreWait::Free;
  *value = static_cast<DWORD>(s);
  *mark = semaphore.OwnerMark();
  return SemaphoreWait::Stale;
}

BOOL AcquireSemaphore(CopySemaphore& semaphore, RunClock& clock, int parSet, const std::function<bool()>& stop) {
  // Refusals add up over all rounds, and the third gives FALSE without any stop.
  for (int failures = 0; failures < 3;) {
    DWORD value = 0;
    std::string mark;
    switch (WaitForSemaphore(semaphore, clock, stop, &value, &mark)) {
      case SemaphoreWait::Stopped:
        return FALSE;
      case SemaphoreWait::Free:
        if (semaphore.Take(parSet)) return TRUE;
        break;
      case SemaphoreWait::Stale:
        if (semaphore.TakeOver(parSet, value, mark)) return TRUE;
        break;
    }
    // A take lost to another program is tried again; only the store's refusal counts.
    if (GetLastError() != ERROR_SUCCESS) ++failures;
    if (stop()) return FALSE;
    clock.Wait(100);
  }
  return FALSE;
}
