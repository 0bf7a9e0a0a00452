// Find File in the browser window: the dialog, the search between two timer ticks, and the
// showing of a hit with the filter fields following the model.
#include <algorithm>

#include "base/message_box.h"
#include "browser/reader_support.h"
#include "browser_ui/backup_browser_window.h"

namespace {
MyCString Text(UINT id) {
  MyCString s;
  s.LoadString(id);
  return s;
}
}  // namespace

void BackupBrowserWindow::OpenFindFileDialog(const std::string& startText) {
  if (!findDialog_) {
    auto dialog = std::make_unique<FindFileDialog>(this);
    dialog->sourcePaths = [this] {
      std::vector<std::string> paths;
      auto r = index_.Read();
      for (DirId root : r.Roots()) paths.push_back(r.Dir(root).Path);
      return paths;
    };
    dialog->onFind = [this](const FindCriteria& c) { PrepareFindFiles(c); };
    dialog->onSelect = [this](int index) {
      foundFileIndex_ = index;
      CWnd::SetTimer(kTimerShowFound, 100);
    };
    dialog->onHelp = [this] {
      frame_.OpenHelp(3867);
      CWnd::SetTimer(kTimerHelpGuard, 300);
    };
    dialog->displayFrom = model_.Filter.From;
    dialog->displayTo = model_.Filter.To;
    dialog->today = state_.Today();
    if (!dialog->Create(kFindFileTemplate, this)) return;
    findDialog_ = std::move(dialog);
  }
  findDialog_->ShowWindow(SW_SHOW);
  findDialog_->SetForegroundWindow();
  if (!startText.empty()) findDialog_->SelectSourcePath(startText);
}

void BackupBrowserWindow::PrepareFindFiles(const FindCriteria& criteria) {
  findCriteria_ = criteria;
  foundFiles_.clear();
  findFirstPart_ = PartOfDay(criteria.BackupFrom);
  findLastPart_ = PartOfDay(criteria.BackupTo);
  findScanStarted_ = false;
  if (!FindPartsScanned()) {
    if (scanner_->BackgroundScan) {
      // A background scan runs at the idle class, which a thread of ours cannot leave again: it
      // is stopped, and timer 23 asks for the parts at normal priority once it has gone.
      state_.RequestBackgroundStop();
      findStoppedBackground_ = true;
    } else {
      ScanFindParts();
    }
  }
  CWnd::SetTimer(kTimerFindFiles, 100);
}

bool BackupBrowserWindow::FindPartsScanned() const {
  const int last = std::min(findLastPart_, PartOfDay(state_.Today()));
  return last < findFirstPart_ || (findFirstPart_ >= state_.ScannedFirstPart && last <= state_.ScannedLastPart);
}

void BackupBrowserWindow::ScanFindParts() {
  state_.RequestedFirstPart = findFirstPart_;
  state_.RequestedLastPart = findLastPart_;
  state_.StoredVolumeUpdateNeeded = true;
  findScanStarted_ = StartInternalScan(true, false);
}

void BackupBrowserWindow::OnFindFilesTimer() {
  if (findStoppedBackground_ && !state_.InternalScanRunning) {
    // The request must not stop the next scan as well.
    findStoppedBackground_ = false;
    state_.BackgroundStopRequest = false;
  }
  // A scan that only adds parts outside the search's dates (a background scan, perhaps waiting
  // for a copy run) is not waited for: the index is read under its lock.
  if (!FindPartsScanned()) {
    if (state_.InternalScanRunning || state_.ExternalScanRunning) {
      CWnd::SetTimer(kTimerFindFiles, 500);
      return;
    }
    // The request was dropped while another scan ran: asked once more. A scan of these parts
    // that was stopped or read nothing ends the wait; the search takes what the index holds.
    if (!findScanStarted_) {
      ScanFindParts();
      if (findScanStarted_) {
        CWnd::SetTimer(kTimerFindFiles, 500);
        return;
      }
    }
  }
  CWnd::KillTimer(kTimerFindFiles);
  RunFindFiles();
}

void BackupBrowserWindow::RunFindFiles() {
  if (!findDialog_) return;
  CWaitCursor wait;
  foundFiles_ = FindFiles(index_.Read(), findCriteria_);
  findDialog_->ShowResults(foundFiles_);
}

void BackupBrowserWindow::ShowFoundFile() {
  if (foundFileIndex_ < 0 || static_cast<size_t>(foundFileIndex_) >= foundFiles_.size()) return;
  const auto shown = model_.ShowFoundFile(foundFiles_[static_cast<size_t>(foundFileIndex_)], DayFromTime(from_.value));
  if (!shown.Found) {
    ShowMessageBox(this, Text(2372), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (shown.OneDayLeft) {
    oneDay_.SetCheck(FALSE);
    from_.ShowWindow(filterRowShown_ ? SW_SHOW : SW_HIDE);
    until_.textId = kIdUntil;
    const CRect labels(14, 29, 192, 43);
    InvalidateRect(&labels, TRUE);
  }
  if (shown.FromMoved || shown.UntilMoved || shown.OneDayLeft) {
    from_.value = DateFromDay(model_.Filter.From);
    until_.value = DateFromDay(model_.Filter.To);
    from_.Invalidate(TRUE);
    until_.Invalidate(TRUE);
  }
  if (shown.KindsChanged) {
    primary_.SetCheck(model_.Filter.ShowPrimary);
    external_.SetCheck(model_.Filter.ShowExternal);
  }
  // One-day mode left alone needs no word.
  if (shown.FromMoved || shown.UntilMoved || shown.KindsChanged) {
    MyCString text = Text(2368);
    if (shown.FromMoved) text += Text(2369);
    if (shown.UntilMoved) text += Text(2370);
    if (shown.KindsChanged) text += Text(2371);
    ShowMessageBox(this, text, MB_OK);
  }
  SetFocusPane(1);
  if (controls_) controls_->Files().SetFocus();
  if (findDialog_) findDialog_->ShowWindow(SW_HIDE);
}
