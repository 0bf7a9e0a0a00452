// Recover in the browser window: the default dialogs of a restore, and the window's side of the
// restore controller (its boxes, its worker under the supervision, its timers).

#include "base/message_box.h"
#include "browser_ui/backup_browser_window.h"
#include "browser_ui/browser_window_views.h"
#include "browser_ui/browser_dialogs.h"
#include "fileio/screen_paths.h"
#include "recovery/recovery_folder.h"
#include "platform/ui/file_dialog.h"
#include "platform/volumes/volumes.h"

bool BrowserDialogs::ChooseRecoveryFolder(CWnd* parent, MyCString* folder) {
  // FALSE makes this a save dialog, so the user can type the name of a folder that does not exist
  // yet; "Recovered" is the name proposed.
  CFileDialog dialog(FALSE, nullptr, "Recovered", OFN_HIDEREADONLY, nullptr, parent);
  dialog.m_title = "Recover into folder";
  if (dialog.DoModal() != IDOK) return false;
  std::string drive;
  // A path that cannot be converted ends like a cancelled dialog, and `folder` is written on
  // success alone.
  if (!platform::ToWindowsPath(std::string(dialog.GetPathName().str()), &drive)) return false;
  *folder = MyCString(drive);
  return true;
}

bool BrowserDialogs::ConfirmRecoverySettings(BackupBrowserWindow& browser, RecoverySettingsQuestion& question) {
  MyCString folder;
  if (!ChooseRecoveryFolder(&browser, &folder)) return false;
  // Without the overwrite questions only an empty or new folder takes a restore.
  if (const UINT why = CheckRecoveryFolder(folder)) {
    MyCString text;
    text.LoadString(why);
    std::string shown = text.str();
    // The folder's screen path takes the place of the first %s; a text without one is shown as it
    // is.
    const size_t at = shown.find("%s");
    if (at != std::string::npos) shown.replace(at, 2, ScreenPathOf(folder).str());
    ShowMessageBox(&browser, MyCString(shown), MB_OK | MB_ICONSTOP);
    return false;
  }
  // The destination is the one answer set here. The other options keep the values FillQuestion
  // gave them, and ConfirmSettings reads them back from the question.
  question.Destination = folder;
  return true;
}

namespace {
// The questions of a run without a user; its closing message goes to the browser.
class WindowRecoveryUi : public HeadlessRecoveryUi {
 public:
  // Holds a reference alone, so the browser's Ui must outlive this object, which the controller
  // keeps until the next restore.
  explicit WindowRecoveryUi(BrowserUi& ui) : ui_(ui) {}
  void ShowMessage(const MyCString& text, bool error) override {
    HeadlessRecoveryUi::ShowMessage(text, error);
    ui_.ShowMessage(text, error ? BrowserUi::kStop : BrowserUi::kInformation);
  }

 private:
  BrowserUi& ui_;
};
}  // namespace

std::unique_ptr<RecoveryUi> BrowserDialogs::MakeRecoveryUi(BackupBrowserWindow& browser) {
  return std::make_unique<WindowRecoveryUi>(browser.Work().Ui());
}

// The restore's requests carried out by the browser window.
class WindowRecoverView : public BrowserRecoverView {
 public:
  explicit WindowRecoverView(BackupBrowserWindow& window) : window_(window) {}
  void Refuse(UINT textId) override {
    MyCString text;
    text.LoadString(textId);
    ShowMessageBox(&window_, text, MB_OK | MB_ICONINFORMATION);
  }
  int Box(const MyCString& text, UINT flags, int hideNumber) override {
    return ShowMessageBox(&window_, text, flags, 0, hideNumber);
  }
  bool AskSettings(RecoverySettingsQuestion& question) override {
    return window_.dialogs_->ConfirmRecoverySettings(window_, question);
  }
  std::unique_ptr<RecoveryUi> MakeRecoveryUi() override { return window_.dialogs_->MakeRecoveryUi(window_); }
  void StartSelection(std::function<void()> work) override {
    // The work is captured by copy because it runs on the worker after this call has returned. The
    // flag falls as the last step, so the supervision does not take the preparation for ended
    // while the selection is still being written.
    Start(kOpPreparation, 0, [this, work] {
      work();
      window_.Work().Operations().PreparationRunning = false;
    });
  }
  void StartRecoveryRun(long long totalBytes, std::function<void()> work) override {
    Start(kOpRecovery, totalBytes, [this, work] {
      work();
      window_.Work().Operations().RecoveryRunning = false;
    });
  }
  // Called from the worker while the supervision may read the counter; BytesDone is atomic, so no
  // lock is needed.
  void AddProgress(uint64_t bytes) override { window_.Work().Operations().BytesDone += static_cast<long long>(bytes); }
  void ArmForcedTimer() override { window_.CWnd::SetTimer(kTimerRecoverForced, 50); }
  void CommandStarted() override { window_.commands_.help.ShowElementHelp(0); }
  bool DaysChangePending() override { return window_.commands_.display.ChangePending; }
  void ShowFileProperties(const std::string& file) override { window_.dialogs_->ShowFileProperties(window_, file); }

 private:
  void Start(int type, long long totalBytes, std::function<void()> work) {
    // The counters are set before the supervision starts, or its first ticks could show the
    // previous operation's bytes. A preparation passes a total of 0.
    window_.Work().Operations().BytesDone = 0;
    window_.Work().Operations().SelectionTotalBytes = totalBytes;
    // Raises the running flag before the worker exists. Raised afterwards, it could come later
    // than the end of a short work and stay up with nobody left to lower it.
    window_.Work().Operations().Start(type);
    EnableBrowserControls(window_, false);
    window_.work_.Engines().StartWorker(std::move(work));
  }
  BackupBrowserWindow& window_;
};

std::unique_ptr<BrowserRecoverView> MakeWindowRecoverView(BackupBrowserWindow& window) {
  return std::make_unique<WindowRecoverView>(window);
}
