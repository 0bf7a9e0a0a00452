/*
 * Works out which day a run and its files belong to, the backup date that follows, and whether the
 * run makes a full backup. ChooseBackupDate starts from BackupDateByRule, which turns the newest
 * file's time into a day with DayOf. The functions keep no state and work from their arguments
 * alone.
 */
#include "pipeline/backup_date_rule.h"

#include <cstdio>

namespace {
constexpr int kDefaultDayChange = 3 * 3600;
}  // namespace

int DayChangeSeconds(const MyCString& text) {
  int h = 0, m = 0, s = 0;
  // The seconds may be missing: "7:30" reads two numbers and gives 27000, while "7" reads one and
  // gives the default.
  const int n = std::sscanf(text.str().c_str(), "%d:%d:%d", &h, &m, &s);
  if (n < 2 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return kDefaultDayChange;
  return h * 3600 + m * 60 + s;
}

DateValue DayOf(const TimeValue& time, int dayChangeSeconds) {
  DateValue day(time);
  const int secondOfDay = time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond();
  // With the change at 3:00 (10800), 01:00 is second 3600 and goes to the day before, while 03:00
  // itself stays.
  if (secondOfDay < dayChangeSeconds) day.AddDays(-1);
  return day;
}

DateValue BackupDateByRule(const BackupDateInputs& in) {
  // A run that found no file has no newest file to date it by.
  if (in.dateRule == 0 || !(DateValue(in.lastCopyDate) < in.copyDate) || !(MinimumTime < in.newestFileTime))
    return in.copyDate;
  DateValue date = DayOf(in.newestFileTime, in.dayChangeSeconds);
  if (MinimumTime < in.latestPrimaryBackup) {
    const DateValue primary(in.latestPrimaryBackup);
    if (date < primary) date = primary;
  }
  if (in.copyDate < date) date = in.copyDate;
  return date;
}

DateValue ChooseBackupDate(const BackupDateInputs& in) {
  DateValue date = BackupDateByRule(in);
  // Needed again because the rule's early return and its cap at the copy date can both end below
  // the newest backup: a copy date of the 10th and a backup of the 12th give the 12th.
  if (MinimumTime < in.latestPrimaryBackup) {
    const DateValue newest(in.latestPrimaryBackup);
    if (date < newest) date = newest;
  }
  return date;
}

bool DecideFullBackup(const FullBackupInputs& in) {
  if (in.noFullBackupBit) return false;
  return (in.scheduleDue && in.needed) || in.fullBackupNext || in.fullBackupBit;
}
