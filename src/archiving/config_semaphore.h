#pragma once
// The copy semaphore as the configuration program's long operations take it (archiving, repair,
// deletion): Semaphore, SemaParN and ShoveLevel in DynData of parameter set 0, under the
// machine-wide root when it is writable, else the user's. The holder shows it is alive by
// counting Semaphore up; a value somebody else changed means the hold is lost.
#include "platform/registry/registry.h"

namespace archiving {

class ConfigSemaphore {
 public:
  explicit ConfigSemaphore(int parSet);
  // TRUE when the caller may go on: taken, already held, or held by another parameter set's run.
  bool Acquire();
  // Keep-alive; FALSE when the hold is gone.
  bool Refresh();
  void Release();
  // A copy run holds the semaphore (of the own parameter set only, when asked). With `push` the
  // run is asked to end its pauses sooner (ShoveLevel +100, then +20).
  bool IsCopyRunning(bool push, bool ownSetOnly);
  // Gives the ShoveLevel share back.
  void GiveBackShare();
  bool Held() const { return counter_ != 0; }

 private:
  int Read(const char* name, int fallback) const;
  void Write(const char* name, int value) const;

  int parSet_;
  HKEY root_;
  int counter_ = 0;
  int share_ = 0;
};

}  // namespace archiving
