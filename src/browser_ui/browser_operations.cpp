// The browser's long operations and timers: the supervision of a worker through the progress
// dialog, the display window (date fields, one-day box, midnight), drive changes, help, the
// engines' requests from their threads, and the guarded clean-up of the scans' temporary folders.
#include <algorithm>

#include "base/message_box.h"
#include "browser/reader_support.h"
#include "browser_ui/backup_browser_window.h"
#include "browser_ui/browser_window_views.h"
#include "fileio/job_paths.h"
#include "fileio/program_paths.h"
#include "platform/ui/timers.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_messages.h"
#include "settings/source_path_record.h"
#include "toolkit/message_beep.h"

// ---- Requests of the engines

// The engines' requests carried out by the browser window.
class WindowRequestsView : public BrowserRequestsView {
 public:
  explicit WindowRequestsView(BackupBrowserWindow& window) : window_(window) {}
  bool OnWindowThread() const override { return platform::ui::IsGuiThread(); }
  void PostDelivery(int code) override {
    // PostMessage only queues the code and returns, so the calling thread does not wait for the
    // window's thread. Without a window the code is dropped.
    if (window_.m_hWnd) window_.PostMessage(kMsgBrowserRequest, static_cast<WPARAM>(code), 0);
  }
  void ShowBox(const MyCString& text, bool stop) override {
    ShowMessageBox(&window_, text, MB_OK | (stop ? MB_ICONSTOP : MB_ICONINFORMATION));
  }
  // CWaitCursor shows the wait cursor from its construction to its destruction, so holding it in a
  // member keeps it on between calls. A second request to turn it on changes nothing, and a single
  // request to turn it off ends it, however often it was asked for.
  void SetWaitCursor(bool on) override {
    if (on && !waitCursor_)
      waitCursor_ = std::make_unique<CWaitCursor>();
    else if (!on)
      waitCursor_.reset();
  }
  void EnableControls(bool on) override { EnableBrowserControls(window_, on); }
  // RefreshAfterScan is cleared before the refill, so a value set while the lists refill is kept
  // for later. Invalidate(FALSE) repaints without erasing the background first.
  void RefreshLists() override {
    window_.commands_.scans.RefreshAfterScan = false;
    window_.model_.RefreshLists();
    if (window_.m_hWnd) window_.Invalidate(FALSE);
  }
  void SetStatusText(const MyCString& text) override { window_.work_.Operations().SetStatus(text); }
  bool Shown() const override { return window_.shown_; }
  // The timer calls name CWnd to reach the window's own timers directly. Arming an id that is
  // already running replaces that timer, so its time starts anew.
  void ArmTimer(int id, int ms) override {
    if (window_.m_hWnd) window_.CWnd::SetTimer(static_cast<UINT_PTR>(id), static_cast<UINT>(ms));
  }
  void KillTimer(int id) override {
    if (window_.m_hWnd) window_.CWnd::KillTimer(static_cast<UINT_PTR>(id));
  }
  void ClearSelection() override { window_.model_.ClearCurrent(); }
  bool AskRescanKnownMedium(const ArchiveMediumRecord& medium) override {
    // The answer may change the record's time and comment.
    return window_.commands_.media.AskRescanKnownMedium(const_cast<ArchiveMediumRecord&>(medium));
  }
  bool AskStoreDuplicateMedium(const MyCString& text) override {
    return window_.commands_.media.AskStoreDuplicateMedium(text);
  }
  MediumChoice ConfirmScannedMedium(ArchiveMediumRecord& medium, int mode, int directoryCount, bool presetNo) override {
    return window_.dialogs_->ConfirmScannedMedium(window_, medium, mode, directoryCount, presetNo);
  }
  std::vector<int> ChooseMediaToDelete(const std::vector<const ArchiveMediumRecord*>& media) override {
    return window_.dialogs_->ChooseMediaToDelete(window_, media);
  }
  void Beep() override { MessageBeep(MB_ICONEXCLAMATION); }
  void RequestStoredVolumeUpdate(bool archive, bool primary) override {
    window_.work_.Engines().Volume().RequestStoredVolumeUpdate(archive, primary);
  }
  void ArchiveVolumeChanged(long long kilobytes) override { window_.work_.ArchiveVolumeChanged(kilobytes); }

 private:
  BackupBrowserWindow& window_;
  std::unique_ptr<CWaitCursor> waitCursor_;
};

std::unique_ptr<BrowserRequestsView> MakeWindowRequestsView(BackupBrowserWindow& window) {
  return std::make_unique<WindowRequestsView>(window);
}

// Takes the code from the message's WPARAM, as PostDelivery packs it, and hands it to Deliver on
// the window's thread.
LRESULT BackupBrowserWindow::OnWorkerRequest(WPARAM code, LPARAM) {
  work_.Ui().Deliver(static_cast<int>(code));
  return 0;
}


// Turning the controls off needs only a window, while turning them on is refused as long as a
// preparation or a recovery runs. The supervision asks for it after an operation's running flag
// has gone down, so the end of a restore itself passes this test.
void EnableBrowserControls(BackupBrowserWindow& window, bool on) {
  if (!window.m_hWnd) return;
  const BrowserOperationsController& operations = window.Work().Operations();
  // A restore keeps them off until its own end, also when a scan beneath it ends first.
  if (on && (operations.PreparationRunning || operations.RecoveryRunning)) return;
  const BrowserState& state = window.Work().State();
  // While a first view's folders stand alone, only what serves their restore: the tree and the
  // file list to choose a folder, and Recover, which reads an index of its own for it.
  const bool foldersAlone = on && state.VersionsPending && state.InternalScanRunning;
  // With the folders alone, everything is first turned off and then Recover, the tree and the file
  // list are turned on one by one. In the reverse order the general call would turn them off
  // again.
  window.Controls().Enable(on && !foldersAlone);
  if (foldersAlone) window.Controls().Button(kIdRecover).EnableWindow(TRUE);
  // The list controls may not exist yet; then only the buttons are set.
  if (!window.ListControls()) return;
  window.ListControls()->EnableWindows(on && !foldersAlone);
  if (foldersAlone) {
    window.ListControls()->Tree().EnableWindow(TRUE);
    window.ListControls()->Files().EnableWindow(TRUE);
  }
}

// ---- Supervision

// The supervision's requests carried out by the browser window.
class WindowOperationsView : public BrowserOperationsView {
 public:
  explicit WindowOperationsView(BackupBrowserWindow& window) : window_(window) {}
  // The timer ticks about every 300 ms, and each tick leads through AddTimerSteps to the
  // controller's Supervise. It runs until StopSupervision, so a single arming serves a whole
  // operation.
  void ArmSupervision() override {
    SetProgressDataTransferred(FALSE);
    window_.CWnd::SetTimer(kTimerSupervision, 300);
  }
  void StopSupervision() override { window_.CWnd::KillTimer(kTimerSupervision); }
  // An element's help is closed first. The assignment also destroys a dialog object left from
  // before. Whether there is a second line is settled before Create, while its text is set after
  // it.
  void OpenProgress(UINT cancelText, const MyCString& line, UINT captionText, const MyCString& second) override {
    window_.commands_.help.ShowElementHelp(0);
    auto& progress = window_.progress_;
    progress = std::make_unique<ProgressDialog>(&window_, static_cast<int>(cancelText));
    progress->extraLine = !second.IsEmpty();
    progress->Create(&window_, line, LoadStr(captionText), MyCString());
    if (!second.IsEmpty()) ProgressDialog::SetSecondLine(progress.get(), second);
  }
  void SetProgressText(const MyCString& text) override { ProgressDialog::SetText(window_.progress_.get(), text); }
  // A dialog object whose window is already gone counts as not shown. Supervise asks this before
  // SetProgress, which uses the dialog without a test of its own.
  bool ProgressShown() override { return window_.progress_ && window_.progress_->GetSafeHwnd(); }
  // Needs an existing dialog. The wanted state of the cancel button is stored before the progress
  // is set, so the same call can already act on it. A result of false makes Supervise ask the
  // running operation to stop.
  bool SetProgress(double fraction, bool mediumDialogShown, bool cancelEnabled) override {
    window_.progress_->cancelEnabledWanted = cancelEnabled;
    return window_.progress_->SetProgress(fraction, mediumDialogShown);
  }
  // May be called when no dialog was ever opened, as happens when an operation ends before its
  // dialog came up. The window is destroyed while its object is still whole, and the object goes
  // after it.
  void CloseProgress() override {
    if (!window_.progress_) return;
    if (window_.progress_->GetSafeHwnd()) window_.progress_->DestroyWindow();
    window_.progress_.reset();
  }
  // The finishing step of an operation that has ended.
  void Finished(int type) override {
    // The controller calls this after it has closed the dialog and set its own type anew, so a
    // step here may start a further operation without its record being overwritten afterwards.
    switch (type) {
      case kOpInternalScan: window_.commands_.scans.Finished(window_.shown_); break;
      case kOpExternalScan: window_.work_.Engines().External().OnExternalScanFinished(); break;
      case kOpPreparation:
        window_.work_.Engines().JoinWorker();
        EnableBrowserControls(window_, true);
        // The settings are confirmed from a timer 10 ms later and not here, so the supervision
        // step that led to this point returns before any question to the user opens.
        if (window_.commands_.recover.Prepared()) window_.CWnd::SetTimer(kTimerRecoverySettings, 10);
        break;
      case kOpRecovery:
        window_.work_.Engines().JoinWorker();
        EnableBrowserControls(window_, true);
        break;
      default: EnableBrowserControls(window_, true); break;
    }
  }

 private:
  BackupBrowserWindow& window_;
};

std::unique_ptr<BrowserOperationsView> MakeWindowOperationsView(BackupBrowserWindow& window) {
  return std::make_unique<WindowOperationsView>(window);
}

// ---- Scans

// The scans' requests carried out by the browser window and its scanner.
class WindowScanView : public BrowserScanView {
 public:
  // The scanner is bound once, at construction. The window's engines must therefore exist before
  // this view is made, and the scanner must outlive it.
  explicit WindowScanView(BackupBrowserWindow& window) : window_(window), scanner_(window.Work().Engines().Scanner()) {}
  bool StartScan(bool extend, bool full) override { return scanner_.StartInternalScan(extend, full); }
  bool RestartScan(DayNumber from) override { return scanner_.RestartInternalScan(from); }
  bool ResetIndexAndRescan(DayNumber from) override { return scanner_.ResetIndexAndRescan(from); }
  // The stop request comes before the wait, which would otherwise last as long as the computation
  // itself.
  void StopVolumeComputation() override {
    window_.work_.Engines().Volume().Stop();
    window_.work_.Engines().Volume().Wait();
  }
  void ScanOlderIfStale(DayNumber from) override { scanner_.StartBackgroundScanIfStale(from); }
  void SuperviseScan() override { window_.work_.Operations().StartedScan(); }
  void ArmTimer(UINT id, UINT ms) override { window_.CWnd::SetTimer(id, ms); }
  void KillTimer(UINT id) override { window_.CWnd::KillTimer(id); }
  void RefreshLists() override { window_.work_.Ui().RefreshLists(); }
  void EnableControls() override { EnableBrowserControls(window_, true); }
  void TellStopped() override {
    MyCString text;
    text.LoadString(4630);
    ShowMessageBox(&window_, text, MB_OK | MB_ICONINFORMATION);
  }

 private:
  BackupBrowserWindow& window_;
  IndexScanner& scanner_;
};

std::unique_ptr<BrowserScanView> MakeWindowScanView(BackupBrowserWindow& window) {
  return std::make_unique<WindowScanView>(window);
}

// ---- Timers: each numbered timer with its step

void BackupBrowserWindow::AddTimerSteps() {
  // The name c stands for the member commands_, so the lambdas that capture it by reference stay
  // valid after this function returns, for as long as the window lives.
  BrowserCommands& c = commands_;
  timers_.On(kTimerSettle, [this] { model_.OnSelectionSettled(); });
  // InUse is read at each tick, not at registration. While it is false, Supervise opens no
  // progress dialog. The step must repeat, because Start arms the timer once and each tick moves
  // the progress a little.
  timers_.On(kTimerSupervision, [this] { work_.Operations().Supervise(InUse); }, BrowserTimers::kRepeating);
  timers_.On(kTimerRedraw, [this] { Invalidate(TRUE); });
  // The flag is raised before the restart, so that whatever the restart begins already finds it
  // set.
  timers_.On(kTimerRestartScan, [this, &c] {
    work_.State().StoredVolumeUpdateNeeded = true;
    c.scans.Restart();
  });
  timers_.On(kTimerHelpKey, [&c] { c.help.ShowHelp(); });
  timers_.On(kTimerScanKey, [&c] { c.media.ScanExternal(); });
  timers_.On(kTimerDeleteMedia, [&c] { c.media.DeleteChosen(); });
  timers_.On(kTimerRecoverKey, [&c] { c.recover.RecoverCommand(); });
  // Falls back to the ordinary recover command when no forced version was recovered.
  timers_.On(kTimerRecoverForced, [&c] {
    if (!c.recover.RecoverForcedVersion()) c.recover.RecoverCommand();
  });
  timers_.On(kTimerRecoverySettings, [&c] { c.recover.ConfirmSettings(); });
  timers_.On(kTimerCloseKey, [this] { OnCloseBrowser(); });
  timers_.On(kTimerApplyWindow, [&c] { c.display.Apply(); });
  timers_.On(kTimerHelpGuard, [&c] { c.help.GuardEnded(); });
  // A tick may still arrive when there is no finder, for example one that was already queued, and
  // then does nothing.
  timers_.On(kTimerFindFiles, [&c] {
    if (c.find.Finder()) c.find.Finder()->OnFindTimer();
  }, BrowserTimers::kRepeating);
  timers_.On(kTimerShowFound, [&c] { c.find.ShowChosen(); });
  timers_.On(kTimerDayChange, [&c] { c.display.OnDayChange(); });
  timers_.On(kTimerClockWatch, [&c] { c.display.OnClockWatch(); }, BrowserTimers::kRepeating);
  timers_.On(kTimerDrivesRescan, [&c] { c.scans.RescanAndRefresh(); });
}

void BackupBrowserWindow::OnTimer(UINT_PTR id) {
  // An id that Tick does not take goes to the default handling of the window message.
  if (!timers_.Tick(static_cast<int>(id))) Default();
}

// ---- Display window

// The display window's requests carried out by the browser window.
class WindowDisplayView : public BrowserDisplayView {
 public:
  explicit WindowDisplayView(BackupBrowserWindow& window) : window_(window) {}
  DayNumber FieldDay(bool until) override { return DayFromTime((until ? window_.bar_.until : window_.bar_.from).value); }
  void SetFieldDay(bool until, DayNumber day) override {
    CDateEdit& field = until ? window_.bar_.until : window_.bar_.from;
    field.value = DateFromDay(day);
    field.UpdateText();
  }
  void ShowOneDay(bool on) override {
    // One-day mode leaves only the until field, with a text of its own. The from field stays
    // hidden also outside that mode as long as the filter row is not shown: on = false with
    // filterRowShown = false still gives SW_HIDE.
    window_.bar_.from.ShowWindow(on || !window_.bar_.filterRowShown ? SW_HIDE : SW_SHOW);
    window_.bar_.until.textId = on ? kIdUntilOneDay : kIdUntil;
    // Covers the strip of the labels, 178 by 14 pixels. It is erased before the repaint, so the
    // old text does not remain under the new one.
    const CRect labels(14, 29, 192, 43);
    window_.InvalidateRect(&labels, TRUE);
  }
  void ArmTimer(UINT id, UINT ms) override { window_.CWnd::SetTimer(id, ms); }
  void KillTimer(UINT id) override { window_.CWnd::KillTimer(id); }
  void RefreshLists() override { window_.work_.Ui().RefreshLists(); }
  void ExtendIndex() override {
    window_.commands_.scans.Extend();
  }
  void ScanOlderIfStale(DayNumber from) override { window_.work_.Engines().Scanner().StartBackgroundScanIfStale(from); }

 private:
  BackupBrowserWindow& window_;
};

std::unique_ptr<BrowserDisplayView> MakeWindowDisplayView(BackupBrowserWindow& window) {
  return std::make_unique<WindowDisplayView>(window);
}

void BackupBrowserWindow::OnDateFieldChanged(int id) {
  // FieldsChanged is told whether the from field was the one that changed; both until ids give
  // false.
  if (id == kIdFrom || id == kIdUntil || id == kIdUntilOneDay) commands_.display.FieldsChanged(id == kIdFrom);
  // The range test relies on the find dialog's date ids lying in one run from kBackupFrom to
  // kChangeTo. An id put between them would be reported as a date too.
  if (findDialog_ && id >= FindFileDialog::kBackupFrom && id <= FindFileDialog::kChangeTo) findDialog_->DateChanged(id);
}

// ---- Drives

LRESULT BackupBrowserWindow::OnDrivesChanged(WPARAM gone, LPARAM appeared) {
  commands_.scans.DrivesChanged(static_cast<unsigned>(gone), static_cast<unsigned>(appeared));
  return 0;
}

// ---- Help and commands

BOOL BackupBrowserWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word holds the id and the high word the notification code. Button clicks and menu
  // choices both carry 0, whereas an accelerator key carries 1 and goes on to the base class.
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == BN_CLICKED || code == 0) {
    switch (id) {
      case 3874: commands_.scans.RescanAndRefresh(); return TRUE;
      case kIdScan:
        // InUse is raised before the command runs, so that the supervision may open a progress
        // dialog for an operation the command starts.
        InUse = true;
        commands_.media.ScanExternal();
        return TRUE;
      case 3879:
        InUse = true;
        commands_.media.Manage();
        return TRUE;
      case kIdClose: OnCloseBrowser(); return TRUE;
      case 2752:
      case 2753:
      case kIdConfiguration:
        commands_.help.ShowElementHelp(0);
        // The user leaves for the configuration. An operation without a dialog gets none from now
        // on, until a command here raises InUse again; a dialog already open is still updated.
        InUse = false;
        frame_.ShowConfiguration();
        return TRUE;
      case kIdRecover:
      case 2315:
        InUse = true;
        commands_.recover.RecoverCommand();
        return TRUE;
      case kIdHelp:
      case 58: commands_.help.ShowHelp(); return TRUE;
      case 3882: commands_.help.ShowIndex(); return TRUE;
      case 3883:
      case 16: frame_.ShowAbout(); return TRUE;
      case kIdUp:
        commands_.help.ShowElementHelp(0);
        model_.GoToParent();
        SetFocusPane(0);
        return TRUE;
      case kIdOneDay:
        // The box is toggled before its state is read, so SetOneDay receives the new state.
        bar_.oneDay.Toggle();
        commands_.display.SetOneDay(bar_.oneDay.checked);
        InUse = true;
        return TRUE;
      case kIdPrimary:
      case kIdExternal: {
        // Both kinds share these steps: the id picks the box and also tells SetKind which kind the
        // new state is for.
        CCheckButton& box = id == kIdPrimary ? bar_.primary : bar_.external;
        box.Toggle();
        commands_.display.SetKind(id == kIdPrimary, box.checked);
        SetFocusPane(0);
        InUse = true;
        return TRUE;
      }
      case 2326:
      case 2327:
      // Turns the ids into column numbers counted from 1: 2326 gives 1, 2327 gives 2 and 2328
      // gives 3. The three ids must stay consecutive.
      case 2328: commands_.headings.SortByColumn(static_cast<int>(id) - 2325); return TRUE;
      case 3876: commands_.recover.FileProperties(); return TRUE;
      case 3875:
      case kIdFind:
        commands_.find.Open("");
        return TRUE;
      case 3869:
        if (controls_) controls_->Files().SelectAll();
        return TRUE;
      case 2334:
        // Shows the current directory again with the whole of it marked, which replaces a partial
        // choice. Without a current directory nothing happens.
        if (!model_.CurrentDirPath().empty()) model_.ShowDirectory(model_.CurrentDirPath());
        return TRUE;
      case 2337:
      case 3877:
      case 3878:
      case 3880:
      case 3881:
        InUse = true;
        // Without a maintenance object, or when it declines the id, the command goes on to the
        // base class.
        if (maintenance_ && maintenance_->OnCommand(*this, id)) return TRUE;
        break;
      default: break;
    }
  }
  return CWnd::OnCommand(wParam, lParam);
}
