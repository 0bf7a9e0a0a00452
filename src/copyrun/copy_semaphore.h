#pragma once
// The copy semaphore as the running copy program holds it: the values Semaphore, SemaParN and
// ShoveLevel in DynData of parameter set 0 under the semaphore root, the run's progress step
// counter and the keep-alive suspension. A holder shows it is alive by writing a changing
// counter into Semaphore; it never writes a Semaphore that somebody else reset to 0.
#include <atomic>

#include "base/mycstring.h"
#include "platform/registry/registry.h"

class CopySemaphore {
 public:
  // The machine-wide root, or the user's root when the machine-wide one is not writable.
  void SetRoot(HKEY root) { root_ = root; }
  HKEY Root() const { return root_; }

  // The counter of progress steps; a step only counts, Refresh writes it.
  DWORD Steps() const { return steps_.load(); }
  DWORD CountStep() { return ++steps_; }

  bool KeepAliveSuspended() const { return suspended_.load() != 0; }
  void SuspendKeepAlive(bool on) { suspended_ = on ? 1 : 0; }

  // Semaphore (default 0).
  int Value() const;
  // Writes the counter into Semaphore when it reads non-zero now; TRUE when written.
  BOOL Refresh();
  // One more step, then Refresh.
  BOOL StepAndRefresh();
  // Frees the semaphore: Semaphore 0, SemaParN -1.
  void Release();
  // The pressure of waiting runs (ShoveLevel, default 0).
  int ShoveLevel() const;

  // "Software\Talvo\Chronoarchive\DynData\" + name, the value path under the root.
  static MyCString ValuePath(const char* name);

 private:
  HKEY root_ = HKEY_LOCAL_MACHINE;
  std::atomic<DWORD> steps_{0};
  std::atomic<int> suspended_{0};
};
