#pragma once
// The copy of one entry of a recovery run into its target: the target opened (a taken name after
// the overwrite decisions), the stored copy streamed from a disk or a server or extracted from
// its ZIP part, committed with its time and mode, or discarded on failure. The drives of the
// stored copies are checked once each, and the progress display is told each block written.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "fileio/folder_copies.h"
#include "recovery/local_copies.h"
#include "recovery/recovery_archive_source.h"
#include "recovery/recovery_decisions.h"
#include "recovery/recovery_stop.h"

class RecoveryCopy {
 public:
  using Target = RecoveryDecisions::Target;
  using OpenArchive = RecoveryArchiveSource::OpenArchive;
  // Told the bytes of each block written; may be empty.
  using Progress = std::function<void(uint64_t bytes)>;

  RecoveryCopy(const RecoveryRequest& request, RecoveryDecisions& decisions, RecoveryArchiveSource& archives,
               RecoveryStop& stop, Progress progress);
  RecoveryCopy(const RecoveryCopy&) = delete;
  RecoveryCopy& operator=(const RecoveryCopy&) = delete;

  // Creates the destination folder and opens it for writing; FALSE with the error.
  bool Open(const MyCString& destination);
  // What became of a taken name the copy was not written over: not to be overwritten, or left
  // because it holds the version already (an unfinished restore wrote it whole).
  enum class Left { kNothing, kNotAllowed, kWhole };
  // Restores `stored` (an entry of `archive` when given), the version `slot` of `file`, into the
  // target of `file`. FALSE with the error, or with `left` set when the name was taken and
  // not written over.
  bool Restore(const Target& target, FileId file, VersionSlot slot, const MyCString& stored, OpenArchive* archive,
               Left& left);
  // The writer of the destination opened by Open.
  FolderWriter* Writer() { return dest_.get(); }

  // The drive or share of `place` answers: a stored copy's full path or a ZIP part's path, never
  // an entry's name inside its part. Checked once per drive in a run (a share each time). FALSE
  // with the error.
  bool Reachable(const MyCString& place);
  // TRUE when the drive of `place` needs no check (any more) in this run: a drive checked
  // already, or a path that names no drive or share.
  bool KnownReachable(const MyCString& place) const;

  // Tells the progress display what was written, less what it was told already.
  void TellProgress(uint64_t bytes);
  // Bytes told already for a copy that is made again.
  void Owe(uint64_t bytes) { progressOwed_ += bytes; }

 private:
  // The copies stop at the run's stop and tell the progress display each block.
  class Watch : public CopyWatch {
   public:
    explicit Watch(RecoveryCopy& copy) : copy_(copy) {}
    bool Stopped() override { return copy_.Stopped(); }
    void Written(size_t bytes) override;

   private:
    RecoveryCopy& copy_;
  };

  bool Stopped() const { return stop_.Stopped(); }
  // Opens the target for writing: a free name at once (`asNew` set), a taken one after the
  // overwrite rules; with `asNew` given set (the name was taken at its naming), the rules only.
  bool BeginTarget(const Target& t, FileId file, VersionSlot slot, Left& left, bool& asNew);
  // Extracts the entry into the target begun by BeginTarget.
  bool Extract(OpenArchive& archive, const MyCString& entry);
  // Streams the stored copy, on a disk or on a server, into the target begun by BeginTarget.
  bool CopyStored(const MyCString& stored);
  mode_t RestoredMode(mode_t stored) const;

  const RecoveryRequest& request_;
  RecoveryDecisions& decisions_;
  RecoveryArchiveSource& archives_;
  RecoveryStop& stop_;
  Progress progress_;
  std::unique_ptr<FolderWriter> dest_;
  StoredCopyReader source_;
  std::vector<char> buffer_;
  Watch watch_{*this};
  uint64_t progressOwed_ = 0;  // told already for copies the run makes again
  std::set<char> reachedDrives_;  // drives whose first check in this run answered
};
