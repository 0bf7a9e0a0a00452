#pragma once
// The database stage of a job's run: the job's busy mark and the wait for the maintenance
// program, the database in its place (moved between the job's local folder and the destination
// when the job's setting asks), the part of the run opened and read, the older parts the
// deletion needs, the part a retry reads, the repair after a run that broke off while copying,
// and the entries of damaged lines taken back from the part's copies in the date directories.
// What it finds (the database folder, the part read, a new database) it returns as the
// PlacedDatabase the later stages read; why it ended the job it returns as its Error or its
// hold by the maintenance program, and the date of a repaired run, which the run makes the job's.
//
// Its methods: job_run_database.cpp, job_run_local_database.cpp (PlaceDatabase, MoveDatabase)
// and job_run_database_copies.cpp (TakeLostEntriesFromCopies).
#include <optional>

#include "base/date_time.h"
#include "base/mycstring.h"
#include "pipeline/job_run_decisions.h"
#include "platform/errors/wintypes.h"

class JobRunContext;

class JobRunDatabase {
 public:
  explicit JobRunDatabase(JobRunContext& run);
  JobRunDatabase(const JobRunDatabase&) = delete;
  JobRunDatabase& operator=(const JobRunDatabase&) = delete;

  // The running bit set; the busy bits as the run found them are kept.
  void MarkBusy();
  // The running bit cleared again, once.
  void ClearBusyMark();
  int BusyAtStart() const { return busyAtStart_; }
  DWORD StartTick() const { return startTick_; }
  // FALSE when the maintenance program keeps the database (HeldByMaintenance): the job waits
  // for a later pass.
  bool WaitForMaintenance();
  // The database in its place; FALSE (with the Error): a local database that could not be made.
  bool PlaceDatabase();
  // The part of the run found and opened; FALSE ends the job: with the Error of a part that
  // could not be looked up or is there and cannot be read, or held by the maintenance program.
  bool OpenDatabase();
  // Where the database is and the part read, as PlaceDatabase and OpenDatabase (or
  // ReadDatabaseForRetry) found them.
  const PlacedDatabase& Placed() const { return placed_; }
  // The error with which the stage ended the job (0: none); the run makes it the job's.
  int Error() const { return error_; }
  // The maintenance program held the database longer than the stage waited.
  bool HeldByMaintenance() const { return heldByMaintenance_; }
  // The parts from `lowest` up to the one before the part read, read after it: their versions
  // complete each file's history. FALSE when a part that is there could not be read.
  bool ReadOlderParts(int lowest);
  // FALSE when a part exists that could not be opened: the files wait for a later pass.
  bool ReadDatabaseForRetry();
  // The repair after a run that broke off while copying (AppBusy 0x2 at the start); the date of
  // the repaired run when it put copies back into the database.
  std::optional<DateValue> RepairBrokenOffRun();
  // What damaged lines of the part read cost it, taken back from the part's copies in the date
  // directories; what no copy holds is named in the log.
  void TakeLostEntriesFromCopies();

 private:
  // FALSE (logged) when the files could not all be copied: the job stays on the old side.
  // (By value: `from` may be the job's LocalDBPath, which the switch changes.)
  bool MoveDatabase(MyCString from, MyCString to);
  // A part that is there and cannot be read: logged as an error of the job, which ends before
  // anything is written (never a new history over the old one).
  void EndWithUnreadablePart(const char* what, DWORD error);

  JobRunContext& run_;
  PlacedDatabase placed_;
  int error_ = 0;
  bool heldByMaintenance_ = false;
  DWORD startTick_ = 0;
  int busyAtStart_ = 0;
  bool busyMarked_ = false;
};
