/*
 * Opens the job settings window from the job list and takes its result back, in one of two ways.
 * With a window maker, Open and OpenNew fill a window with copies, and Closed or
 * CommitForSessionEnd stores them through Commit. Without one, OpenLinked starts the program's
 * window, which answers through JobSaved and JobWindowClosed. On the first way editedJob_ decides
 * whether a commit inserts a job (-1) or changes one. Both ways end in AfterWindow, which brings
 * back the list, another page or the program's end.
 */
#include "shell_ui/job_window_controller.h"

#include <algorithm>
#include <mutex>

#include "fileio/job_paths.h"
#include "interop/window_messages.h"
#include "base/path_strings.h"
#include "platform/afx/message_box_types.h"
#include "platform/ui/wait_cursor.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "shell/job_keys.h"
#include "shell/shell_state.h"
#include "shell/startup_options.h"
#include "shell_ui/job_list_commands.h"
#include "shell_ui/page_frame.h"
#include "shell_ui/page_numbers.h"

namespace {

constexpr int kFirstJobPage = 11;

// The job keeps its database in the default local folder (whose name ends in the marker).
bool KeepsDefaultDataPath(const SourcePathRecord& job) {
  return MatchesLocalDBPathPattern(MakeLocalDBPathPattern(&job), job.LocalDBPath) != FALSE;
}

}  // namespace

JobWindowController::JobWindowController(ShellState& shell, const StartupOptions& options, JobListCommands& commands,
                                         JobWindowView& view, JobSettingsWindowMaker makeWindow)
    : shell_(shell), options_(options), commands_(commands), view_(view), makeWindow_(std::move(makeWindow)) {}

JobWindowController::~JobWindowController() { JobConfig().ReleaseScheduleRecords(templateSchedules_); }

// A number outside the stored jobs becomes -1, so callers can use the answer as a job index.
int JobWindowController::SelectedJob() const {
  const int number = view_.SelectedNumber();
  return number >= 0 && number < JobConfig().GetJobCount() ? number : -1;
}

// Open takes the page from the frame, so it must be set first.
void JobWindowController::OpenOnPage(int page) {
  if (Frame()) Frame()->lastJobPage = page;
  Open(true);
}

void JobWindowController::OpenTab(UINT id) {
  switch (id) {
    case kSimpleDeletionTabId: OpenOnPage(16); break;
    // The list is page 10: right leads to 11, and left wraps round to 15.
    case kPageLeftId: OpenOnPage(15); break;
    case kPageRightId: OpenOnPage(11); break;
    // Tab ids count up from kFirstJobTabId, so the id two above it opens page 13.
    default: OpenOnPage(static_cast<int>(id) - kFirstJobTabId + 11); break;
  }
}

void JobWindowController::StepSelection(UINT id) {
  const int row = view_.ListSelection();
  const int next = id == kPrevJobId ? row - 1 : row + 1;
  if (next >= 0 && next < view_.ListRows()) SelectRow(next);
}

void JobWindowController::MoveSelected(UINT id) {
  const int row = view_.ListSelection();
  if (id == kUpId) {
    // Row 0 and a missing selection (-1) are refused by SwapWithPrevious itself.
    if (commands_.SwapWithPrevious(row)) view_.SelectListRow(row - 1);
  } else {
    // Moving down swaps the next job with its predecessor. With three jobs and the closing row,
    // ListRows is 4: row 1 becomes SwapWithPrevious(2), while row 2, the last job, stays.
    if (row < 0 || row >= view_.ListRows() - 2) return;
    if (commands_.SwapWithPrevious(row + 1)) view_.SelectListRow(row + 1);
  }
  RefreshControls();
}

void JobWindowController::ReloadTemplate() {
  JobConfiguration& config = JobConfig();
  // The array owns its records, so they are released before it is filled again.
  config.ReleaseScheduleRecords(templateSchedules_);
  if (std::optional<SourcePathRecord> first = config.JobCopy(0)) {
    template_.CopyOptions(*first);
    config.LoadJobScheduleRecords(&*first, templateSchedules_);
  } else {
    // Without a first job to copy from, new jobs still start with one full-backup rule.
    templateSchedules_.Add(config.NewScheduleRecord(2, App().parSet));
  }
}

bool JobWindowController::OpenLinked(int job, int page) {
  // The flags change and the list hides only once the window is open, so a failure leaves the list
  // in view.
  if (!Frame() || !::OpenJobWindow(*Frame(), *this, job, page)) return false;
  linkedWindowOpen_ = true;
  Frame()->configurationOpened = TRUE;
  quitAfterWindow = FALSE;
  view_.HideList();
  return true;
}

void JobWindowController::Open(bool report) {
  renameOnEnter_ = false;
  // A single row is the closing row, so there is no job to open.
  const int job = view_.ListRows() <= 1 ? -1 : SelectedJob();
  if (job < 0) {
    if (report) {
      if (view_.ListRows() <= 1)
        view_.Box(kNoJobsText, 0, 0);
      else
        view_.Box(kNoSelectionText, MB_ICONQUESTION, 0);
    }
    // Drops a page that OpenOnPage has set, since no window will show it.
    if (Frame()) Frame()->lastJobPage = 0;
    return;
  }
  // A second window would take the place of the first and lose its input.
  if (WindowOpen()) return;
  if (!makeWindow_) {
    // The program's job settings window loads and saves the job itself.
    OpenLinked(job, Frame() && Frame()->lastJobPage >= kFirstJobPage ? Frame()->lastJobPage : kFirstJobPage);
    return;
  }
  CWaitCursor wait;
  std::unique_ptr<JobSettingsWindow> window = makeWindow_();
  if (!window) return;
  JobConfiguration& config = JobConfig();
  config.LoadScheduleRecords();
  std::optional<SourcePathRecord> record = config.JobCopy(job);
  if (!record) return;
  // The window gets a copy; the stored job stays untouched until CommitEdited.
  window->workingCopy = *record;
  window->workingCopy.CheckValues();
  window->storedRunValues = config.StoredRunValuesOf(record->JobNumber);
  config.LoadJobScheduleRecords(&*record, window->loadedSchedules);
  // Both lists start equal, and CommitEdited compares them to see whether the user changed a rule.
  config.CopyTargetList(window->editedSchedules, window->loadedSchedules);
  window->changed = FALSE;
  editedJob_ = job;
  if (Frame()) {
    Frame()->configurationOpened = TRUE;
    if (Frame()->lastJobPage < kFirstJobPage) Frame()->lastJobPage = kFirstJobPage;
  }
  quitAfterWindow = FALSE;
  // Handed over before Open, so that calls arriving while the window is being made already find
  // it; a failure takes it back.
  window_ = std::move(window);
  if (!window_->Open(view_.Owner(), Frame() ? Frame()->lastJobPage : kFirstJobPage)) {
    window_.reset();
    editedJob_ = -1;
    return;
  }
  view_.HideList();
}

void JobWindowController::OpenNew() {
  if (WindowOpen()) return;
  if (!options_.portableMode) {
    if (JobConfig().GetJobCount() == 0) view_.StartRunPrograms();
    // Asked before the user types anything; CommitNew asks again, because a copy run may have
    // started since.
    if (!commands_.NoCopyRunning()) return;
  }
  if (!makeWindow_) {
    // OpenLinked succeeds only with a frame, so Frame() needs no check here.
    if (OpenLinked(-1, kFirstJobPage)) Frame()->lastJobPage = kFirstJobPage;
    return;
  }
  CWaitCursor wait;
  std::unique_ptr<JobSettingsWindow> window = makeWindow_();
  if (!window) return;
  window->workingCopy = template_;
  JobConfig().CopyTargetList(window->loadedSchedules, templateSchedules_);
  JobConfig().CopyTargetList(window->editedSchedules, templateSchedules_);
  // Marks the job as new: Commit will insert it.
  editedJob_ = -1;
  quitAfterWindow = FALSE;
  if (Frame()) {
    Frame()->configurationOpened = TRUE;
    Frame()->lastJobPage = kFirstJobPage;
  }
  window_ = std::move(window);
  if (!window_->Open(view_.Owner(), kFirstJobPage)) {
    window_.reset();
    return;
  }
  view_.HideList();
}

int JobWindowController::CommitNew(int place, bool full) {
  JobSettingsWindow& w = *window_;
  // An inserting commit changes the job keys the copy program reads.
  if (!options_.portableMode && !commands_.NoCopyRunning()) return kCommitRefused;
  // A separate record for the configuration; only a refused insert leaves it here to be deleted.
  auto* record = new SourcePathRecord(w.workingCopy);
  // At the end of a session too: a simple-mode job stored without the values its horizon
  // implies would be thinned by the copy runs after deletion values the user never chose.
  if (record->SimpleMode) JobConfig().ApplySimpleDeletionRules(*record, w.editedSchedules);
  if (!InsertJobAt(shell_, record, place)) {
    delete record;
    commands_.ReportStoreRefusal();
    return kCommitRefused;
  }
  // The window now edits the inserted job: a later commit of it changes that job.
  editedJob_ = place;
  // Closed passes true, the session's end false: then no check of the backups is started.
  if (full) {
    jobAdded = TRUE;
    shell_.OldDestinations().StartCheckBackups();
  }
  shell_.OldDestinations().StartWrite();
  return kCommitted;
}

int JobWindowController::CommitEdited(bool full) {
  JobSettingsWindow& w = *window_;
  JobConfiguration& config = JobConfig();
  // Held to the end of the method, because `job` points into the configuration. Commit saves after
  // the return, when the lock is gone.
  JobConfiguration::View view = config.Lock();
  SourcePathRecord* job = view.Job(editedJob_);
  // A job that is no longer there counts as unchanged, so the window closes without storing.
  if (!job) return kCommitUnchanged;
  if (job->IsIdentical(w.workingCopy) && JobConfiguration::IsSameTargetList(w.loadedSchedules, w.editedSchedules))
    return kCommitUnchanged;
  // Compared before the working copy overwrites the job, which still holds the old destination
  // that AddFormerDestination needs.
  const bool destinationChanged = !IsSamePath(w.workingCopy.DestPath, job->DestPath);
  if (destinationChanged) {
    // The backups at the old destination stay reachable as an old job's.
    shell_.AddFormerDestination(*job);
    if (full) shell_.OldDestinations().StartCheckBackups();
  }
  // The assignment below also copies the job number, so the stored job's own number is kept aside
  // and put back.
  const int number = job->JobNumber;
  *job = w.workingCopy;
  job->JobNumber = number;
  config.SetStoredRunValues(number, w.storedRunValues);
  if (job->SimpleMode) config.ApplySimpleDeletionRules(*job, w.editedSchedules);
  // With a new destination only a database path that fits the default pattern is kept; another one
  // is emptied.
  if (destinationChanged && !KeepsDefaultDataPath(*job)) job->LocalDBPath.Empty();
  return kCommitted;
}

int JobWindowController::Commit(int place, bool full) {
  JobSettingsWindow& w = *window_;
  JobConfiguration& config = JobConfig();
  // Fixed before the commit, as CommitNew changes editedJob_. A new job with place 2 is read back
  // below as job 2.
  const int committedJob = editedJob_ < 0 ? place : editedJob_;
  const int result = editedJob_ < 0 ? CommitNew(place, full) : CommitEdited(full);
  if (result != kCommitted) return result;
  config.SaveJobParameters();
  if (std::optional<SourcePathRecord> saved = config.JobCopy(committedJob))
    config.SaveJobScheduleRecords(&*saved, w.editedSchedules);
  // The stored rules become the new basis for comparison, so a second commit without further input
  // finds nothing to do.
  config.CopyTargetList(w.loadedSchedules, w.editedSchedules);
  return kCommitted;
}

void JobWindowController::Closed(bool commit) {
  const int selected = view_.SelectedNumber();
  if (commit && window_) {
    // The selection gives the insert place only when the list shows the copy order; otherwise the
    // job goes to the end. Four rows without a selection give place 3, behind jobs 0 to 2.
    const int place = !view_.ListInCopyOrder() || selected < 0 ? view_.ListRows() - 1 : selected;
    const int result = Commit(std::min(place, JobConfig().GetJobCount()), true);
    if (result == kCommitRefused) {
      // The input stays: the window comes back and can be committed later.
      ShowOpenWindow();
      return;
    }
    if (result == kCommitted) JobSaved(selected, window_->workingCopy, window_->editedSchedules);
  } else {
    view_.UpdateTabs();
  }
  // The members are cleared before AfterWindow runs, so code called from there finds no open
  // window. The window itself is destroyed last, once the list or page is back.
  std::unique_ptr<JobSettingsWindow> closing = std::move(window_);
  editedJob_ = -1;
  AfterWindow(Frame() ? Frame()->currentPage : kJobListPage, quitAfterWindow != FALSE);
  if (closing && closing->Window() && closing->Window()->GetSafeHwnd()) closing->Window()->DestroyWindow();
}

BOOL JobWindowController::CommitForSessionEnd() {
  if (!window_) {
    // The program's own job settings window commits itself and stays open.
    if (!linkedWindowOpen_) return TRUE;
    if (!CommitJobWindowForSessionEnd()) return FALSE;
    // The window may have stored its job, so the list is filled again.
    view_.FillList();
    return TRUE;
  }
  if (!window_->CommitCheck()) return FALSE;
  // A new job is inserted where it would be on OK; the window then edits the inserted job, so
  // that a later commit of it changes that job instead of inserting it again.
  const int selected = view_.SelectedNumber();
  const int count = JobConfig().GetJobCount();
  const int place = !view_.ListInCopyOrder() || selected < 0 ? count : std::min(selected, count);
  // From here the session may end whatever Commit answers; only the checks above can hold it.
  if (Commit(place, false) == kCommitted) view_.FillList();
  return TRUE;
}

void JobWindowController::RefreshDataPath() {
  if (window_) window_->RefreshDataPath();
}

bool JobWindowController::ShowOpenWindow() {
  if (!window_ || !window_->Window() || !window_->Window()->GetSafeHwnd()) return false;
  window_->Window()->ShowWindow(SW_SHOWNORMAL);
  window_->Window()->SetForegroundWindow();
  return true;
}

int JobWindowController::ShownJobPage() const {
  if (window_) return window_->ShownJobPage();
  // The linked window's page is known only through the frame; a value of 0 is raised to 11.
  if (linkedWindowOpen_ && Frame()) return std::max(Frame()->lastJobPage, kFirstJobPage);
  return -1;
}

void JobWindowController::DestroyWindow() {
  // The window handle is destroyed while the object still exists, and then the object goes.
  if (window_ && window_->Window() && window_->Window()->GetSafeHwnd()) window_->Window()->DestroyWindow();
  window_.reset();
}

// Portable mode skips the check for a copy run, as OpenNew and CommitNew do.
bool JobWindowController::MayInsertJob() { return options_.portableMode || commands_.NoCopyRunning(); }

void JobWindowController::SelectRow(int row) {
  view_.SelectListRow(row);
  RefreshControls();
}

int JobWindowController::JobAtRow(int row) const {
  if (row < 0 || row >= view_.ListRows()) return -1;
  const int job = view_.NumberAtRow(row);
  return job >= 0 && job < JobConfig().GetJobCount() ? job : -1;
}

void JobWindowController::JobSaved(int index, const SourcePathRecord& working, const PointerArray& schedules) {
  view_.FillList();
  // Selected after the refill, which builds the rows anew.
  view_.SelectListNumber(index);
  template_.CopyOptions(working);
  // The next new job starts with the options and rules of the job saved last.
  JobConfig().CopyTargetList(templateSchedules_, schedules);
  view_.UpdateButtons();
  if (options_.portableMode && !IsDialogHidden(kPortableChangeHide))
    view_.Box(kPortableChangeText, MB_OK | MB_ICONINFORMATION, kPortableChangeHide);
}

// The saved flag needs no handling, because a save has already come in through JobSaved.
void JobWindowController::JobWindowClosed(bool, int mainPage, bool endProgram) {
  linkedWindowOpen_ = false;
  view_.UpdateTabs();
  AfterWindow(mainPage, endProgram);
}

void JobWindowController::AfterWindow(int mainPage, bool endProgram) {
  // The list becomes the current page first, so a switch to another page starts from it.
  view_.ListIsCurrentPage();
  if (endProgram) {
    view_.QuitProgram();
  } else if (mainPage != kJobListPage) {
    view_.SwitchToPage(mainPage);
  } else {
    view_.ShowList();
    if (Frame()) {
      Frame()->pageKeysEnabled = FALSE;
      // Back on the list no job page is remembered, so the next plain Open begins at page 11.
      Frame()->lastJobPage = 0;
    }
  }
}
