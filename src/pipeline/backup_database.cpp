/*
 * Sets up and tears down the state of one run's backup database, looks up and inserts its backup
 * dates, and adds to volume counters kept in the settings. The date list holds the records and the
 * date index maps each date to its place in that list, so an insertion has to change both. A
 * negative job number means that there is no job section to write to.
 */
#include "pipeline/backup_database.h"

#include <cstdint>

#include "settings/app_context.h"
#include "settings/registry_keys.h"
#include "interop/system_services.h"

CopyRunDatabase::CopyRunDatabase() {
  lastCopyDoneDate = DateValue(MinimumTime, TRUE);
  backupDate = DateValue(MinimumTime, TRUE);
  copyDate = DateValue(MinimumTime, TRUE);
  runStart = MinimumTime;
  newestLastWrite = MinimumTime;
  latestPrimaryBackup = MinimumTime;
  // The run starts with a pool of its own of 1,048,576 bytes; pool merely borrows it, so it must
  // not be deleted through that pointer.
  ownPool = std::make_unique<BlockPool>(1 << 20);
  pool = ownPool.get();
}

CopyRunDatabase::~CopyRunDatabase() {
  if (controlFile) controlFile->Abort();
  for (int i = 0; i < backupDates.GetCount(); ++i) delete static_cast<BackupDateRecord*>(backupDates.GetAt(i));
  // The records in heapFiles are deleted one by one, but files is left alone, because a record
  // there may lie in a pool whose memory goes as a whole.
  for (int i = 0; i < heapFiles.GetCount(); ++i) delete static_cast<FileRecord*>(heapFiles.GetAt(i));
}

BackupDateRecord* CopyRunDatabase::GetBackupDateRecord(const DateValue& date) const {
  void* value = nullptr;
  // The index stores the position itself cast to a pointer, so position 0 comes back as null and
  // the result of Lookup has to tell whether the date is listed.
  if (!dateIndex.Lookup(static_cast<CSortedPtrMap::Key>(date.GetTime()), value)) return nullptr;
  return static_cast<BackupDateRecord*>(backupDates.GetAt(static_cast<int>(reinterpret_cast<intptr_t>(value))));
}

void CopyRunDatabase::ReportError(DWORD, const MyCString&, const MyCString&, const MyCString&) {}

void CopyRunDatabase::JudgeChange(FileRecord*, ULONGLONG, VersionRecord*) {}

void CopyRunDatabase::AddVolumeCounters(DWORD primaryKilobytes, DWORD archiveKilobytes) {
  // Under the parameter set's application key of the current user.
  auto add = [](const MyCString& section, LPCTSTR name, DWORD kilobytes) {
    int value = static_cast<int>(App().GetProfileInt(section, name, 0));
    App().WriteProfileInt(section, name, value + static_cast<int>(kilobytes));
  };
  if (primaryKilobytes != 0) add(MyCString("DynData"), "PrimaryVolume", primaryKilobytes);
  if (archiveKilobytes != 0 && jobNumber >= 0) {
    add(MakePathName(jobNumber), "ArchVolume", archiveKilobytes);
    int genFlags = static_cast<int>(App().GetProfileInt("Settings", "GenFlags", 0));
    if (jobOptionBit14 || !(genFlags & 0x2000)) add(MyCString("DynData"), "ArchVolume", archiveKilobytes);
  }
}

void CopyRunDatabase::ClearAppBusyBit() {
  if (jobNumber < 0) return;
  MyCString section = MakePathName(jobNumber);
  int value = static_cast<int>(App().GetProfileInt(section, "AppBusy", 0));
  // The other bits stay as they are: 7 becomes 5, and a value without the bit is not written at
  // all.
  if (value & 0x2) App().WriteProfileInt(section, "AppBusy", value & ~0x2);
}

BackupDateRecord* InsertBackupDateRecord(CopyRunDatabase& db, const DateValue& date) {
  if (BackupDateRecord* known = db.GetBackupDateRecord(date)) return known;
  auto* record = new BackupDateRecord();
  record->date = date;
  const int count = db.backupDates.GetCount();
  auto at = [&db](int i) { return static_cast<BackupDateRecord*>(db.backupDates.GetAt(i)); };
  int position = 0;
  db.dateIndex.Search(static_cast<CSortedPtrMap::Key>(date.GetTime()), position);
  // Search leaves the position of a neighbour; step to the insertion place.
  while (position < count && at(position)->date < date) ++position;
  while (position > 0 && date < at(position - 1)->date) --position;
  db.backupDates.InsertAt(position, record);
  // The positions in the index must follow the list: a date inserted at 1 moves the records at 1
  // and 2 to 2 and 3.
  db.dateIndex.InsertShifting(static_cast<CSortedPtrMap::Key>(date.GetTime()),
                              reinterpret_cast<void*>(static_cast<intptr_t>(position)));
  return record;
}
