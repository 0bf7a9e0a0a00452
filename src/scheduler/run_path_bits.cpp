/*
 * Guards the words of all parameter sets with one mutex: Update edits them in place, Words copies
 * them out and Reset clears them.
 */
#include "scheduler/run_path_bits.h"

BOOL RunPathBits::Update(int parSet, const std::function<void(std::vector<DWORD>&)>& use) {
  if (parSet < 0 || parSet >= kParSets) return FALSE;
  std::lock_guard<std::mutex> guard(lock_);
  created_ = true;
  // The mutex is not recursive, so `use` must not call back into this object.
  use(words_[parSet]);
  return TRUE;
}

BOOL RunPathBits::Created() {
  std::lock_guard<std::mutex> guard(lock_);
  return created_;
}

std::vector<DWORD> RunPathBits::Words(int parSet) {
  if (parSet < 0 || parSet >= kParSets) return {};
  std::lock_guard<std::mutex> guard(lock_);
  return words_[parSet];
}

BOOL RunPathBits::Reset(int parSet) {
  std::lock_guard<std::mutex> guard(lock_);
  BOOL any = FALSE;
  for (int p = 0; p < kParSets; ++p) {
    if (parSet >= 0 ? p != parSet : p == 1) continue;
    for (DWORD& w : words_[p]) {
      if (w) any = TRUE;
      // Zeroed in place: the word count and created_ stay.
      w = 0;
    }
  }
  return any;
}
