#pragma once
// Deleting a whole source path from the primary backups: every date directory of the jobs'
// destinations that holds backups of it, and, when nothing else is left there, the destination's
// own bookkeeping files, the emptied destination and the job's local database files. External
// media are never touched; the user decides whether their versions of the path stay visible.
//
// Only the known bookkeeping names are deleted in a destination's root (control file, database
// parts, batch file, marker files), date directories through the guarded tree deletion, the root
// itself only when it is empty; a file of any other name keeps the destination. Versions leave
// the index only where their date directory is really gone.
#include <vector>

#include "base/day_numbers.h"
#include "browser/version_index.h"
#include "repair/operation_context.h"

// The command after the user chose to delete all versions of the source path: the question
// whether the job stays configured (2990; safe answer Yes), the old-directory entry, the
// semaphore, then the worker on this thread. `removeJob` takes a job out of the configuration;
// the job chosen in the main window (OperationContext::ChosenJob) is never offered.
void OnDeleteSourcePath(OperationContext& ctx, const MyCString& sourcePath,
                        const std::function<void(SourcePathRecord*)>& removeJob = {});
// The worker; the caller holds the semaphore, which the worker releases at every end.
void DeleteSourcePathWorker(OperationContext& ctx, const MyCString& sourcePath);

// The dates of every version below `dir` of the database node `node`, ascending, once each.
std::vector<DayNumber> CollectSourcePathDates(const IndexView& view, DirId dir, uint16_t node);
// A name the system itself keeps in a destination's root.
bool IsBookkeepingFileName(const MyCString& name);
