/*
 * Lets long operations take, keep alive and give back the registry semaphore that copy runs use,
 * and tells whether such a run holds it. Each ConfigSemaphore records only whether it takes part;
 * the user count, keep-alive counter and ShoveLevel share sit in one process-wide record, so
 * several operations share one hold. Methods ending in Locked expect the caller to hold that
 * record's mutex. An operation takes, refreshes while it works and releases; the destructor
 * releases what is still held.
 */
#include "interop/config_semaphore.h"

#include <mutex>

#include "base/waits.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "settings/app_context.h"
#include "settings/display_key.h"
#include "settings/registry_access.h"

namespace {

// The process's hold: how many operations hold it, the keep-alive counter last written, the root
// it was taken under and the ShoveLevel share.
struct ProcessHold {
  // Also held whenever held_ of an instance changes, so that held_ and users stay in step.
  std::mutex mu;
  int users = 0;
  DWORD counter = 0;
  HKEY root = HKEY_LOCAL_MACHINE;
  int share = 0;
  std::function<void()> display;
};

ProcessHold& Hold() {
  static ProcessHold* hold = new ProcessHold();  // outlives late worker threads
  return *hold;
}

constexpr LONG kShowRunCommand = 90;
constexpr int kDisplayPolls = 10;
constexpr DWORD kDisplayPollMs = 500;

}  // namespace

ConfigSemaphore::ConfigSemaphore(int parSet) : ConfigSemaphore(parSet, App().machineRoot) {}

ConfigSemaphore::ConfigSemaphore(int parSet, HKEY root) : parSet_(parSet) {
  semaphore_.SetRoot(root);
}

ConfigSemaphore::~ConfigSemaphore() { Release(); }

// Changes only the bookkeeping in memory; the stored semaphore is freed by Release alone.
void ConfigSemaphore::DropLocked() {
  if (!held_) return;
  held_ = false;
  ProcessHold& h = Hold();
  if (--h.users <= 0) {
    h.users = 0;
    h.counter = 0;
  }
}

bool ConfigSemaphore::RefreshLocked() {
  if (!held_) return false;
  ProcessHold& h = Hold();
  // The counter rises only after the store took the new value; after a refusal this operation's
  // hold is forgotten.
  if (semaphore_.Refresh(h.counter + 1)) {
    ++h.counter;
    return true;
  }
  DropLocked();
  return false;
}

SemaphoreTake ConfigSemaphore::Take() {
  ProcessHold& h = Hold();
  std::lock_guard<std::mutex> lock(h.mu);
  if (RefreshLocked()) return SemaphoreTake::Taken;
  auto taken = [&] {
    held_ = true;
    ++h.users;
    // The count starts again here, so the next refresh writes 2.
    h.counter = 1;
    h.root = semaphore_.Root();
    return SemaphoreTake::Taken;
  };
  int value = 0;
  // Three looks at most. A lost race or a failed takeover leads to the next look; a live foreign
  // holder ends the loop with its value kept.
  for (int attempt = 0; attempt < 3; ++attempt) {
    value = semaphore_.Value();
    if (value == 0) {
      if (semaphore_.Take(parSet_)) return taken();
      continue;  // another program was quicker, or the store refused: look again
    }
    if (semaphore_.IsOwn()) {
      // Another operation of this program holds it: share the hold and show it is alive.
      held_ = true;
      ++h.users;
      RefreshLocked();
      return SemaphoreTake::Taken;
    }
    const std::string mark = semaphore_.OwnerMark();
    if (CopySemaphore::OwnerGone(mark, static_cast<DWORD>(value))) {
      if (semaphore_.TakeOver(parSet_, static_cast<DWORD>(value), mark)) return taken();
      continue;
    }
    break;
  }
  // The last look found the semaphore free, and yet no take succeeded.
  if (value == 0) return SemaphoreTake::NotWritable;
  const int holder = GetRegistryInt(semaphore_.Root(), CopySemaphore::ValuePath("SemaParN"), -1);
  return holder == parSet_ ? SemaphoreTake::HeldByOwnSet : SemaphoreTake::HeldByOtherSet;
}

bool ConfigSemaphore::Acquire() {
  const SemaphoreTake t = Take();
  // Only a run of the own set stops the caller. TRUE is thus no proof of a hold; Held() tells
  // whether the semaphore was taken.
  if (t != SemaphoreTake::HeldByOwnSet) return true;
  // Pushes the run and shows it; a run that ended meanwhile leaves the semaphore free.
  return !IsCopyRunning(true, true) && Take() == SemaphoreTake::Taken;
}

bool ConfigSemaphore::Refresh() {
  std::lock_guard<std::mutex> lock(Hold().mu);
  return RefreshLocked();
}

void ConfigSemaphore::Release() {
  ProcessHold& h = Hold();
  std::lock_guard<std::mutex> lock(h.mu);
  if (!held_) return;
  // Read before DropLocked, which lowers the count.
  const bool last = h.users <= 1;
  DropLocked();
  if (last) semaphore_.Release();  // only while the owner mark is this process's
}

bool ConfigSemaphore::IsCopyRunning(bool push, bool ownSetOnly) {
  if (App().portable) return false;
  ProcessHold& h = Hold();
  const HKEY root = semaphore_.Root();
  if (semaphore_.Value() == 0) {
    std::lock_guard<std::mutex> lock(h.mu);
    if (semaphore_.ShoveLevel() != 0) WriteRegistryInt(root, CopySemaphore::ValuePath("ShoveLevel"), 0, FALSE);
    h.share = 0;
    DropLocked();  // a hold of ours that somebody reset is gone
    return false;
  }
  if (semaphore_.IsOwn()) return false;  // this program's own hold, no copy run
  {
    std::lock_guard<std::mutex> lock(h.mu);
    DropLocked();  // somebody else holds it now
  }
  if (ownSetOnly && GetRegistryInt(root, CopySemaphore::ValuePath("SemaParN"), -1) != parSet_) return false;
  if (copyRunSeen) copyRunSeen();
  if (push) {
    std::function<void()> display;
    {
      std::lock_guard<std::mutex> lock(h.mu);
      // Three pushes add 100, 20 and 20, so the share is 140 and GiveBackShare later takes off 140
      // at once.
      const int add = h.share == 0 ? 100 : 20;
      h.share += add;
      semaphore_.AddShoveLevel(add);
      display = h.display;
    }
    // Called without the lock, since ShowCopyRunOnDisplay can wait 5 seconds and would keep other
    // threads from refreshing their hold.
    if (display) display();
  }
  return true;
}

void ConfigSemaphore::GiveBackShare() {
  ProcessHold& h = Hold();
  std::lock_guard<std::mutex> lock(h.mu);
  if (h.share == 0) return;
  semaphore_.AddShoveLevel(-h.share);
  h.share = 0;
}

void ConfigSemaphore::SetCopyRunDisplay(std::function<void()> show) {
  ProcessHold& h = Hold();
  std::lock_guard<std::mutex> lock(h.mu);
  h.display = std::move(show);
}

bool ConfigSemaphore::RefreshProcessHold() {
  ProcessHold& h = Hold();
  std::lock_guard<std::mutex> lock(h.mu);
  if (h.users == 0) return false;
  CopySemaphore semaphore;
  semaphore.SetRoot(h.root);
  // A refusal leaves users as it is; each operation drops its own part at its next Refresh.
  if (!semaphore.Refresh(h.counter + 1)) return false;
  ++h.counter;
  return true;
}

int ConfigSemaphore::Share() {
  ProcessHold& h = Hold();
  std::lock_guard<std::mutex> lock(h.mu);
  return h.share;
}

MyCString ConfigSemaphore::DisplayCommandPath() { return kDisplayCommandPath; }

void ShowCopyRunOnDisplay() {
  if (!platform::ipc::FindWindow(GetCopyWindowTitle().str())) StartProgram("ChronoDisplay.exe", MyCString());
  const MyCString command = ConfigSemaphore::DisplayCommandPath();
  for (int poll = 0; poll < kDisplayPolls && GetRegistryInt(HKEY_CURRENT_USER, command, 0) != 0; ++poll)
    WaitMilliseconds(kDisplayPollMs);
  // Written even when the previous command is still there after 5 seconds, which is then replaced.
  WriteRegistryInt(HKEY_CURRENT_USER, command, kShowRunCommand, FALSE);
}
