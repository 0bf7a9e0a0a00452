/*
 * Keeps backup date records in a list and, beside it, an index from date to list position that
 * answers lookups. Insert finds the place in date order itself, while Append relies on the caller
 * that the date comes last. Records are deleted when they are removed, so pointers handed out
 * earlier end there.
 */
#include "pipeline/backup_date_list.h"

#include <cstdint>

#include "pipeline/records.h"

namespace {

CSortedPtrMap::Key KeyOf(const DateValue& date) { return static_cast<CSortedPtrMap::Key>(date.GetTime()); }
void* PositionValue(int position) { return reinterpret_cast<void*>(static_cast<intptr_t>(position)); }

}  // namespace

BackupDateList::~BackupDateList() { Clear(); }

BackupDateRecord* BackupDateList::Find(const DateValue& date) const {
  const int position = PositionOf(date);
  return position < 0 ? nullptr : At(position);
}

int BackupDateList::PositionOf(const DateValue& date) const {
  void* value = nullptr;
  if (!index_.Lookup(KeyOf(date), value)) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(value));
}

BackupDateRecord* BackupDateList::Insert(const DateValue& date) {
  if (BackupDateRecord* known = Find(date)) return known;
  auto* record = new BackupDateRecord();
  record->date = date;
  const int count = Count();
  int position = 0;
  index_.Search(KeyOf(date), position);
  // Search leaves the position of a neighbour; step to the insertion place.
  while (position < count && At(position)->date < date) ++position;
  while (position > 0 && date < At(position - 1)->date) --position;
  records_.InsertAt(position, record);
  index_.InsertShifting(KeyOf(date), PositionValue(position));
  return record;
}

void BackupDateList::Append(BackupDateRecord* record) {
  // Count is read before the record is added, so it is the position the record is about to get: 3
  // when three dates are listed.
  index_.SetAt(KeyOf(record->date), PositionValue(Count()));
  records_.Add(record);
}

void BackupDateList::RemoveAt(int position) {
  // Fetched first, because after the removal this position names the next record or none.
  BackupDateRecord* record = At(position);
  index_.RemoveValue(PositionValue(position));
  records_.RemoveAt(position);
  delete record;
}

void BackupDateList::Clear() {
  for (int i = 0; i < Count(); ++i) delete At(i);
  records_.RemoveAll();
  while (index_.GetCount() > 0) index_.RemoveAt(index_.GetCount() - 1);
}

// The index is emptied before it is filled, since entries under dates the records no longer carry
// would otherwise remain.
void BackupDateList::RebuildIndex() {
  while (index_.GetCount() > 0) index_.RemoveAt(index_.GetCount() - 1);
  for (int m = 0; m < Count(); ++m) index_.SetAt(KeyOf(At(m)->date), PositionValue(m));
}
