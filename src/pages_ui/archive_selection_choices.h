#pragma once
// The two archiving choices of the job selection dialog, without windows: the jobs whose backups
// are archived (the archive choice spreads over jobs of one destination, Cancel gives each job
// its choice back) and the days still to be archived (the volume they take, and OK's questions
// before the archive marks are rewritten). Each speaks to the dialog's list through
// SelectionListView; tests script it.
#include <map>
#include <vector>

#include "base/mycstring.h"
#include "pages/archive_days.h"
#include "pages/job_selection_host.h"

class SourcePathRecord;

namespace pages {

// The dialog's check list and boxes. Rows are addressed by the number under which they were
// added (0, 1, ...), never by their place on screen.
class SelectionListView {
 public:
  virtual ~SelectionListView() = default;
  virtual int RowCount() const = 0;
  virtual void AddRow(const MyCString& text, bool checked) = 0;
  virtual bool Checked(int number) const = 0;
  virtual void SetChecked(int number, bool checked) = 0;
  virtual bool Marked(int number) const = 0;
  virtual void SetMarked(int number, bool marked) = 0;
  virtual void ShowVolume(long long kb) = 0;
  // A message box over the dialog; its answer (IDOK, IDCANCEL, ...).
  virtual int Ask(const MyCString& text, UINT flags, UINT help, int hideKey) = 0;
};

// The results of the check which jobs hold backups are read only once it has ended: a half-made
// answer would hide jobs. The window's events go on meanwhile.
void AwaitBackupsCheck(JobSelectionHost& host);

// Mode 0: the jobs whose backups are archived.
class ArchiveJobsChoice {
 public:
  enum : UINT { kSpreadOneText = 3944, kSpreadManyText = 3945, kNoneChosenText = 3073, kHelp = 1285 };
  enum : int { kSpreadHide = 25 };

  ArchiveJobsChoice(JobSelectionHost& host, SelectionListView& list) : host_(host), list_(list) {}

  // One row per distinct row text of the jobs that hold backups, ticked as each job's choice.
  void Fill(bool withIdentifier);
  // A tick changed: it spreads to the jobs saved in the same destination (explained once), and
  // the waiting volume is computed again.
  void CheckChanged();
  // Select All and Deselect All set the rows `numbers`; the choice of every job holding backups
  // follows, without the explanation.
  void AllSet(const std::vector<int>& numbers, bool value);
  // OK: with no job chosen the user is asked first; FALSE keeps the dialog open.
  bool Ok();
  // Cancel: each job gets the choice it had when the list was filled.
  void Cancel();

 private:
  JobSelectionHost& host_;
  SelectionListView& list_;
  bool withIdentifier_ = false;
  bool noticeShown_ = false;
  std::vector<SourcePathRecord*> rowJobs_;  // by adding number
  std::vector<int> seenChecks_;             // by adding number
  std::map<const SourcePathRecord*, int> selectionBefore_;
};

// Mode 5: the days still to be archived.
class ArchiveDaysChoice {
 public:
  enum : UINT {
    kOneWaitingText = 4548, kWaitingText = 4549, kSparedText = 4550, kOneSparedText = 4551, kManySparedText = 4552,
    kOneLostText = 4553, kManyLostText = 4554, kResetCheckedText = 3074, kResetUncheckedText = 3075, kResetText = 3076,
  };
  enum : int { kWaitingHide = 31, kResetHide = 28 };

  ArchiveDaysChoice(JobSelectionHost& host, SelectionListView& list) : host_(host), list_(list) {}

  // One row per backup day of the considered records, newest first, with its volume shown.
  void Fill();
  // A row's state changed: the volume follows.
  void MarksChanged();
  // The state of the row added as `number`.
  DayMark Mark(int number) const;
  // OK: asks about waiting days the deletion no longer spares and about partly archived days
  // that lose their record, then rewrites the archive marks. FALSE: the user cancelled.
  bool Ok();
  const ArchiveDayList& Days() const { return days_; }

 private:
  std::vector<DayMark> Marks() const;
  bool AskWaitingDaysLeft(const std::vector<DayMark>& marks, DayNumber today);

  JobSelectionHost& host_;
  SelectionListView& list_;
  ArchiveDayList days_;
  std::vector<SourcePathIndexRecord*> records_;
  bool changed_ = false;
};

}  // namespace pages
