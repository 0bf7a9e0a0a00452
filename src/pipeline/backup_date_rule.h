#pragma once
// The dates of one job run and whether it makes a full backup. The copy date is the calendar
// day of the run, a day earlier before the day-change time (a run at 01:00 still belongs to
// the evening before). The backup date, the name of the run's date directory, is the copy
// date, or with a date rule the day of the newest changed file (that day's own day change
// counted), never earlier than the newest primary backup and never later than the copy date.
#include "base/date_time.h"

struct BackupDateInputs {
  int dateRule = 0;                // Settings DateRule: 0 the copy date, else the newest file's day
  DateValue copyDate;
  TimeValue lastCopyDate;          // the job's LastCopyDate, MinimumTime when none
  TimeValue newestFileTime;        // newest last-write time of the files found, MinimumTime when none
  TimeValue latestPrimaryBackup;   // the job's newest backup date (the database's primary backups and
                                   // date directories), MinimumTime when none
  int dayChangeSeconds = 3 * 3600;
};

// Seconds after midnight of a "hh:mm[:ss]" text; 3:00 for a text that is no time of day.
int DayChangeSeconds(const MyCString& text);
// The day `time` belongs to: its date, one day back before the day-change time.
DateValue DayOf(const TimeValue& time, int dayChangeSeconds);
// The date the rule gives, before the newest backup is taken into account.
DateValue BackupDateByRule(const BackupDateInputs& in);
// The rule's date, raised to the job's newest backup when earlier.
DateValue ChooseBackupDate(const BackupDateInputs& in);

struct FullBackupInputs {
  bool scheduleDue = false;        // a full-backup schedule of the job is due on the backup date
  bool needed = false;             // files are to be copied, or the job copies all when none changed
  bool fullBackupNext = false;     // the job's FullBackupNext
  bool fullBackupBit = false;      // the job's bit of PathBitsFB
  bool noFullBackupBit = false;    // the job's bit of PathBitsNoFB: never a full backup
};
bool DecideFullBackup(const FullBackupInputs& in);
