#pragma once
// The schedule editor without its window: the day and moment kinds each mode offers, the line
// text of a record, its next date, and the editor's own copies of the records with the steps
// New, Delete, the OK checks and the hand-back. The editor works on copies only; the records of
// the application or of the job window change at the hand-back, and the callers save them.
#include <utility>
#include <vector>

#include "base/arrays.h"
#include "base/mycstring.h"
#include "settings/schedule_records.h"

namespace pages {

// Day kinds (DaySelection).
enum : int {
  kDayOnce = 0, kDayEvery = 1, kDayInterval = 2, kDayBackupInterval = 3, kDayWeekdays = 4, kDayMonthly = 5,
  kDayVolume = 6, kDayAfterArchiving = 7,
};

std::vector<int> ScheduleDayKinds(int mode);
// Empty in mode 2 (full backups come with the first backup run of their day).
std::vector<int> ScheduleMomentKinds(int mode);
// Combo texts of a day kind and of a moment kind (each begins with a blank).
MyCString DayKindText(int dayKind);
MyCString MomentKindText(int momentKind);

// The chosen days as "Mo.- Fr.", "Mo., We. and Fr.".
MyCString FormatWeekdays(int weekDays);
// The list text of a record, without its line number; `dayFirst` dates as "%d.%m.%Y".
MyCString ScheduleLineText(const TargetRecord& record, bool dayFirst);

// NextDate of the record by its day kind; `fieldDate` is the date field (kinds 0 and 2) and
// `lastArchDay` the text of Settings LastArchDay (kind 7).
void ComputeScheduleNextDate(TargetRecord& record, const DateValue& fieldDate, const MyCString& lastArchDay);

class ScheduleEditorModel {
 public:
  explicit ScheduleEditorModel(int mode);
  // Every copy still held goes back to the configuration's pool of unused records.
  ~ScheduleEditorModel();
  ScheduleEditorModel(const ScheduleEditorModel&) = delete;
  ScheduleEditorModel& operator=(const ScheduleEditorModel&) = delete;

  // Copies of the parameter set's records (modes 1, 4, 8): every active record kept apart (time
  // rule 64) is set aside unchanged and comes back after the others at the hand-back.
  void LoadApplication();
  // Copies of a job's full-backup records (mode 2); `first` is its first full-backup record.
  void LoadJob(const PointerArray& jobRecords, const TargetRecord* first);
  // With no listed record, a new one takes the simple setting of the page's main record, which
  // becomes inactive (detailed planning replaces it). The first listed record becomes current.
  void EnsureListed();

  // The records with a line: of the mode, active, not the page's main record.
  std::vector<TargetRecord*> Listed() const;
  int CurrentLine() const;
  void SelectLine(int line);
  // A copy of the current record after it; it becomes current.
  void New();
  // Removes the current record (only while more than one is listed); the next listed one, or
  // the last, becomes current. FALSE when nothing was removed.
  BOOL Delete();
  // The OK checks: the first active record on weekdays without a weekday (4629), else the first
  // active once or interval record whose next date is past (4628); it becomes current. 0: fine.
  UINT CheckForOk();
  // Mode 1, 4, 8: the application's list becomes the copies (and the kept records after them),
  // its main copy and reminder records the copies of theirs.
  void HandBackApplication();
  // Mode 2: the job's list becomes the copies; `first` the copy of its first record.
  void HandBackJob(PointerArray& jobRecords, TargetRecord*& first);

  int mode;
  PointerArray records;  // TargetRecord*, owned until handed back
  TargetRecord* pageMain = nullptr;
  TargetRecord* mainCopy = nullptr;
  TargetRecord* mainReminder = nullptr;
  std::vector<TargetRecord*> kept;  // time rule 64, unchanged
  TargetRecord* current = nullptr;

 private:
  TargetRecord* Copy(const TargetRecord& source);
  bool IsListed(const TargetRecord* r) const;
};

}  // namespace pages
