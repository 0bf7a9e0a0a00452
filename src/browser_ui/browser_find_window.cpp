// Find File in the browser window: the dialog, the search between two timer ticks, and the
// showing of a hit with the filter fields following the model.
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
  state_.RequestedFirstPart = PartOfDay(criteria.BackupFrom);
  state_.RequestedLastPart = PartOfDay(criteria.BackupTo);
  if ((state_.RequestedFirstPart < state_.ScannedFirstPart || state_.RequestedLastPart > state_.ScannedLastPart) &&
      state_.RequestedLastPart >= state_.RequestedFirstPart) {
    state_.StoredVolumeUpdateNeeded = true;
    StartInternalScan(true, false);
  }
  CWnd::SetTimer(kTimerFindFiles, 100);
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
