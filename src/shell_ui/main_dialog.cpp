/*
 * Builds and runs the job list page of the main window. OnInitDialog connects the dialog to the
 * shell, makes the list and its buttons, fills the list from the job store and starts timers and
 * watchers. Commands from buttons, keys and the list go to two helpers: jobCommands_ changes
 * stored jobs, while jobs_ handles the job settings window and moves of the selection. Both reach
 * back into the dialog through the two view classes defined here. FillJobList rebuilds the rows
 * from the store and then brings buttons and tabs into line. The list holds one row more than
 * there are jobs, the final "..", and the row arithmetic rests on that.
 */
#include "shell_ui/main_dialog.h"

#include <QTimer>


#include "base/message_box.h"
#include "config_io/config_file.h"
#include "fileio/file_queries.h"
#include "fileio/job_paths.h"
#include "base/error_texts.h"
#include "base/path_strings.h"
#include "fileio/screen_paths.h"
#include "fileio/trace.h"
#include "interop/companion.h"
#include "interop/config_semaphore.h"
#include "interop/window_messages.h"
#include "platform/errors/errors.h"
#include "platform/resources/control_styles.h"
#include "platform/ui/wait_cursor.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/registry_access.h"
#include "settings/registry_keys.h"
#include "shell/config_reload.h"
#include "shell/job_keys.h"
#include "shell_ui/job_tab_row.h"
#include "shell_ui/name_input_dialog.h"
#include "shell_ui/page_frame.h"
#include "toolkit/bubble_help.h"
#include "toolkit/control_notify.h"
#include "toolkit/drive_notices.h"
#include "toolkit/edit_controls.h"
#include "toolkit/help_topics.h"
#include "toolkit/owner_list_box.h"

namespace {

constexpr int kWideListOption = 5;  // GenFlags option: the wide job list
// Pixels by which the list's left edge moves between the two widths; the right edge stays where it
// is.
constexpr int kWideShift = 140;
// Text of the extra last row, which stands for no job.
constexpr const char* kDots = "..";

// Bubble help ids of the tabs, paired by index with tabButtons_, so the order here must follow the
// order set in the constructor.
constexpr int kTabBubbles[] = {1171, 1122, 1123, 1124, 1125, 1126, 5099};

// The row text of a job: identifier, source and destination, separated by tabs.
MyCString RowText(const SourcePathRecord& job) {
  // The tabs split the text into the list's columns. The identifier has to stay first, because
  // Init and OnRenameJob hide and show it as column 0.
  return job.Bezeichnung + "\t" + ScreenPathOf(job.SourcePath) + "\t" + ScreenPathOf(job.DestPath);
}

}  // namespace

// ---- the list

CJobListBox::CJobListBox() {
  // UpdateJobButtons tells ".." from a job by its position alone, so that row must stay last
  // however the list is sorted.
  LastLineFixed = TRUE;
  DefaultColumnWidth = 200;
  MinColumnWidth = 40;
  StretchColumn = 1;
  NoWindowSize = TRUE;
  mode = 1;
  stripOnly = TRUE;
}

void CJobListBox::Init(CMainDialog* dialog) {
  SetColumnTitles(LoadStr(CMainDialog::kColumnTitles));
  SetColumnWidth(0, 70);
  // The identifier column takes up room only if at least one job has an identifier. OnRenameJob
  // brings it back when the first one is given.
  const bool identifiers =
      JobConfig().FindJob([](const SourcePathRecord& job) { return !job.Bezeichnung.IsEmpty(); }) >= 0;
  if (!identifiers) ShowColumn(0, FALSE);
  WDataListBox::Init(dialog);
}

// ---- the dialog

BEGIN_MESSAGE_MAP(CMainDialog, CPageBase)
  ON_COMMAND(kNewId, jobs_.OpenNew)
  ON_COMMAND(kRenameId, OnRenameJob)
  ON_COMMAND(kDeleteId, OnDeleteJob)
  ON_COMMAND(kOrderId, OnRestoreJobOrder)
  ON_COMMAND_RANGE(kUpId, kDownId, jobs_.MoveSelected)
  ON_CONTROL_RANGE(BN_DOUBLECLICKED, kUpId, kDownId, jobs_.MoveSelected)
  ON_COMMAND_RANGE(kExtendId, kCollapseId, OnListWidth)
  ON_COMMAND_RANGE(JobWindowController::kFirstJobTabId, JobWindowController::kLastJobTabId, jobs_.OpenTab)
  ON_COMMAND_RANGE(kSimpleDeletionTabId, kSimpleDeletionTabId, jobs_.OpenTab)
  ON_COMMAND_RANGE(kPageLeftId, kPageLeftId, jobs_.OpenTab)
  ON_COMMAND_RANGE(kPageRightId, kPageRightId, jobs_.OpenTab)
  ON_COMMAND_RANGE(kPrevJobId, kPrevJobId, jobs_.StepSelection)
  ON_COMMAND_RANGE(kNextJobId, kNextJobId, jobs_.StepSelection)
  ON_COMMAND_RANGE(kTrayRestoreCommand, kShutdownCommand, OnTrayCommand)
  ON_MESSAGE(kTrayNotifyMessage, OnTrayNotify)
  ON_LBN_DBLCLK(kListId, OnOpenJob)
  ON_MESSAGE(kDataListSelectionChanged, OnListSelection)
  ON_MESSAGE(kDataListSorted, OnJobListSorted)
  ON_MESSAGE(kJobWindowClosedMessage, OnJobWindowClosedMessage)
  ON_WM_QUERYENDSESSION()
  ON_WM_ENDSESSION()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CMainDialog::CMainDialog(ConfigProgram& program, JobSettingsWindowMaker makeJobWindow)
    : CPageBase(kTemplate, kJobListPage),
      program_(program),
      services_(MakeMainDialogServices(*this)),
      timersView_(MakeMainDialogTimersView(*this)),
      timers_(*timersView_),
      requestsView_(MakeMainDialogRequestsView(*this)),
      requests_(program_.options, *requestsView_),
      jobCommandsView_(MakeJobListCommandsView(*this)),
      jobCommands_(program_.shell, *jobCommandsView_),
      jobWindowView_(MakeJobWindowView(*this)),
      jobs_(program_.shell, program_.options, jobCommands_, *jobWindowView_, std::move(makeJobWindow)) {
  titleBitmapId = kTitleBitmap;
  // The order must match kJobTabs and kTabBubbles: Button, OnCreate and LabelControls all pair
  // these tables with the buttons by index.
  tabButtons_ = {&jobListTab_, &pathsTab_, &exclusionTab_, &optionsTab_, &fullBackupTab_, &deletionTab_,
                 &simpleDeletionTab_};
}

CMainDialog::~CMainDialog() {
  // The pointer and the hooks are cleared only while the shell still points at this dialog's
  // services, so another set of services installed since then is left in place. The hooks set in
  // ConnectServices capture this dialog and could otherwise be called after it is gone.
  if (&program_.shell.Windows() == services_.get()) {
    program_.shell.SetWindows(nullptr);
    ConfigFile().reloadAfterLoad = nullptr;
    ConfigFile().jobSettingsDialogOpen = nullptr;
    ConfigFile().hasShutdownSchedule = nullptr;
  }
  endpoint_.Close();
}

// Finds the button object for a control id. An id found neither in the switch nor among the tabs
// yields the New button, so a caller cannot tell an unknown id from kNewId.
CImageButton& CMainDialog::Button(int id) {
  switch (id) {
    case kNewId: return newButton_;
    case kRenameId: return renameButton_;
    case kDeleteId: return deleteButton_;
    case kOrderId: return orderButton_;
    case kUpId: return upButton_;
    case kDownId: return downButton_;
    case kExtendId: return extendButton_;
    case kCollapseId: return collapseButton_;
    case kPageLeftId: return pageLeft_;
    case kPageRightId: return pageRight_;
    case kPrevJobId: return prevJob_;
    case kNextJobId: return nextJob_;
    default:
      for (size_t i = 0; i < std::size(kJobTabs); ++i)
        if (kJobTabs[i].id == id) return *tabButtons_[i];
      return newButton_;
  }
}

// Makes the tabs and arrows in code, at the places given by their tables, whereas the buttons
// handled in PlaceControls already exist in the dialog template. Returning -1 makes the creation
// of the window fail.
int CMainDialog::OnCreate(LPCREATESTRUCT cs) {
  if (CPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  for (size_t i = 0; i < std::size(kJobTabs); ++i) {
    const JobTabPlace& t = kJobTabs[i];
    tabButtons_[i]->Create(nullptr, t.name, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, JobTabRect(t), this, static_cast<UINT>(t.id));
    tabButtons_[i]->LoadBitmaps(FALSE);
  }
  // The order must match kJobArrows, which supplies name, place and id by index.
  CImageButton* arrows[] = {&pageLeft_, &prevJob_, &nextJob_, &pageRight_};
  for (size_t i = 0; i < std::size(kJobArrows); ++i) {
    const JobArrowPlace& a = kJobArrows[i];
    arrows[i]->Create(nullptr, a.name, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, JobArrowRect(a), this, static_cast<UINT>(a.id));
    arrows[i]->LoadBitmaps(FALSE);
  }
  // The picture beside the list starts visible or hidden according to the stored width. That is
  // why OnInitDialog later calls ShowListWidth without touching the picture.
  const BOOL wide = JobConfig().GetGenFlagOption(kWideListOption);
  widePicture_.Create("STATIC", "", WS_CHILD | SS_BITMAP | (wide ? static_cast<DWORD>(WS_VISIBLE) : 0u), CRect(98, 66, 98, 66), this,
                      kWidePictureId);
  if (wideBitmap_.LoadBitmap(kWidePictureId)) widePicture_.SetBitmap(&wideBitmap_);
  return 0;
}

// The order of steps matters. PlaceControls creates the list window, which Init, ShowListWidth and
// the filling in LoadPageData need; FillJobList does nothing without that window. The frame may be
// null, so what depends on it is guarded.
BOOL CMainDialog::OnInitDialog() {
  // The page size and the page table's entry of this dialog.
  if (frame) {
    const CPoint border = GetBorderOffset(this);
    frame->pageWidth = 701 + border.x;
    frame->pageHeight = 512 + border.y;
    frame->pages[kJobListPage] = this;
    frame->mainWindow = this;
  }
  CPageBase::OnInitDialog();
  ConnectServices();
  PlaceControls();
  // The pages kept when left are made in advance.
  CreateKeptPages();
  LabelControls();
  // PreTranslateMessage reads this for Up and Down: while it is FALSE, those keys go to the list
  // whichever control of this page has the focus.
  if (frame) frame->pageKeysEnabled = TRUE;
  SetTimer(kStartChecksTimer, 2200);
  if (frame && frame->startHidden) {
    SetTimer(kHiddenFlagTimer, 500);
    timers_.KeepHidden();
  }
  // The list and its stored column layout (WDataListBox_0102).
  list_.FormatId = kTemplate;
  list_.Init(this);
  // The list was placed at its narrow width, so a stored wide setting is applied here once. In the
  // narrow case nothing has to move, and hiding the Collapse button is enough.
  if (JobConfig().GetGenFlagOption(kWideListOption))
    ShowListWidth(true, false);
  else
    collapseButton_.ShowWindow(SW_HIDE);
  orderButton_.Refresh(FALSE, TRUE, FALSE);
  // With /B the browser opens 300 ms after the start.
  if (program_.options.openBrowserAtStart && frame && frame->hooks.showBackupBrowser)
    SetTimer(kBrowserAtStartTimer, 300);
  else if (frame)
    frame->browserActive = false;
  LoadPageData();
  // The check boxes of the list reach the dialog while it shows the list itself; a tick in
  // another window's list (a job selection over the page) is that window's own.
  checkNotices_ = program_.shell.controlNotices.Register(
      kCheckChangeNotice, kCheckChangeNotice, [this](int, int row, int checked) {
        // The notice carries the row as shown. GetItemNumber turns it into the stored job number,
        // which differs from the row once the list is sorted by a column.
        if (row >= 0 && row < list_.GetCount()) jobCommands_.SetActive(list_.GetItemNumber(row), checked != 0);
      },
      [this] {
        return ControlNoticeSender() == &list_ && frame && frame->currentPage == kJobListPage && !jobs_.WindowOpen() &&
               IsWindowVisible();
      });
  // The tray icon, with the option on; a notification area that goes away brings a window
  // hidden into it back.
  if (JobConfig().GetGenFlagOption(GENFLAG_TRAY_ICON)) program_.activity.SetActivityBits(ACTIVITY_TRAY_ICON, TRUE);
  trayArea_ = std::make_unique<platform::ui::TrayAreaWatch>([this](bool present) {
    // HideList hides this dialog while the job settings window is open, so a hidden page does not
    // then mean that the program sits in the tray, and nothing may be restored.
    if (present || !frame || jobs_.WindowOpen() || frame->browserShown || frame->ended) return;
    // Before another page has been shown there may be no current page window; this dialog stands
    // in for it.
    const CPageBase* shown = frame->currentPageWindow ? frame->currentPageWindow : this;
    if (!shown->IsWindowVisible()) OnTrayCommand(kTrayRestoreCommand);
  });
  SetTimer(kPageFocusTimer, 100);
  SetTimer(kColumnLayoutTimer, 100);
  // Drives that come and go reach the windows that show drives, with the masks of the change.
  if (!program_.options.portableMode)
    driveWatcher.Start([](const DriveChange& change) { PostDriveChange(change.removed, change.added); });
  return TRUE;
}

void CMainDialog::ConnectServices() {
  // The shell's services reach the program's windows through this dialog while it exists.
  program_.shell.SetWindows(services_.get());
  // A configuration loaded while the window runs (Load on the General settings page) is taken
  // over by every open window through the main window's reload.
  InstallReloadAfterLoad(program_.shell);
  // A load is refused while the job settings window is open, and notes whether a shut-down
  // schedule existed before it (the reload's notice about the shut-down icon).
  ConfigFile().jobSettingsDialogOpen = [this] { return jobs_.WindowOpen(); };
  // Without a frame, or without its hook, the answer is true: an unknown state counts as an
  // existing schedule.
  ConfigFile().hasShutdownSchedule = [this] {
    return !frame || !frame->hooks.hasShutdownSchedule || frame->hooks.hasShutdownSchedule(TRUE);
  };
  // The tray icon's mouse events come here.
  trayIcon_.SetNotificationWnd(this, kTrayNotifyMessage);
  program_.shell.SetTray(&trayIcon_);
}

void CMainDialog::PlaceControls() {
  // The list is made here.
  CRect listRect(257, 210, 686, 384);
  list_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_OWNERDRAWFIXED |
                   LBS_NOTIFY,
               listRect, this, kListId);
  struct Placed {
    int id;
    CImageButton* button;
  } placed[] = {{kNewId, &newButton_},   {kRenameId, &renameButton_}, {kDeleteId, &deleteButton_},
                {kOrderId, &orderButton_}, {kUpId, &upButton_},       {kDownId, &downButton_},
                {kExtendId, &extendButton_}, {kCollapseId, &collapseButton_}};
  // SubclassDlgItem ties the button object to its template control first, so PlaceControl receives
  // a button that already has a window.
  for (const Placed& p : placed) {
    p.button->SubclassDlgItem(static_cast<UINT>(p.id), this);
    PlaceControl(p.id, p.button);
  }
  PlaceControl(kListId, &list_);
  // Hot keys: the letters of New, Name and Delete, Help and Close, without Alt too.
  RegisterHotkey(kNewId, 6327, [this] { jobs_.OpenNew(); });
  RegisterHotkey(kRenameId, 6355, [this] { OnRenameJob(); });
  RegisterHotkey(kDeleteId, 6321, [this] { OnDeleteJob(); });
  RegisterHotkey(kHelpButtonId, 6317, [this] { OnHelp(); }, {}, TRUE);
  RegisterHotkey(kCloseButtonId, 6309, [this] { OnCloseCommand(); }, {}, TRUE);
  plainKeyHotkeys = TRUE;
}

void CMainDialog::LabelControls() {
  // The arrows' texts and bubble help.
  for (CImageButton* arrow : {static_cast<CImageButton*>(&pageLeft_), static_cast<CImageButton*>(&prevJob_),
                              static_cast<CImageButton*>(&nextJob_), static_cast<CImageButton*>(&pageRight_)}) {
    arrow->SetText(0);
    arrow->SetHelp(this, arrow->GetDlgCtrlID());
  }
  extendButton_.SetText(0);
  collapseButton_.SetText(0);
  // Captions and bubble help; the tab of this page and the group button of the backup jobs lead
  // here and are disabled.
  for (size_t i = 0; i < tabButtons_.size(); ++i) {
    tabButtons_[i]->SetText(0);
    tabButtons_[i]->SetHelp(this, kTabBubbles[i]);
  }
  jobListTab_.EnableWindow(FALSE);
  newButton_.SetText();
  renameButton_.SetText();
  deleteButton_.SetText();
  // Text 1 belongs to the stored order and text 0 to a list sorted by a column; OnJobListSorted
  // and OnRestoreJobOrder switch between them.
  orderButton_.SetText(1);
  upButton_.SetText(0);
  downButton_.SetText(0);
  GroupButtonOf(1).EnableWindow(FALSE);
  list_.SetHelp(this, kListId);
  newButton_.SetHelp(this, kNewId);
  // The help id differs from the control id here, unlike for the buttons around it.
  renameButton_.SetHelp(this, 3968);
  deleteButton_.SetHelp(this, kDeleteId);
  orderButton_.SetHelp(this, kOrderId);
  upButton_.SetHelp(this, kUpId);
  downButton_.SetHelp(this, kDownId);
  extendButton_.SetHelp(this, kExtendId);
  collapseButton_.SetHelp(this, kCollapseId);
}

void CMainDialog::CreateKeptPages() {
  if (!frame) return;
  for (int page : {0, 20, 21, 22, 30, 31, 32, 40, 42}) {
    // Pages that are not kept when left, and pages already in the table, are passed over. If
    // CreatePage fails, the entry simply stays null and the loop goes on with the next page.
    if (!KeepPageWhenLeft(page, frame->portable) || frame->pages[static_cast<size_t>(page)]) continue;
    CPageBase* made = nullptr;
    if (CreatePage(&made, page, frame)) frame->pages[static_cast<size_t>(page)] = made;
  }
}

// Brings the page into line with the stored configuration: first the rows, then the template of
// new jobs, which draws on the first job, and then the buttons and tabs.
void CMainDialog::LoadPageData() {
  FillJobList();
  jobs_.ReloadTemplate();
  RefreshJobControls();
}

// Rebuilds the rows from the store. It can be called before the list window exists and then does
// nothing.
void CMainDialog::FillJobList() {
  if (!list_.GetSafeHwnd()) return;
  // Scroll position and selection are read before the rows are removed, since both would be lost
  // with them.
  const int top = list_.GetTopIndex();
  // The selection is kept by stored number and not by row, because a sorted list shows a job at a
  // different row. With nothing selected, number 0 is taken.
  int selected = list_.GetSelectedNumber();
  if (selected < 0) selected = 0;
  list_.RemoveAllRows();
  // Rows are added in store order, so a row's number equals the job's index; the check box handler
  // relies on this when it passes the number on. The loop runs over a snapshot and not over the
  // live job list.
  for (const SourcePathRecord& job : JobConfig().JobsSnapshot()) list_.AddRow(RowText(job), job.Active ? TRUE : FALSE);
  list_.AddRow(kDots, FALSE);
  // Keeps the selection inside a list that has become shorter. With three jobs ".." has number 3;
  // after one is deleted the count, ".." included, is 3, so 3 becomes 2, which is ".." again.
  if (selected >= list_.GetCount()) selected = list_.GetCount() - 1;
  list_.SelectNumber(selected);
  SetTimer(kListPaintTimer, 10);
  // Set after the selection, so that the former scroll position has the last word.
  if (top >= 0) list_.SetTopIndex(top);
  RefreshJobControls();
}

// Enables the buttons and arrows for the selected row. The count includes "..": with three jobs n
// is 4, rows 0 to 2 are jobs and row 3 is "..". A selection of -1 means none.
void CMainDialog::UpdateJobButtons() {
  const int n = list_.GetCount();
  const int s = list_.GetCurSel();
  const BOOL onJob = s >= 0 && s < n - 1;
  // Moving takes at least two jobs, hence n > 2, and the stored order: in a sorted list the row
  // above is not necessarily the job before it in the copy order.
  const BOOL movable = n > 2 && StoredOrder();
  upButton_.EnableWindow(onJob && movable && s > 0);
  // The last job is at row n - 2 and has only ".." below it. With n = 4, row 1 can move down and
  // row 2 cannot.
  downButton_.EnableWindow(onJob && movable && s < n - 2);
  renameButton_.EnableWindow(onJob);
  deleteButton_.EnableWindow(onJob);
  // These arrows step through the rows, ".." included: from ".." the previous arrow leads back to
  // the last job, and from the last job the next arrow leads to "..".
  prevJob_.EnableWindow(n > 2 && s > 0);
  nextJob_.EnableWindow(n > 2 && s < n - 1);
  // The page arrows are off on ".." but stay on while nothing is selected, since -1 is below n -
  // 1.
  pageLeft_.EnableWindow(s < n - 1);
  pageRight_.EnableWindow(s < n - 1);
}

// Shows either the full backup and deletion tabs or the simple deletion tab, following the
// selected job's SimpleMode.
void CMainDialog::UpdateJobTabs() {
  const int job = jobs_.SelectedJob();
  // With no job selected, or if its record can't be copied, simpleDeletionTabs_ keeps its value,
  // so the tabs stay as they were for the job shown before.
  if (list_.GetCount() > 1 && job >= 0) {
    if (std::optional<SourcePathRecord> record = JobConfig().JobCopy(job)) simpleDeletionTabs_ = record->SimpleMode;
  }
  fullBackupTab_.ShowWindow(simpleDeletionTabs_ ? SW_HIDE : SW_SHOW);
  deletionTab_.ShowWindow(simpleDeletionTabs_ ? SW_HIDE : SW_SHOW);
  simpleDeletionTab_.ShowWindow(simpleDeletionTabs_ ? SW_SHOW : SW_HIDE);
}

void CMainDialog::RefreshJobControls() {
  UpdateJobButtons();
  UpdateJobTabs();
}

// The job list's side of its commands.
class MainDialogJobCommandsView : public JobListCommandsView {
 public:
  explicit MainDialogJobCommandsView(CMainDialog& dialog) : dialog_(dialog) {}
  int Box(const MyCString& text, UINT flags) override {
    return ShowMessageBox(&dialog_, text, flags);
  }
  void StoreRefused(const MyCString& text) override { ShowMessageBox(&dialog_, text, MB_OK | MB_ICONSTOP); }
  // Asks for a job's name with the modal input dialog, which starts with the text passed in. The
  // text is changed only on OK; after any other answer the caller's string is untouched.
  bool AskName(MyCString* text) override {
    AppHelpContexts().PushHelpContext(CNameInputDialog::kTemplate, TRUE);
    CNameInputDialog input(&dialog_);
    input.shift = -160;
    input.prompt = LoadStr(CMainDialog::kRenamePrompt);
    input.text = *text;
    EnableBubbleHelp(FALSE);
    const INT_PTR answer = input.DoModal();
    EnableBubbleHelp(TRUE);
    // Help context and bubble help are put back before the answer is looked at, so a cancelled
    // dialog restores them as well.
    AppHelpContexts().PopHelpContext();
    if (answer != IDOK) return false;
    *text = MyCString(input.text);
    return true;
  }
  // Without a frame there is no browser to wait for, and the answer is false.
  bool BrowserWorking() override {
    return dialog_.frame && (dialog_.frame->BrowserScanning() || dialog_.frame->BrowserBusy());
  }
  // Refilling also renews the buttons and tabs, because FillJobList ends with RefreshJobControls.
  void JobsChanged() override { dialog_.FillJobList(); }

 private:
  CMainDialog& dialog_;
};

// Called from the dialog's constructor while the dialog is still being built. The view stores just
// the reference at that point and must not use the dialog's members there. The same holds for
// MakeJobWindowView.
std::unique_ptr<JobListCommandsView> MakeJobListCommandsView(CMainDialog& dialog) {
  return std::make_unique<MainDialogJobCommandsView>(dialog);
}

// The job list's side of the job settings window.
class MainDialogJobWindowView : public JobWindowView {
 public:
  explicit MainDialogJobWindowView(CMainDialog& dialog) : dialog_(dialog) {}
  PageFrame* Frame() const override { return dialog_.frame; }
  // Counts the ".." row too, so the number of jobs is one less.
  int ListRows() const override { return dialog_.list_.GetCount(); }
  int ListSelection() const override { return dialog_.list_.GetCurSel(); }
  int SelectedNumber() const override { return dialog_.list_.GetSelectedNumber(); }
  int NumberAtRow(int row) const override { return dialog_.list_.GetItemNumber(row); }
  bool ListInCopyOrder() const override { return dialog_.StoredOrder() != FALSE; }
  void SelectListRow(int row) override {
    dialog_.list_.SetCurSel(row);
    dialog_.list_.Invalidate(FALSE);
  }
  void SelectListNumber(int number) override { dialog_.list_.SelectNumber(number); }
  void FillList() override { dialog_.FillJobList(); }
  void UpdateButtons() override { dialog_.UpdateJobButtons(); }
  void UpdateTabs() override { dialog_.UpdateJobTabs(); }
  int Box(int textId, UINT flags, int hideNumber) override {
    return ShowMessageBox(&dialog_, LoadStr(static_cast<UINT>(textId)), flags, 0, hideNumber);
  }
  CWnd* Owner() override { return &dialog_; }
  void HideList() override { dialog_.ShowWindow(SW_HIDE); }
  void ListIsCurrentPage() override {
    if (dialog_.frame) dialog_.frame->currentPageWindow = &dialog_;
  }
  void ShowList() override {
    dialog_.ShowWindow(SW_SHOW);
    AppHelpContexts().HelpDialogId = CMainDialog::kTemplate;
  }
  void SwitchToPage(int page) override { dialog_.SwitchToPage(page); }
  void QuitProgram() override { dialog_.QuitProgram(FALSE, TRUE); }
  void StartRunPrograms() override {
    StartDisplayProgram(0);
    // A scheduler that is already running is left alone, so no second one is started from here. /W
    // is added when this program itself was started at logon.
    if (!IsSchedulerRunning())
      StartProgram("ChronoRun.exe", dialog_.program_.options.startedAtLogon ? "/C /W" : "/C");
  }

 private:
  CMainDialog& dialog_;
};

std::unique_ptr<JobWindowView> MakeJobWindowView(CMainDialog& dialog) {
  return std::make_unique<MainDialogJobWindowView>(dialog);
}

void CMainDialog::OnOpenJob() {
  // The job pages are numbered 11 to 16, and Open uses the page the frame remembers. A remembered
  // page below that range is raised to 11, while 14, say, stays.
  if (frame && frame->lastJobPage < 11) frame->lastJobPage = 11;
  if (jobs_.EnterRenames())
    OnRenameJob();
  else
    jobs_.Open(true);
}

// The second parameter tells whether the data are to be taken over. It is captured by value
// because Closed runs from the event loop, after this call has returned its 0 to the sender.
LRESULT CMainDialog::OnJobWindowClosedMessage(WPARAM, LPARAM commit) {
  // The window's own handler sent this: it goes once that handler has returned.
  QTimer::singleShot(0, [this, commit] { jobs_.Closed(commit != 0); });
  return 0;
}

// ---- rename, delete, move, switch on and off

void CMainDialog::OnRenameJob() {
  // Has to be read before the renaming: afterwards the new name would count itself, and the first
  // identifier could no longer be recognised.
  const bool anyIdentifier = JobListCommands::AnyIdentifier();
  // From here on Enter and a double click rename again, even if a job's settings were opened
  // before. This holds also when no job is selected or the input is cancelled.
  jobs_.Renaming();
  const int job = jobs_.SelectedJob();
  if (job < 0 || !jobCommands_.Rename(job)) return;
  // The first identifier of all makes column 0 visible, which Init had hidden.
  if (!anyIdentifier) list_.ShowColumn(0, TRUE);
}

void CMainDialog::OnDeleteJob() {
  if (jobCommands_.Delete(jobs_.SelectedJob())) UpdateJobButtons();
}

LRESULT CMainDialog::OnJobListSorted(WPARAM sorted, LPARAM) {
  orderButton_.SetText(sorted ? 0 : 1);
  orderButton_.Refresh(FALSE, TRUE, FALSE);
  // Up and Down work in the stored order only, so a change of sorting changes whether they are
  // available.
  UpdateJobButtons();
  return 0;
}

// Puts a list sorted by a column back into the copy order, which makes Up and Down available again
// where the selected row allows it. In the stored order already, there is nothing to do.
void CMainDialog::OnRestoreJobOrder() {
  if (StoredOrder()) return;
  orderButton_.SetText(1);
  list_.SortByColumn(-2);
  UpdateJobButtons();
}

void CMainDialog::OnListWidth(UINT id) {
  const bool wide = id == kExtendId;
  // Stops when the list already has the wanted width. ShowListWidth moves the edge relative to
  // where it is, so a second widening would shift it again: 257 to 117 and then to -23.
  if ((JobConfig().GetGenFlagOption(kWideListOption) != FALSE) == wide) return;
  JobConfig().SetGenFlagOption(kWideListOption, wide ? TRUE : FALSE);
  ShowListWidth(wide, true);
  SetTimer(kColumnLayoutTimer, 10);
}

// Swaps the Extend and Collapse buttons and moves the list's left edge. It must be called once per
// real change of width, as it does not check the current one. The picture is left alone when
// `picture` is false.
void CMainDialog::ShowListWidth(bool wide, bool picture) {
  (wide ? static_cast<CWnd&>(extendButton_) : collapseButton_).ShowWindow(SW_HIDE);
  if (picture) widePicture_.ShowWindow(wide ? SW_SHOW : SW_HIDE);
  CRect r;
  list_.GetWindowRect(&r);
  // GetWindowRect gives screen coordinates, but MoveWindow expects those of the parent, so the
  // rectangle is converted before the edge is shifted. A left edge at 257 goes to 117 when widened
  // and back to 257 when narrowed.
  ScreenToClient(&r);
  r.left += wide ? -kWideShift : kWideShift;
  list_.MoveWindow(&r);
  (wide ? static_cast<CWnd&>(collapseButton_) : extendButton_).ShowWindow(SW_SHOW);
}

LRESULT CMainDialog::OnListSelection(WPARAM, LPARAM) {
  // Both parts depend on the selection: the buttons on its row, the tabs on the job's mode.
  RefreshJobControls();
  return 0;
}

// Handles this page's keys before the controls see them. TRUE means the key is used up; other
// messages go on to the base class, as do all of them while another page is current or the frame
// is locked as busy.
BOOL CMainDialog::PreTranslateMessage(MSG* msg) {
  if (!frame || frame->currentPage != kJobListPage || frame->busyLock ||
      (msg->message != WM_KEYDOWN && msg->message != WM_SYSCHAR))
    return CPageBase::PreTranslateMessage(msg);
  // Only this page and its own controls: the windows it owns (the job settings, the name input)
  // keep their keys.
  CWnd* focus = CWnd::FromHandle(msg->hwnd);
  // The WS_CHILD test is needed because GetParent returns the owner for a popup window, so a
  // window owned by this dialog would otherwise pass as one of its controls.
  const bool ours = focus == this || (focus && (focus->GetStyle() & WS_CHILD) && focus->GetParent() == this &&
                                      focus != &simpleDeletionTab_);
  if (!ours) return CPageBase::PreTranslateMessage(msg);
  UINT key = static_cast<UINT>(msg->wParam);
  if (key >= 0x61 && key <= 0x7A) key -= 0x20;
  if (msg->message == WM_SYSCHAR) {
    // Of the Alt combinations only Alt+A is taken here; the others keep their usual handling.
    if (key != 'A') return CPageBase::PreTranslateMessage(msg);
    OnRenameJob();
    return TRUE;
  }
  switch (key) {
    case 'N': jobs_.OpenNew(); return TRUE;
    case 'A': OnRenameJob(); return TRUE;
    case 'D':
    case VK_DELETE: OnDeleteJob(); return TRUE;
    case VK_RETURN: OnOpenJob(); return TRUE;
    // Right leads from the list to 11, the first of the job pages.
    case VK_RIGHT: jobs_.OpenOnPage(11); return TRUE;
    // Left is swallowed, so neither the base class nor the list acts on it.
    case VK_LEFT: return TRUE;
    case VK_UP:
    case VK_DOWN:
      // With nothing selected, the first press of Up or Down just selects the top row and is used
      // up by that; later presses move from there. In an empty list the top row is "..".
      if (!jobs_.WindowOpen() && list_.GetCurSel() < 0) {
        list_.SetCurSel(0);
        RefreshJobControls();
        list_.SetFocus();
        return TRUE;
      }
      if (!frame->pageKeysEnabled || focus == &list_) {
        list_.SetFocus();
        // Calls CMyDialog directly and so passes over CPageBase's own key handling, leaving the
        // arrow key to the list, which has just been given the focus.
        return CMyDialog::PreTranslateMessage(msg);
      }
      return CPageBase::PreTranslateMessage(msg);
    default: return CPageBase::PreTranslateMessage(msg);
  }
}

