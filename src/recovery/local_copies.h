#pragma once
// Restores of stored copies that lie on a local disk: the copy of one file, used by the recovery
// run itself, and a few threads that make such copies while the run keeps its order. The run
// hands out runs of copies into one folder and takes their outcomes back in the order it handed
// them out, so its report, counts and retries are those of copying one file after the other. A
// worker only writes a new name (a name that is taken comes back undone: overwriting stays with
// the run's rules and questions), and a copy it could not make comes back undone with nothing
// left behind, for the run to make itself. The run alone talks to the user and the progress
// display; the workers stop at the user's stop and at Cancel.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/mycstring.h"
#include "fileio/destination_folder.h"
#include "fileio/source_file_reader.h"
#include "platform/errors/errors.h"

// What a copy asks while it runs.
class CopyWatch {
 public:
  virtual ~CopyWatch() = default;
  // TRUE: the copy ends with ERROR_CANCELLED before its next block is written.
  virtual bool Stopped() = 0;
  virtual void Written(size_t bytes) = 0;
};

// Moves what `read(&got)` puts into `buffer` on into the target begun on `dest`, block by block,
// until the end (0 bytes), a failed read or write, or a stop (ERROR_CANCELLED).
template <typename ReadFn>
bool PumpBlocks(DestinationFolder& dest, std::vector<char>& buffer, CopyWatch& watch, ReadFn read) {
  for (;;) {
    size_t got = 0;
    if (!read(&got)) return false;
    if (got == 0) return true;
    if (watch.Stopped()) {
      SetLastError(ERROR_CANCELLED);
      return false;
    }
    if (!dest.Write(buffer.data(), got)) return false;
    watch.Written(got);
  }
}

// Copies the local file `stored` (drive form) into the target begun on `dest` and commits it
// with the stored file's write time, mode (with the owner's write right when
// `removeWriteProtection`) and owner. FALSE with the last error; the target is then left begun.
BOOL CopyLocalFile(SourceFileReader& source, DestinationFolder& dest, std::vector<char>& buffer,
                   const MyCString& stored, bool removeWriteProtection, CopyWatch& watch);

struct LocalCopyJob {
  MyCString Stored;                // the stored copy, drive form, on the local file system
  std::vector<std::string> Names;  // the target's names below the destination
};

struct LocalCopyOutcome {
  bool Done = false;  // written and committed under its name
  DWORD Error = 0;    // why not: ERROR_FILE_EXISTS for a taken name, ERROR_CANCELLED when stopped
};

class LocalCopyWorkers {
 public:
  // `threads` workers writing below `destination` (drive form); they also stop at `*userStop`.
  LocalCopyWorkers(const MyCString& destination, int threads, bool removeWriteProtection,
                   const std::atomic<bool>* userStop);
  // Cancels what was not begun and waits for the workers.
  ~LocalCopyWorkers();
  LocalCopyWorkers(const LocalCopyWorkers&) = delete;
  LocalCopyWorkers& operator=(const LocalCopyWorkers&) = delete;

  // Hands out a run of copies (into one folder: a worker keeps it open for the whole run).
  void HandOut(std::vector<LocalCopyJob> run);
  // Copies handed out whose outcome was not taken back.
  size_t InFlight() const;
  // The outcome of the oldest copy not taken back, waited for; `progress` is told on this thread
  // the bytes written meanwhile, also while it waits for a long file. Undone when none is out.
  LocalCopyOutcome Next(const std::function<void(uint64_t)>& progress);
  // Copies not begun come back undone (ERROR_CANCELLED); one being written stops.
  void Cancel();

 private:
  struct Run {
    uint64_t First = 0;  // the number of its first copy among all handed out
    std::vector<LocalCopyJob> Jobs;
  };
  struct Slot {
    bool Ready = false;
    LocalCopyOutcome Outcome;
  };
  class Watch;

  void Work();
  void ReportProgress(const std::function<void(uint64_t)>& progress);

  MyCString destination_;
  bool removeWriteProtection_;
  const std::atomic<bool>* userStop_;
  std::atomic<bool> cancelled_{false};
  std::atomic<uint64_t> written_{0};
  uint64_t reported_ = 0;

  mutable std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Run> runs_;      // handed out, not yet taken by a worker
  std::deque<Slot> outcomes_; // from the oldest not taken back on
  uint64_t takenBack_ = 0;    // the number of the copy at outcomes_.front()
  uint64_t handedOut_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};
