#pragma once
// The batch processor: the loop over the jobs of the parameter set and, per job, block by block
// through its batch file: read the first block, perform it, rewrite the file without it (or with
// it at the end and a raised " Retries" count). Runs on the worker thread.
#include "base/mycstring.h"
#include "settings/source_path_record.h"

namespace maintenance {

class CCXMaintenanceApp;
struct JobLoopState;

// The job loop; returns when the run is over (no jobs, all done, a job held by the copy
// program, a terminate request).
void ProcessAllJobs(CCXMaintenanceApp& app);
// Makes the job loop start afresh for blocks queued during the run. The blocks given back for a
// later run stay given back: what kept them from succeeding has not changed since.
void StartNewPass(JobLoopState& loop);
// One job; FALSE ends the job loop.
BOOL ProcessJobBatch(CCXMaintenanceApp& app, const MyCString& batchPath);
// FALSE when job `number` does not exist (no SourcePath).
BOOL ReadJobParameters(CCXMaintenanceApp& app, int number, SourcePathRecord& record);
// Fills the block (an empty main command: nothing to do); FALSE ends the
// job loop.
BOOL ReadNextBatchBlock(CCXMaintenanceApp& app, const MyCString& batchPath);
// Removes the first block; with `returnBlock` puts it back at the end with the next count.
// FALSE (after one event and one trace line) when the file could not be rewritten: it stays as
// it was, and the pass ends so that the block is not done again and again.
BOOL RewriteBatchFile(CCXMaintenanceApp& app, const MyCString& batchPath, BOOL returnBlock);
// Releases the current job (AppBusy bit 0x4) and forgets it.
void ReleaseJob(CCXMaintenanceApp& app);

}  // namespace maintenance
