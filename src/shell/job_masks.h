#pragma once
// Job selections by position: bit n of a mask stands for the job at position n of the job list,
// one 32-bit value per group of 32 jobs (group 0 under the base name, group g under the base
// name followed by g). When a job is inserted, removed or moved, every such mask of the
// parameter set moves with the jobs: the run-state masks of DynData, the e-mail records
// (EMails\Record%03d, PathBitsNotActive), the client records (Clients\ClientPar%03d,
// ActivePaths) and the schedule records in memory.
//
// The stored masks of one job command change in one store transaction: when anything fails,
// every mask stays as it was, the schedule records are not touched, and the command answers
// FALSE with the last error set.
#include <functional>
#include <vector>

#include "platform/registry/registry.h"
#include "shell/shell_state.h"

// The value name of a mask group.
using MaskNameFunction = MyCString (*)(int group);

// Runs `change` on the application key of the parameter set in one store transaction; FALSE
// with the last error (traced under `command`) when the store refused anything: then nothing
// was changed.
BOOL ChangeStoredMasks(const char* command, const std::function<LONG(platform::RegValueTransaction&)>& change);

// On one mask inside a transaction (its key opened there). `lastGroup`: the last group in use.
// Inserts `newBit` at `position`; the bits from there on move up by one.
LONG InsertJobBit(platform::RegValueTransaction& values, MaskNameFunction name, int position, int lastGroup,
                  int newBit);
// Removes the bit at `position`; the bits above move down, the top bit of the last group is 0.
LONG RemoveJobBit(platform::RegValueTransaction& values, MaskNameFunction name, int position, int lastGroup);
// Swaps job group * 32 + bit with the job before it.
LONG SwapJobBits(platform::RegValueTransaction& values, MaskNameFunction name, int group, int bit);

// One stored mask: its key below the application key and its value names.
struct StoredMask {
  MyCString key;
  MaskNameFunction name;
};

// How one job command moves the bits of every mask of the parameter set. Made before the
// store transaction (it reads which masks exist); Store runs inside the transaction of the
// command, FollowInSchedules after the transaction was kept.
class JobMaskShift {
 public:
  // A job inserted at `position`; `jobs` counts the jobs with it.
  static JobMaskShift Insert(int position, int jobs);
  // The job at `position` removed; `jobs` counts the jobs without it.
  static JobMaskShift Remove(int position, int jobs);
  // The job at `from` moved to `to` of `jobs` jobs (the ones between move by one).
  static JobMaskShift Move(int from, int to, int jobs);

  // FALSE when the job list does not change by it (a place out of range): nothing to do.
  bool Applies() const { return applies_; }
  LONG Store(platform::RegValueTransaction& values) const;
  // The schedule records in memory (saved by timer 144) and the change mark.
  void FollowInSchedules(ShellState& state) const;

 private:
  enum class Kind { kInsert, kRemove, kMove };
  JobMaskShift(Kind kind, int position, int to, int jobs, bool applies);
  Kind kind_;
  int position_, to_, jobs_;
  bool applies_;
  std::vector<StoredMask> masks_;
};

// After a job was inserted at `position` (the job list holds it already). A new job is
// excluded from the e-mail records when they exclude more (record, job) pairs than they select.
BOOL InsertJobInMasks(ShellState& state, int position);
// After the job at `position` was removed (the job list no longer holds it).
BOOL RemoveJobFromMasks(ShellState& state, int position);
// After the job at `position` swapped places with the one before it (`moveUp`) or after it.
BOOL SwapJobsInMasks(ShellState& state, int position, BOOL moveUp);
