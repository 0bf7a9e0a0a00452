#pragma once
// A destination whose newest backup (its newest date directory) is older than the job's last run
// that stored files: the disk there is not the one that run wrote to though it bears its
// identity (a copy of the job's disk made before that run, put in its place), or its newest
// backups went. The run goes on as ever, onto that disk; the user is told, in the copy log and
// the run's closing notice. One look-up of the last run's date directory a run; the destination
// is listed only when that one is missing.
#include "base/date_time.h"
#include "base/mycstring.h"

// The notice for `destination` (no trailing backslash) of a job whose last run that stored
// files was on `lastCopyDone` (MinimumTime: none yet); empty when the destination holds that
// backup or a newer one, or none at all (a new destination).
MyCString OlderDestinationNotice(const MyCString& destination, const TimeValue& lastCopyDone);
