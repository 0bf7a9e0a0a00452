/*
 * Holds the logic of two archiving dialogs, the choice of jobs and the choice of days. Each fills
 * its rows through `list_`, reads the checks back from there and reaches the rest of the program
 * through `host_`. The jobs choice works on SelectedInDialog of the jobs while the dialog is open,
 * so Cancel has to restore what Fill remembered; the days choice leaves its marks in the list
 * until Ok applies them. Fill has to run first in both, because the later steps rely on the rows
 * and records it collected.
 */
#include "pages_ui/archive_selection_choices.h"

#include <QCoreApplication>
#include <algorithm>

#include "base/message_box.h"
#include "base/numbers.h"
#include "browser/stored_volume.h"
#include "pages/archive_job_choice.h"
#include "platform/ui/wait_cursor.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"

namespace pages {

// Events are processed between the short waits so that the windows keep drawing. User input stays
// queued meanwhile, so no click can start another action in the middle of the wait.
void AwaitBackupsCheck(JobSelectionHost& host) {
  if (!host.CheckBackupsRunning()) return;
  CWaitCursor wait;
  while (!host.WaitCheckBackups(100)) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---- The jobs to archive

void ArchiveJobsChoice::Fill(bool withIdentifier) {
  withIdentifier_ = withIdentifier;
  AwaitBackupsCheck(host_);
  std::vector<MyCString> texts;
  for (SourcePathRecord* job : host_.JobsAndOldJobs()) {
    // Remembered for jobs without a row too, since AllSet can change those as well.
    selectionBefore_[job] = job->SelectedInDialog;
    const MyCString text = JobRowText(*job, withIdentifier_);
    // Jobs with equal row text share one row, held by the first that has backups. Later ones get
    // Selected 0 but keep their SelectedInDialog.
    const bool seen = std::find(texts.begin(), texts.end(), text) != texts.end();
    if (!seen && host_.BackupsPresent(*job)) {
      job->Selected = job->SelectedInDialog;
      list_.AddRow(text, job->SelectedInDialog != 0);
      // `seenChecks_` and `rowJobs_` grow together with the list, so one row number serves all
      // three.
      seenChecks_.push_back(job->SelectedInDialog ? 1 : 0);
      rowJobs_.push_back(job);
      texts.push_back(text);
    } else {
      job->Selected = 0;
    }
  }
  const long long kb = host_.ArchiveVolumeKB();
  if (kb >= 0) list_.ShowVolume(kb);
}

// The call names no row, so the change is found by comparing the list with `seenChecks_`. At most
// one changed row is handled per call; rows of the same destination follow through the spread.
void ArchiveJobsChoice::CheckChanged() {
  // The row whose check changed, found from the last one upwards by its remembered check.
  for (int number = static_cast<int>(seenChecks_.size()) - 1; number >= 0; --number) {
    const size_t n = static_cast<size_t>(number);
    const int c = list_.Checked(number) ? 1 : 0;
    if (seenChecks_[n] == c) continue;
    seenChecks_[n] = c;
    const ArchiveChoiceSpread spread =
        SpreadArchiveChoice(host_.JobsAndOldJobs(), JobRowText(*rowJobs_[n], withIdentifier_), withIdentifier_, c != 0);
    for (SourcePathRecord* other : spread.sameDestination)
      for (size_t row = 0; row < rowJobs_.size(); ++row)
        if (rowJobs_[row] == other) {
          list_.SetChecked(static_cast<int>(row), c != 0);
          // Without this the next call would take the row set here for a new change by the user.
          seenChecks_[row] = c;
        }
    if (!spread.sameDestination.empty() && !noticeShown_) {
      list_.Ask(LoadStr(spread.sameDestination.size() == 1 ? kSpreadOneText : kSpreadManyText), MB_OK, kHelp, kSpreadHide);
      noticeShown_ = true;
    }
    break;
  }
  // The one computation does it; the window thread does not read the index beside it.
  host_.RequestStoredVolumeUpdate(true, false);
}

void ArchiveJobsChoice::AllSet(const std::vector<int>& numbers, bool value) {
  // With the remembered checks already up to date, CheckChanged finds no difference in these rows
  // and goes on to request the new volume.
  for (int number : numbers)
    if (number >= 0 && static_cast<size_t>(number) < seenChecks_.size()) seenChecks_[static_cast<size_t>(number)] = value ? 1 : 0;
  // This goes over the jobs, not the rows, so jobs that share another's row follow too.
  for (SourcePathRecord* job : host_.JobsAndOldJobs())
    if (host_.BackupsPresent(*job)) job->SelectedInDialog = value ? 1 : 0;
  const bool shown = noticeShown_;
  noticeShown_ = true;  // Select all never explains the spreading
  CheckChanged();
  noticeShown_ = shown;
}

bool ArchiveJobsChoice::Ok() {
  const std::vector<SourcePathRecord*> all = host_.JobsAndOldJobs();
  const bool any = std::any_of(all.begin(), all.end(), [](const SourcePathRecord* j) { return j->SelectedInDialog != 0; });
  if (!any) {
    // An empty choice is allowed, but only once the user confirms it.
    if (list_.Ask(LoadStr(kNoneChosenText), MB_OKCANCEL, 0, 0) != IDOK) return false;
  }
  host_.SaveJobParameters();
  host_.StartWriteOldDirs();
  return true;
}

void ArchiveJobsChoice::Cancel() {
  // A job that Fill did not see has no remembered value and is left as it is.
  for (SourcePathRecord* job : host_.JobsAndOldJobs())
    if (const auto it = selectionBefore_.find(job); it != selectionBefore_.end()) job->SelectedInDialog = it->second;
  host_.RequestStoredVolumeUpdate(false, false);
}

// ---- The days to archive

void ArchiveDaysChoice::Fill() {
  VersionIndex* index = host_.Index();
  // Without an index the list stays empty and `records_` is not filled.
  if (!index) return;
  records_ = ConsideredRecords(*index, host_.JobsAndOldJobs(), JobConfig().GetGenFlagOptions() & kGenArchiveSelectedOnly);
  {
    IndexReader view = index->Read();  // the lines are read while no one changes them
    std::vector<const CStringList*> lists;
    for (const SourcePathIndexRecord* r : records_) lists.push_back(&r->PrimaryBackupLines);
    days_.Fill(lists);
  }
  const bool archiveToday = (JobConfig().GetGenFlagOptions() & kGenArchiveToday) != 0;
  const std::vector<DayMark> marks = days_.InitialMarks(host_.Today(), archiveToday);
  for (size_t r = 0; r < marks.size(); ++r) list_.AddRow(days_.RowText(static_cast<int>(r)), marks[r] == DayMark::kChecked);
  // Marked rows were added unchecked above; their third state is set once all rows exist.
  for (size_t r = 0; r < marks.size(); ++r)
    if (marks[r] == DayMark::kMarked) list_.SetMarked(static_cast<int>(r), true);
  list_.ShowVolume(days_.Volume(marks));
}

void ArchiveDaysChoice::MarksChanged() {
  changed_ = true;
  list_.ShowVolume(days_.Volume(Marks()));
}

// A mark wins over a check. Numbers outside the list count as unchecked, so Marks can ask for
// every day even if the list has fewer rows.
DayMark ArchiveDaysChoice::Mark(int number) const {
  if (number < 0 || number >= list_.RowCount()) return DayMark::kUnchecked;
  if (list_.Marked(number)) return DayMark::kMarked;
  return list_.Checked(number) ? DayMark::kChecked : DayMark::kUnchecked;
}

std::vector<DayMark> ArchiveDaysChoice::Marks() const {
  std::vector<DayMark> marks(days_.Days().size());
  for (size_t r = 0; r < marks.size(); ++r) marks[r] = Mark(static_cast<int>(r));
  return marks;
}

bool ArchiveDaysChoice::AskWaitingDaysLeft(const std::vector<DayMark>& marks, DayNumber today) {
  // Days the deletion would have spared while they waited for archiving.
  const bool selectedOnly = (JobConfig().GetGenFlagOptions() & kGenArchiveSelectedOnly) != 0;
  // One job with both DeleteEnabled and KeepUnarchived is enough to make the question necessary.
  // With the selected-only option, jobs not chosen do not count.
  bool guarded = false;
  for (const SourcePathRecord* job : host_.Jobs())
    if ((!selectedOnly || job->SelectedInDialog) && job->DeleteEnabled && job->KeepUnarchived) guarded = true;
  if (!guarded) return true;
  const int k = days_.UnmarkedWaitingDays(marks, today);
  if (k <= 0) return true;
  MyCString a = k == 1 ? LoadStr(kOneWaitingText) : LoadStr(kWaitingText);
  // The number is put in by Replace, as the text is not used as a format string here.
  if (k > 1) a.Replace("%d", IntToString(k));
  const MyCString text =
      a + LoadStr(kSparedText) + LoadStr(k == 1 ? kOneSparedText : kManySparedText) + LoadStr(k == 1 ? kOneLostText : kManyLostText);
  return list_.Ask(text, MB_OKCANCEL, 0, kWaitingHide) == IDOK;
}

bool ArchiveDaysChoice::Ok() {
  if (!changed_) return true;  // nothing touched: nothing is rewritten
  const DayNumber today = host_.Today();
  const std::vector<DayMark> marks = Marks();
  // Both questions come before the first change, so cancelling either leaves the index and the
  // options untouched.
  if (!AskWaitingDaysLeft(marks, today)) return false;
  // A partly archived day archived anew or not at all loses the record of what is archived.
  const std::vector<int> reset = days_.ResetRows(marks);
  if (!reset.empty()) {
    // The first row to be reset decides the wording, even when several rows are affected.
    const bool checked = marks[static_cast<size_t>(reset.front())] == DayMark::kChecked;
    if (list_.Ask(LoadStr(checked ? kResetCheckedText : kResetUncheckedText) + LoadStr(kResetText), MB_OKCANCEL, 0,
                  kResetHide) != IDOK)
      return false;
  }
  CWaitCursor wait;
  // The reset comes before ApplyArchiveDays, which works on the same records.
  if (!reset.empty()) ResetArchiveRecords(records_, days_, reset);
  // The value stored below is whatever this variable holds after ApplyArchiveDays; without an
  // index the option is written back as it was.
  bool includeToday = (JobConfig().GetGenFlagOptions() & kGenArchiveToday) != 0;
  if (VersionIndex* index = host_.Index())
    ApplyArchiveDays(*index, records_, days_, marks, today, includeToday, host_.Volume(), host_.Rewrite());
  JobConfig().SetGenFlagOption(15, includeToday ? TRUE : FALSE);
  JobConfig().WriteGenFlags(FALSE);
  return true;
}

}  // namespace pages
