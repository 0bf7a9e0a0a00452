#pragma once
// The copy semaphore as the configuration program's long operations take it (archiving, repair
// and deletion), and the question whether a copy run of the parameter set is active.
//
// A take is the copy program's own: one compare-and-set in the registry store that writes the
// owner mark (CopySemaphore), so an operation and a copy run never hold the semaphore together.
// The hold belongs to the process, as the owner mark does: operations of one program that run at
// once share it, and it is given back when the last of them releases it. The keep-alive counter
// and the ShoveLevel share are the process's too.
#include <functional>

#include "interop/copy_semaphore.h"

// How a take ended.
enum class SemaphoreTake {
  Taken,           // this process holds the semaphore (taken now, or held already)
  HeldByOtherSet,  // a live holder of another parameter set has it
  HeldByOwnSet,    // a live holder of the own parameter set has it (a copy run)
  NotWritable,     // the store refused the write: nobody holds it
};

class ConfigSemaphore {
 public:
  // The semaphore of the program's root (App().machineRoot) for parameter set `parSet`.
  explicit ConfigSemaphore(int parSet);
  ConfigSemaphore(int parSet, HKEY root);
  // An operation that ends by any road gives its hold back.
  ~ConfigSemaphore();
  ConfigSemaphore(const ConfigSemaphore&) = delete;
  ConfigSemaphore& operator=(const ConfigSemaphore&) = delete;

  // Takes the semaphore: a free one, or one whose marked owner is gone; keeps alive a hold of
  // this process. Writes nothing while a live holder has it.
  SemaphoreTake Take();
  // TRUE when the caller may go on: the semaphore is taken, or a run of another parameter set
  // holds it (then it is not taken). A copy run of the own parameter set is pushed (IsCopyRunning
  // with both flags) and FALSE answered.
  bool Acquire();
  // Keep-alive of this operation's hold; FALSE (and the hold forgotten) when somebody else took
  // the semaphore or reset it.
  bool Refresh();
  // Gives this operation's hold back; the semaphore is freed when no other operation of the
  // process holds it. Without a hold nothing is written.
  void Release();
  bool Held() const { return held_; }
  // Semaphore as stored (0 free).
  int Value() const { return semaphore_.Value(); }

  // A copy run holds the semaphore (of the own parameter set only, with `ownSetOnly`). A hold of
  // this process is no copy run: it is kept and FALSE answered. A free semaphore resets
  // ShoveLevel and the share. With `push` the run is asked to end its pauses sooner (the share
  // grows by 100, then by 20 each time) and shown on the display (SetCopyRunDisplay).
  bool IsCopyRunning(bool push, bool ownSetOnly);
  // Gives the process's ShoveLevel share back (the program's end, the end of an archiving run).
  void GiveBackShare();

  // Called when a copy run of the parameter set is seen (the browser marks its index for a
  // rescan). Empty: nothing.
  std::function<void()> copyRunSeen;
  // What shows a pushed copy run: the configuration program installs ShowCopyRunOnDisplay;
  // without it nothing is shown (the engines run in tools and tests without the display).
  static void SetCopyRunDisplay(std::function<void()> show);

  // Keep-alive of the process's hold, whichever operation took it (the browser's scan during a
  // repair); FALSE when the process holds none.
  static bool RefreshProcessHold();
  // The process's ShoveLevel share (0 none).
  static int Share();
  // "Software\Talvo\Chronoarchive\Display\Command" under the user's root.
  static MyCString DisplayCommandPath();

 private:
  bool RefreshLocked();
  void DropLocked();

  int parSet_;
  CopySemaphore semaphore_;
  bool held_ = false;
};

// Starts the display program when no window of it exists, waits up to 10 x 500 ms for it to take
// the previous command from Display\Command, then writes command 90 (show the copy run).
void ShowCopyRunOnDisplay();
