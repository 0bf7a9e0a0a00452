/*
 * Turns a job's keep period into pending -DelMult lines. FromJob gathers the inputs, reading the
 * destination and the last deleted day from the job's registry key. AddMultiVersionThinning
 * decides from these inputs, walks the database parts between the start day and the last due day,
 * and queues its lines through AddStringOnce.
 */
#include "copyrun/multi_version_thinning.h"

#include "base/date_texts.h"
#include "catalog/database_names.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "settings/source_path_record.h"

namespace {
constexpr int kNeverThin = 9999;
constexpr int kDaysBackWithoutStart = 30;

bool IsValidDate(const CTime& t) { return t.GetTime() != MinimumTime.GetTime(); }

MyCString DelMultLine(const DateValue& day) { return MyCString("-DelMult") + static_cast<const CTime&>(day).Format(" %Y-%m-%d"); }
}  // namespace

ThinningInputs ThinningInputs::FromJob(const SourcePathRecord& job, const DateValue& backupDate,
                                       const DateValue& firstBackupDate, const DateValue& today, bool stopped) {
  ThinningInputs in;
  in.stopped = stopped;
  in.zipJob = job.ZipPacking != 0;
  in.keepDayCount = job.MultV_KeepDayCount;
  in.backupDate = backupDate;
  const MyCString key = MakePathName(job.JobNumber);
  in.destPathInKey = GetAppRegistryString(key, "DestPath", "");
  in.destPathOfRun = job.DestPath;
  in.lastDeleted = GetAppRegistryString(key, "MultV_LastDeleted", "");
  in.firstBackupDate = firstBackupDate;
  in.today = today;
  return in;
}

void AddStringOnce(CStringList& list, const MyCString& line) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the removal, so the walk does not continue from a removed node.
    POSITION at = pos;
    if (MyCString(list.GetNext(pos)).CompareNoCase(line) == 0) list.RemoveAt(at);
  }
  list.AddTail(line);
}

void AddMultiVersionThinning(const ThinningInputs& in, CStringList& pending) {
  if (in.stopped || !in.zipJob || in.keepDayCount == kNeverThin) return;
  const DateValue last = in.backupDate.PlusDays(-in.keepDayCount);
  const int lastPart = GetDataBasePartIndex(last);
  if (in.destPathInKey != in.destPathOfRun) return;  // the destination changed meanwhile

  DateValue start = ParseDate(in.lastDeleted);
  if (!IsValidDate(start) && IsValidDate(in.firstBackupDate)) start = in.firstBackupDate;
  // The start is the last deleted day, else the oldest backup date, else 30 days before today.
  if (!IsValidDate(start)) start = in.today.PlusDays(-kDaysBackWithoutStart);
  int part = GetDataBasePartIndex(start);

  // An equal start and last day means that day was handled already. The exception is a keep period
  // of 0, where last is the backup date itself and is queued again.
  if (last < start || (start == last && last != in.backupDate)) return;
  while (part < lastPart) {
    ++part;
    // From part 7 to part 9 this queues the day before part 8 begins and the day before part 9
    // begins; last follows below.
    AddStringOnce(pending, DelMultLine(DateValue(GetDataBasePartStart(part)).PlusDays(-1)));
  }
  AddStringOnce(pending, DelMultLine(last));
}
