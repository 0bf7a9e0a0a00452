#pragma once
// A schedule record (TargetRecord) is one start rule: when the copy runs of a parameter set start
// (kind 1), when a job makes a full backup (kind 2), when archiving runs or reminds (4, 8). The
// parameter set's rules are the keys Schedule%03d of its application key; a job's full-backup
// rules are the keys Schedule%03d inside its job key Path%03d. The scheduler and the copy program
// read the same values with their own code, so the value names and text forms here are fixed.
#include <vector>

#include "base/mycstring.h"
#include "base/date_time.h"
#include "base/arrays.h"
#include "platform/afx/object.h"
#include "platform/errors/wintypes.h"

// Kinds of rule (Target).
enum : int {
  TARGET_COPY = 1,
  TARGET_FULL_BACKUP = 2,
  TARGET_ARCHIVE = 4,
  TARGET_ARCHIVE_MESSAGE = 8,
};

// Time rules (TimeSelection) this library looks at.
enum : int {
  TIME_FIRST_START = 1,
  TIME_EVERY_START = 2,
  TIME_CLOCK = 4,
  TIME_SHUTDOWN = 8,
  TIME_AFTER_BACKUP = 16,
  TIME_DRIVE = 32,
  TIME_KEPT_APART = 64,  // maintained in the registry by the configuration pages
};

class TargetRecord : public CObject {
 public:
  TargetRecord(int kind, int parSet);
  ~TargetRecord() override = default;
  TargetRecord(const TargetRecord&) = default;
  TargetRecord& operator=(const TargetRecord&) = default;

  // Back to the defaults of the kind: Active, CatchUp 1, Time 07:00:00, NextDate today (today
  // + 45 days for kind 2), no job mask.
  void Init(int kind, int parSet);
  // Every field compared, the dates as dates, Time by its time of day, the job mask by words.
  BOOL IsEqual(const TargetRecord& other) const;
  // Takes every value of the other record except its kind.
  void CopyValues(const TargetRecord& other);
  // Whether the rule may still come due today, `seconds` from now: always for kind 2 and for
  // the time rules 1, 2, 8, 16, 32, 64; for time rule 4 when today at Time lies more than
  // `seconds` after now; never otherwise.
  BOOL IsStillDueToday(int seconds) const;

  int GetJobMaskWords() const { return static_cast<int>(JobMask.size()); }
  void SetJobMaskWords(int words) { JobMask.assign(words > 0 ? static_cast<size_t>(words) : 0, 0); }
  // Bit of job n: the job is excluded from this rule.
  BOOL IsJobExcluded(int job) const;

  int Target = 0;
  int ParSet = 0;
  int DaySelection = -1;
  int TimeSelection = -1;
  int ArchState = 0;
  TimeValue Time;
  int WeekDays = 0;          // bit 0 Monday .. bit 6 Sunday
  int Separation = 0;
  int DayInMonth = 0;
  int FBCounter = 45;
  int Position = -1;         // index of its Schedule%03d key; -1 before it is stored
  DateValue NextDate;
  DateValue ActionDate;
  int CatchUp = 1;           // stored inverted as NotRedo
  int Active = 1;
  std::vector<DWORD> JobMask;  // values PathBitsNotActive, PathBitsNotActive1, ...
};

// TRUE at the first active record of kind 1, 4 or 8 (not the full-backup kind alone) whose
// time rule is exactly 4, 8 or 16.
BOOL HasActiveTimedSchedule(const PointerArray& list);

// A rule's stored NextDate text. Configurations written while the date range ended with 2037 hold
// its last day as "never" and the day before as "wait for the archiving": those read as the
// markers of today's range. An empty or malformed text gives the minimum date.
DateValue ReadStoredNextDate(const MyCString& text);

// "Software\Talvo\%%App%%\Path%03d\Schedule%03d\": the key of a job's rule.
MyCString BuildScheduleKeyPath(int jobNumber, int position);

// Job-mask words for n jobs: one per 32, at least one.
int JobMaskWordsFor(int jobs);
