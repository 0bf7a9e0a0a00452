// Find File in the browser window: the dialog, the search between two timer ticks, and the
// showing of a hit with the filter fields following the model.
#include "base/message_box.h"
#include "browser/reader_support.h"
#include "platform/ui/wait_cursor.h"
#include "browser_ui/backup_browser_window.h"

namespace {
MyCString FindText(UINT id) {
  MyCString s;
  s.LoadString(id);
  return s;
}

// The search's requests carried out by the browser window.
class WindowFindView : public BrowserFindView {
 public:
  explicit WindowFindView(BackupBrowserWindow& window) : window_(window) {}
  void ArmFindTimer(int ms) override { window_.CWnd::SetTimer(kTimerFindFiles, static_cast<UINT>(ms)); }
  void StopFindTimer() override { window_.CWnd::KillTimer(kTimerFindFiles); }
  bool StartFindScan() override { return window_.Scans().Start(true, false); }
  bool CanShowFindResults() override { return window_.FindDialog() != nullptr; }
  void ShowFindResults(const std::vector<FoundFile>& hits) override {
    CWaitCursor wait;
    window_.FindDialog()->ShowResults(hits);
  }

 private:
  BackupBrowserWindow& window_;
};
}  // namespace

void BackupBrowserWindow::OpenFindFileDialog(const std::string& startText) {
  if (!finder_) {
    findView_ = std::make_unique<WindowFindView>(*this);
    finder_ = std::make_unique<BrowserFindController>(index_, state_, engines_.Scanner().BackgroundScan, *findView_);
  }
  if (!findDialog_) {
    auto dialog = std::make_unique<FindFileDialog>(this);
    dialog->sourcePaths = [this] {
      std::vector<std::string> paths;
      auto r = index_.Read();
      for (DirId root : r.Roots()) paths.push_back(r.Dir(root).Path);
      return paths;
    };
    dialog->onFind = [this](const FindCriteria& c) { finder_->Prepare(c); };
    dialog->onSelect = [this](int index) {
      finder_->Choose(index);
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

void BackupBrowserWindow::ShowFoundFile() {
  const FoundFile* hit = finder_ ? finder_->Chosen() : nullptr;
  if (!hit) return;
  const auto shown = model_.ShowFoundFile(*hit, DayFromTime(bar_.from.value));
  if (!shown.Found) {
    ShowMessageBox(this, FindText(2372), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (shown.OneDayLeft) {
    bar_.oneDay.SetCheck(FALSE);
    bar_.from.ShowWindow(bar_.filterRowShown ? SW_SHOW : SW_HIDE);
    bar_.until.textId = kIdUntil;
    const CRect labels(14, 29, 192, 43);
    InvalidateRect(&labels, TRUE);
  }
  if (shown.FromMoved || shown.UntilMoved || shown.OneDayLeft) {
    bar_.from.value = DateFromDay(model_.Filter.From);
    bar_.until.value = DateFromDay(model_.Filter.To);
    bar_.from.Invalidate(TRUE);
    bar_.until.Invalidate(TRUE);
  }
  if (shown.KindsChanged) {
    bar_.primary.SetCheck(model_.Filter.ShowPrimary);
    bar_.external.SetCheck(model_.Filter.ShowExternal);
  }
  // One-day mode left alone needs no word.
  if (shown.FromMoved || shown.UntilMoved || shown.KindsChanged) {
    MyCString text = FindText(2368);
    if (shown.FromMoved) text += FindText(2369);
    if (shown.UntilMoved) text += FindText(2370);
    if (shown.KindsChanged) text += FindText(2371);
    ShowMessageBox(this, text, MB_OK);
  }
  SetFocusPane(1);
  if (controls_) controls_->Files().SetFocus();
  if (findDialog_) findDialog_->ShowWindow(SW_HIDE);
}
