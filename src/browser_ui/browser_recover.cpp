// Recover: the checks of the command, the destination, and the restore run on a worker thread
// under the browser's supervision.
#include <unistd.h>

#include <filesystem>

#include "base/message_box.h"
#include "browser_ui/backup_browser_window.h"
#include "browser_ui/browser_dialogs.h"
#include "platform/ui/file_dialog.h"
#include "platform/volumes/volumes.h"
#include "recovery/recovery_run.h"

namespace fs = std::filesystem;

bool BrowserDialogs::ChooseRecoveryFolder(CWnd* parent, MyCString* folder) {
  CFileDialog dialog(FALSE, nullptr, "Recovered", OFN_HIDEREADONLY, nullptr, parent);
  dialog.m_title = "Recover into folder";
  if (dialog.DoModal() != IDOK) return false;
  std::string drive;
  if (!platform::ToWindowsPath(std::string(dialog.GetPathName().str()), &drive)) return false;
  *folder = MyCString(drive);
  return true;
}

UINT CheckRecoveryFolder(const MyCString& folder) {
  std::string linux;
  if (folder.IsEmpty() || !platform::ToLinuxPath(std::string(folder.str()), &linux)) return 6392;
  std::error_code ec;
  const fs::path path = fs::path(linux).lexically_normal();
  const fs::file_status st = fs::symlink_status(path, ec);
  if (fs::exists(st)) {
    if (!fs::is_directory(st) || !fs::is_empty(path, ec) || ec) return 6390;
    return access(path.c_str(), W_OK | X_OK) == 0 ? 0 : 6391;
  }
  const fs::path parent = path.has_relative_path() ? path.parent_path() : path;
  if (!fs::is_directory(fs::symlink_status(parent, ec))) return fs::exists(parent.root_path()) ? 6391 : 6392;
  return access(parent.c_str(), W_OK | X_OK) == 0 ? 0 : 6391;
}

namespace {
// The questions of a run without a user; its closing message goes to the browser.
class WindowRecoveryUi : public HeadlessRecoveryUi {
 public:
  explicit WindowRecoveryUi(BrowserUi& ui) : ui_(ui) {}
  void ShowMessage(const MyCString& text, bool error) override {
    HeadlessRecoveryUi::ShowMessage(text, error);
    ui_.ShowMessage(text, error ? BrowserUi::kStop : BrowserUi::kInformation);
  }

 private:
  BrowserUi& ui_;
};
}  // namespace

void BackupBrowserWindow::OnRecover() {
  ShowElementHelp(0);
  if (WindowChangePending) return;
  const auto refuse = [this](UINT id) {
    MyCString text;
    text.LoadString(id);
    ShowMessageBox(this, text, MB_OK | MB_ICONINFORMATION);
  };
  if (lists_->FileRowCount() == 0) return refuse(2383);
  DayNumber date = kDay1980;
  if (!lists_->SelectedVersionDate(&date)) {
    if (index_.Read().Roots().empty()) return refuse(1101);
    if (lists_->VersionCount() == 0) return refuse(3937);
    return refuse(2216);
  }
  if (!model_.Filter.ShowPrimary && !model_.Filter.ShowExternal) return;
  MyCString folder;
  if (!dialogs_->ChooseRecoveryFolder(this, &folder)) return;
  if (const UINT why = CheckRecoveryFolder(folder)) {
    MyCString text;
    text.LoadString(why);
    std::string shown = text.str();
    const size_t at = shown.find("%s");
    if (at != std::string::npos) shown.replace(at, 2, folder.str());
    ShowMessageBox(this, MyCString(shown), MB_OK | MB_ICONSTOP);
    return;
  }
  state_.UserStop = false;
  RecoveryRequest request;
  MyCString dir(model_.CurrentDirPath());
  if (dir.Right(1) == "\\") dir = dir.Left(dir.GetLength() - 1);
  request.Folder = dir;
  request.Names = model_.ChosenNames();
  request.Date = date;
  request.Destination = folder;
  request.ShowPrimary = model_.Filter.ShowPrimary;
  request.ShowExternal = model_.Filter.ShowExternal;
  request.DisplayFrom = model_.Filter.From;
  request.DisplayTo = model_.Filter.To;
  RecoverInto(request);
}

void BackupBrowserWindow::RecoverInto(const RecoveryRequest& request) {
  BytesDone = 0;
  SelectionTotalBytes = 0;
  StartOperation(kOpRecovery);
  EnableChildControls(false);
  StartWorker([this, request] {
    MediaMap media;
    {
      std::lock_guard<std::mutex> lock(state_.MediaMutex);
      for (auto& [number, record] : state_.Media) media[number] = record.get();
    }
    WindowRecoveryUi ui(*this);
    RecoveryEnvironment env(index_, ui, media);
    env.UserStop = &state_.UserStop;
    env.ScanOlder = [this](int part) { return scanner_->ScanNextOlderPart(part); };
    env.Progress = [this](uint64_t bytes) { BytesDone += static_cast<long long>(bytes); };
    RecoverySelection selection = SelectRecoveryVersions(index_, request, media, &state_.UserStop, env.ScanOlder);
    SelectionTotalBytes = static_cast<long long>(selection.SelectionTotalBytes);
    const RecoveryOutcome outcome = RunRecovery(env, request, selection);
    {
      std::lock_guard<std::mutex> lock(textMutex_);
      lastOutcome_ = outcome;
    }
    RecoveryRunning = false;
  });
}

void BackupBrowserWindow::StartWorker(std::function<void()> work) {
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread(std::move(work));
}

RecoveryOutcome BackupBrowserWindow::LastRecoveryOutcome() const {
  std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(textMutex_));
  return lastOutcome_;
}
