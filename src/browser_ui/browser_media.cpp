// The browser window's side of its external media: the dialogs, the engines' scan and removal,
// the questions handed to the window thread, and the BrowserUi questions of the scan.
#include <memory>

#include "base/message_box.h"
#include "base/path_strings.h"
#include "browser/media_management.h"
#include "browser_ui/backup_browser_window.h"
#include "browser_ui/browser_window_views.h"
#include "fileio/server_paths.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_messages.h"
#include "recovery/medium_identification.h"

namespace {
// The question after the scan read everything: the user needs a moment to see that it ended.
constexpr int kDuplicateQuestionPauseMs = 1000;
}  // namespace

// Media handling's requests carried out by the browser window.
class WindowMediaView : public BrowserMediaView {
 public:
  explicit WindowMediaView(BackupBrowserWindow& window) : window_(window), work_(window.Work()) {}
  MyCString LastScanPath() override { return GetDisplayPath(GetExternMediaPath()); }
  bool ChooseScanPath(MyCString& path) override {
    window_.InUse = true;
    return window_.dialogs_->ChooseScanPath(window_, path);
  }
  bool StartExternalScan(const MyCString& path) override { return work_.Engines().External().StartExternalScan(path); }
  std::vector<int> ManageMedia() override {
    return ::OnManageMedia(work_.State(), work_.Ui(), work_.Engines().Scanner());
  }
  void DeleteMedia(const std::vector<int>& media) override {
    ::DeleteChosenMedia(work_.Index(), work_.State(), work_.Ui(), work_.Engines().Writer(), media);
  }
  void ForegroundScanStarted() override {
    window_.commands_.scans.ForegroundScanStarted = true;
    work_.Operations().StartedScan();
  }
  void ArmDeleteTimer(int ms) override { window_.CWnd::SetTimer(kTimerDeleteMedia, static_cast<UINT>(ms)); }
  bool Ask(std::function<void()> question) override {
    return window_.questions_ && window_.questions_->Ask(std::move(question));
  }
  bool AskRescanKnownMedium(ArchiveMediumRecord& medium) override {
    return window_.dialogs_->AskRescanKnownMedium(window_, medium);
  }
  bool AskYesNo(const MyCString& text) override {
    return ShowMessageBox(&window_, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  void PauseBeforeQuestion() override { platform::ui::PauseMilliseconds(kDuplicateQuestionPauseMs); }

 private:
  BackupBrowserWindow& window_;
  BrowserWork& work_;
};

std::unique_ptr<BrowserMediaView> MakeWindowMediaView(BackupBrowserWindow& window) {
  return std::make_unique<WindowMediaView>(window);
}


