#include "copyrun/full_backup_schedules.h"

#include <algorithm>

#include "base/date_texts.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "interop/system_services.h"

namespace {

enum DaySelection { kOnce = 0, kDaily = 1, kEveryNDays = 2, kEveryNthRun = 3, kWeekdays = 4, kMonthDay = 5 };

constexpr int kFullBackupTarget = 2;

// One schedule record of the job, read and written by value name.
class ScheduleRecord {
 public:
  ScheduleRecord(int job, int record)
      : key_("Software\\Talvo\\%%App%%\\" + MakePathName(job) + "\\" + MakeScheduleName(record) + "\\") {}

  int Int(LPCTSTR name, int def = 0) const { return GetRegistryInt(HKEY_CURRENT_USER, key_ + name, def); }
  void SetInt(LPCTSTR name, int value) const { WriteRegistryInt(HKEY_CURRENT_USER, key_ + name, value); }
  DateValue Date(LPCTSTR name) const {
    return DateValue(ParseDateTime(GetRegistryString(HKEY_CURRENT_USER, key_ + name, "")));
  }
  void SetDate(LPCTSTR name, const DateValue& d) const {
    WriteRegistryString(HKEY_CURRENT_USER, key_ + name, d.Format(0));
  }

  int Target() const { return Int("Target"); }
  bool IsActiveFullBackup() const {
    return Target() == kFullBackupTarget && Int("Deleted") == 0 && Int("Active") != 0;
  }
  // Separation, read with default 1; 0 or less counts as 0.
  int Separation() const { return std::max(Int("Separation", 1), 0); }

 private:
  MyCString key_;
};

// One period on from d by the record's kind; FALSE when the kind has none (a once-only record
// is marked deleted unless keep is set).
BOOL NextPeriod(const ScheduleRecord& r, DateValue& d, BOOL keep) {
  switch (r.Int("DaySelection")) {
    case kOnce:
      if (!keep) r.SetInt("Deleted", 1);
      return FALSE;
    case kDaily:
      d.AddDays(1);
      return TRUE;
    case kEveryNDays: {
      const int n = r.Separation();
      d.AddDays(n > 0 ? n : 7);
      return TRUE;
    }
    case kWeekdays: {
      const int weekDays = r.Int("WeekDays");
      d.AddDays(1);
      for (int i = 0; i < 7; ++i) {
        if (IsWeekdaySelected(weekDays, d)) return TRUE;
        d.AddDays(1);
      }
      return FALSE;
    }
    case kMonthDay:
      d = DateValue(MakeValidDate(d.GetYear(), d.GetMonth() + 1, r.Int("DayInMonth")));
      return TRUE;
    default:
      return FALSE;
  }
}

template <class Fn>
void ForEachRecord(int job, Fn fn) {
  for (int n = 0;; ++n) {
    ScheduleRecord r(job, n);
    if (r.Target() == 0) break;
    fn(n, r);
  }
}

}  // namespace

BOOL AdvanceScheduleDate(int jobNumber, int record, DateValue& d, BOOL keep) {
  ScheduleRecord r(jobNumber, record);
  if (!r.IsActiveFullBackup()) return FALSE;
  d = r.Date("NextDate");
  if (!NextPeriod(r, d, keep)) return FALSE;
  r.SetDate("NextDate", d);
  return TRUE;
}

BOOL EvaluateSchedules(const FullBackupScheduleRun& run, DateValue& backupDate) {
  DateValue R = run.copyDate.PlusDays(-1);
  if (backupDate > R) R = backupDate;
  BOOL due = FALSE;
  ForEachRecord(run.jobNumber, [&](int n, const ScheduleRecord& r) {
    if (!r.IsActiveFullBackup()) return;
    const int kind = r.Int("DaySelection");
    if (kind == kEveryNthRun) {
      if (!run.sameDay && r.Int("FBCounter") <= 1) {
        r.SetDate("ActionDate", backupDate);
        due = TRUE;
      }
      return;
    }
    if (kind == 6 || kind == 7) return;
    DateValue d;
    if (R < r.Date("ActionDate")) {
      // The stored action lies in the future (the clock was set back): start again from R.
      r.SetDate("NextDate", R);
      d = R;
      if (!AdvanceScheduleDate(run.jobNumber, n, d, TRUE)) {
        d = R.PlusDays(1);
        r.SetDate("NextDate", d);
      }
      r.SetDate("ActionDate", R);
    } else {
      d = r.Date("NextDate");
    }
    if (!(d > R)) {
      if (backupDate < d) backupDate = d;
      r.SetDate("ActionDate", backupDate);
      due = TRUE;
    }
  });
  return due;
}

void UpdateFullBackupSchedules(const FullBackupScheduleRun& run, const DateValue& backupDate) {
  if (run.filesCopied > 0 && run.fullBackupNext) *run.fullBackupNext = 0;
  ForEachRecord(run.jobNumber, [&](int, const ScheduleRecord& r) {
    if (!r.IsActiveFullBackup()) return;
    if (r.Int("DaySelection") == kEveryNthRun) {
      const int counter = std::max(r.Int("FBCounter"), 0);
      if (run.fullBackup && counter <= 1) {
        r.SetInt("FBCounter", r.Separation());
      } else if (run.filesCopied > 0 && !run.sameDay) {
        r.SetInt("FBCounter", std::max(counter - 1, 0));
      }
      return;
    }
    if (run.filesCopied <= 0 && !run.fullBackup) return;
    // Period by period past the backup date; worked out in memory and written once, since a
    // record that counts from an unreadable date may take thousands of steps.
    DateValue d = r.Date("NextDate");
    bool moved = false;
    while (!(d > backupDate)) {
      DateValue next = d;
      if (!NextPeriod(r, next, FALSE)) break;
      if (!(next > d)) break;  // at the end of the date range: no further period
      d = next;
      moved = true;
    }
    if (moved) r.SetDate("NextDate", d);
  });
}
