#include "archiving_ui/archiving_source_page.h"

#include "archiving/archiving_options.h"
#include "archiving/archiving_settings.h"
#include "archiving_ui/archive_media_page.h"
#include "archiving_ui/archive_size_page.h"
#include "archiving_ui/destination_lines_browser.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "base/program_hooks.h"
#include "fileio/file_queries.h"
#include "fileio/program_paths.h"
#include "interop/companion.h"
#include "interop/config_semaphore.h"
#include "interop/window_messages.h"
#include "pages/job_selection_host.h"
#include "pages_ui/job_selection_dialog.h"
#include "platform/ui/wait_cursor.h"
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
#include "toolkit/message_box_dialog.h"
#include "toolkit/progress_dialog.h"

namespace {

using archiving::Answer;
using archiving::Question;

constexpr unsigned kGenGermanDates = 0x08;
constexpr long long kYieldBudgetMs = 720000000;

// The job selection dialog over the configuration's job list.
class ConfigJobsHost : public pages::JobSelectionHost {
 public:
  std::vector<SourcePathRecord*> Jobs() override {
    if (ArchivingServices().jobs) return ArchivingServices().jobs();
    std::vector<SourcePathRecord*> out;
    auto view = JobConfig().Lock();
    for (int i = 0; i < view.JobCount(); ++i) out.push_back(static_cast<SourcePathRecord*>(view.Jobs().GetAt(i)));
    return out;
  }
  BOOL SaveJobParameters() override { return JobConfig().SaveJobParameters(); }
};

ConfigJobsHost& DefaultHost() {
  static ConfigJobsHost host;
  return host;
}

std::vector<SourcePathRecord*> AllJobs() { return DefaultHost().Jobs(); }

// The letter behind the '&' of a caption row, upper-cased; 0 without one.
int CaptionLetter(UINT row) {
  const MyCString text = LoadStr(row);
  const int at = text.Find('&');
  if (at < 0 || at + 1 >= text.GetLength()) return 0;
  const char c = text.GetAt(at + 1);
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

UINT QuestionFlags(Question question) {
  switch (question) {
    case Question::AllowSplit: return MB_YESNO | MB_ICONQUESTION;
    case Question::DiscNotReady: return MB_OKCANCEL | MB_ICONERROR;
    case Question::NextDisc: return MB_OKCANCEL | MB_ICONINFORMATION;
    case Question::SkipLargeFile: return MB_OKCANCEL | MB_ICONEXCLAMATION;
    default: return MB_OKCANCEL | MB_ICONQUESTION;
  }
}

Answer AnswerOf(int result) {
  switch (result) {
    case IDOK: return Answer::Ok;
    case IDYES: return Answer::Yes;
    case IDNO: return Answer::No;
    default: return Answer::Cancel;
  }
}

// Asks the message box on screen for its default answer (the box closes as by Esc).
void CloseOpenBox() {
  if (CMessageBoxDialog* box = ActiveMessageBox()) box->PostMessage(kCloseBoxRequest, 0, 0);
}

}  // namespace

ArchivingPageServices& ArchivingServices() {
  static ArchivingPageServices services;
  return services;
}

namespace {

// What the program must give the pages: without them a run keeps its marks in parts of its own,
// the waiting volume stays unknown and the selections see no index. The rest (the result log,
// the pending request, the run's observers) have the program's own behaviour as their default.
template <auto Member>
bool Installed() {
  return static_cast<bool>(ArchivingServices().*Member);
}
const ProgramHook kJobsHook("the archiving pages' jobs", Installed<&ArchivingPageServices::jobs>);
const ProgramHook kBrowserHook("the archiving run's browser", Installed<&ArchivingPageServices::browser>);
const ProgramHook kWorkHook("the archiving pages' background work", Installed<&ArchivingPageServices::backgroundWorkRunning>);
const ProgramHook kIdleHook("the archiving pages' database wait", Installed<&ArchivingPageServices::waitForDatabaseIdle>);
const ProgramHook kVolumeUpdateHook("the archiving pages' volume request",
                                    Installed<&ArchivingPageServices::requestStoredVolumeUpdate>);
const ProgramHook kVolumeHook("the archiving pages' waiting volume", Installed<&ArchivingPageServices::waitingVolumeKB>);
const ProgramHook kSelectionHook("the archiving job selection", Installed<&ArchivingPageServices::jobSelectionHost>);
const ProgramHook kMediumHook("the archiving medium's identifier", Installed<&ArchivingPageServices::confirmMedium>);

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

CArchivingSourcePage::~CArchivingSourcePage() {
  closing_ = true;
  if (engine_) {
    engine_->Abort();
    platform::ui::PumpUntil([this] { return !engine_->Active(); }, 0xFFFFFFFFu);
    engine_.reset();
  }
  if (progress_) {
    progress_->DestroyWindow();
    delete progress_;
  }
}

int CArchivingSourcePage::OnCreate(LPCREATESTRUCT cs) {
  if (CArchivingPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

CRadioButton& CArchivingSourcePage::Radio(int id) {
  switch (id) {
    case kAllJobs: return allJobs_;
    case kSelectedJobs: return selectedJobs_;
    case kDaysNotArchived: return daysNotArchived_;
    case kAllDays: return allDays_;
    default: return dummyRadio_;
  }
}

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
  const int request = ArchivingServices().takeArchiveRequest ? ArchivingServices().takeArchiveRequest() : [] {
    C_CXConfigApp* app = C_CXConfigApp::Get();
    if (!app) return 0;
    const int r = app->program.options.archiveHandling;
    app->program.options.archiveHandling = 0;
    return r;
  }();
  if (request == kArchHandlingMessage || request == kArchHandlingRun) {
    pendingRequest_ = request;
    SetTimer(kRequestTimer, request == kArchHandlingRun ? 4000 : 2000);
  }
  if (frame) frame->hooks.archiveHandling = [this](int r) { OnArchiveHandlingRequest(r); };
  LoadPageData();
  ShowWaitingVolume();
  return TRUE;
}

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

void CArchivingSourcePage::VolumeChanged() {
  if (ArchivingServices().requestStoredVolumeUpdate) ArchivingServices().requestStoredVolumeUpdate();
}

void CArchivingSourcePage::OnJobsChoice(UINT id) {
  const unsigned flag = archiving::kGenSelectedJobsOnly;
  if (static_cast<int>(id) == kSelectedJobs) {
    bool any = false;
    for (SourcePathRecord* job : AllJobs()) any = any || job->SelectedInDialog != 0;
    if (!any) ShowMessageBox(this, LoadStr(kNoJobSelectedText), MB_OK | MB_ICONINFORMATION);
    jobsGroup_.Select(&selectedJobs_);
    StoreGenFlags(flag, 0);
  } else {
    jobsGroup_.Select(&allJobs_);
    StoreGenFlags(0, flag);
  }
  UpdateEnabledStates();
  VolumeChanged();
}

void CArchivingSourcePage::OnDaysChoice(UINT id) {
  const unsigned flag = archiving::kGenAllDays;
  if (static_cast<int>(id) == kAllDays) {
    if (!CheckSeveralMediaOption()) return;
    daysGroup_.Select(&allDays_);
    StoreGenFlags(flag, 0);
  } else {
    daysGroup_.Select(&daysNotArchived_);
    StoreGenFlags(0, flag);
  }
  VolumeChanged();
}

void CArchivingSourcePage::OnMark() {
  // Clearing the mark asks first: several media in one pass need the marks.
  if (mark_.checked && !CheckSeveralMediaOption()) return;
  mark_.Toggle();
  if (mark_.checked) StoreGenFlags(0, archiving::kGenNoMarking);
  else StoreGenFlags(archiving::kGenNoMarking, 0);
}

void CArchivingSourcePage::OnToday() {
  today_.Toggle();
  if (today_.checked) StoreGenFlags(archiving::kGenIncludeToday, 0);
  else StoreGenFlags(0, archiving::kGenIncludeToday);
  VolumeChanged();
}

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
  if (!GetSafeHwnd()) return;
  selectJobs_.EnableWindow(selectedJobs_.checked);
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
  const long long kb = ArchivingServices().waitingVolumeKB ? ArchivingServices().waitingVolumeKB() : -1;
  MyCString text;
  if (kb == 0) {
    text = LoadStr(kNoVolumeText);
  } else if (kb > 0) {
    text.Format(static_cast<LPCTSTR>(LoadStr(kVolumeText)),
                static_cast<LPCTSTR>(FormatSizeKB(kb > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(kb))));
  }
  // Not known yet: asked again until it is (the program's browser computes it once it is
  // there, and it is made when the main window is on screen).
  if (kb < 0) SetTimer(kVolumeTimer, kVolumePollMs);
  volume_.SetWindowText(text);
}

MyCString CArchivingSourcePage::LastRunDateText(const MyCString& stored, bool germanDates) {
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
  if (ArchivingServices().waitForDatabaseIdle && !ArchivingServices().waitForDatabaseIdle(this)) return;
  pages::JobSelectionHost* host = ArchivingServices().jobSelectionHost ? ArchivingServices().jobSelectionHost() : nullptr;
  selectJobs_.EnableWindow(FALSE);
  pages::JobSelectionDialog dialog(host ? *host : DefaultHost(), this);
  dialog.mode = 0;
  AppHelpContexts().PushHelpContext(kJobsHelp, FALSE);
  const INT_PTR answer = dialog.DoModal();
  AppHelpContexts().PopHelpContext();
  selectJobs_.EnableWindow(TRUE);
  UpdateEnabledStates();
  if (answer == IDOK) VolumeChanged();
}

void CArchivingSourcePage::OnSelectDays() {
  if (ArchivingServices().waitForDatabaseIdle && !ArchivingServices().waitForDatabaseIdle(this)) return;
  pages::JobSelectionHost* host = ArchivingServices().jobSelectionHost ? ArchivingServices().jobSelectionHost() : nullptr;
  pages::JobSelectionDialog dialog(host ? *host : DefaultHost(), this);
  dialog.mode = 5;
  AppHelpContexts().PushHelpContext(kDaysHelp, FALSE);
  const INT_PTR answer = dialog.DoModal();
  AppHelpContexts().PopHelpContext();
  if (answer == IDOK) today_.SetCheck((GenFlags() & archiving::kGenIncludeToday) != 0);
}

void CArchivingSourcePage::OnShow() {
  const MyCString path = GetArchiveLogPath();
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
  if (ArchivingServices().waitForDatabaseIdle && !ArchivingServices().waitForDatabaseIdle(this)) return;
  StartRun(true);
}

// ---- The run

archiving::ArchiveBrowser& CArchivingSourcePage::Browser() {
  if (ArchivingServices().browser) {
    if (archiving::ArchiveBrowser* b = ArchivingServices().browser()) return *b;
  }
  if (!ownBrowser_) ownBrowser_ = std::make_unique<DestinationLinesBrowser>();
  return *ownBrowser_;
}

std::vector<SourcePathRecord*> CArchivingSourcePage::RunJobs(const archiving::ArchivingOptions& options, UINT& refusal) {
  // The run works on copies: a configuration reloaded meanwhile never pulls a record away
  // under the worker.
  runJobs_.clear();
  std::vector<SourcePathRecord*> jobs;
  bool anySelected = false;
  const std::vector<SourcePathRecord*> all = AllJobs();
  for (SourcePathRecord* job : all) {
    auto copy = std::make_unique<SourcePathRecord>(*job);
    copy->Selected = job->SelectedInDialog;
    anySelected = anySelected || copy->Selected != 0;
    jobs.push_back(copy.get());
    runJobs_.push_back(std::move(copy));
  }
  refusal = 0;
  if (all.empty()) refusal = kNoJobsText;
  else if (!options.allSourcePaths && !anySelected) refusal = kNoSelectedJobText;
  return jobs;
}

void CArchivingSourcePage::StartRun(bool user) {
  // A second start while a run goes on is ignored; so is one on a page being closed.
  if (RunActive() || closing_) return;
  if (user && !AskArchiveOnlyOnce()) return;
  // The browser's side may first wait for the browser's scan, the window's events running.
  archiving::ArchiveBrowser& browser = Browser();
  if (RunActive() || closing_ || (frame && frame->quitting)) return;
  engine_.reset();
  const archiving::ArchivingOptions options = archiving::LoadArchivingOptions(App().parSet);
  UINT refusal = 0;
  std::vector<SourcePathRecord*> jobs = RunJobs(options, refusal);
  if (refusal) {
    ShowMessageBox(this, LoadStr(refusal), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const bool busy = ArchivingServices().backgroundWorkRunning
                        ? ArchivingServices().backgroundWorkRunning(options.IncludeToday())
                        : options.IncludeToday() && ConfigSemaphore(App().parSet).IsCopyRunning(false, true);
  if (busy) {
    if (user) {
      ShowMessageBox(this, LoadStr(kCopyRunningText), MB_OK | MB_ICONINFORMATION);
    } else {
      startRetries_ = kStartRetries;
      SetTimer(kRetryTimer, kRetryMs);
    }
    return;
  }
  engine_ = std::make_unique<archiving::ArchivingEngine>(options, std::move(jobs), *this, browser);
  // The window thread never sleeps in the engine's waits: the page retries with its timers.
  engine_->SetWaiter([](DWORD) {});
  engine_->SetBurnEventHook([this](float percent) {
    writing_ = true;
    if (ArchivingServices().burnEvent) ArchivingServices().burnEvent(percent);
  });
  engine_->SetBeforeVerifyHook([this] {
    writing_ = false;
    verifying_ = true;
  });
  engine_->SetFileHook([this](const MyCString& source) { BetweenFiles(source); });
  discRun_ = options.disk;
  windowWorkDone_.clear();
  abortRequested_ = false;
  writing_ = verifying_ = false;
  fraction_ = 0.0;
  {
    std::lock_guard<std::mutex> lock(linesMutex_);
    line1_.Empty();
    line2_.Empty();
  }
  if (engine_->StartRun(user) != archiving::StartResult::Started) {
    engine_.reset();
    return;
  }
  holdsSemaphore_ = options.IncludeToday() && ConfigSemaphore::RefreshProcessHold();
  pendingRequest_ = 0;
  if (frame) frame->busyLock = true;
  start_.EnableWindow(FALSE);
  SetTimer(kProgressTimer, kProgressMs);
}

BOOL CArchivingSourcePage::AskArchiveOnlyOnce() {
  const unsigned raw = GenFlags();
  if (!(raw & (archiving::kGenAllDays | archiving::kGenNoMarking)) || IsDialogHidden(kOnceOnlyHide)) return TRUE;
  SetNextBoxOffset(245, 340);
  const int answer = ShowMessageBox(this, LoadStr(kOnceOnlyQuestion), MB_YESNOCANCEL | MB_ICONQUESTION, 0, kOnceOnlyHide);
  if (answer == IDCANCEL) return FALSE;
  if (answer == IDYES) {
    daysGroup_.Select(&daysNotArchived_);
    mark_.SetCheck(TRUE);
    StoreGenFlags(0, archiving::kGenAllDays | archiving::kGenNoMarking);
    VolumeChanged();
  }
  return TRUE;
}

void CArchivingSourcePage::OnArchiveHandlingRequest(int request) {
  if (request != kArchHandlingMessage && request != kArchHandlingRun) return;
  if (C_CXConfigApp* app = C_CXConfigApp::Get()) app->program.options.archiveHandling = 0;
  if (frame && frame->currentPage != 30) SwitchToPage(30);
  pendingRequest_ = request;
  SetTimer(kRequestTimer, 4000);
}

void CArchivingSourcePage::AbortRun() {
  {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    abortRequested_ = true;
  }
  if (engine_) engine_->Abort();
  pauseEnded_.notify_all();
  ProgressDialog::SetText(progress_, LoadStr(kAbortedText));
}

void CArchivingSourcePage::SetCancelQuestionOpen(bool open) {
  {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    cancelQuestionOpen_ = open;
  }
  if (!open) pauseEnded_.notify_all();
}

void CArchivingSourcePage::BetweenFiles(const MyCString& source) {
  // While the user is asked whether to cancel, the run copies nothing more.
  {
    std::unique_lock<std::mutex> lock(pauseMutex_);
    pauseEnded_.wait(lock, [this] { return !cancelQuestionOpen_ || closing_ || abortRequested_; });
  }
  if (ArchivingServices().betweenFiles) ArchivingServices().betweenFiles(source);
}

void CArchivingSourcePage::EndRunWindow() {
  KillTimer(kProgressTimer);
  KillTimer(kYieldTimer);
  if (frame) frame->busyLock = false;
  UpdateEnabledStates();
  ShowLastArchivingDay();
  SetTimer(kResultLogTimer, 300);
}

void CArchivingSourcePage::OnProgressTick() {
  // The question over the dialog, or the run's own box, owns the window meanwhile.
  if (progressHidden_ || cancelQuestionOpen_) return;
  const bool running = engine_ && engine_->Active();
  if (!progress_) {
    if (running) {
      progress_ = new ProgressDialog(this, 0);
      progress_->breakMode = TRUE;
      progress_->extraLine = TRUE;
      progress_->Create(this, discRun_ ? MyCString() : LoadStr(kCopyToText), LoadStr(kCaptionText), MyCString());
      progressCreated_ = true;
    } else if (!engine_ || engine_->Finished()) {
      EndRunWindow();
      return;
    } else {
      return;
    }
  }
  if (!running) {
    ProgressDialog* gone = progress_;
    progress_ = nullptr;
    gone->DestroyWindow();
    delete gone;
    EndRunWindow();
    return;
  }
  MyCString first, second;
  {
    std::lock_guard<std::mutex> lock(linesMutex_);
    first = line1_;
    second = line2_;
    line1_.Empty();
    line2_.Empty();
  }
  if (!first.IsEmpty()) ProgressDialog::SetText(progress_, first);
  if (!second.IsEmpty()) ProgressDialog::SetSecondLine(progress_, second);
  if (!progress_->SetProgress(fraction_.load()) || abortRequested_) return;
  if (ownQuestion_) {
    // Break while the run asks its own question answers only that question.
    CloseOpenBox();
    return;
  }
  MyCString text = LoadStr(kContinueQuestion);
  if (discRun_ && writing_) text += LoadStr(kWritingCaution);
  else if (discRun_ && verifying_) text += LoadStr(kVerifyingCaution);
  SetMessageBoxButton1(CaptionLetter(kContinueButton), 357, 358, 359, 360, 361);
  SetNextBoxOffset(30, 80);
  waitedMs_ = 0;
  SetCancelQuestionOpen(true);
  SetTimer(kYieldTimer, kYieldMs);
  const int answer = ShowMessageBox(progress_, text, MB_OKCANCEL | MB_ICONQUESTION);
  KillTimer(kYieldTimer);
  SetCancelQuestionOpen(false);
  if (abortRequested_) return;
  if (answer == IDCANCEL) AbortRun();
  else ProgressDialog::RestoreText(progress_);
}

void CArchivingSourcePage::OnYieldTick() {
  if (!cancelQuestionOpen_) {
    KillTimer(kYieldTimer);
    return;
  }
  // The semaphore is kept alive only while the run holds it; a refused keep-alive means
  // somebody else has it now, and the run stops as if the user had cancelled.
  bool yield = holdsSemaphore_ && !ConfigSemaphore::RefreshProcessHold();
  if (!yield) {
    waitedMs_ += kYieldMs;
    const double q = static_cast<double>(kYieldBudgetMs / waitedMs_);
    CopySemaphore semaphore;
    semaphore.SetRoot(App().machineRoot);
    int level = semaphore.ShoveLevel();
    if (level < 2) level = 1;
    yield = q / level < 1.0;
  }
  if (!yield) return;
  KillTimer(kYieldTimer);
  AbortRun();
  CloseOpenBox();
}

void CArchivingSourcePage::OnRequestTimer() {
  JobConfig().LoadScheduleRecords();
  const int request = pendingRequest_;
  pendingRequest_ = 0;
  if (request == kArchHandlingMessage) {
    CWnd* over = frame && frame->currentPageWindow ? frame->currentPageWindow : this;
    ShowMessageBox(over, LoadStr(kReminderText), MB_OK | MB_ICONINFORMATION);
  } else if (request == kArchHandlingRun) {
    SetTimer(kAutoStartTimer, 200);
  }
}

void CArchivingSourcePage::OnRetryTick() {
  --startRetries_;
  const bool busy = ArchivingServices().backgroundWorkRunning ? ArchivingServices().backgroundWorkRunning(
                                                                     (GenFlags() & archiving::kGenIncludeToday) != 0)
                                                               : false;
  if (!busy) {
    KillTimer(kRetryTimer);
    StartRun(false);
  } else if (startRetries_ <= 0) {
    KillTimer(kRetryTimer);
    CWnd* over = frame && frame->currentPageWindow ? frame->currentPageWindow : this;
    ShowMessageBox(over, LoadStr(kOtherWorkText), MB_OK | MB_ICONINFORMATION);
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
  switch (id) {
    case kProgressTimer: OnProgressTick(); return;
    case kYieldTimer: OnYieldTick(); return;
    case kRetryTimer: OnRetryTick(); return;
    default: break;
  }
  switch (id) {
    case kRequestTimer:
    case kResultLogTimer:
    case kDestinationTimer:
    case kAutoStartTimer:
    case kVolumeTimer:
    case kCloseBurnerTimer:
    case kOpenBurnerTimer:
    case kStartBurnTimer:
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
      DestinationPage* page = frame ? dynamic_cast<DestinationPage*>(frame->pages[31]) : nullptr;
      if (page) destination_ = page;
      UpdateEnabledStates();
      const bool log = ExistsOnDisk(GetArchiveLogPath(), FALSE) != FALSE;
      show_.EnableWindow(log);
      if (destination_) destination_->EnableShow(log);
      return;
    }
    default: break;
  }
  // The burner's window work the worker waits for.
  std::function<void()> work;
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    auto found = work_.find(id);
    if (found == work_.end()) return;
    work = std::move(found->second);
  }
  {
    std::unique_ptr<CWaitCursor> wait;
    if (id == kCloseBurnerTimer) wait = std::make_unique<CWaitCursor>();
    work();
    windowWorkDone_.push_back(id);
  }
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    work_.erase(id);
  }
  workDone_.notify_all();
}

void CArchivingSourcePage::OnDestroy() {
  // The worker never outlives the window it reports to: it is stopped and waited for here,
  // its questions answered safely meanwhile.
  closing_ = true;
  workDone_.notify_all();
  SetCancelQuestionOpen(false);
  if (engine_ && engine_->Active()) {
    engine_->Abort();
    platform::ui::PumpUntil([this] { return !engine_->Active(); }, 0xFFFFFFFFu);
  }
  if (progress_) {
    progress_->DestroyWindow();
    delete progress_;
    progress_ = nullptr;
  }
  if (frame) {
    frame->busyLock = false;
    frame->hooks.archiveHandling = nullptr;
  }
  CArchivingPageBase::OnDestroy();
}

// ---- ArchiveUi, on the worker thread

int CArchivingSourcePage::WorkerBox(const MyCString& text, UINT flags, bool keepProgress) {
  int answer = HeadlessMessageBoxAnswer(flags);
  if (closing_) return answer;
  ownQuestion_ = true;
  if (!keepProgress) progressHidden_ = true;
  platform::ui::RunOnGuiThread([&] {
    if (closing_) return;
    if (!keepProgress && progress_) progress_->ShowWindow(SW_HIDE);
    answer = ShowMessageBox(this, text, flags);
    if (!keepProgress && progress_ && !closing_) progress_->ShowWindow(SW_SHOW);
  });
  progressHidden_ = false;
  ownQuestion_ = false;
  return answer;
}

Answer CArchivingSourcePage::Ask(Question question, const MyCString& text) {
  if (closing_) return archiving::SafeAnswer(question);
  return AnswerOf(WorkerBox(text, QuestionFlags(question), question == Question::NextDisc));
}

void CArchivingSourcePage::Show(const MyCString& text) { WorkerBox(text, MB_OK | MB_ICONEXCLAMATION, false); }

void CArchivingSourcePage::Status(const MyCString& text) {
  std::lock_guard<std::mutex> lock(linesMutex_);
  line1_ = text;
}

void CArchivingSourcePage::Progress(double fraction) { fraction_ = fraction; }

bool CArchivingSourcePage::ConfirmNewMedium(ArchiveMediumRecord& medium, bool severalMedia) {
  if (!ArchivingServices().confirmMedium) return true;
  return ArchivingServices().confirmMedium(this, medium, severalMedia);
}

void CArchivingSourcePage::RunOnWindowThread(archiving::WindowRequest request, std::function<void()> work) {
  if (platform::ui::IsGuiThread() || closing_) {
    work();
    return;
  }
  const int id = static_cast<int>(request);
  {
    std::lock_guard<std::mutex> lock(workMutex_);
    work_[id] = std::move(work);
  }
  const UINT delay = request == archiving::WindowRequest::StartBurn ? 100 : 10;
  const BOOL armed = platform::ui::RunOnGuiThread([&] {
    if (!closing_ && GetSafeHwnd()) SetTimer(static_cast<UINT_PTR>(id), delay);
  });
  std::unique_lock<std::mutex> lock(workMutex_);
  if (armed) workDone_.wait(lock, [&] { return work_.count(id) == 0 || closing_; });
  // A window that went meanwhile leaves the work to the worker.
  auto left = work_.find(id);
  if (left != work_.end()) {
    std::function<void()> own = std::move(left->second);
    work_.erase(left);
    lock.unlock();
    if (own) own();
  }
}

void RegisterArchivingPages() {
  RegisterPageMaker(30, [] { return new CArchivingSourcePage(); });
  RegisterPageMaker(31, [] { return new CArchiveMediaPage(); });
  RegisterPageMaker(32, [] { return new CArchiveSizePage(); });
}
