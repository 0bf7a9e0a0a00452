/*
 * Binds the controls for choosing jobs, days and marking to the stored option flags and decides
 * when an archiving run may start. Each choice is written to the flags at once, because a run
 * reads its settings from there and not from the controls. A start by hand and one by timer both
 * meet in StartRun, which lets the destination page store its fields before handing over to the
 * run window. The run window calls back through RunStarted and RunEnded, which switch the frame's
 * busy lock and the Start button. Delayed work goes through one-shot timers, all sorted out in
 * OnTimer.
 */
#include "archiving_ui/archiving_source_page.h"

#include "archiving/archiving_options.h"
#include "archiving/archiving_settings.h"
#include "archiving_ui/archive_media_page.h"
#include "archiving_ui/archive_size_page.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "fileio/file_queries.h"
#include "fileio/program_paths.h"
#include "interop/companion.h"
#include "interop/window_messages.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/ui/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/source_path_record.h"
#include "shell/log_viewer_control.h"
#include "shell_ui/config_app.h"
#include "shell_ui/page_frame.h"
#include "toolkit/box_settings.h"
#include "toolkit/button_captions.h"
#include "toolkit/help_topics.h"

namespace {

// The bit of the general flags that ShowLastArchivingDay tests to choose the German date form.
constexpr unsigned kGenGermanDates = 0x08;

}  // namespace

BEGIN_MESSAGE_MAP(CArchivingSourcePage, CArchivingPageBase)
  ON_COMMAND(kStart, OnStart)
  ON_COMMAND(kSelectJobs, OnSelectJobs)
  ON_COMMAND(kSelectDays, OnSelectDays)
  ON_COMMAND(kShow, OnShow)
  ON_COMMAND_RANGE(kAllJobs, kSelectedJobs, OnJobsChoice)
  ON_COMMAND_RANGE(kDaysNotArchived, kAllDays, OnDaysChoice)
  ON_COMMAND(kMark, OnMark)
  ON_COMMAND(kToday, OnToday)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CArchivingSourcePage::CArchivingSourcePage() : CArchivingPageBase(kTemplate, 30) {}

// Closing in the destructor body stops the run while the controls and this class's
// ArchivingRunView overrides still exist. OnDestroy closes the run as well, so Close has to bear
// being called twice.
CArchivingSourcePage::~CArchivingSourcePage() { run_.Close(); }

int CArchivingSourcePage::OnCreate(LPCREATESTRUCT cs) {
  if (CArchivingPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

// An id that is none of the four gets dummyRadio_, so the caller still holds a valid reference and
// cannot change a real choice by mistake.
CRadioButton& CArchivingSourcePage::Radio(int id) {
  switch (id) {
    case kAllJobs: return allJobs_;
    case kSelectedJobs: return selectedJobs_;
    case kDaysNotArchived: return daysNotArchived_;
    case kAllDays: return allDays_;
    default: return dummyRadio_;
  }
}

// Every id other than kToday yields mark_, so a wrong id is not noticed here.
CCheckButton& CArchivingSourcePage::Check(int id) { return id == kToday ? today_ : mark_; }

CatalogueButton& CArchivingSourcePage::Button(int id) {
  switch (id) {
    case kSelectJobs: return selectJobs_;
    case kSelectDays: return selectDays_;
    case kShow: return show_;
    default: return start_;
  }
}

BOOL CArchivingSourcePage::OnInitDialog() {
  CArchivingPageBase::OnInitDialog();
  // The controls are subclassed before anything else is done with them: the groups, styles, hot
  // spots and help set further down all work on these attached objects.
  for (int id : {kAllJobs, kSelectedJobs, kDaysNotArchived, kAllDays}) {
    Radio(id).SubclassDlgItem(static_cast<UINT>(id), this);
    PlaceControl(id, &Radio(id));
  }
  for (int id : {kToday, kMark}) {
    Check(id).SubclassDlgItem(static_cast<UINT>(id), this);
    PlaceControl(id, &Check(id));
  }
  for (int id : {kSelectJobs, kSelectDays, kStart, kShow}) {
    Button(id).SubclassDlgItem(static_cast<UINT>(id), this);
    PlaceControl(id, &Button(id));
    Button(id).SetText();
  }
  volume_.SubclassDlgItem(kVolumeLabel, this);
  lastRun_.SubclassDlgItem(kLastRunLabel, this);
  PlaceControl(kVolumeLabel, &volume_);
  PlaceControl(kLastRunLabel, &lastRun_);
  for (int id = 1190; id <= 1198; ++id) PlaceControl(id, GetDlgItem(id));
  RegisterHotkey(kStart, 6336, [this] { OnStart(); });
  RegisterHotkey(kSelectJobs, 6370, [this] { OnSelectJobs(); });
  RegisterHotkey(kSelectDays, 6369, [this] { OnSelectDays(); });
  RegisterHotkey(kShow, 6303, [this] { OnShow(); });
  RegisterHotkey(kHelpButtonId, kHelpCaption, [this] { OnHelp(); }, {}, TRUE);
  RegisterHotkey(kCloseButtonId, kCloseCaption, [this] { OnCloseCommand(); }, {}, TRUE);
  if (CWnd* ownTab = GetDlgItem(kFirstGroupTab)) ownTab->EnableWindow(FALSE);
  // The destination page is looked up afresh for each new window. When page 31 already exists, the
  // timer finds it after 50 ms; otherwise the pointer stays null until SetDestinationPage or a
  // start supplies it.
  destination_ = nullptr;
  if (frame && frame->pages[31]) SetTimer(kDestinationTimer, 50);
  if (app_ && app_->FontBold) {
    volume_.SetFont(app_->FontBold);
    lastRun_.SetFont(app_->FontBold);
  }
  jobsGroup_.Add(&allJobs_);
  jobsGroup_.Add(&selectedJobs_);
  daysGroup_.Add(&daysNotArchived_);
  daysGroup_.Add(&allDays_);
  allJobs_.SetGroup(&jobsGroup_, 0, FALSE);
  selectedJobs_.SetGroup(&jobsGroup_, 0, FALSE);
  daysNotArchived_.SetGroup(&daysGroup_, 1, FALSE);
  allDays_.SetGroup(&daysGroup_, 0, FALSE);
  today_.SetStyle(FALSE, 1);
  mark_.SetStyle(FALSE, 1);
  // The labels beside the buttons react like the buttons.
  HotSpots().AddArea(&allJobs_, 0, 85, 0, 0);
  HotSpots().AddArea(&selectedJobs_, 0, 160, 0, 0);
  HotSpots().AddArea(&daysNotArchived_, 0, 195, -5, 5);
  HotSpots().AddArea(&allDays_, 0, 60, 0, 0);
  HotSpots().AddArea(&today_, 0, 300, 0, 0);
  HotSpots().AddArea(&mark_, 0, 100, -3, 3);
  for (int id : {kAllJobs, kSelectedJobs, kDaysNotArchived, kAllDays}) Radio(id).SetHelp(this, id);
  for (int id : {kToday, kMark}) Check(id).SetHelp(this, id);
  selectJobs_.SetHelp(this, kSelectJobs);
  selectDays_.SetHelp(this, 3971);
  start_.SetHelp(this, kStart);
  show_.SetHelp(this, kShow);
  // The request is taken, not just read: the fallback sets the program option back to 0, so that
  // the same request is not acted on again when the page is next initialised. The fallback lambda
  // runs only when no takeArchiveRequest service is set.
  const int request = ArchivingServices().takeArchiveRequest ? ArchivingServices().takeArchiveRequest() : [] {
    C_CXConfigApp* app = C_CXConfigApp::Get();
    if (!app) return 0;
    const int r = app->program.options.archiveHandling;
    app->program.options.archiveHandling = 0;
    return r;
  }();
  // Other values are dropped. The request is kept in pendingRequest_ until its timer fires, after
  // 4 seconds for a run and 2 for a reminder.
  if (request == kArchHandlingMessage || request == kArchHandlingRun) {
    pendingRequest_ = request;
    SetTimer(kRequestTimer, request == kArchHandlingRun ? 4000 : 2000);
  }
  // The hook captures this page, so OnDestroy has to clear it before the page goes.
  if (frame) frame->hooks.archiveHandling = [this](int r) { OnArchiveHandlingRequest(r); };
  LoadPageData();
  ShowWaitingVolume();
  return TRUE;
}

// Shows the stored flags in the controls. The mark box is the inverse of its flag: with none of
// these four bits set, the page shows all jobs, days not archived, today off and marking on.
void CArchivingSourcePage::LoadPageData() {
  const unsigned raw = GenFlags();
  jobsGroup_.Select(raw & archiving::kGenSelectedJobsOnly ? &selectedJobs_ : &allJobs_);
  daysGroup_.Select(raw & archiving::kGenAllDays ? &allDays_ : &daysNotArchived_);
  today_.SetCheck((raw & archiving::kGenIncludeToday) != 0);
  mark_.SetCheck((raw & archiving::kGenNoMarking) == 0);
  ShowLastArchivingDay();
  UpdateEnabledStates();
}

// ---- Options

void CArchivingSourcePage::OnJobsChoice(UINT id) {
  const unsigned flag = archiving::kGenSelectedJobsOnly;
  if (static_cast<int>(id) == kSelectedJobs) {
    bool any = false;
    // Having no job selected does not refuse the choice. The user is only told, and the choice is
    // stored all the same, which also enables the button that opens the job selection.
    for (SourcePathRecord* job : ArchivingJobs()) any = any || job->SelectedInDialog != 0;
    if (!any) ShowMessageBox(this, LoadStr(kNoJobSelectedText), MB_OK | MB_ICONINFORMATION);
    jobsGroup_.Select(&selectedJobs_);
    StoreGenFlags(flag, 0);
  } else {
    jobsGroup_.Select(&allJobs_);
    StoreGenFlags(0, flag);
  }
  UpdateEnabledStates();
  RequestArchivingVolumeUpdate();
}

void CArchivingSourcePage::OnDaysChoice(UINT id) {
  const unsigned flag = archiving::kGenAllDays;
  if (static_cast<int>(id) == kAllDays) {
    // Asked before anything changes, so that a refusal leaves both the radio group and the stored
    // flag as they were.
    if (!CheckSeveralMediaOption()) return;
    daysGroup_.Select(&allDays_);
    StoreGenFlags(flag, 0);
  } else {
    daysGroup_.Select(&daysNotArchived_);
    StoreGenFlags(0, flag);
  }
  RequestArchivingVolumeUpdate();
}

void CArchivingSourcePage::OnMark() {
  // Clearing the mark asks first: several media in one pass need the marks.
  if (mark_.checked && !CheckSeveralMediaOption()) return;
  // The test above needs the state before the toggle, the lines below the state after it.
  // StoreGenFlags takes the bits to set first and the bits to clear second, so a checked box
  // clears kGenNoMarking.
  mark_.Toggle();
  if (mark_.checked) StoreGenFlags(0, archiving::kGenNoMarking);
  else StoreGenFlags(archiving::kGenNoMarking, 0);
}

void CArchivingSourcePage::OnToday() {
  today_.Toggle();
  if (today_.checked) StoreGenFlags(archiving::kGenIncludeToday, 0);
  else StoreGenFlags(0, archiving::kGenIncludeToday);
  RequestArchivingVolumeUpdate();
}

// Returns TRUE when the caller may go on: no destination page is known, several media are not
// chosen, or the user agreed to give them up. Agreeing changes both the destination page's choice
// and the stored flag, so that the two stay in step.
BOOL CArchivingSourcePage::CheckSeveralMediaOption() {
  if (!destination_ || !destination_->SeveralMediaChosen()) return TRUE;
  const MyCString text = LoadStr(kSeveralMediaText) + LoadStr(kSeveralMediaOkText);
  if (ShowMessageBox(this, text, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return FALSE;
  destination_->ChooseOneMedium();
  StoreGenFlags(0, archiving::kGenSeveralMedia);
  return TRUE;
}

void CArchivingSourcePage::SetDestinationPage(DestinationPage* page) {
  destination_ = page;
  UpdateEnabledStates();
}

void CArchivingSourcePage::UpdateEnabledStates() {
  // SetDestinationPage can get here while the page has no window; the controls must not be touched
  // then.
  if (!GetSafeHwnd()) return;
  selectJobs_.EnableWindow(selectedJobs_.checked);
  // A running run is checked first, so a change on the destination page cannot enable Start again
  // in the middle of it. Otherwise a disc or FTP destination needs no path, while any other needs
  // a path that is not empty.
  if (RunActive()) {
    start_.EnableWindow(FALSE);
  } else if (destination_) {
    start_.EnableWindow(destination_->DiscOrFtp() || !destination_->PathText().IsEmpty());
  } else {
    start_.EnableWindow(TRUE);
  }
}

void CArchivingSourcePage::ShowWaitingVolume() {
  if (!GetSafeHwnd()) return;
  // A negative volume means not known yet, which is also assumed when no service is set. The label
  // is then emptied and the question repeated after kVolumePollMs; OnTimer kills the timer before
  // each new try, so polling ends with the first known value.
  const long long kb = ArchivingServices().waitingVolumeKB ? ArchivingServices().waitingVolumeKB() : -1;
  MyCString text;
  if (kb == 0) {
    text = LoadStr(kNoVolumeText);
  } else if (kb > 0) {
    // The size is passed on as an int, so larger volumes are capped: 3,000,000,000 KB is shown as
    // 2,147,483,647 KB instead of wrapping to a negative number.
    text.Format(static_cast<LPCTSTR>(LoadStr(kVolumeText)),
                static_cast<LPCTSTR>(FormatSizeKB(kb > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(kb))));
  }
  // Not known yet: asked again until it is (the program's browser computes it once it is
  // there, and it is made when the main window is on screen).
  if (kb < 0) SetTimer(kVolumeTimer, kVolumePollMs);
  volume_.SetWindowText(text);
}

MyCString CArchivingSourcePage::LastRunDateText(const MyCString& stored, bool germanDates) {
  // Only the length is checked, not the digits. "2024-03-07" gives "07" from position 8, "03" from
  // 5 and "24" from 2, so "07.03.24".
  if (!germanDates || stored.GetLength() != 10) return stored;
  return stored.Mid(8, 2) + "." + stored.Mid(5, 2) + "." + stored.Mid(2, 2);
}

void CArchivingSourcePage::ShowLastArchivingDay() {
  if (!GetSafeHwnd()) return;
  const MyCString stored = archiving::LoadArchivingSettings(App().parSet).lastArchiveDay;
  if (stored.IsEmpty()) {
    lastRun_.SetWindowText("");
    return;
  }
  lastRun_.SetWindowText(LoadStr(kLastRunText) + LastRunDateText(stored, (GenFlags() & kGenGermanDates) != 0));
}

// ---- Commands

void CArchivingSourcePage::OnSelectJobs() {
  if (!ArchivingDatabaseIdle(this)) return;
  // Disabled while the dialog is open. Enabling it afterwards is only provisional, since
  // UpdateEnabledStates then sets it by whether the selected jobs are chosen.
  selectJobs_.EnableWindow(FALSE);
  pages::JobSelectionDialog dialog(ArchivingJobSelectionHost(), this);
  dialog.mode = 0;
  // Each push needs its pop right after DoModal, whatever the answer, or the help context of the
  // closed dialog would stay on top.
  AppHelpContexts().PushHelpContext(kJobsHelp, FALSE);
  const INT_PTR answer = dialog.DoModal();
  AppHelpContexts().PopHelpContext();
  selectJobs_.EnableWindow(TRUE);
  UpdateEnabledStates();
  if (answer == IDOK) RequestArchivingVolumeUpdate();
}

void CArchivingSourcePage::OnSelectDays() {
  if (!ArchivingDatabaseIdle(this)) return;
  pages::JobSelectionDialog dialog(ArchivingJobSelectionHost(), this);
  dialog.mode = 5;
  AppHelpContexts().PushHelpContext(kDaysHelp, FALSE);
  const INT_PTR answer = dialog.DoModal();
  AppHelpContexts().PopHelpContext();
  // Read back from the stored flags, so the box agrees with them after the dialog was confirmed.
  if (answer == IDOK) today_.SetCheck((GenFlags() & archiving::kGenIncludeToday) != 0);
}

void CArchivingSourcePage::OnShow() {
  const MyCString path = GetArchiveLogPath();
  // A showResultLog service replaces the viewer completely. This method also runs by itself, 300
  // ms after a run has ended.
  if (ArchivingServices().showResultLog) {
    ArchivingServices().showResultLog(path);
    return;
  }
  if (!frame || !frame->shell) return;
  LogViewerControl viewer(*frame->shell);
  if (!viewer.RefreshLogViewer(kArchiveLogSlot, GetViewerWindowTitle(path, App().parSet)))
    viewer.StartLogViewer(kArchiveLogSlot, path, kLogHelp, MyCString());
}

void CArchivingSourcePage::OnStart() {
  if (!ArchivingDatabaseIdle(this)) return;
  StartRun(true);
}

// ---- The run

void CArchivingSourcePage::StartRun(bool user) {
  // A second start while a run goes on is ignored; so is one on a page being closed.
  if (run_.Active() || run_.Closing()) return;
  // A run reads the stored settings: what the destination page shows is stored first. A bad
  // field stops a user's start with its message; an automatic start keeps what was stored.
  FindDestinationPage();
  // The order of the conditions matters: CommitForStart has to be called for automatic starts too,
  // so `user` is tested last and only decides whether a failure stops the start.
  if (destination_ && !destination_->CommitForStart(user) && user) return;
  // Has to come before run_.Start, because a Yes changes the stored flags this run is going to
  // read.
  if (user && !AskArchiveOnlyOnce()) return;
  run_.Start(user);
}

CWnd& CArchivingSourcePage::ShownWindow() { return frame && frame->currentPageWindow ? *frame->currentPageWindow : *this; }

bool CArchivingSourcePage::ProgramQuitting() const { return frame && frame->quitting; }

void CArchivingSourcePage::RunStarted() {
  // Drops a reminder or automatic run still waiting for its timer; OnRequestTimer then finds 0 and
  // does nothing.
  pendingRequest_ = 0;
  if (frame) frame->busyLock = true;
  start_.EnableWindow(FALSE);
}

void CArchivingSourcePage::RunEnded() {
  if (frame) frame->busyLock = false;
  // UpdateEnabledStates asks RunActive, so the engine must already count as inactive when this is
  // called, or Start stays disabled.
  UpdateEnabledStates();
  ShowLastArchivingDay();
  SetTimer(kResultLogTimer, 300);
}

BOOL CArchivingSourcePage::AskArchiveOnlyOnce() {
  const unsigned raw = GenFlags();
  // The question only makes sense when backups could be archived repeatedly, so one of the two
  // flags must be set. Cancel stops the start, No runs with the settings as they are, and Yes
  // clears both flags and updates the controls to match.
  if (!(raw & (archiving::kGenAllDays | archiving::kGenNoMarking)) || IsDialogHidden(kOnceOnlyHide)) return TRUE;
  const int answer = ShowMessageBox(this, LoadStr(kOnceOnlyQuestion), MB_YESNOCANCEL | MB_ICONQUESTION, 0, kOnceOnlyHide);
  if (answer == IDCANCEL) return FALSE;
  if (answer == IDYES) {
    daysGroup_.Select(&daysNotArchived_);
    mark_.SetCheck(TRUE);
    StoreGenFlags(0, archiving::kGenAllDays | archiving::kGenNoMarking);
    RequestArchivingVolumeUpdate();
  }
  return TRUE;
}

void CArchivingSourcePage::OnArchiveHandlingRequest(int request) {
  if (request != kArchHandlingMessage && request != kArchHandlingRun) return;
  // Cleared here because the request is now held in pendingRequest_; a later OnInitDialog could
  // otherwise pick it up a second time.
  if (C_CXConfigApp* app = C_CXConfigApp::Get()) app->program.options.archiveHandling = 0;
  if (frame && frame->currentPage != 30) SwitchToPage(30);
  pendingRequest_ = request;
  SetTimer(kRequestTimer, 4000);
}

void CArchivingSourcePage::OnRequestTimer() {
  JobConfig().LoadScheduleRecords();
  const int request = pendingRequest_;
  // Cleared before the message box opens, since messages go on being handled while it is shown and
  // a new request may arrive then.
  pendingRequest_ = 0;
  if (request == kArchHandlingMessage) {
    ShowMessageBox(&ShownWindow(), LoadStr(kReminderText), MB_OK | MB_ICONINFORMATION);
  } else if (request == kArchHandlingRun) {
    // The run is not started from here but by one more timer, whose tick calls StartRun(false).
    SetTimer(kAutoStartTimer, 200);
  }
}

void CArchivingSourcePage::OnTimer(UINT_PTR timer) {
  const int id = static_cast<int>(timer);
  // The program is ending (its closing waits for the browser meanwhile): no reminder, question
  // or run starts any more.
  if (frame && frame->quitting && (id == kRequestTimer || id == kAutoStartTimer || id == kRetryTimer)) {
    KillTimer(id);
    return;
  }
  // The run window sees each remaining tick first and claims its own timers; only what it declines
  // is handled below.
  if (run_.OnTimer(id)) return;
  switch (id) {
    case kRequestTimer:
    case kResultLogTimer:
    case kDestinationTimer:
    case kAutoStartTimer:
    case kVolumeTimer:
      // Windows timers repeat, so these are killed before their work is done. Some of that work
      // opens a message box, during which another tick would start it again, and ShowWaitingVolume
      // may set its timer anew.
      KillTimer(timer);
      break;
    default:
      CArchivingPageBase::OnTimer(timer);
      return;
  }
  switch (id) {
    case kRequestTimer: OnRequestTimer(); return;
    case kResultLogTimer: OnShow(); return;
    case kAutoStartTimer: StartRun(false); return;
    case kVolumeTimer: ShowWaitingVolume(); return;
    case kDestinationTimer: {
      FindDestinationPage();
      UpdateEnabledStates();
      // Both Show buttons, here and on the destination page, are usable only when a log file
      // exists.
      const bool log = ExistsOnDisk(GetArchiveLogPath(), FALSE) != FALSE;
      show_.EnableWindow(log);
      if (destination_) destination_->EnableShow(log);
      return;
    }
    default: break;
  }
}

void CArchivingSourcePage::FindDestinationPage() {
  // When page 31 is missing or of another type, destination_ keeps its value; only
  // SetDestinationPage or a new window sets it to null. The pointer refers to a part of the media
  // page and is not owned here.
  if (auto* media = frame ? dynamic_cast<CArchiveMediaPage*>(frame->pages[31]) : nullptr) destination_ = &media->Destination();
}

void CArchivingSourcePage::OnDestroy() {
  // The worker never outlives the window it reports to.
  run_.Close();
  // The frame goes on after this page, so the lock is released and the hook that captured this
  // page removed.
  if (frame) {
    frame->busyLock = false;
    frame->hooks.archiveHandling = nullptr;
  }
  CArchivingPageBase::OnDestroy();
}

void RegisterArchivingPages() {
  // The numbers have to match their use elsewhere: 30 is passed to the base class by the
  // constructor, and FindDestinationPage expects a CArchiveMediaPage at 31.
  RegisterPageMaker(30, [] { return new CArchivingSourcePage(); });
  RegisterPageMaker(31, [] { return new CArchiveMediaPage(); });
  RegisterPageMaker(32, [] { return new CArchiveSizePage(); });
}
