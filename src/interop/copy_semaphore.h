#pragma once
// The copy semaphore as the copy program and the browser's long operations hold it: the values Semaphore, SemaParN and
// ShoveLevel in DynData of parameter set 0 under the semaphore root, the run's progress step
// counter and the keep-alive suspension. A holder shows it is alive by writing a changing
// counter into Semaphore; it never writes a Semaphore that somebody else reset or took.
//
// Beside the shared values the copy program keeps an owner mark, SemaOwner: "<pid> <start>
// <value>", the process that took the semaphore (its start time tells it from a later process
// with the same id) and the Semaphore value it wrote last. Taking, keep-alive and release each
// read and write the values in one registry transaction, so two programs that stop waiting at
// once cannot both take it. Other programs read and write Semaphore and SemaParN as before; a
// mark whose value no longer matches Semaphore is not trusted.
#include <atomic>
#include <functional>
#include <string>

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
  // Takes a free semaphore: Semaphore 1, SemaParN, the owner mark. FALSE when it is held (the
  // last error 0) or the store refused the write (its error).
  BOOL Take(int parSet);
  // Takes over a held one that is still `value` with the owner mark `mark` (a stale holder).
  // FALSE when it changed meanwhile.
  BOOL TakeOver(int parSet, DWORD value, const std::string& mark);
  // Writes the counter into Semaphore while it is non-zero and this process's (a count of 0 is
  // written as 1: 0 would free it); TRUE when written.
  BOOL Refresh();
  // Writes `counter` instead of the step counter (a holder that counts its own keep-alives).
  BOOL Refresh(DWORD counter);
  // One more step, then Refresh.
  BOOL StepAndRefresh();
  // Frees the semaphore when this process holds it: Semaphore 0, SemaParN -1, no mark.
  void Release();
  // This process holds the semaphore now.
  BOOL IsOwn() const;
  // The pressure of waiting runs (ShoveLevel, default 0).
  int ShoveLevel() const;
  // ShoveLevel + delta, never below 0, in one transaction.
  void AddShoveLevel(int delta);
  // The owner mark as stored ("" without one).
  std::string OwnerMark() const;

  // "Software\Talvo\Chronoarchive\DynData\" + name, the value path under the root.
  static MyCString ValuePath(const char* name);
  // The mark of this process for a Semaphore value.
  static std::string MarkFor(DWORD value);
  // TRUE when `mark` names a process that no longer runs and its value is still `value`.
  static bool OwnerGone(const std::string& mark, DWORD value);
  // TRUE when `mark` is the mark of `value` and names a process that still runs.
  static bool OwnerRuns(const std::string& mark, DWORD value);

 private:
  BOOL Update(const std::function<BOOL(platform::RegValueTransaction&)>& update) const;

  HKEY root_ = HKEY_LOCAL_MACHINE;
  std::atomic<DWORD> steps_{0};
  std::atomic<int> suspended_{0};
};
