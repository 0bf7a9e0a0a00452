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
#include "toolkit/drive_notices.h"
#include "toolkit/edit_controls.h"
#include "toolkit/help_topics.h"
#include "toolkit/owner_list_box.h"

namespace {

constexpr int kWideListOption = 5;  // GenFlags option: the wide job list
constexpr int kWideShift = 140;
constexpr int kStartMessageBoxOffsetX = 30, kStartMessageBoxOffsetY = 80;
constexpr const char* kDots = "..";

constexpr int kTabBubbles[] = {1171, 1122, 1123, 1124, 1125, 1126, 5099};

// The job keeps its database in the default local folder (whose name ends in the marker).
BOOL HasDefaultDataPath(const SourcePathRecord& job) {
  return MatchesLocalDBPathPattern(MakeLocalDBPathPattern(&job), job.LocalDBPath);
}

// The row text of a job: identifier, source and destination, separated by tabs.
MyCString RowText(const SourcePathRecord& job) {
  return job.Bezeichnung + "\t" + ScreenPathOf(job.SourcePath) + "\t" + ScreenPathOf(job.DestPath);
}

}  // namespace

// ---- the list

CJobListBox::CJobListBox() {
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
  const bool identifiers =
      JobConfig().FindJob([](const SourcePathRecord& job) { return !job.Bezeichnung.IsEmpty(); }) >= 0;
  if (!identifiers) ShowColumn(0, FALSE);
  WDataListBox::Init(dialog);
}

// ---- the dialog

BEGIN_MESSAGE_MAP(CMainDialog, CPageBase)
  ON_COMMAND(kNewId, OnCommandNew)
  ON_COMMAND(kRenameId, OnCommandRename)
  ON_COMMAND(kDeleteId, OnCommandDelete)
  ON_COMMAND(kOrderId, OnRestoreJobOrder)
  ON_COMMAND(kUpId, OnJobUp)
  ON_BN_DOUBLECLICKED(kUpId, OnJobUp)
  ON_COMMAND(kDownId, OnJobDown)
  ON_BN_DOUBLECLICKED(kDownId, OnJobDown)
  ON_COMMAND(kExtendId, OnExtendList)
  ON_COMMAND(kCollapseId, OnCollapseList)
  ON_COMMAND_RANGE(1122, 1126, OnTab)
  ON_COMMAND(kSimpleDeletionTabId, OnTab4891)
  ON_COMMAND(kPageLeftId, OnPageLeft)
  ON_COMMAND(kPageRightId, OnPageRight)
  ON_COMMAND(kPrevJobId, OnPrevJob)
  ON_COMMAND(kNextJobId, OnNextJob)
  ON_COMMAND(kShutdownCommand, OnCommandShutdown)
  ON_COMMAND(kTrayRestoreCommand, OnTrayRestore)
  ON_COMMAND(kTrayBrowserCommand, OnTrayBrowser)
  ON_COMMAND(kTrayStartCopyCommand, OnTrayStartCopy)
  ON_COMMAND(kTrayHelpCommand, OnTrayHelp)
  ON_COMMAND(kTrayAboutCommand, OnTrayAbout)
  ON_MESSAGE(kTrayNotifyMessage, OnTrayNotify)
  ON_LBN_DBLCLK(kListId, OnListDoubleClick)
  ON_MESSAGE(kDataListSelectionChanged, OnListSelection)
  ON_MESSAGE(kDataListSorted, OnJobListSorted)
  ON_MESSAGE(kJobWindowClosedMessage, OnJobWindowClosedMessage)
  ON_MESSAGE(WM_QUERYENDSESSION, OnSessionQuery)
  ON_MESSAGE(WM_ENDSESSION, OnSessionEnd)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CMainDialog::CMainDialog(ConfigProgram& program, JobSettingsWindowMaker makeJobWindow)
    : CPageBase(kTemplate, kJobListPage),
      program_(program),
      makeJobWindow_(std::move(makeJobWindow)),
      timersView_(MakeMainDialogTimersView(*this)),
      timers_(*timersView_),
      jobCommandsView_(MakeJobListCommandsView(*this)),
      jobCommands_(program_.shell, *jobCommandsView_) {
  titleBitmapId = kTitleBitmap;
  tabButtons_ = {&jobListTab_, &pathsTab_, &exclusionTab_, &optionsTab_, &fullBackupTab_, &deletionTab_,
                 &simpleDeletionTab_};
  archiveHandling = program_.options.archiveHandling;
}

CMainDialog::~CMainDialog() {
  if (&program_.shell.Windows() == this) {
    program_.shell.SetWindows(nullptr);
    ConfigFile().reloadAfterLoad = nullptr;
    ConfigFile().jobSettingsDialogOpen = nullptr;
    ConfigFile().hasShutdownSchedule = nullptr;
  }
  endpoint_.Close();
  JobConfig().ReleaseScheduleRecords(templateSchedules_);
}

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

int CMainDialog::OnCreate(LPCREATESTRUCT cs) {
  if (CPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  for (size_t i = 0; i < std::size(kJobTabs); ++i) {
    const JobTabPlace& t = kJobTabs[i];
    tabButtons_[i]->Create(nullptr, t.name, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, JobTabRect(t), this, static_cast<UINT>(t.id));
    tabButtons_[i]->LoadBitmaps(FALSE);
  }
  CImageButton* arrows[] = {&pageLeft_, &prevJob_, &nextJob_, &pageRight_};
  for (size_t i = 0; i < std::size(kJobArrows); ++i) {
    const JobArrowPlace& a = kJobArrows[i];
    arrows[i]->Create(nullptr, a.name, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, JobArrowRect(a), this, static_cast<UINT>(a.id));
    arrows[i]->LoadBitmaps(FALSE);
  }
  const BOOL wide = JobConfig().GetGenFlagOption(kWideListOption);
  widePicture_.Create("STATIC", "", WS_CHILD | SS_BITMAP | (wide ? static_cast<DWORD>(WS_VISIBLE) : 0u), CRect(98, 66, 98, 66), this,
                      kWidePictureId);
  if (wideBitmap_.LoadBitmap(kWidePictureId)) widePicture_.SetBitmap(&wideBitmap_);
  return 0;
}

BOOL CMainDialog::OnInitDialog() {
  // 1. - 2. The page size and the page table's entry of this dialog.
  if (frame) {
    const CPoint border = GetBorderOffset(this);
    frame->pageWidth = 701 + border.x;
    frame->pageHeight = 512 + border.y;
    frame->pages[kJobListPage] = this;
    frame->mainWindow = this;
  }
  CPageBase::OnInitDialog();
  // The shell's services reach the program's windows through this dialog while it exists.
  program_.shell.SetWindows(this);
  // A configuration loaded while the window runs (Load on the General settings page) is taken
  // over by every open window through the main window's reload.
  InstallReloadAfterLoad(program_.shell);
  // A load is refused while the job settings window is open, and notes whether a shut-down
  // schedule existed before it (the reload's notice about the shut-down icon).
  ConfigFile().jobSettingsDialogOpen = [this] { return JobWindowOpen(); };
  ConfigFile().hasShutdownSchedule = [this] {
    return !frame || !frame->hooks.hasShutdownSchedule || frame->hooks.hasShutdownSchedule(TRUE);
  };
  // 5. The tray icon's mouse events come here.
  trayIcon_.SetNotificationWnd(this, kTrayNotifyMessage);
  program_.shell.SetTray(&trayIcon_);
  // 3. The controls on their places; the list is made here.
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
  for (const Placed& p : placed) {
    p.button->SubclassDlgItem(static_cast<UINT>(p.id), this);
    PlaceControl(p.id, p.button);
  }
  PlaceControl(kListId, &list_);
  // 4. Hot keys: the letters of New, Name and Delete, Help and Close, without Alt too.
  RegisterHotkey(kNewId, 6327, [this] { OnNewJob(); });
  RegisterHotkey(kRenameId, 6355, [this] { OnRenameJob(); });
  RegisterHotkey(kDeleteId, 6321, [this] { OnDeleteJob(); });
  RegisterHotkey(kHelpButtonId, 6317, [this] { OnHelp(); }, {}, TRUE);
  RegisterHotkey(kCloseButtonId, 6309, [this] { OnCloseCommand(); }, {}, TRUE);
  plainKeyHotkeys = TRUE;
  // 5. - 6. The arrows' texts and bubble help.
  for (CImageButton* arrow : {static_cast<CImageButton*>(&pageLeft_), static_cast<CImageButton*>(&prevJob_),
                              static_cast<CImageButton*>(&nextJob_), static_cast<CImageButton*>(&pageRight_)}) {
    arrow->SetText(0);
    arrow->SetHelp(this, arrow->GetDlgCtrlID());
  }
  extendButton_.SetText(0);
  collapseButton_.SetText(0);
  // 7. - 8. The pages kept when left are made in advance.
  CreateKeptPages();
  // 9. - 10. Captions and bubble help; the tab of this page and the group button of the backup
  // jobs lead here and are disabled.
  for (size_t i = 0; i < tabButtons_.size(); ++i) {
    tabButtons_[i]->SetText(0);
    tabButtons_[i]->SetHelp(this, kTabBubbles[i]);
  }
  jobListTab_.EnableWindow(FALSE);
  newButton_.SetText();
  renameButton_.SetText();
  deleteButton_.SetText();
  orderButton_.SetText(1);
  upButton_.SetText(0);
  downButton_.SetText(0);
  GroupButtonOf(1).EnableWindow(FALSE);
  list_.SetHelp(this, kListId);
  newButton_.SetHelp(this, kNewId);
  renameButton_.SetHelp(this, 3968);
  deleteButton_.SetHelp(this, kDeleteId);
  orderButton_.SetHelp(this, kOrderId);
  upButton_.SetHelp(this, kUpId);
  downButton_.SetHelp(this, kDownId);
  extendButton_.SetHelp(this, kExtendId);
  collapseButton_.SetHelp(this, kCollapseId);
  // 11. - 12.
  if (frame) frame->pageKeysEnabled = TRUE;
  SetTimer(kStartChecksTimer, 2200);
  if (frame && frame->startHidden) {
    SetTimer(kHiddenFlagTimer, 500);
    timers_.KeepHidden();
  }
  // 14. The list and its stored column layout (WDataListBox_0102).
  list_.FormatId = kTemplate;
  list_.Init(this);
  if (JobConfig().GetGenFlagOption(kWideListOption)) {
    CRect r;
    list_.GetWindowRect(&r);
    ScreenToClient(&r);
    r.left -= kWideShift;
    list_.MoveWindow(&r);
    extendButton_.ShowWindow(SW_HIDE);
    collapseButton_.ShowWindow(SW_SHOW);
  } else {
    collapseButton_.ShowWindow(SW_HIDE);
  }
  orderButton_.Refresh(FALSE, TRUE, FALSE);
  // 16. With /B the browser opens 300 ms after the start.
  if (program_.options.openBrowserAtStart && frame && frame->hooks.showBackupBrowser)
    SetTimer(kBrowserAtStartTimer, 300);
  else if (frame)
    frame->browserActive = false;
  // 17.
  LoadPageData();
  // The check boxes of the list reach the dialog while it shows the list itself.
  checkNotices_ = program_.shell.controlNotices.Register(
      kCheckChangeNotice, kCheckChangeNotice, [this](int, int row, int checked) {
        if (row >= 0 && row < list_.GetCount()) jobCommands_.SetActive(list_.GetItemNumber(row), checked != 0);
      },
      [this] { return frame && frame->currentPage == kJobListPage && !JobWindowOpen() && IsWindowVisible(); });
  // 18. The tray icon, with the option on; a notification area that goes away brings a
  // window hidden into it back.
  if (JobConfig().GetGenFlagOption(GENFLAG_TRAY_ICON)) program_.activity.SetActivityBits(ACTIVITY_TRAY_ICON, TRUE);
  trayArea_ = std::make_unique<platform::ui::TrayAreaWatch>([this](bool present) { OnTrayAreaChanged(present); });
  // 19.
  SetTimer(kPageFocusTimer, 100);
  SetTimer(kColumnLayoutTimer, 100);
  // 20. Drives that come and go reach the windows that show drives, with the masks of the change.
  if (!program_.options.portableMode)
    driveWatcher.Start([](const DriveChange& change) { PostDriveChange(change.removed, change.added); });
  return TRUE;
}

void CMainDialog::CreateKeptPages() {
  if (!frame) return;
  for (int page : {0, 20, 21, 22, 30, 31, 32, 40, 42}) {
    if (!KeepPageWhenLeft(page, frame->portable) || frame->pages[static_cast<size_t>(page)]) continue;
    CPageBase* made = nullptr;
    if (CreatePage(&made, page, frame)) frame->pages[static_cast<size_t>(page)] = made;
  }
}

void CMainDialog::LoadPageData() {
  FillJobList();
  JobConfiguration& config = JobConfig();
  config.ReleaseScheduleRecords(templateSchedules_);
  if (std::optional<SourcePathRecord> first = config.JobCopy(0)) {
    newJobTemplate_.CopyOptions(*first);
    config.LoadJobScheduleRecords(&*first, templateSchedules_);
  } else {
    templateSchedules_.Add(config.NewScheduleRecord(2, App().parSet));
  }
  RefreshJobControls();
}

void CMainDialog::FillJobList() {
  if (!list_.GetSafeHwnd()) return;
  const int top = list_.GetTopIndex();
  int selected = list_.GetSelectedNumber();
  if (selected < 0) selected = 0;
  list_.RemoveAllRows();
  for (const SourcePathRecord& job : JobConfig().JobsSnapshot()) list_.AddRow(RowText(job), job.Active ? TRUE : FALSE);
  list_.AddRow(kDots, FALSE);
  if (selected >= list_.GetCount()) selected = list_.GetCount() - 1;
  list_.SelectNumber(selected);
  SetTimer(kListPaintTimer, 10);
  if (top >= 0) list_.SetTopIndex(top);
  RefreshJobControls();
}

int CMainDialog::SelectedJob() const {
  const int number = list_.GetSelectedNumber();
  return number >= 0 && number < JobConfig().GetJobCount() ? number : -1;
}

void CMainDialog::UpdateJobButtons() {
  const int n = list_.GetCount();
  const int s = list_.GetCurSel();
  const BOOL onJob = s >= 0 && s < n - 1;
  const BOOL movable = n > 2 && StoredOrder();
  upButton_.EnableWindow(onJob && movable && s > 0);
  downButton_.EnableWindow(onJob && movable && s < n - 2);
  renameButton_.EnableWindow(onJob);
  deleteButton_.EnableWindow(onJob);
  prevJob_.EnableWindow(n > 2 && s > 0);
  nextJob_.EnableWindow(n > 2 && s < n - 1);
  pageLeft_.EnableWindow(s < n - 1);
  pageRight_.EnableWindow(s < n - 1);
}

void CMainDialog::UpdateJobTabs() {
  const int job = SelectedJob();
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
    SetMessageBoxOffset(kStartMessageBoxOffsetX, kStartMessageBoxOffsetY);
    return ShowMessageBox(&dialog_, text, flags);
  }
  void StoreRefused(const MyCString& text) override { ShowMessageBox(&dialog_, text, MB_OK | MB_ICONSTOP); }
  bool AskName(MyCString* text) override {
    AppHelpContexts().PushHelpContext(CNameInputDialog::kTemplate, TRUE);
    CNameInputDialog input(&dialog_);
    input.shift = -160;
    input.prompt = LoadStr(CMainDialog::kRenamePrompt);
    input.text = *text;
    EnableBubbleHelp(FALSE);
    const INT_PTR answer = input.DoModal();
    EnableBubbleHelp(TRUE);
    AppHelpContexts().PopHelpContext();
    if (answer != IDOK) return false;
    *text = MyCString(input.text);
    return true;
  }
  bool BrowserWorking() override {
    return dialog_.frame && (dialog_.frame->BrowserScanning() || dialog_.frame->BrowserBusy());
  }
  void JobsChanged() override { dialog_.FillJobList(); }

 private:
  CMainDialog& dialog_;
};

std::unique_ptr<JobListCommandsView> MakeJobListCommandsView(CMainDialog& dialog) {
  return std::make_unique<MainDialogJobCommandsView>(dialog);
}

int CMainDialog::Box(int textId, UINT flags, int hideNumber) {
  SetMessageBoxOffset(kStartMessageBoxOffsetX, kStartMessageBoxOffsetY);
  return ShowMessageBox(this, LoadStr(static_cast<UINT>(textId)), flags, 0, hideNumber);
}

// ---- opening, creating and committing jobs

void CMainDialog::OpenJobSettings(BOOL report) {
  renameOnEnter_ = FALSE;
  if (list_.GetCount() <= 1) {
    if (report) Box(kNoJobsText, 0);
    if (frame) frame->lastJobPage = 0;
    return;
  }
  const int job = SelectedJob();
  if (job < 0) {
    if (report) Box(kNoSelectionText, MB_ICONQUESTION);
    if (frame) frame->lastJobPage = 0;
    return;
  }
  if (JobWindowOpen()) return;
  if (!makeJobWindow_) {
    // The program's job settings window loads and saves the job itself.
    renameOnEnter_ = FALSE;
    const int page = frame && frame->lastJobPage >= 11 ? frame->lastJobPage : 11;
    if (frame && ::OpenJobWindow(*frame, *this, job, page)) {
      linkedWindowOpen_ = true;
      frame->configurationOpened = TRUE;
      quitAfterJobWindow = FALSE;
      ShowWindow(SW_HIDE);
    }
    return;
  }
  CWaitCursor wait;
  std::unique_ptr<JobSettingsWindow> window = makeJobWindow_();
  if (!window) return;
  JobConfiguration& config = JobConfig();
  config.LoadScheduleRecords();
  std::optional<SourcePathRecord> record = config.JobCopy(job);
  if (!record) return;
  window->workingCopy = *record;
  window->workingCopy.CheckValues();
  window->storedRunValues = config.StoredRunValuesOf(record->JobNumber);
  config.LoadJobScheduleRecords(&*record, window->loadedSchedules);
  config.CopyTargetList(window->editedSchedules, window->loadedSchedules);
  window->changed = FALSE;
  editedJob_ = job;
  if (frame) {
    frame->configurationOpened = TRUE;
    if (frame->lastJobPage < 11) frame->lastJobPage = 11;
  }
  quitAfterJobWindow = FALSE;
  jobWindow_ = std::move(window);
  if (!jobWindow_->Open(this, frame ? frame->lastJobPage : 11)) {
    jobWindow_.reset();
    editedJob_ = -1;
    return;
  }
  ShowWindow(SW_HIDE);
}

void CMainDialog::OnOpenJob() {
  if (renameOnEnter_)
    OnRenameJob();
  else
    OpenJobSettings(TRUE);
}

void CMainDialog::OnJobPageTab(int page) {
  if (frame) frame->lastJobPage = page;
  OpenJobSettings(TRUE);
}

void CMainDialog::OnTab(UINT id) { OnJobPageTab(static_cast<int>(id) - 1122 + 11); }

void CMainDialog::OnNewJob() {
  if (JobWindowOpen()) return;
  if (!program_.options.portableMode) {
    if (JobConfig().GetJobCount() == 0) {
      StartDisplayProgram(0);
      if (!IsSchedulerRunning()) StartProgram("ChronoRun.exe", program_.options.startedAtLogon ? "/C /W" : "/C");
    }
    if (!jobCommands_.NoCopyRunning()) return;
  }
  if (!makeJobWindow_) {
    if (frame && ::OpenJobWindow(*frame, *this, -1, 11)) {
      linkedWindowOpen_ = true;
      frame->configurationOpened = TRUE;
      frame->lastJobPage = 11;
      quitAfterJobWindow = FALSE;
      ShowWindow(SW_HIDE);
    }
    return;
  }
  CWaitCursor wait;
  std::unique_ptr<JobSettingsWindow> window = makeJobWindow_();
  if (!window) return;
  window->workingCopy = newJobTemplate_;
  JobConfig().CopyTargetList(window->loadedSchedules, templateSchedules_);
  JobConfig().CopyTargetList(window->editedSchedules, templateSchedules_);
  editedJob_ = -1;
  quitAfterJobWindow = FALSE;
  if (frame) {
    frame->configurationOpened = TRUE;
    frame->lastJobPage = 11;
  }
  jobWindow_ = std::move(window);
  if (!jobWindow_->Open(this, 11)) {
    jobWindow_.reset();
    return;
  }
  ShowWindow(SW_HIDE);
}

int CMainDialog::CommitJobWindow(int place, BOOL full) {
  JobSettingsWindow& w = *jobWindow_;
  JobConfiguration& config = JobConfig();
  ShellState& shell = program_.shell;
  int committedJob = editedJob_;
  if (editedJob_ < 0) {
    // An inserting commit changes the job keys the copy program reads.
    if (!program_.options.portableMode && !jobCommands_.NoCopyRunning()) return kCommitRefused;
    auto* record = new SourcePathRecord(w.workingCopy);
    // At the end of a session too: a simple-mode job stored without the values its horizon
    // implies would be thinned by the copy runs after deletion values the user never chose.
    if (record->SimpleMode) config.ApplySimpleDeletionRules(*record, w.editedSchedules);
    if (!InsertJobAt(shell, record, place)) {
      delete record;
      jobCommands_.ReportStoreRefusal();
      return kCommitRefused;
    }
    committedJob = place;
    // The window now edits the inserted job: a later commit of it changes that job.
    editedJob_ = place;
    if (full) {
      jobAdded = TRUE;
      shell.OldDestinations().StartCheckBackups();
    }
    shell.OldDestinations().StartWrite();
  } else {
    JobConfiguration::View view = config.Lock();
    SourcePathRecord* job = view.Job(editedJob_);
    if (!job) return kCommitUnchanged;
    if (job->IsIdentical(w.workingCopy) && JobConfiguration::IsSameTargetList(w.loadedSchedules, w.editedSchedules))
      return kCommitUnchanged;
    const BOOL destinationChanged = !IsSamePath(w.workingCopy.DestPath, job->DestPath);
    if (destinationChanged) {
      shell.OldDestinations().WaitLoaded(30000);
      auto* former = new SourcePathRecord(*job);
      if (!HasDefaultDataPath(*former)) former->LocalDBPath.Empty();
      {
        std::lock_guard<std::mutex> lock(shell.oldJobsMutex);
        shell.oldJobs.Add(former);
      }
      if (full) shell.OldDestinations().StartCheckBackups();
    }
    const int number = job->JobNumber;
    *job = w.workingCopy;
    job->JobNumber = number;
    config.SetStoredRunValues(number, w.storedRunValues);
    if (job->SimpleMode) config.ApplySimpleDeletionRules(*job, w.editedSchedules);
    if (destinationChanged) {
      if (!HasDefaultDataPath(*job)) job->LocalDBPath.Empty();
      shell.OldDestinations().StartWrite();
    }
  }
  config.SaveJobParameters();
  if (std::optional<SourcePathRecord> saved = config.JobCopy(committedJob))
    config.SaveJobScheduleRecords(&*saved, w.editedSchedules);
  config.CopyTargetList(w.loadedSchedules, w.editedSchedules);
  return kCommitted;
}

void CMainDialog::OnJobWindowClosed(BOOL commit) {
  const int selected = list_.GetSelectedNumber();
  if (commit && jobWindow_) {
    const int place = !StoredOrder() || selected < 0 ? list_.GetCount() - 1 : selected;
    const int result = CommitJobWindow(std::min(place, JobConfig().GetJobCount()), TRUE);
    if (result == kCommitRefused) {
      // The input stays: the window comes back and can be committed later.
      if (jobWindow_->Window() && jobWindow_->Window()->GetSafeHwnd()) jobWindow_->Window()->ShowWindow(SW_SHOWNORMAL);
      return;
    }
    if (result == kCommitted) AfterJobSaved(selected, jobWindow_->workingCopy, jobWindow_->editedSchedules);
  } else {
    UpdateJobTabs();
  }
  std::unique_ptr<JobSettingsWindow> closing = std::move(jobWindow_);
  editedJob_ = -1;
  AfterJobWindow(frame ? frame->currentPage : kJobListPage, quitAfterJobWindow != FALSE);
  if (closing && closing->Window() && closing->Window()->GetSafeHwnd()) closing->Window()->DestroyWindow();
}

bool CMainDialog::MayInsertJob() { return program_.options.portableMode || jobCommands_.NoCopyRunning(); }

void CMainDialog::AfterJobSaved(int index, const SourcePathRecord& working, const PointerArray& schedules) {
  FillJobList();
  list_.SelectNumber(index);
  newJobTemplate_.CopyOptions(working);
  JobConfig().CopyTargetList(templateSchedules_, schedules);
  UpdateJobButtons();
  if (program_.options.portableMode && !IsDialogHidden(kPortableChangeHide))
    Box(kPortableChangeText, MB_OK | MB_ICONINFORMATION, kPortableChangeHide);
}

void CMainDialog::AfterJobWindow(int mainPage, bool endProgram) {
  if (frame) frame->currentPageWindow = this;
  if (endProgram) {
    QuitProgram(FALSE, TRUE);
  } else if (mainPage != kJobListPage) {
    SwitchToPage(mainPage);
  } else {
    ShowWindow(SW_SHOW);
    if (frame) {
      frame->pageKeysEnabled = FALSE;
      frame->lastJobPage = 0;
    }
    AppHelpContexts().HelpDialogId = kTemplate;
  }
}

void CMainDialog::SelectRow(int row) {
  list_.SetCurSel(row);
  RefreshJobControls();
}

int CMainDialog::JobAtRow(int row) const {
  if (row < 0 || row >= list_.GetCount()) return -1;
  const int job = list_.GetItemNumber(row);
  return job >= 0 && job < JobConfig().GetJobCount() ? job : -1;
}

void CMainDialog::JobSaved(int index, const SourcePathRecord& working, const PointerArray& schedules) {
  AfterJobSaved(index, working, schedules);
}

void CMainDialog::JobWindowClosed(bool, int mainPage, bool endProgram) {
  linkedWindowOpen_ = false;
  UpdateJobTabs();
  AfterJobWindow(mainPage, endProgram);
}

LRESULT CMainDialog::OnJobWindowClosedMessage(WPARAM, LPARAM commit) {
  // The window's own handler sent this: it goes once that handler has returned.
  QTimer::singleShot(0, [this, commit] { OnJobWindowClosed(commit != 0 ? TRUE : FALSE); });
  return 0;
}

// ---- rename, delete, move, switch on and off

void CMainDialog::OnRenameJob() {
  const bool anyIdentifier = JobListCommands::AnyIdentifier();
  renameOnEnter_ = TRUE;
  const int job = SelectedJob();
  if (job < 0 || !jobCommands_.Rename(job)) return;
  if (!anyIdentifier) list_.ShowColumn(0, TRUE);
}

void CMainDialog::OnDeleteJob() {
  if (jobCommands_.Delete(SelectedJob())) UpdateJobButtons();
}

void CMainDialog::OnJobUp() {
  const int s = list_.GetCurSel();
  if (jobCommands_.SwapWithPrevious(s)) list_.SetCurSel(s - 1);
  RefreshJobControls();
}

void CMainDialog::OnJobDown() {
  const int s = list_.GetCurSel();
  if (s < 0 || s >= list_.GetCount() - 2) return;
  if (jobCommands_.SwapWithPrevious(s + 1)) list_.SetCurSel(s + 1);
  RefreshJobControls();
}

void CMainDialog::OnPrevJob() {
  const int s = list_.GetCurSel();
  if (s < 1) return;
  list_.SetCurSel(s - 1);
  list_.Invalidate(FALSE);
  RefreshJobControls();
}

void CMainDialog::OnNextJob() {
  const int s = list_.GetCurSel();
  if (s >= list_.GetCount() - 1) return;
  list_.SetCurSel(s + 1);
  list_.Invalidate(FALSE);
  RefreshJobControls();
}

LRESULT CMainDialog::OnJobListSorted(WPARAM sorted, LPARAM) {
  orderButton_.SetText(sorted ? 0 : 1);
  orderButton_.Refresh(FALSE, TRUE, FALSE);
  UpdateJobButtons();
  return 0;
}

void CMainDialog::OnRestoreJobOrder() {
  if (StoredOrder()) return;
  orderButton_.SetText(1);
  list_.SortByColumn(-2);
  UpdateJobButtons();
}

void CMainDialog::OnExtendList() {
  if (JobConfig().GetGenFlagOption(kWideListOption)) return;
  JobConfig().SetGenFlagOption(kWideListOption, TRUE);
  extendButton_.ShowWindow(SW_HIDE);
  widePicture_.ShowWindow(SW_SHOW);
  CRect r;
  list_.GetWindowRect(&r);
  ScreenToClient(&r);
  r.left -= kWideShift;
  list_.MoveWindow(&r);
  collapseButton_.ShowWindow(SW_SHOW);
  SetTimer(kColumnLayoutTimer, 10);
}

void CMainDialog::OnCollapseList() {
  if (!JobConfig().GetGenFlagOption(kWideListOption)) return;
  JobConfig().SetGenFlagOption(kWideListOption, FALSE);
  collapseButton_.ShowWindow(SW_HIDE);
  widePicture_.ShowWindow(SW_HIDE);
  CRect r;
  list_.GetWindowRect(&r);
  ScreenToClient(&r);
  r.left += kWideShift;
  list_.MoveWindow(&r);
  extendButton_.ShowWindow(SW_SHOW);
  SetTimer(kColumnLayoutTimer, 10);
}

void CMainDialog::OnListDoubleClick() {
  if (frame && frame->lastJobPage < 11) frame->lastJobPage = 11;
  OnOpenJob();
}

LRESULT CMainDialog::OnListSelection(WPARAM, LPARAM) {
  RefreshJobControls();
  return 0;
}

BOOL CMainDialog::PreTranslateMessage(MSG* msg) {
  if (!frame || frame->currentPage != kJobListPage || frame->busyLock ||
      (msg->message != WM_KEYDOWN && msg->message != WM_SYSCHAR))
    return CPageBase::PreTranslateMessage(msg);
  // Only this page and its own controls: the windows it owns (the job settings, the name input)
  // keep their keys.
  CWnd* focus = CWnd::FromHandle(msg->hwnd);
  const bool ours = focus == this || (focus && (focus->GetStyle() & WS_CHILD) && focus->GetParent() == this &&
                                      focus != &simpleDeletionTab_);
  if (!ours) return CPageBase::PreTranslateMessage(msg);
  UINT key = static_cast<UINT>(msg->wParam);
  if (key >= 0x61 && key <= 0x7A) key -= 0x20;
  if (msg->message == WM_SYSCHAR) {
    if (key != 'A') return CPageBase::PreTranslateMessage(msg);
    OnRenameJob();
    return TRUE;
  }
  switch (key) {
    case 'N': OnNewJob(); return TRUE;
    case 'A': OnRenameJob(); return TRUE;
    case 'D':
    case VK_DELETE: OnDeleteJob(); return TRUE;
    case VK_RETURN:
      if (frame->lastJobPage < 11) frame->lastJobPage = 11;
      OnOpenJob();
      return TRUE;
    case VK_RIGHT: OnJobPageTab(11); return TRUE;
    case VK_LEFT: return TRUE;
    case VK_UP:
    case VK_DOWN:
      if (!JobWindowOpen() && list_.GetCurSel() < 0) {
        list_.SetCurSel(0);
        RefreshJobControls();
        list_.SetFocus();
        return TRUE;
      }
      if (!frame->pageKeysEnabled || focus == &list_) {
        list_.SetFocus();
        return CMyDialog::PreTranslateMessage(msg);
      }
      return CPageBase::PreTranslateMessage(msg);
    default: return CPageBase::PreTranslateMessage(msg);
  }
}

void CMainDialog::OnTab4891() { OnJobPageTab(16); }

