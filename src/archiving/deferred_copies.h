#pragma once
// A day's database and control file, which go onto the medium last: after the day's other copies
// are durable, so that nothing lists a file the medium may not hold. A day split over media gets
// copies of them cut down to what this medium holds, made in the work folder.
#include "archiving/archived_file_list.h"
#include "archiving/day_paths.h"
#include "archiving/day_tree_copy.h"
#include "archiving/run_context.h"
#include "base/arrays.h"
#include "base/hash_string_list.h"

namespace archiving {

class DeferredCopies {
 public:
  // `copy`: what the tree copy put aside; `labelPath`: the medium's label file.
  DeferredCopies(RunContext& run, const DayPaths& day, const MyCString& labelPath, const TreeCopyResult& copy)
      : run_(run), day_(day), labelPath_(labelPath), db_(copy.dbPair), control_(copy.controlPair),
        deferredBytes_(copy.deferredBytes) {}
  DeferredCopies(const DeferredCopies&) = delete;
  DeferredCopies& operator=(const DeferredCopies&) = delete;

  // The copies cut down to the medium's ZIP parts or files of the day; TRUE when they are ready
  // (else nothing of the database or control file goes onto the medium).
  bool PrepareReduced(const IntArray* zipSel, const CHashStringList* fileSel);
  // Copies them to the medium and lists them in `list`; returns `tally` with them added.
  DayTally Copy(DayTally tally, ArchivedFileList& list);
  // The database or control file is not on the medium.
  bool Failed() const { return failed_; }

 private:
  // Makes the copies written to the medium durable (one sync per file system); false (the
  // error logged) when that failed.
  bool SyncCopies(DayTally& tally);

  RunContext& run_;
  const DayPaths& day_;
  const MyCString labelPath_;
  Pair db_, control_;
  long long deferredBytes_ = 0;
  bool failed_ = false;
};

}  // namespace archiving
