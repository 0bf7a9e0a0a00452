#pragma once
// Repair after a run that broke off between its first copy and its database: the job key's
// AppBusy bit 0x2 says so. The control file of that run lists each copy it stored with an "X"
// line, written only after the copy itself; those versions are put into the run's records so
// that the database written at the end of this run lists them.
//
// A line is taken only when its copy is really there: a plain copy must exist in the date
// directory of the broken run, a zipped one must name a ZIP part that the directory holds. A
// version the records know already is not inserted again. A file to be copied now is left out
// of the copy only when the recovered copy is the same file (same size, write times at most 2 s
// apart or exactly one or two hours apart); a zipped copy cannot be looked at, so its file is
// copied again.
//
// The lines of the last copies made wait until those copies are durable, so a kill loses the
// lines of up to a few seconds of copies (or all of a short run). What the broken run left in
// its date directory that no line names and the database does not list is removed: the file is
// copied again by this run, and the date keeps nothing that would never be shown, restored or
// deleted. A date directory left without a single listed version goes whole.
//
// The control files kept of earlier broken runs (a run broke off again before a database part
// listed the repair, see ControlFile) are read first, oldest first, each as its own broken run.
//
// The bit stays until the database writer of a run clears it: a run that ends before its
// database is written (it could not enter the destination, it was stopped or killed) leaves
// the repair to the next one. A control file that is there and cannot be read keeps the bit
// even past this run's database. The date a repair inserts is a backup date like a finished
// run's: its files found unchanged are present on it, a run dated before it stores under it.
#include "base/date_time.h"
#include "base/mycstring.h"
#include "pipeline/change_judgement.h"

class CopyApplication;
class CopyRunDatabase;
class PathNodeRecord;

struct CrashRecoveryArgs {
  MyCString databaseDir;   // the job's database directory, where the control file lies
  MyCString destPath;      // the job's destination, which holds the date directories
  int relativeBase = 0;    // a record's name from here on is its path below the date directory
  JudgementRules rules;    // CType files and AType files are judged by their own tests
  // The database part the run read (-1: none). When it is newer than the broken run's date,
  // or a database could not be read, the records do not hold that date's versions, and its
  // directory is left as it is.
  int partRead = -1;
  bool databaseUnread = false;
};

struct CrashRecoveryResult {
  int inserted = 0;        // versions put into the records
  int removed = 0;         // unlisted copies deleted from the broken run's date directory
  bool stopped = false;    // a stop cut the reading short
  DateValue crashDate;     // the broken run's backup date; MinimumTime when not found
};

CrashRecoveryResult InsertCrashResult(CopyApplication& app, CopyRunDatabase& db, const CrashRecoveryArgs& args);

// After a run that was ended half-way: the half-written temporary siblings it left (hidden
// ".<name>.XXXXXX.cxtmp", see platform::TemporaryNameFor) are deleted in the job's database
// directory, and in and below `dateDirectory` (the one this run writes into) and the date
// directories that the broken runs' control files name.
void RemoveStaleTemporaryFiles(const MyCString& databaseDir, const MyCString& destPath,
                               const MyCString& dateDirectory);
// The same in the job's database directory alone, for every run: a run that found an earlier
// one broken off may not have got to it (a write-protected disk), and the busy mark that told
// it is gone once a run ended. Work files a writer still holds stay.
void RemoveLeftDatabaseWorkFiles(const MyCString& databaseDir);

// The directory node of `fullName` below `root` (whose path is a prefix of it, with its final
// backslash), made where missing: the node whose file list holds that name.
PathNodeRecord* DirectoryNodeOf(PathNodeRecord* root, const MyCString& fullName);
