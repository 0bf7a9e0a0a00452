#pragma once
// The jobs already started in the current copy series of each parameter set (0..9), one bit
// per job in words of 32: a job due by several schedules runs once per series. Shared by the
// main pass, the action thread and the event handlers, so every access takes the lock.
#include <functional>
#include <mutex>
#include <vector>

#include "platform/errors/wintypes.h"

class RunPathBits {
 public:
  static constexpr int kParSets = 10;

  // Runs `use` with the words of the parameter set under the lock (creating them at first use);
  // FALSE for a parameter set outside 0..9.
  BOOL Update(int parSet, const std::function<void(std::vector<DWORD>& words)>& use);
  // Whether the words were ever created.
  BOOL Created();
  // Copy of the words of a parameter set.
  std::vector<DWORD> Words(int parSet);
  // Empties one parameter set, or 0 and 2..9 for parSet < 0; TRUE when a bit was set.
  BOOL Reset(int parSet);

 private:
  std::mutex lock_;
  bool created_ = false;
  std::vector<DWORD> words_[kParSets];
};
