#pragma once
// The backup dates of a job's database: the records in ascending date order, owned here, and
// an index from each date to its position in the list. Every change goes through this class,
// so the index always names each listed date's position.
#include "base/arrays.h"
#include "base/containers.h"
#include "base/date_time.h"

class BackupDateRecord;

class BackupDateList {
 public:
  BackupDateList() = default;
  ~BackupDateList();
  BackupDateList(const BackupDateList&) = delete;
  BackupDateList& operator=(const BackupDateList&) = delete;

  int Count() const { return records_.GetCount(); }
  BackupDateRecord* At(int position) const { return static_cast<BackupDateRecord*>(records_.GetAt(position)); }
  // The record of `date`; null when the date is not listed.
  BackupDateRecord* Find(const DateValue& date) const;
  // The position of `date`; -1 when it is not listed.
  int PositionOf(const DateValue& date) const;

  // The record of `date`, a new one inserted in date order when the date is not listed yet.
  BackupDateRecord* Insert(const DateValue& date);
  // Takes `record` as the last date; the caller keeps the order (a database part lists its
  // dates in ascending order).
  void Append(BackupDateRecord* record);
  // Removes and deletes the record at `position`.
  void RemoveAt(int position);
  // Deletes every record.
  void Clear();

  // Enters every date again with its position (after the records' dates were changed).
  void RebuildIndex();

 private:
  PointerArray records_;  // BackupDateRecord*
  CSortedPtrMap index_;
};
