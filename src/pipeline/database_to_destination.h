#pragma once
// The database part of the backup date and the run's control file at the end of a job's run:
// the part written beside the old one and renamed over it, the control file patched, closed and
// put in its place in the job's database folder, and copies of both put into the date directory
// beside the run's files (for a ZIP job into ZIP part 000). Errors go into the run's log and
// into the error code the caller passes.
//
// Its methods: database_to_destination.cpp, and job_run_zip.cpp for what differs for ZIP parts
// (WrittenPartPath, CopyWrittenPartIntoDestination, MoveBesidePart, CopyControlFileIntoDestination,
// AddToPartZero).
#include "base/mycstring.h"

class CopyApplication;
class CopyRunDatabase;
class JobRunContext;
class JobRunState;
class SourcePathRecord;
struct ZipOutputRun;

class DatabaseToDestination {
 public:
  // `zipRun`: the copy stage's ZIP output, read when the copies go into part 000.
  DatabaseToDestination(JobRunContext& run, const ZipOutputRun& zipRun);
  DatabaseToDestination(const DatabaseToDestination&) = delete;
  DatabaseToDestination& operator=(const DatabaseToDestination&) = delete;

  // (error code in/out)
  void CopyDataBaseToDestination(int* errorCode);
  // The control file into its place and its copy into the date directory.
  void PlaceControlFile(int* errorCode);

 private:
  bool WriteCurrentPart(int* errorCode);
  void CompleteControlFile(int* errorCode);
  // Adds `file` under its bare name to ZIP part 000 of the date directory; FALSE with the error.
  bool AddToPartZero(const MyCString& file);
  // Where the current part is written before it is put in place.
  MyCString WrittenPartPath(const MyCString& partPath, const MyCString& name) const;
  bool CopyWrittenPartIntoDestination(const MyCString& written, const MyCString& name);
  // A part written in the temporary folder goes beside the job's part (`written` follows it).
  bool MoveBesidePart(MyCString& written, const MyCString& partPath, int* errorCode);
  bool CopyControlFileIntoDestination(const MyCString& place, int* errorCode);

  JobRunContext& run_;
  CopyApplication& app_;
  SourcePathRecord& job_;
  JobRunState& state_;
  CopyRunDatabase& db_;
  const ZipOutputRun& zipRun_;
};
