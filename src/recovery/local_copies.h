#pragma once
// Restores of stored copies that lie on a local disk, through the reader and folder writer their
// file systems hand out: the copy of one file, used by the recovery run itself, and a few
// threads that make such copies while the run keeps its order. The run
// hands out runs of copies into one folder and takes their outcomes back in the order it handed
// them out, so its report, counts and retries are those of copying one file after the other. A
// worker only writes a new name (a name that is taken comes back undone: overwriting stays with
// the run's rules and questions), and a copy it could not make comes back undone with nothing
// left behind, for the run to make itself. The run alone talks to the user and the progress
// display; the workers stop at the user's stop and at Cancel.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "base/ordered_workers.h"
#include "fileio/file_system.h"
#include "fileio/folder_copies.h"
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
bool PumpBlocks(FolderWriter& dest, std::vector<char>& buffer, CopyWatch& watch, ReadFn read) {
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

// Copies the file `stored` (drive form) read by `source` into the target begun on `dest` and commits it
// with the stored file's write time, mode (with the owner's write right when
// `removeWriteProtection`) and owner. The bytes are copied inside the kernel where the two file
// systems allow it, else through `buffer`. FALSE with the last error; the target is then left begun.
BOOL CopyLocalFile(FileReader& source, FolderWriter& dest, std::vector<char>& buffer,
                   const MyCString& stored, bool removeWriteProtection, CopyWatch& watch);

// The reader of the file system that holds a stored copy, kept for the copies after it (its
// folder stays open); null, with the last error, where that file system has none (a server).
class StoredCopyReader {
 public:
  FileReader* For(const MyCString& stored);

 private:
  std::unique_ptr<FileReader> reader_;
  const FileSystem* fs_ = nullptr;
};

struct LocalCopyJob {
  MyCString Stored;                // the stored copy, drive form, on a file system with readers
  std::vector<std::string> Names;  // the target's names below the destination
};

struct LocalCopyOutcome {
  bool Done = false;  // written and committed under its name
  DWORD Error = 0;    // why not: ERROR_FILE_EXISTS for a taken name, ERROR_CANCELLED when stopped
  uint64_t Counted = 0;  // bytes of an undone copy already told to the progress
};

class LocalCopyWorkers {
 public:
  // `threads` workers writing below `destination` (drive form); they also stop at `*userStop`.
  LocalCopyWorkers(const MyCString& destination, int threads, bool removeWriteProtection,
                   const std::atomic<bool>* userStop);
  LocalCopyWorkers(const LocalCopyWorkers&) = delete;
  LocalCopyWorkers& operator=(const LocalCopyWorkers&) = delete;

  // Hands out a run of copies into one folder, which `place` names (a worker keeps it open for
  // the whole run).
  void HandOut(std::vector<LocalCopyJob> run, uint64_t place) { workers_.HandOut(std::move(run), place); }
  // Copies handed out whose outcome was not taken back.
  size_t InFlight() const { return workers_.InFlight(); }
  // The outcome of the oldest copy not taken back, waited for; `progress` is told on this thread
  // the bytes written meanwhile, also while it waits for a long file. Undone when none is out.
  LocalCopyOutcome Next(const std::function<void(uint64_t)>& progress);
  // Copies not begun come back undone (ERROR_CANCELLED); one being written stops.
  void Cancel() { workers_.Cancel(); }

 private:
  class Worker;

  MyCString destination_;
  bool removeWriteProtection_;
  const std::atomic<bool>* userStop_;
  OrderedWorkers<LocalCopyJob, LocalCopyOutcome> workers_;  // last: its threads use the values above
};
