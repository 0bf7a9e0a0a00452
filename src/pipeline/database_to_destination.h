#pragma once
// The database part of the backup date and the run's control file at the end of a job's run:
// the part written beside the old one and renamed over it, the control file patched, closed and
// put in its place in the job's database folder, and copies of both put into the date directory
// beside the run's files (for a ZIP job into ZIP part 000). Errors go into the run's log; the
// first one is returned.
//
// Its methods: database_to_destination.cpp, and job_run_zip.cpp for what differs for ZIP parts
// (WrittenPartPath, CopyWrittenPartIntoDestination, MoveBesidePart, CopyControlFileIntoDestination,
// AddToPartZero).
#include <cstddef>
#include <optional>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "pipeline/job_run_decisions.h"

class JobRunContext;
struct ZipOutputRun;

class DatabaseToDestination {
 public:
  // `zipRun`: the copy stage's ZIP output, read when the copies go into part 000.
  DatabaseToDestination(JobRunContext& run, const ZipOutputRun& zipRun);
  DatabaseToDestination(const DatabaseToDestination&) = delete;
  DatabaseToDestination& operator=(const DatabaseToDestination&) = delete;

  // The part and the control file of the run that read `placed` and chose `choice` into the
  // run's date directory `dateDir`; 0 or the first error.
  int CopyDataBaseToDestination(const PlacedDatabase& placed, const DateChoice& choice, const MyCString& dateDir);
  // The date a run that copied nothing new into an older part's time belongs to: the date of the
  // last completed copy, which the run takes before its database goes into place (nothing: the
  // run keeps its date).
  std::optional<DateValue> DateOfLastCompletedCopy() const;
  // After a verify that found bad copies: the part, and the control file with the lines the
  // verify marked "E", into the destination again (so that a later repair reads them); errors
  // only logged.
  void PutAgainAfterVerify(const PlacedDatabase& placed, const DateChoice& choice, const MyCString& dateDir);

 private:
  // One putting into place: what it goes with, and its first error.
  struct Step {
    const PlacedDatabase& placed;
    const DateChoice& choice;
    const MyCString& dateDir;
    int error = 0;
    size_t foldersGone = 0;  // folders of the run seen gone before the part was written
  };
  bool WriteCurrentPart(Step& step);
  // Copies of the backup date in folders that no longer lie at their paths are no stored versions.
  void DropCopiesInFoldersGone(Step& step);
  void CompleteControlFile(Step& step);
  // The control file into its place and its copy into the date directory.
  void PlaceControlFile(Step& step);
  // Adds `file` under its bare name to ZIP part 000 of the date directory; FALSE with the error.
  bool AddToPartZero(const MyCString& file, const MyCString& dateDir);
  // Where the current part is written before it is put in place.
  MyCString WrittenPartPath(const MyCString& partPath, const MyCString& name) const;
  bool CopyWrittenPartIntoDestination(const MyCString& written, const MyCString& name, const MyCString& dateDir);
  // A part written in the temporary folder goes beside the job's part (`written` follows it).
  bool MoveBesidePart(MyCString& written, const MyCString& partPath, Step& step);
  bool CopyControlFileIntoDestination(const MyCString& place, Step& step);

  JobRunContext& run_;
  const ZipOutputRun& zipRun_;
  bool dateCopiesMarked_ = false;  // this run set the copying mark for the date directory's copies
};
