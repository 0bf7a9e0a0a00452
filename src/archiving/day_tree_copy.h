#pragma once
// The copy of one day's date directory tree onto the medium, file by file, each checked against
// the room left: a file that does not fit is asked about (the first on the medium) or ends the
// day's copy, unless the day may be split. The files an earlier medium holds are skipped; the
// database and control file are only put aside, to go last (deferred_copies.h). On a disc the
// files go into the image through the run's disc session.
#include <vector>

#include "archiving/archived_file_list.h"
#include "archiving/day_paths.h"
#include "archiving/medium_state.h"
#include "archiving/run_context.h"

namespace archiving {

// What copies of a day changed, handed from one step of the day to the next.
struct DayTally {
  int files = 0;         // files of the day now on the medium
  MediumRoom room;       // the medium's room after them
  bool failed = false;   // something of the day could not be archived
  bool error = false;    // the medium is lost: it ends with an error
};

// What the tree copy decided.
struct TreeCopyResult {
  DayTally tally;
  bool copied = true;           // every folder could be listed (and on a disc every file added)
  ULONGLONG bytes = 0;          // the bytes of the files copied
  std::vector<MyCString> copiedNames;  // below the date directory, the deferred files too
  Pair dbPair, controlPair;     // the deferred database and control file (source, target)
  long long deferredBytes = 0;  // their counted bytes
  bool didNotFit = false;       // a file of the day did not fit
  bool dataLeftOut = false;     // a backup file (not the database or control file) is not on the medium
  bool fileFailed = false;      // a file could not be archived: the day is not complete
  bool splitDay = false;        // days may be split (the user may have allowed it now)
};

class DayTreeCopy {
 public:
  // `medium`: the medium as the day found it; `replaced`: the day replaces its copy there.
  DayTreeCopy(RunContext& run, const DayPaths& day, const MediumState& medium, bool replaced, ArchivedFileList& list);
  DayTreeCopy(const DayTreeCopy&) = delete;
  DayTreeCopy& operator=(const DayTreeCopy&) = delete;

  // Copies the date directory to the day's directory on the medium.
  TreeCopyResult Run();

 private:
  bool CopyTree(const MyCString& source, const MyCString& target);
  bool FileFits(const MyCString& source, ULONGLONG size);
  bool AddToDisc(const MyCString& source, const MyCString& target);

  RunContext& run_;
  const DayPaths& day_;
  const MyCString labelPath_;
  const int daysOnMedium_;
  const bool replaced_;
  ArchivedFileList& list_;
  TreeCopyResult r_;
};

}  // namespace archiving
