#pragma once
// Jobs whose removable destination is not there. A job that finds its drive gone when its turn
// comes is deferred (RetryState 0x4); after the first pass of the job loop it runs at once when
// the drive came back meanwhile, else it is entered into the parameter set's redo rule: the
// schedule record with Target 1 and TimeSelection 64, by which the scheduler starts a copy of
// the jobs that take part in it when a drive is attached.
//
// The redo rule is written through the application's profile calls under the parameter set's
// key: a job takes part when its bit in the rule's PathBitsNotActive words is clear (a missing
// word counts as all bits set). A rule that is not active starts afresh, without the jobs that
// took part in it before.
#include "base/date_time.h"
#include "platform/errors/wintypes.h"

class CopyApplication;
class JobRunner;
class JobRunState;
class SourcePathRecord;

// The errors a vanished drive gives: 3, 40, 55, 98, 1006, and 21 for the letter of a volume
// that is no longer mounted.
bool IsDriveLostError(DWORD error);

// The start of a job's run or retry: when its removable destination is gone, the job is
// deferred (its time the run's current time) with the report header and "Removable Drive not
// ready. Do it later" in the copy log. TRUE when it was deferred: the job run then leaves the
// job RetryState 0x4 only.
bool DeferIfDestinationLost(CopyApplication& app, JobRunState& state);

// The job loop's look at a deferred job (the current job): its Work runs now when the drive of
// its destination exists, else the job is entered into the redo rule.
void CheckDeferredJob(CopyApplication& app, SourcePathRecord& job, JobRunState& state, JobRunner& runner);

// Enters job `jobNumber` into the redo rule, made when there is none, with NextDate the job's
// date and DaySelection 0. The rule's position.
int RegisterRedo(CopyApplication& app, int jobNumber, const DateValue& jobDate);
