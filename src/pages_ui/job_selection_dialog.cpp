/*
 * Runs one list dialog in eight modes: the mode number picks the texts, columns, row source,
 * visible controls and what OK does. Setup fills the list from the host's jobs, a date array or a
 * line list; OK reads the ticks back into the same objects or hands them to the archiving helpers
 * or the run mask writer. Rows are tied to their data by item number, which is the order of
 * adding, and not by their line. Tick notices come back through Refresh, which lets the helper of
 * mode 0 or 5 react. The mode and its data have to be set before the window is created.
 */
#include "pages_ui/job_selection_dialog.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <initializer_list>

#include "base/date_texts.h"
#include "base/error_texts.h"
#include "base/numbers.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "base/text_width.h"
#include "pages/archive_job_choice.h"
#include "pages/run_masks.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/machine_policy.h"
#include "settings/source_path_record.h"
#include "shell_ui/config_app.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/control_notify.h"
#include "toolkit/image_button.h"

namespace pages {

namespace {

constexpr int kTwoLineRowHeight = 46;
constexpr int kMode1ExtraBottom = 40;
constexpr int kGrowPerRow = 16;
constexpr int kMaxGrowRows = 8;
constexpr int kRowsWithoutGrowth = 6;
constexpr int kDeleteKeepsUnarchived = 0x01 | 0x80;  // DeleteFlags: deletion on, keep unarchived days

// The mode of the dialog set up last, -1 when there is none. ArrangeOtherModes compares against
// it, so that reopening mode 2 or 3 directly after itself keeps the jobs' earlier selection.
int g_lastMode = -1;
JobSelectionDialog* g_current = nullptr;

struct ModeTexts {
  int mode;
  UINT title, prompt, help;
};
constexpr ModeTexts kModes[] = {
    {0, 6085, 6077, 1285}, {1, 6079, 6080, 1284}, {2, 6085, 6089, 2803}, {3, 6085, 6090, 2804},
    {4, 6093, 6091, 3116}, {5, 6086, 6092, 3973}, {8, 6087, 6107, 5102}, {9, 6099, 1110, 1279},
};

// A mode without an entry gets the texts of mode 0, so the returned reference is valid for every
// number.
const ModeTexts& TextsOf(int mode) {
  for (const ModeTexts& m : kModes)
    if (m.mode == mode) return m;
  return kModes[0];
}

// Modes whose rows are jobs. Only these choose between one and two columns, depending on whether
// an identifier has to be shown.
bool JobMode(int mode) { return mode <= 3 || mode == 8; }

}  // namespace

// The dialog's list and boxes as the archiving choices see them.
class JobSelectionListView : public SelectionListView {
 public:
  JobSelectionListView(JobSelectionDialog& dialog, WDataListBox& list) : dialog_(dialog), list_(list) {}
  int RowCount() const override { return list_.GetCount(); }
  void AddRow(const MyCString& text, bool checked) override { list_.AddRow(text, checked ? TRUE : FALSE); }
  // The helpers name a row by item number, so it is first turned into the present line. A number
  // that has no line counts as not ticked.
  bool Checked(int number) const override {
    const int line = list_.FindItemNumber(number);
    return line >= 0 && list_.GetCheck(line);
  }
  void SetChecked(int number, bool checked) override { list_.SetCheck(list_.FindItemNumber(number), checked ? 1 : 0); }
  bool Marked(int number) const override {
    const int line = list_.FindItemNumber(number);
    return line >= 0 && list_.GetItemMark(line);
  }
  void SetMarked(int number, bool marked) override { list_.SetItemMark(list_.FindItemNumber(number), marked ? TRUE : FALSE); }
  void ShowVolume(long long kb) override { dialog_.ShowVolume(kb); }
  int Ask(const MyCString& text, UINT flags, UINT help, int hideKey) override {
    return ShowMessageBox(&dialog_, text, flags, help, hideKey);
  }

 private:
  JobSelectionDialog& dialog_;
  WDataListBox& list_;
};

// Both ranges hand the clicked id to one handler, so in each range the first id must not be
// greater than the last.
BEGIN_MESSAGE_MAP(JobSelectionDialog, KitDialog)
  ON_COMMAND_RANGE(kSelectAll, kDeselectAll, OnCheckAll)
  ON_COMMAND(kViewLog, OnViewLog)
  ON_CONTROL_RANGE(BN_CLICKED, kLogOutBox, kShutDownBox, OnShutdownChoice)
  ON_COMMAND(kHelpButton, OnHelp)
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

JobSelectionDialog::JobSelectionDialog(JobSelectionHost& host, CWnd* parent)
    : KitDialog(kJobSelectionTemplate, parent, 3000),
      host_(host),
      listView_(std::make_unique<JobSelectionListView>(*this, list_)),
      archiveJobs_(host, *listView_),
      archiveDays_(host, *listView_) {
  // Both archiving members are built on *listView_, so listView_ has to be declared before them in
  // the class: C++ initialises members in order of declaration, not in the order of this list.
  RegisterButtonClasses();
}

// The pointer is cleared only if it still names this dialog. One that was opened later and took
// the place stays current.
JobSelectionDialog::~JobSelectionDialog() {
  if (g_current == this) g_current = nullptr;
}

JobSelectionDialog* JobSelectionDialog::Current() { return g_current; }
int JobSelectionDialog::LastMode() { return g_lastMode; }
void JobSelectionDialog::ResetLastMode() { g_lastMode = -1; }

// Works on the current dialog instead of an object of its own. The sender is compared because
// lists in other windows report with the same id.
void JobSelectionDialog::RouteControlNotice(int controlId, int, int) {
  if (controlId == kCheckChangeNotice && g_current && ControlNoticeSender() == &g_current->list_) g_current->Refresh();
}

// Only mode 0 takes this figure. A negative volume is ignored and leaves the shown value, while 0
// is displayed.
void JobSelectionDialog::ArchiveVolumeChanged(long long kb) {
  if (g_current && g_current->mode == 0 && kb >= 0) g_current->ShowVolume(kb);
}

// The id is remembered as well as hidden, because Layout skips remembered ids and would otherwise
// give the control its full size and place again on the next resize.
void JobSelectionDialog::Hide(int id) {
  hidden_.insert(id);
  if (CWnd* w = GetDlgItem(id)) {
    w->ShowWindow(SW_HIDE);
    w->MoveWindow(1, 1, 1, 1);
  }
}

// The order matters. The minimum size comes before the arranging, since mode 9 adds to it; the
// columns come before the rows, since they settle withIdentifier_; growing comes before the screen
// check; and the layout is last, when all rows and hidden controls are known.
BOOL JobSelectionDialog::OnInitDialog() {
  CMyDialog::OnInitDialog();
  g_current = this;
  // Every list reports its ticks to the program with one id: the dialog takes those of its own
  // list, whichever window opened it, until it closes.
  if (ControlNoticeReceivers* notices = ProgramControlNotices())
    checkNotices_ = notices->Register(
        kCheckChangeNotice, kCheckChangeNotice, [this](int, int, int) { Refresh(); },
        [this] { return ControlNoticeSender() == &list_; });
  CreateControls();
  SetMinimumSize();
  // Shutting down after the run may be forbidden for the machine.
  shutdownForbidden_ = MachinePolicy::Read().shutdownForbidden;
  // The list keeps its columns per mode.
  list_.FormatId = static_cast<int>(kJobSelectionTemplate) + mode;
  list_.DefaultColumnWidth = 100;
  HideGroupsOfOtherModes();
  const std::vector<SourcePathRecord*> jobs = host_.Jobs();
  SetTitleAndColumns(jobs);
  int grow = 0;
  if (mode == 1) grow = ArrangeTwoBoxRows();
  else if (mode == 9) ArrangeFailedFiles();
  else grow = ArrangeOtherModes(jobs);
  if (grow != 0) GrowWindow(grow);
  KeepOnScreen();
  FinishButtonsAndList();
  // Set only after the arranging, which still needs the mode of the previous dialog.
  g_lastMode = mode;
  return TRUE;
}

void JobSelectionDialog::CreateControls() {
  // The list, the check buttons and their labels; every control placed by the layout row.
  CRect listRect(30, 68, 351, 171);
  list_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_NOTIFY, listRect,
               this, kList);
  logOut_.SubclassDlgItem(kLogOutBox, this);
  shutDown_.SubclassDlgItem(kShutDownBox, this);
  logOutLabel_.SubclassDlgItem(kLogOutLabel, this);
  shutDownLabel_.SubclassDlgItem(kShutDownLabel, this);
  PlaceControls({kPrompt, kColumnLabel, kList, kGroupLabel, kLogOutLabel, kShutDownLabel, kLogOutBox, kShutDownBox,
                 kGroupBox, kVolume, kVolumeLabel, kDeselectAll, kSelectAll, kViewLog, IDOK, IDCANCEL, kHelpButton});
  SetButtonCaptions({IDOK, IDCANCEL, kHelpButton, kSelectAll, kDeselectAll, kViewLog}, IDOK);
  // The hotkeys are registered in every mode, also for buttons that are hidden later. That is why
  // CheckAll, OnViewLog and OnCancel test checkBoxes themselves.
  RegisterHotkey(kHelpButton, 6317, [this] { OnHelp(); });
  RegisterHotkey(IDOK, 6329, [this] { OnOK(); });
  RegisterHotkey(IDCANCEL, 6300, [this] { OnCancel(); });
  RegisterHotkey(kSelectAll, 6302, [this] { CheckAll(TRUE); });
  RegisterHotkey(kDeselectAll, 6301, [this] { CheckAll(FALSE); });
  RegisterHotkey(kViewLog, 6359, [this] { OnViewLog(); });
  logOut_.SetStyle(FALSE, 0);
  shutDown_.SetStyle(FALSE, 0);
}

void JobSelectionDialog::SetMinimumSize() {
  // The client minimum plus the frame.
  CRect outer, inner;
  GetWindowRect(&outer);
  GetClientRect(&inner);
  // The frame is taken as equally wide on both sides. With an outer size 8 wider and 31 higher
  // than the client area, border is 4, the minimum width 513 and the minimum height 220 + 27 =
  // 247.
  const int border = (outer.Width() - inner.Width()) / 2;
  minWidth_ = 509 + border;
  minHeight_ = 220 + (outer.Height() - inner.Height() - border);
}

void JobSelectionDialog::HideGroupsOfOtherModes() {
  // The log-out group only in mode 1 where shutting down is allowed; the volume in modes 0 and 5.
  if (!(mode == 1 && !shutdownForbidden_))
    for (int id : std::initializer_list<int>{kGroupBox, kGroupLabel, kLogOutLabel, kShutDownLabel, kLogOutBox, kShutDownBox}) Hide(id);
  if (mode == 0 || mode == 5)
    SetText(kVolumeLabel, LoadStr(6078));
  else
    for (int id : std::initializer_list<int>{kVolumeLabel, kVolume}) Hide(id);
}

void JobSelectionDialog::SetTitleAndColumns(const std::vector<SourcePathRecord*>& jobs) {
  const ModeTexts& texts = TextsOf(mode);
  SetWindowText(LoadStr(texts.title));
  if (mode == 9)
    SetText(kPrompt, IntToString(count) + " " + LoadStr(1110));
  else
    SetText(kPrompt, LoadStr(texts.prompt));
  if (JobMode(mode)) {
    // Mode 0 also considers the old jobs, so one identifier among them is enough to give the list
    // its second column.
    std::vector<SourcePathRecord*> all = jobs;
    if (mode == 0)
      for (SourcePathRecord* old : host_.OldJobs()) all.push_back(old);
    withIdentifier_ = AnyIdentifier(all);
    list_.SetColumnTitles(withIdentifier_ ? LoadStr(6103) + "\t" + LoadStr(6102) : LoadStr(6102));
    list_.DefaultColumnWidth = withIdentifier_ ? 140 : 200;
    list_.MinColumnWidth = 50;
    list_.StretchColumn = withIdentifier_ ? 1 : 0;
  } else if (mode == 4) {
    list_.SetColumnTitles(LoadStr(6104));
    list_.DefaultColumnWidth = 80;
  } else if (mode == 5) {
    list_.SetColumnTitles(LoadStr(6105));
    list_.DefaultColumnWidth = 80;
    list_.MinColumnWidth = 40;
  } else if (mode == 9) {
    list_.SetColumnTitles(LoadStr(6106));
    // Has to happen before the next statement and before FinishButtonsAndList, which both decide
    // by checkBoxes.
    checkBoxes = FALSE;
  }
  // The list's own mode is the number of boxes per row: 0 for none, 2 in mode 1, otherwise 1.
  list_.mode = !checkBoxes ? 0 : mode == 1 ? 2 : 1;
}

int JobSelectionDialog::ArrangeTwoBoxRows() {
  // Two check boxes per row: run the job, and make a full backup.
  list_.SetItemHeight(0, kTwoLineRowHeight);
  list_.HeaderStripMarks = TRUE;
  SetTexts({{kColumnLabel, 6081}, {kGroupLabel, 6082}, {kLogOutLabel, 6083}, {kShutDownLabel, 6084}});
  logOutLabel_.SetCheckBox(&logOut_);
  shutDownLabel_.SetCheckBox(&shutDown_);
  MoveBy(kList, 0, 8);
  FillJobRows(false);
  if (!shutdownForbidden_) extraBottom_ = kMode1ExtraBottom;
  // Six rows fit without growth and at most eight more are allowed for. Ten rows give 4 * 16 = 64
  // and twenty give 8 * 16 = 128, plus the 40 of the log-out group where it is shown.
  return std::clamp(list_.GetCount() - kRowsWithoutGrowth, 0, kMaxGrowRows) * kGrowPerRow + extraBottom_;
}

void JobSelectionDialog::ArrangeFailedFiles() {
  // The files a restore could not bring back, with their errors.
  CRect r;
  GetWindowRect(&r);
  // Only widens: a window that is already 700 or more keeps its width.
  if (r.Width() < 700) SetWindowPos(nullptr, 0, 0, 700, r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  list_.SetColumnWidth(0, 350);
  list_.SetColumnWidth(1, 140);
  // The label takes the width of the smallest window and as many lines as it needs.
  const CRect prompt = ControlRect(kPrompt);
  MyCString label = LoadStr(1111);
  IndentAndFitText(label, minWidth_ - prompt.left - 15, 0);
  // The measured height moves everything below the label. A text measured at 65 gives 60: the
  // label becomes 80 high, the list moves down by 60 and the minimum height grows by 40.
  const int textHeight = GetMultiLineTextHeight(label) - 5;
  const CRect labelRect = ControlRect(kColumnLabel);
  MoveControl(kColumnLabel, CRect(prompt.left, labelRect.top, prompt.left + labelRect.Width(), labelRect.top + textHeight + 20));
  SetText(kColumnLabel, label);
  MoveBy(kList, 0, textHeight);
  minHeight_ += textHeight - 20;
  if (lines)
    for (POSITION p = lines->GetHeadPosition(); p;) list_.AddRow(lines->GetNext(p), FALSE);
}

int JobSelectionDialog::ArrangeOtherModes(const std::vector<SourcePathRecord*>& jobs) {
  // Their prompts may need two lines: the prompt takes the hidden column label's room, down to the
  // list.
  Hide(kColumnLabel);
  const CRect prompt = ControlRect(kPrompt), list = ControlRect(kList);
  // The prompt is only ever extended, to 2 pixels above the list. A prompt that already reaches
  // that far stays as it is.
  if (list.top - 2 > prompt.bottom) MoveControl(kPrompt, CRect(prompt.left, prompt.top, prompt.right, list.top - 2));
  if (mode == 0) {
    archiveJobs_.Fill(withIdentifier_);
  } else if (mode == 2 || mode == 3) {
    // Coming from another mode, all jobs start selected. Opened again in the same mode, the list
    // shows what was selected before.
    if (mode != g_lastMode)
      for (SourcePathRecord* job : jobs) job->Selected = 1;
    FillJobRows(false);
  } else if (mode == 4) {
    list_.SetColumnMargin(0, 10);
    if (IsGermanDateDisplay()) list_.SetColumnNumeric(0, TRUE);
    // Rows are added in array order, so item number i stands for dates[i]. OnOK relies on this
    // when it removes the unticked dates.
    if (dates)
      for (int i = 0; i < dates->GetCount(); ++i) list_.AddRow(FormatDateForDisplay(dates->GetAt(i)), FALSE);
  } else if (mode == 5) {
    list_.SetColumnMargin(0, 10);
    if (IsGermanDateDisplay()) list_.SetColumnNumeric(0, TRUE);
    list_.SetColumnRightAlign(1, TRUE);
    archiveDays_.Fill();
  } else if (mode == 8) {
    AwaitBackupsCheck(host_);
    FillJobRows(true);
    return std::clamp(list_.GetCount() - kRowsWithoutGrowth, 0, kMaxGrowRows) * kGrowPerRow;
  }
  return 0;
}

void JobSelectionDialog::KeepOnScreen() {
  // A window grown below the screen's last 30 pixels moves up by the overshoot.
  if (QWidget* w = GetWidget(); w && w->screen()) {
    // On a screen whose last row is 1079, lowest is 1049. A window from 300 to 1100 overshoots by
    // 51 and moves up to 249; the top never goes above 0, even if the bottom then stays too low.
    const int lowest = w->screen()->geometry().bottom() - 30;
    CRect r;
    GetWindowRect(&r);
    if (r.bottom > lowest)
      SetWindowPos(nullptr, r.left, std::max(0, r.top - (r.bottom - lowest)), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void JobSelectionDialog::FinishButtonsAndList() {
  // The buttons of the mode; the list; the layout.
  if (!checkBoxes) {
    for (int id : std::initializer_list<int>{kSelectAll, kDeselectAll, IDCANCEL}) Hide(id);
  } else {
    Hide(kViewLog);
  }
  list_.Init(this);
  if (QWidget* w = GetWidget()) w->setMinimumSize(minWidth_, minHeight_);
  CRect client(0, 0, 0, 0);
  GetClientRect(&client);
  // Until here OnSize does nothing, so the size changes made during setup do not lay out a
  // half-built window. The explicit call then does it once for the final size.
  laidOut_ = true;
  Layout(client.Width(), client.Height());
}

// The same minimum that the widget received, including what mode 9 added for its label.
void JobSelectionDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMinTrackSize.x = minWidth_;
  info->ptMinTrackSize.y = minHeight_;
  info->ptMaxTrackSize.x = 9999;
  info->ptMaxTrackSize.y = 9999;
}

void JobSelectionDialog::OnDestroy() {
  // The registered callbacks hold this dialog's address, so they are withdrawn before the window
  // is torn down.
  checkNotices_.Release();
  if (g_current == this) g_current = nullptr;
  CMyDialog::OnDestroy();
}

// Adds one row per job and one entry to rowJobs_ in step, so that item number n belongs to
// rowJobs_[n]. OnOK and OkRunMasks depend on this, so a job must not be skipped in only one of the
// two.
void JobSelectionDialog::FillJobRows(bool allChecked) {
  rowJobs_.clear();
  for (SourcePathRecord* job : host_.Jobs()) {
    bool checked = false;
    if (mode == 1) {
      checked = job->Active != 0;
      // The full-backup plan may have changed since the jobs were loaded.
      job->FullBackupNext = JobConfiguration::ReadStoredRunValues(job->JobNumber).fullBackupNext;
      // Read from the store: what the user then ticks is the change a save writes.
      JobConfig().NoteStoredFullBackupNext(job->JobNumber, job->FullBackupNext);
    } else if (allChecked) {
      job->Selected = 1;
      checked = true;
    } else {
      checked = job->Selected != 0;
    }
    const int row = list_.AddRow(JobRowText(*job, withIdentifier_), checked);
    if (mode == 1 && job->FullBackupNext) list_.SetSecondCheck(row, TRUE);
    // A job that can't be selected is still listed, but unticked and locked. Its Selected value
    // may be 1 at this point; OK writes 0 because it reads the list.
    if (mode == 2 && !job->Selectable) {
      list_.SetCheck(row, FALSE);
      list_.SetItemDimmed(row, TRUE);
      list_.SetCheckDisabled(row, TRUE);
    }
    rowJobs_.push_back(job);
  }
}

void JobSelectionDialog::ShowVolume(long long kb) {
  volumeShown_ = kb;
  // The formatter gets an int, so larger volumes are capped: 3,000,000,000 KB is shown as
  // 2,147,483,647 KB. volumeShown_ keeps the full number.
  SetText(kVolume, FormatSizeKB(static_cast<int>(std::min<long long>(kb, 0x7FFFFFFF))));
}

void JobSelectionDialog::Refresh() {
  // The helpers can set ticks and marks through the list view, and the notices of such changes may
  // lead back here. The flag ends that circle.
  if (inRefresh_) return;
  inRefresh_ = true;
  if (mode == 5) archiveDays_.MarksChanged();
  else if (mode == 0) archiveJobs_.CheckChanged();
  inRefresh_ = false;
}

void JobSelectionDialog::CheckAll(BOOL value) {
  if (!checkBoxes) return;
  std::vector<int> numbers;
  for (int line = 0; line < list_.GetCount(); ++line) {
    // Dimmed rows are passed over, so "select all" can't tick a job that FillJobRows locked.
    if (!list_.HasCheckBox(line) || list_.IsItemDimmed(line)) continue;
    list_.SetCheck(line, value);
    numbers.push_back(list_.GetItemNumber(line));
  }
  // Mode 0 receives all changed item numbers in one call. Of the other modes, only mode 5 does
  // anything in Refresh.
  if (mode == 0) archiveJobs_.AllSet(numbers, value != FALSE);
  else Refresh();
}

void JobSelectionDialog::OnShutdownChoice(UINT id) {
  const bool logOutBox = static_cast<int>(id) == kLogOutBox;
  CCheckButton& own = logOutBox ? logOut_ : shutDown_;
  CCheckButton& other = logOutBox ? shutDown_ : logOut_;
  // The clicked box flips and the other is cleared, so at most one is ticked and both may be off.
  // With log out ticked, a click on shut down moves the tick there, and a second click removes it.
  own.Toggle();
  other.SetCheck(FALSE);
}

void JobSelectionDialog::OnViewLog() {
  if (!checkBoxes) host_.ShowRecoveryLog();
}

// Pairs each job's present state with its two ticks and passes the whole set on in one call.
// Returns true only when the masks were written, which is what lets OnOK close the dialog.
bool JobSelectionDialog::OkRunMasks() {
  std::vector<RunMaskJob> run;
  for (size_t n = 0; n < rowJobs_.size(); ++n) {
    const int line = list_.FindItemNumber(static_cast<int>(n));
    RunMaskJob j;
    j.active = rowJobs_[n]->Active != 0;
    j.fullBackupNext = rowJobs_[n]->FullBackupNext != 0;
    j.run = list_.GetCheck(line) != FALSE;
    j.fullBackup = list_.GetSecondCheck(line) != FALSE;
    run.push_back(j);
  }
  switch (WriteRunMasks(run)) {
    case RunMasksResult::kWritten:
      return true;
    case RunMasksResult::kNothingSelected:
      SetMessageBoxWidth(280);
      // OK in the question leads back to the list, any other answer closes the dialog as
      // cancelled. The function returns false either way, so OnOK does not end it a second time
      // with IDOK.
      if (ShowMessageBox(this, LoadStr(5070), MB_OKCANCEL) != IDOK) EndDialog(IDCANCEL);
      return false;
    case RunMasksResult::kStoreFailed:
      // The dialog stays open with its ticks, so the user can try again or cancel.
      ShowMessageBox(this, LoadStr(5071) + "\n\n" + GetErrorText(GetLastError()), MB_OK | MB_ICONSTOP);
      return false;
  }
  return false;
}

void JobSelectionDialog::OnOK() {
  bool close = true;
  switch (mode) {
    case 0:
      close = archiveJobs_.Ok();
      break;
    case 1:
      close = OkRunMasks();
      break;
    case 2:
    case 3:
    case 8:
      for (size_t n = 0; n < rowJobs_.size(); ++n)
        rowJobs_[n]->Selected = list_.GetCheck(list_.FindItemNumber(static_cast<int>(n))) ? 1 : 0;
      break;
    case 4:
      // Runs from the end because RemoveAt shifts the later entries. With 1 and 3 of four dates
      // unticked, 3 goes first and index 1 still matches item number 1.
      if (dates)
        for (int i = dates->GetCount() - 1; i >= 0; --i)
          if (!list_.GetCheck(list_.FindItemNumber(i))) dates->RemoveAt(i);
      break;
    case 5:
      close = archiveDays_.Ok();
      break;
    default:
      break;
  }
  // A step above may already have ended the dialog, as OkRunMasks does after a refusal. The window
  // and the result are therefore checked before IDOK is set.
  if (close && GetSafeHwnd() && GetResult() == 0) EndDialog(IDOK);
}

void JobSelectionDialog::OnCancel() {
  // The list of the files a restore could not copy only informs: Escape closes it as OK does.
  if (mode == 9) {
    EndDialog(IDCANCEL);
    return;
  }
  // A dialog of another mode without check boxes can't be cancelled; its cancel button is hidden
  // and the hotkey ends here.
  if (!checkBoxes) return;
  if (mode == 0) archiveJobs_.Cancel();
  EndDialog(IDCANCEL);
}

void JobSelectionDialog::OnSize(UINT, int cx, int cy) {
  if (laidOut_) Layout(cx, cy);
}

void JobSelectionDialog::Layout(int w, int h) {
  const auto place = [this](int id, int x, int y, int cw, int ch) {
    if (CWnd* c = GetDlgItem(id); c && !hidden_.count(id)) c->MoveWindow(x, y, cw, ch);
  };
  const int top = h - extraBottom_ - 34;
  if (checkBoxes) {
    // Five buttons of 81 and the fixed 14 make 419, and the rest is shared among six gaps of at
    // most 60. At a width of 719 the gap is 50: the buttons start at 64, 195, 326, 457 and 588,
    // and 50 remain on the right.
    const int s = std::min(60, (w - 419) / 6);
    place(kSelectAll, s + 14, top, 81, 20);
    place(kDeselectAll, 2 * s + 95, top, 81, 20);
    place(kHelpButton, 3 * s + 176, top, 81, 20);
    place(IDCANCEL, 4 * s + 257, top, 81, 20);
    place(IDOK, 5 * s + 338, top, 81, 20);
  } else {
    const int s = std::min(100, (w - 257) / 4);
    place(kHelpButton, s + 14, top, 81, 20);
    place(kViewLog, 2 * s + 95, top, 81, 20);
    place(IDOK, 3 * s + 176, top, 81, 20);
  }
  // Only the right and bottom edges are set anew. Left and top are read back, which preserves the
  // shifts made by modes 1 and 9. In modes 0 and 5 the list ends 26 pixels higher to leave room
  // for the volume line.
  CRect r;
  list_.GetWindowRect(&r);
  ScreenToClient(&r);
  r.right = w - 20;
  r.bottom = h - extraBottom_ - (mode == 0 || mode == 5 ? 74 : 48);
  // In a window too low for the list, its last valid rectangle is kept.
  if (r.bottom > r.top) list_.MoveWindow(&r);
  if (mode == 0 || mode == 5)
    for (int id : std::initializer_list<int>{kVolumeLabel, kVolume}) {
      CWnd* c = GetDlgItem(id);
      CRect cr;
      c->GetWindowRect(&cr);
      ScreenToClient(&cr);
      place(id, cr.left, h - 65, cr.Width(), cr.Height());
    }
  if (mode == 9) {
    CWnd* c = GetDlgItem(kColumnLabel);
    CRect cr;
    c->GetWindowRect(&cr);
    ScreenToClient(&cr);
    // The label follows the window up to a right edge of 800. With its left edge at 30 it is 660
    // wide in a 700 wide window, and 770 wide from 810 on.
    place(kColumnLabel, cr.left, cr.top, (w >= 810 ? 800 : w - 10) - cr.left, cr.Height());
  }
  // The group uses the strip that extraBottom_ keeps free. With 40 reserved, the buttons end at h
  // - 54 and the group box starts at h - 49.
  if (mode == 1 && extraBottom_ > 0) {
    const auto moveTop = [&](int id, int y) {
      CWnd* c = GetDlgItem(id);
      CRect cr;
      c->GetWindowRect(&cr);
      ScreenToClient(&cr);
      place(id, cr.left, y, cr.Width(), cr.Height());
    };
    moveTop(kGroupBox, h - 49);
    moveTop(kLogOutBox, h - 38);
    moveTop(kShutDownBox, h - 38);
    moveTop(kGroupLabel, h - 34);
    moveTop(kLogOutLabel, h - 34);
    moveTop(kShutDownLabel, h - 34);
  }
}

}  // namespace pages
