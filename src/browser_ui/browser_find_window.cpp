// Find File in the browser window: the dialog made on first use, the search between two timer
// ticks, and a hit shown with the filter fields following the model.
#include "base/message_box.h"
#include "browser/reader_support.h"
#include "platform/ui/wait_cursor.h"
#include "browser_ui/backup_browser_window.h"
#include "browser_ui/browser_window_views.h"

// Find File's requests carried out by the browser window.
class WindowFindView : public BrowserFindCommandView {
 public:
  // Keeps only a reference, so the window must outlive this view.
  explicit WindowFindView(BackupBrowserWindow& window) : window_(window) {}
  // Arming again under the same id replaces the running timer, so the controller can go from 100
  // to 500 ms without stopping it first.
  void ArmFindTimer(int ms) override { window_.CWnd::SetTimer(kTimerFindFiles, static_cast<UINT>(ms)); }
  void StopFindTimer() override { window_.CWnd::KillTimer(kTimerFindFiles); }
  bool StartFindScan() override { return window_.Commands().scans.Start(true, false); }
  bool CanShowFindResults() override { return window_.FindDialog() != nullptr; }
  void ShowFindResults(const std::vector<FoundFile>& hits) override {
    CWaitCursor wait;
    window_.FindDialog()->ShowResults(hits);
  }
  bool ShowDialog() override {
    // A reference to the window's own pointer, so it sees the dialog that MakeDialog stores there.
    auto& dialog = window_.findDialog_;
    if (!dialog && !MakeDialog()) return false;
    dialog->ShowWindow(SW_SHOW);
    dialog->SetForegroundWindow();
    return true;
  }
  void SelectSourcePath(const std::string& path) override { window_.findDialog_->SelectSourcePath(path); }
  // The dialog is hidden, not destroyed, so the next ShowDialog brings the same one back.
  void HideDialog() override {
    if (window_.findDialog_) window_.findDialog_->ShowWindow(SW_HIDE);
  }
  void ArmShowTimer() override { window_.CWnd::SetTimer(kTimerShowFound, 100); }
  // Read from the field, because in one-day mode the model's From need not be the day to return
  // to.
  DayNumber FromDay() override { return DayFromTime(window_.bar_.from.value); }
  void FollowFilter(const BrowserModel::FoundFileShown& shown) override;
  void Tell(const MyCString& text, bool information) override {
    ShowMessageBox(&window_, text, information ? MB_OK | MB_ICONINFORMATION : MB_OK);
  }
  void FocusFiles() override {
    window_.SetFocusPane(1);
    if (window_.controls_) window_.controls_->Files().SetFocus();
  }

 private:
  bool MakeDialog();
  BackupBrowserWindow& window_;
};

// The dialog stays local until Create succeeds. On failure it is destroyed and findDialog_ remains
// null, so the next ShowDialog tries again.
bool WindowFindView::MakeDialog() {
  auto dialog = std::make_unique<FindFileDialog>(&window_);
  // The callbacks capture this view, which must therefore live as long as the dialog can call
  // them. The source paths are read from the index at each call, not stored here.
  dialog->sourcePaths = [this] {
    std::vector<std::string> paths;
    auto r = window_.work_.Index().Read();
    for (DirId root : r.Roots()) paths.push_back(r.Dir(root).Path);
    return paths;
  };
  dialog->onFind = [this](const FindCriteria& c) { window_.commands_.find.Find(c); };
  dialog->onSelect = [this](int index) { window_.commands_.find.Select(index); };
  dialog->onHelp = [this] { window_.commands_.help.ShowFindHelp(); };
  dialog->displayFrom = window_.model_.Filter.From;
  dialog->displayTo = window_.model_.Filter.To;
  dialog->today = window_.work_.State().Today();
  if (!dialog->Create(kFindFileTemplate, &window_)) return false;
  window_.findDialog_ = std::move(dialog);
  return true;
}

// Touches only the controls whose part of the filter ShowFoundFile reports as changed.
void WindowFindView::FollowFilter(const BrowserModel::FoundFileShown& shown) {
  BrowserFrameControls& bar = window_.bar_;
  const BrowserModel& model = window_.model_;
  if (shown.OneDayLeft) {
    bar.oneDay.SetCheck(FALSE);
    window_.commands_.views.display->ShowOneDay(false);
  }
  // Leaving one-day mode counts as well, since ShowFoundFile then resets the filter's From even
  // when neither end was widened.
  if (shown.FromMoved || shown.UntilMoved || shown.OneDayLeft) {
    bar.from.value = DateFromDay(model.Filter.From);
    bar.until.value = DateFromDay(model.Filter.To);
    bar.from.Invalidate(TRUE);
    bar.until.Invalidate(TRUE);
  }
  if (shown.KindsChanged) {
    bar.primary.SetCheck(model.Filter.ShowPrimary);
    bar.external.SetCheck(model.Filter.ShowExternal);
  }
}

// The caller owns the view.
std::unique_ptr<BrowserFindCommandView> MakeWindowFindView(BackupBrowserWindow& window) {
  return std::make_unique<WindowFindView>(window);
}
