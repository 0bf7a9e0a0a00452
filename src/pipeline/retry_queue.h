#pragma once
// The files a job copies again in a retry pass. An entry is a heap copy of the file record that
// failed, with the ZIP part and the backup date it was meant for; the lists hold RetryEntry*
// and whoever holds a list deletes its entries (JobRunState::ClearRetryList for the job's).
// A record is queued at most once per run: it then carries FR_RETRY_QUEUED.
#include "base/arrays.h"
#include "base/date_time.h"
#include "pipeline/records.h"
#include "platform/afx/object.h"

class RetryEntry : public CObject {
 public:
  FileRecord record;       // a heap record
  int retryPart = -1;      // the ZIP part the copy was meant for, -1 none
  DateValue backupDate;    // MinimumTime when not given
};

// Adds a copy of `record` to `list` and marks the record queued; nothing for a record queued
// already. The new entry, or null when none was added.
RetryEntry* AddRetryEntry(FileRecord* record, PointerArray& list, int retryPart = -1,
                          const DateValue& backupDate = DateValue());

// The copy loop's queue: a record that is to be copied and not queued yet goes to `retryList`
// (the copies' own, which the job run hands on to the job's). TRUE when it was queued now: the
// caller then asks for the retry of the files (kRetryFiles), which the job run makes the job's.
BOOL QueueForRetry(FileRecord* record, PointerArray& retryList);
