// The browser's long operations and timers: the supervision of a worker through the progress
// dialog, the display window (date fields, one-day box, midnight), drive changes, help, the
// engines' requests from their threads, and the guarded clean-up of the scans' temporary folders.
#include <algorithm>

#include "base/message_box.h"
#include "browser/reader_support.h"
#include "browser_ui/backup_browser_window.h"
#include "fileio/job_paths.h"
#include "fileio/program_paths.h"
#include "fileio/tree_deletion.h"
#include "platform/ui/timers.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_messages.h"
#include "settings/source_path_record.h"

namespace {

constexpr UINT kMsgWorker = WM_USER + 40;
enum WorkerCode : int {
  kWorkerMessages = 1, kWorkerEnable, kWorkerRefresh, kWorkerTimers, kWorkerClearSelection, kWorkerCalls
};

// Watches the wall clock for the day-change timer (a suspended machine or a set clock).
constexpr UINT kTimerClockWatch = 30;
constexpr UINT kClockWatchMs = 60 * 1000;

struct OperationTexts {
  int type;
  UINT cancel, line, second, caption;
};
constexpr OperationTexts kOperationTexts[] = {
    {kOpInternalScan, 2312, 2313, 0, 0},   {kOpExternalScan, 2312, 2317, 2314, 0}, {kOpPreparation, 2312, 2313, 0, 0},
    {kOpRecovery, 2309, 2317, 2310, 2311}, {kOpRepair, 2319, 2320, 0, 0},         {kOpBackupDelete, 2327, 2328, 0, 0},
    {kOpFileDelete, 2327, 2328, 0, 0},     {kOpPathDelete, 2327, 2328, 0, 0},         {kOpStatistics, 2312, 2313, 0, 0},
};
const OperationTexts& TextsOf(int type) {
  for (const OperationTexts& t : kOperationTexts)
    if (t.type == type) return t;
  return kOperationTexts[0];
}

}  // namespace

int WholeDaysBetween(DayNumber from, DayNumber to) { return to - from; }

// ---- Requests of the engines

void BackupBrowserWindow::Post(int code) {
  if (m_hWnd) PostMessage(kMsgWorker, static_cast<WPARAM>(code), 0);
}

void BackupBrowserWindow::ShowMessage(const MyCString& text, Icon icon) {
  if (!OnWorkerThread() && m_hWnd) {
    ShowMessageBox(this, text, MB_OK | (icon == kStop ? MB_ICONSTOP : MB_ICONINFORMATION));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(textMutex_);
    pendingMessages_.push_back(MyCString(icon == kStop ? "!" : " ") + text);
  }
  Post(kWorkerMessages);
}

void BackupBrowserWindow::SetWaitCursor(bool on) {
  if (OnWorkerThread()) return;
  if (on && !waitCursor_)
    waitCursor_ = std::make_unique<CWaitCursor>();
  else if (!on)
    waitCursor_.reset();
}

void BackupBrowserWindow::EnableControls(bool on) {
  if (OnWorkerThread()) {
    {
      std::lock_guard<std::mutex> lock(textMutex_);
      pendingEnable_ = on;
    }
    Post(kWorkerEnable);
    return;
  }
  EnableChildControls(on);
}

void BackupBrowserWindow::RefreshLists() {
  if (OnWorkerThread()) {
    Post(kWorkerRefresh);
    return;
  }
  RefreshAfterScan = false;
  model_.RefreshLists();
  if (m_hWnd) Invalidate(FALSE);
}

void BackupBrowserWindow::SetStatusText(const MyCString& text) { SetOperationStatus(text); }

void BackupBrowserWindow::ArmTimer(int id, int ms) {
  if (OnWorkerThread()) {
    {
      std::lock_guard<std::mutex> lock(textMutex_);
      pendingTimers_.emplace_back(id, ms);
    }
    Post(kWorkerTimers);
    return;
  }
  if (m_hWnd) CWnd::SetTimer(static_cast<UINT_PTR>(id), static_cast<UINT>(ms));
}

void BackupBrowserWindow::KillTimer(int id) {
  if (OnWorkerThread()) {
    ArmTimer(id, -1);
    return;
  }
  if (m_hWnd) CWnd::KillTimer(static_cast<UINT_PTR>(id));
}

void BackupBrowserWindow::ClearCurrentSelection() {
  if (OnWorkerThread()) {
    Post(kWorkerClearSelection);
    return;
  }
  model_.ClearCurrent();
}

LRESULT BackupBrowserWindow::OnWorkerRequest(WPARAM code, LPARAM) {
  switch (static_cast<int>(code)) {
    case kWorkerMessages: {
      std::vector<MyCString> messages;
      {
        std::lock_guard<std::mutex> lock(textMutex_);
        messages.swap(pendingMessages_);
      }
      for (const MyCString& m : messages)
        ShowMessageBox(this, m.Mid(1), MB_OK | (m[0] == '!' ? MB_ICONSTOP : MB_ICONINFORMATION));
      break;
    }
    case kWorkerEnable: {
      bool on;
      {
        std::lock_guard<std::mutex> lock(textMutex_);
        on = pendingEnable_;
      }
      EnableChildControls(on);
      break;
    }
    case kWorkerRefresh: RefreshLists(); break;
    case kWorkerTimers: {
      std::vector<std::pair<int, int>> timers;
      {
        std::lock_guard<std::mutex> lock(textMutex_);
        timers.swap(pendingTimers_);
      }
      for (const auto& [id, ms] : timers) ms < 0 ? KillTimer(id) : ArmTimer(id, ms);
      break;
    }
    case kWorkerClearSelection: model_.ClearCurrent(); break;
    case kWorkerCalls: {
      std::vector<std::function<void()>> calls;
      {
        std::lock_guard<std::mutex> lock(textMutex_);
        calls.swap(windowCalls_);
      }
      for (const auto& call : calls) call();
      break;
    }
    default: break;
  }
  return 0;
}

void BackupBrowserWindow::RunOnWindow(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(textMutex_);
    windowCalls_.push_back(std::move(work));
  }
  Post(kWorkerCalls);
}

void BackupBrowserWindow::RequestStoredVolumeUpdate(bool archive, bool primary) {
  if (storedVolume_) storedVolume_->RequestStoredVolumeUpdate(archive, primary);
}

void BackupBrowserWindow::ArchiveVolumeChanged(long long kilobytes) {
  volumeComputed_ = true;
  RunOnWindow([this, kilobytes] {
    if (volumeNotice_) volumeNotice_(kilobytes);
  });
}

void BackupBrowserWindow::SetOperationTitle(const MyCString& text) {
  std::lock_guard<std::mutex> lock(textMutex_);
  operationTitle_ = text;
}

void BackupBrowserWindow::SetOperationStatus(const MyCString& text) {
  std::lock_guard<std::mutex> lock(textMutex_);
  operationStatus_ = text;
}

void BackupBrowserWindow::EnableChildControls(bool on) {
  if (!m_hWnd) return;
  for (UINT id : {kIdConfiguration, kIdUp, kIdFind, kIdHelp, kIdClose, kIdRecover, kIdScan}) Button(id).EnableWindow(on);
  for (CCheckButton* b : {&oneDay_, &primary_, &external_}) b->EnableWindow(on);
  from_.EnableWindow(on);
  until_.EnableWindow(on);
  menu_.SetEnabled(on);
  if (controls_) controls_->EnableWindows(on);
}

// ---- Supervision

bool BackupBrowserWindow::RunningFlag(int type) const {
  switch (type) {
    case kOpInternalScan: return state_.InternalScanRunning;
    case kOpExternalScan: return state_.ExternalScanRunning;
    case kOpPreparation: return PreparationRunning;
    case kOpRecovery: return RecoveryRunning;
    default: return state_.OperationRunning;
  }
}

void BackupBrowserWindow::StartOperation(int type, bool raiseFlag) {
  if (raiseFlag) {
    switch (type) {
      case kOpInternalScan: state_.InternalScanRunning = true; break;
      case kOpExternalScan: state_.ExternalScanRunning = true; break;
      case kOpPreparation: PreparationRunning = true; break;
      case kOpRecovery: RecoveryRunning = true; break;
      default: state_.OperationRunning = true; break;
    }
  }
  operationType_ = type;
  dialogShown_ = false;
  state_.UserStop = false;
  WorkerDialogOpen = false;
  SetProgressDataTransferred(FALSE);
  MediumDialogShown = false;
  progressShown_ = 0;
  state_.ProgressShown = 0;
  state_.ProgressCeiling = 1.01;
  SetOperationStatus(MyCString());
  if (type != kOpPreparation && type != kOpRecovery) SelectionTotalBytes = 0;
  CWnd::SetTimer(kTimerSupervision, 300);
}

void BackupBrowserWindow::Supervise() {
  const int type = operationType_;
  if (type == kOpNone) return;
  if (!RunningFlag(type)) {
    FinishOperation(type);
    return;
  }
  MyCString status;
  if (!dialogShown_) {
    // Not while a worker shows a dialog of its own, nor while the user works elsewhere.
    if (WorkerDialogOpen || !InUse) return;
    ShowElementHelp(0);
    const OperationTexts& t = TextsOf(type);
    MyCString second;
    {
      std::lock_guard<std::mutex> lock(textMutex_);
      second = operationTitle_;
      operationTitle_.Empty();
      status = operationStatus_;
      operationStatus_.Empty();
    }
    if (second.IsEmpty()) second = LoadStr(t.second);
    progress_ = std::make_unique<ProgressDialog>(this, static_cast<int>(t.cancel));
    progress_->extraLine = !second.IsEmpty();
    progress_->Create(this, status.IsEmpty() ? LoadStr(t.line) : status, LoadStr(t.caption), MyCString());
    if (!second.IsEmpty()) ProgressDialog::SetSecondLine(progress_.get(), second);
    dialogShown_ = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(textMutex_);
    status = operationStatus_;
    operationStatus_.Empty();
  }
  if (!status.IsEmpty()) ProgressDialog::SetText(progress_.get(), status);
  double limit = state_.ProgressCeiling;
  const long long total = SelectionTotalBytes, done = BytesDone;
  if (total > 0 && done > 0) {
    progressShown_ = static_cast<double>(done) / static_cast<double>(total);
    limit = 0.98;
  } else {
    const double shown = std::max(progressShown_, state_.ProgressShown.load());
    const double target = std::max(ProgressTarget.load(), shown);
    progressShown_ = shown + (target - shown) * 0.0035;
  }
  if (WorkerDialogOpen || !progress_ || !progress_->GetSafeHwnd()) return;
  if (cancelSource_) progress_->cancelEnabledWanted = cancelSource_->load();
  if (progress_->SetProgress(std::min(progressShown_, limit), MediumDialogShown)) state_.RequestUserStop();
}

void BackupBrowserWindow::FinishOperation(int type) {
  SetOperationStatus(MyCString());
  if (progress_) {
    if (progress_->GetSafeHwnd()) progress_->DestroyWindow();
    progress_.reset();
  }
  dialogShown_ = false;
  CWnd::KillTimer(kTimerSupervision);
  operationType_ = kOpNone;
  ProgressTarget = 0;
  switch (type) {
    case kOpInternalScan: OnInternalScanFinished(); break;
    case kOpExternalScan: externalScan_->OnExternalScanFinished(); break;
    case kOpPreparation:
      if (worker_.joinable()) worker_.join();
      EnableChildControls(true);
      if (recoverer_->Prepared()) CWnd::SetTimer(kTimerRecoverySettings, 10);
      break;
    case kOpRecovery:
      if (worker_.joinable()) worker_.join();
      EnableChildControls(true);
      break;
    default: EnableChildControls(true); break;
  }
}

void BackupBrowserWindow::OnInternalScanFinished() {
  if (scanner_->IndexChanged || RefreshAfterScan) RefreshLists();
  EnableChildControls(true);
  const bool stopped = state_.UserStop;
  if (stopped && shown_ && !scanner_->DeletionPending) {
    MyCString text;
    text.LoadString(4630);
    ShowMessageBox(this, text, MB_OK | MB_ICONINFORMATION);
  }
  if (stopped)
    scanner_->DeletionPending = false;
  else
    scanner_->StartBackgroundScanIfStale(model_.Filter.From);
  ForegroundScanStarted = false;
  WindowChangePending = false;
}

bool BackupBrowserWindow::StartInternalScan(bool extend, bool full) {
  if (!extend) lastScanTime_ = GetCurrentDateTime();
  const bool started = scanner_->StartInternalScan(extend, full);
  if (started) {
    ForegroundScanStarted = true;
    StartedScanOperation();
  }
  WindowChangePending = WindowChangePending && ForegroundScanStarted;
  return started;
}

void BackupBrowserWindow::RestartScan() {
  ++rescans_;
  lastScanTime_ = GetCurrentDateTime();
  CWnd::KillTimer(kTimerDrivesRescan);
  if (scanner_->RestartInternalScan(model_.Filter.From)) {
    ForegroundScanStarted = true;
    StartedScanOperation();
  }
}

void BackupBrowserWindow::RescanAndRefresh() {
  RefreshAfterScan = true;
  state_.StoredVolumeUpdateNeeded = true;
  RestartScan();
}

void BackupBrowserWindow::ResetIndexAfterConfigurationLoad() {
  // The computation must not read the database records the reset takes away.
  storedVolume_->Stop();
  storedVolume_->Wait();
  ++rescans_;
  lastScanTime_ = GetCurrentDateTime();
  CWnd::KillTimer(kTimerDrivesRescan);
  RefreshAfterScan = true;
  if (scanner_->ResetIndexAndRescan(model_.Filter.From)) {
    ForegroundScanStarted = true;
    StartedScanOperation();
  }
}

// ---- Timers

void BackupBrowserWindow::OnTimer(UINT_PTR id) {
  switch (id) {
    case kTimerSettle:
      CWnd::KillTimer(id);
      model_.OnSelectionSettled();
      break;
    case kTimerSupervision: Supervise(); break;
    case kTimerRedraw:
      CWnd::KillTimer(id);
      Invalidate(TRUE);
      break;
    case kTimerRestartScan:
      CWnd::KillTimer(id);
      state_.StoredVolumeUpdateNeeded = true;
      RestartScan();
      break;
    case kTimerHelpKey:
      CWnd::KillTimer(id);
      ShowHelp();
      break;
    case kTimerScanKey:
      CWnd::KillTimer(id);
      OnExternalScan();
      break;
    case kTimerDeleteMedia:
      CWnd::KillTimer(id);
      DeleteChosenMedia();
      break;
    case kTimerRecoverKey:
      CWnd::KillTimer(id);
      OnRecover();
      break;
    case kTimerRecoverForced:
      CWnd::KillTimer(id);
      if (!recoverer_->RecoverForcedVersion()) OnRecover();
      break;
    case kTimerRecoverySettings:
      CWnd::KillTimer(id);
      recoverer_->ConfirmSettings();
      break;
    case kTimerCloseKey:
      CWnd::KillTimer(id);
      OnCloseBrowser();
      break;
    case kTimerApplyWindow:
      CWnd::KillTimer(id);
      ApplyIndexWindow();
      break;
    case kTimerHelpGuard:
      CWnd::KillTimer(id);
      helpGuard_ = false;
      break;
    case kTimerFindFiles:
      if (finder_) finder_->OnFindTimer();
      break;
    case kTimerShowFound:
      CWnd::KillTimer(id);
      ShowFoundFile();
      break;
    case kTimerDayChange:
      CWnd::KillTimer(id);
      OnDayChange();
      break;
    case kTimerClockWatch:
      // A timer counts the machine's running time; after a suspend or a set clock the day may
      // have changed without it.
      if (GetCurrentDateTime() >= dayChangeDue_ || GetCurrentDateTime() < dayChangeArmedAt_) {
        CWnd::KillTimer(kTimerDayChange);
        OnDayChange();
      }
      break;
    case kTimerDrivesRescan:
      CWnd::KillTimer(id);
      RescanAndRefresh();
      break;
    default: Default(); break;
  }
}

// ---- Display window

void BackupBrowserWindow::ApplyIndexWindow() {
  model_.KeepVersionSelection = true;
  state_.RequestedFirstPart = PartOfDay(model_.Filter.From);
  state_.RequestedLastPart = PartOfDay(model_.Filter.To);
  if (state_.RequestedFirstPart <= state_.RequestedLastPart &&
      (state_.RequestedFirstPart < state_.ScannedFirstPart || state_.RequestedLastPart > state_.ScannedLastPart)) {
    RefreshAfterScan = true;
    state_.StoredVolumeUpdateNeeded = true;
    ++rescans_;
    StartInternalScan(true, false);
    return;
  }
  RefreshLists();
  WindowChangePending = false;
  scanner_->StartBackgroundScanIfStale(model_.Filter.From);
}

void BackupBrowserWindow::ApplyDisplayWindow(bool fromChanged) {
  const DayNumber oldFrom = model_.Filter.From, oldTo = model_.Filter.To;
  DayNumber to = DayFromTime(until_.value);
  DayNumber from = model_.Filter.OneDayOnly ? to : DayFromTime(from_.value);
  if (from < 0 || to < 0) return;  // a field holding no valid date changes nothing
  if (from == oldFrom && to == oldTo) return;
  if (fromChanged) {
    if (to < from) {
      to = from;
      until_.value = DateFromDay(to);
      until_.UpdateText();
    }
  } else if (from > to) {
    from = to;
    from_.value = DateFromDay(from);
    from_.UpdateText();
  }
  model_.Filter.From = from;
  model_.Filter.To = to;
  WindowChangePending = true;
  CWnd::SetTimer(kTimerApplyWindow, 800);
}

void BackupBrowserWindow::OnDateFieldChanged(int id) {
  if (id == kIdFrom || id == kIdUntil || id == kIdUntilOneDay) ApplyDisplayWindow(id == kIdFrom);
  if (findDialog_ && id >= FindFileDialog::kBackupFrom && id <= FindFileDialog::kChangeTo) findDialog_->DateChanged(id);
}

void BackupBrowserWindow::ArmDayChangeTimer() {
  const TimeValue now = GetCurrentDateTime();
  const DayNumber today = DayFromTime(now);
  dayChangeDue_ = TimeFromMinute((today + 1) * 1440) + CTimeSpan(0, 0, 0, 30);
  dayChangeArmedAt_ = now;
  const long long seconds = std::max<long long>(1, (dayChangeDue_ - now).GetTotalSeconds());
  CWnd::SetTimer(kTimerDayChange, static_cast<UINT>(seconds * 1000));
  CWnd::SetTimer(kTimerClockWatch, kClockWatchMs);
}

void BackupBrowserWindow::OnDayChange() {
  const TimeValue now = GetCurrentDateTime();
  const DayNumber today = DayFromTime(now);
  if (now.GetHour() < 23 && today - model_.Filter.To == 1) {
    model_.Filter.To = today;
    if (model_.Filter.OneDayOnly) model_.Filter.From = today;
    until_.value = DateFromDay(today);
    until_.UpdateText();
    CWnd::SetTimer(kTimerApplyWindow, 100);
  }
  ArmDayChangeTimer();
}

void BackupBrowserWindow::OnOneDayClicked() {
  oneDay_.Toggle();
  const bool on = oneDay_.checked;
  model_.Filter.OneDayOnly = on;
  if (!on) ApplyDisplayWindow(true);
  from_.ShowWindow(on || !filterRowShown_ ? SW_HIDE : SW_SHOW);
  model_.Filter.From = DayFromTime(on ? until_.value : from_.value);
  until_.textId = on ? kIdUntilOneDay : kIdUntil;
  model_.KeepVersionSelection = true;
  RefreshLists();
  const CRect labels(14, 29, 192, 43);
  InvalidateRect(&labels, TRUE);
  InUse = true;
}

void BackupBrowserWindow::OnKindClicked(UINT id) {
  CCheckButton& box = id == kIdPrimary ? primary_ : external_;
  box.Toggle();
  (id == kIdPrimary ? model_.Filter.ShowPrimary : model_.Filter.ShowExternal) = box.checked;
  model_.KeepVersionSelection = true;
  RefreshLists();
  SetFocusPane(0);
  InUse = true;
}

// ---- Drives

LRESULT BackupBrowserWindow::OnDrivesChanged(WPARAM goneMask, LPARAM appearedMask) {
  const unsigned gone = static_cast<unsigned>(goneMask), appeared = static_cast<unsigned>(appearedMask);
  const auto bit = [](int letter) { return 1u << (letter - 'A'); };
  bool disappeared = false, arrived = false;
  for (SourcePathRecord* job : host_.Jobs()) {
    if (job->LocateBySerial || job->LocateByName) {
      const int letter = DriveLetterHintOf(*job);
      if (letter >= 'A' && letter <= 'Z' && (gone & bit(letter))) {
        SetDriveLetterHint(*job, ' ');
        disappeared = true;
      } else if (letter == '-' && appeared != 0) {
        SetDriveLetterHint(*job, ' ');
        arrived = true;
      }
      continue;
    }
    if (job->DestPath.IsEmpty()) continue;
    const int letter = toupper(static_cast<unsigned char>(job->DestPath[0]));
    if (letter < 'A' || letter > 'Z') continue;
    disappeared = disappeared || (gone & bit(letter)) != 0;
    arrived = arrived || (appeared & bit(letter)) != 0;
  }
  if (disappeared) CWnd::SetTimer(kTimerDrivesRescan, 1800000);
  if (arrived) RescanAndRefresh();
  return 0;
}

// ---- Help and commands

void BackupBrowserWindow::ShowHelp() {
  if (!helpGuard_) frame_.OpenHelp(50);
  helpGuard_ = true;
  CWnd::SetTimer(kTimerHelpGuard, 300);
  ShowElementHelp(0);
}

BOOL BackupBrowserWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == BN_CLICKED || code == 0) {
    switch (id) {
      case 3874: RescanAndRefresh(); return TRUE;
      case kIdScan:
        InUse = true;
        OnExternalScan();
        return TRUE;
      case 3879:
        InUse = true;
        OnManageMedia();
        return TRUE;
      case kIdClose: OnCloseBrowser(); return TRUE;
      case 2752:
      case 2753:
      case kIdConfiguration:
        ShowElementHelp(0);
        InUse = false;
        frame_.ShowConfiguration();
        return TRUE;
      case kIdRecover:
      case 2315:
        InUse = true;
        OnRecover();
        return TRUE;
      case kIdHelp:
      case 58: ShowHelp(); return TRUE;
      case 3883:
      case 16: frame_.ShowAbout(); return TRUE;
      case kIdUp:
        ShowElementHelp(0);
        model_.GoToParent();
        SetFocusPane(0);
        return TRUE;
      case kIdOneDay: OnOneDayClicked(); return TRUE;
      case kIdPrimary:
      case kIdExternal: OnKindClicked(id); return TRUE;
      case 2326:
      case 2327:
      case 2328: SortByColumn(static_cast<int>(id) - 2325); return TRUE;
      case 3876: OnFileProperties(); return TRUE;
      case 3875:
      case kIdFind:
        OpenFindFileDialog("");
        return TRUE;
      case 3869:
        if (controls_) controls_->Files().SelectAll();
        return TRUE;
      case 2334:
        if (!model_.CurrentDirPath().empty()) model_.ShowDirectory(model_.CurrentDirPath());
        return TRUE;
      case 2337:
      case 3877:
      case 3878:
      case 3880:
      case 3881:
        InUse = true;
        if (maintenance_ && maintenance_->OnCommand(*this, id)) return TRUE;
        break;
      default: break;
    }
  }
  return CWnd::OnCommand(wParam, lParam);
}

// ---- Temporary folders of the scans

void BackupBrowserWindow::AddTempPath(const MyCString& path) {
  std::lock_guard<std::mutex> lock(textMutex_);
  tempPaths_.push_back(path);
}

std::vector<MyCString> BackupBrowserWindow::TempPaths() const {
  std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(textMutex_));
  return tempPaths_;
}

void BackupBrowserWindow::DeleteTempPaths() {
  // Only folders strictly below the local data folder, reached without a link.
  DeleteFoldersBelow(GetLocalDataPath(), TempPaths());
}
