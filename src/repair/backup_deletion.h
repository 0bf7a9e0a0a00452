#pragma once
// Deleting one backup date from the primary backups of the selected jobs: the date directory of
// each job's destination (ZIP parts included), the versions of that date in the version index,
// the date's primary-backup entry, and the changed database parts. Versions on external media
// stay. When the deleted backup was a job's newest, its database folder gets the control file of
// the backup before it, and LastCopyDate / LatestSaveDate move back.
//
// Only what was really deleted leaves the index and the databases: a job whose date directory
// could not be deleted keeps its versions and entries and is reported by name. Cancelling is
// possible until the first directory is deleted.
#include "base/day_numbers.h"
#include "browser/version_index.h"
#include "repair/operation_context.h"

// The command: refused during a copy run (5075), the job selection (mode 3), 2402 without a
// job, the question 2401 (safe answer No), the semaphore, then the worker on this thread.
void OnDeleteBackup(OperationContext& ctx, DayNumber date, const MyCString& dateText);
// The worker; the caller holds the semaphore, which the worker releases at every end.
void DeleteBackupWorker(OperationContext& ctx, DayNumber date, const MyCString& dateText);

// Removes the primary versions (medium 0 and below) of `date` whose database node is in
// `nodes` from the tree below `dir`; files and directories left empty go (not `dir` itself).
// Sets `deleted` when a version went, `external` when a version of the date on a medium was met.
void RemoveDateFromIndex(IndexEditor& ed, DirId dir, DayNumber date, const std::vector<uint16_t>& nodes,
                         bool& deleted, bool& external);
