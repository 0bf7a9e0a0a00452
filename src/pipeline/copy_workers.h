#pragma once
// The plain local copies of a copy loop made by a few threads beside it. A worker writes a
// copy with the source's times, mode and the CRC of the bytes written and gives it its name
// once it is whole (fileio CopyFileToFreeName: a file without a name until then, or a hidden
// ".<name>.<tag>.cxtmp" beside the target where the file system has no such files), never over
// a name that stands; a source that changed while it was read is no copy. The loop takes the
// outcomes back in the order it handed them out and writes each file's control-file line then;
// the copies it does not take (a stop) are deleted again. So a stop leaves whole copies under
// their names, each of them listed, and a kill whole copies under their names (those not listed
// yet are copied again by the next run) and at most hidden half-way files that the next run
// removes. Every copy a worker could not make (a name that stands, a changed source, an error)
// comes back undone, for the loop to make (and report) itself. The workers follow the run's
// pause and stop (within a file too); they never talk to the user or touch the run's database.
// They count the bytes they write into the job's bytes processed block by block, so that the
// job's bar moves while a large file is copied ahead of the loop; the bytes of a copy that does
// not last (undone, or not taken) are taken back by the loop.
#include <cstdint>
#include <vector>

#include "base/mycstring.h"
#include "base/ordered_workers.h"
#include "fileio/source_state.h"
#include "platform/errors/wintypes.h"

class JobBytes;
class RunFlags;

struct WorkerCopyJob {
  MyCString source;
  MyCString target;    // the copy's name
  uint64_t tag = 0;    // of the hidden name beside the target a copy is written under where it needs one
  bool readOnly = false;
};

struct WorkerCopyOutcome {
  bool done = false;   // complete under its target's name
  DWORD error = 0;     // why not (ERROR_CANCELLED: stopped or not begun)
  DWORD crc = 0;       // of the bytes written
  ULONGLONG written = 0;
  ULONGLONG counted = 0;  // of them counted into the job's bytes processed
  SourceState stored;  // the source as its bytes were copied
};

class LoopCopyWorkers {
 public:
  // `bytes`, when given, counts what the workers write as they write it.
  LoopCopyWorkers(const RunFlags& flags, int threads, JobBytes* bytes = nullptr);
  LoopCopyWorkers(const LoopCopyWorkers&) = delete;
  LoopCopyWorkers& operator=(const LoopCopyWorkers&) = delete;

  // The tag of the next copy's hidden name, unique among the run's copies.
  uint64_t NextTag() { return named_++; }
  // A run of copies into one folder, which `place` names.
  void HandOut(std::vector<WorkerCopyJob> run, uint64_t place) { workers_.HandOut(std::move(run), place); }
  size_t InFlight() const { return workers_.InFlight(); }
  // The outcome of the oldest copy not taken back, waited for; undone when none is out.
  WorkerCopyOutcome Next();
  // Copies not begun come back undone; one being written stops after its block.
  void Cancel() { workers_.Cancel(); }

 private:
  class Worker;
  // The hidden name of the copy to `target` with `tag` (made by the worker that needs it).
  MyCString WrittenNameFor(const MyCString& target, uint64_t tag) const;

  const RunFlags& flags_;
  JobBytes* bytes_;
  uint64_t named_ = 0;
  uint64_t salt_;
  OrderedWorkers<WorkerCopyJob, WorkerCopyOutcome> workers_;  // last: its threads use the values above
};

// Drops a copy written by the workers (under its hidden name, or under its own name when the
// run will not list it).
void DropWrittenCopy(const MyCString& written);
