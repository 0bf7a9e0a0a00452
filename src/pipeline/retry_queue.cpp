/*
 * Both ways into a retry list end in AddRetryEntry, whose flag test keeps a record from being
 * entered twice.
 */
#include "pipeline/retry_queue.h"

RetryEntry* AddRetryEntry(FileRecord* record, PointerArray& list, int retryPart, const DateValue& backupDate) {
  if (!record || (record->flags & FR_RETRY_QUEUED)) return nullptr;
  auto* entry = new RetryEntry();
  entry->record.Copy(*record);
  entry->retryPart = retryPart;
  entry->backupDate = backupDate;
  list.Add(entry);
  // Set after the copy was taken, so the entry's own record lacks the mark.
  record->flags |= FR_RETRY_QUEUED;
  return entry;
}

BOOL QueueForRetry(FileRecord* record, PointerArray& retryList) {
  if (!record || !(record->flags & FR_TO_COPY)) return FALSE;
  return AddRetryEntry(record, retryList) ? TRUE : FALSE;
}
