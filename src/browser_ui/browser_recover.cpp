// Recover: the checks of the command, the destination, and the restore run on a worker thread
// under the browser's supervision.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/date_texts.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "base/text_width.h"
#include "browser_ui/backup_browser_window.h"
#include "browser_ui/browser_dialogs.h"
#include "fileio/screen_paths.h"
#include "interop/window_messages.h"
#include "platform/ui/file_dialog.h"
#include "platform/volumes/volumes.h"
#include "recovery/recovery_run.h"
#include "settings/source_path_record.h"

namespace fs = std::filesystem;

namespace {
MyCString Text(UINT id) {
  MyCString s;
  s.LoadString(id);
  return s;
}

// The source path (with its trailing backslash) whose tree holds `folder`; empty when none.
MyCString SourceRootOf(const IndexView& view, const MyCString& folder) {
  const std::string inside = GetWithTrailingBackslash(folder).str();
  std::string best;
  for (DirId root : view.Roots()) {
    const std::string path = GetWithTrailingBackslash(MyCString(view.Dir(root).Path)).str();
    if (inside.compare(0, path.size(), path) == 0 && path.size() > best.size()) best = path;
  }
  return MyCString(best);
}
}  // namespace

bool BrowserDialogs::ChooseRecoveryFolder(CWnd* parent, MyCString* folder) {
  CFileDialog dialog(FALSE, nullptr, "Recovered", OFN_HIDEREADONLY, nullptr, parent);
  dialog.m_title = "Recover into folder";
  if (dialog.DoModal() != IDOK) return false;
  std::string drive;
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
    const size_t at = shown.find("%s");
    if (at != std::string::npos) shown.replace(at, 2, ScreenPathOf(folder).str());
    ShowMessageBox(&browser, MyCString(shown), MB_OK | MB_ICONSTOP);
    return false;
  }
  question.Destination = folder;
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

std::unique_ptr<RecoveryUi> BrowserDialogs::MakeRecoveryUi(BackupBrowserWindow& browser) {
  return std::make_unique<WindowRecoveryUi>(browser);
}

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
  state_.UserStop = false;
  RecoveryRequest request;
  MyCString dir(model_.CurrentDirPath());
  if (dir.Right(1) == "\\") dir = dir.Left(dir.GetLength() - 1);
  request.Folder = dir;
  request.Names = model_.ChosenNames();
  request.Date = date;
  request.ShowPrimary = model_.Filter.ShowPrimary;
  request.ShowExternal = model_.Filter.ShowExternal;
  request.DisplayFrom = model_.Filter.From;
  request.DisplayTo = model_.Filter.To;
  PrepareRecovery(request);
}

void BackupBrowserWindow::OnFileProperties() {
  const std::string dirPath = model_.CurrentDirPath();
  if (dirPath.empty()) {
    SetMessageBoxOffset(30, 80);
    ShowMessageBox(this, "Please select the file you are interested in.", MB_OK | MB_ICONINFORMATION);
    return;
  }
  std::string file;
  {
    auto view = index_.Read();
    const DirId dir = FindDirByPath(view, dirPath);
    if (dir == kNoNode) return;
    const std::vector<std::string> chosen = model_.ChosenNames();
    for (FileId f : view.Dir(dir).Files) {
      const std::string& name = view.File(f).Name;
      if (view.File(f).Live && (chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end())) {
        file = view.FullPath(f);
        break;
      }
    }
  }
  if (!file.empty()) dialogs_->ShowFileProperties(*this, file);
}

void BackupBrowserWindow::RecoverVersionLater(const std::string& filePath, VersionHandle version) {
  forcedVersion_ = std::make_pair(filePath, version);
  CWnd::SetTimer(kTimerRecoverForced, 50);
}

// The version chosen in File Properties, alone, into the place the settings question gives.
void BackupBrowserWindow::RecoverForcedVersion() {
  const auto [path, handle] = *forcedVersion_;
  forcedVersion_.reset();
  RecoveryRequest request;
  {
    auto view = index_.Read();
    const CIndexVersion* v = view.Resolve(handle);
    if (!v) return;
    request.Date = v->BackupDate;
  }
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return;
  request.Folder = MyCString(path.substr(0, slash));
  request.Names = {path.substr(slash + 1)};
  request.ForcedVersion = handle;
  request.DisplayFrom = model_.Filter.From;
  request.DisplayTo = model_.Filter.To;
  state_.UserStop = false;
  PrepareRecovery(request);
}

// The media records of the run, taken under the media lock.
MediaMap BackupBrowserWindow::RecoveryMedia() {
  MediaMap media;
  std::lock_guard<std::mutex> lock(state_.MediaMutex);
  for (auto& [number, record] : state_.Media) media[number] = record.get();
  return media;
}

void BackupBrowserWindow::PrepareRecovery(const RecoveryRequest& request) {
  auto prepared = std::make_shared<PreparedRecovery>();
  prepared->Request = request;
  preparedRecovery_ = prepared;
  BytesDone = 0;
  SelectionTotalBytes = 0;
  StartOperation(kOpPreparation);
  EnableChildControls(false);
  StartWorker([this, prepared] {
    prepared->Selection = SelectRecoveryVersions(index_, prepared->Request, RecoveryMedia(), &state_.UserStop,
                                                 [this](int part) { return scanner_->ScanNextOlderPart(part); });
    PreparationRunning = false;
  });
}

void BackupBrowserWindow::ConfirmRecoverySettings() {
  std::shared_ptr<PreparedRecovery> prepared = std::move(preparedRecovery_);
  if (!prepared || state_.UserStop) return;
  RecoverySelection& selection = prepared->Selection;
  RecoveryRequest& request = prepared->Request;
  const MyCString inconsistent = Text(2738);
  if (selection.SelectedFileCount == 0) {
    SetMessageBoxOffset(30, 80);
    ShowMessageBox(this, selection.MediaInfoInconsistent ? inconsistent : Text(1061), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (selection.MediaInfoInconsistent) {
    SetMessageBoxOffset(30, 80);
    ShowMessageBox(this, inconsistent, MB_OK | MB_ICONEXCLAMATION);
  }
  RecoverySettingsQuestion question;
  const bool older = !selection.OlderOnlyFiles.empty(), newer = !selection.NewerOnlyFiles.empty();
  question.ListMode = older && newer ? 2 : (older || newer ? 1 : 0);
  MyCString date = selection.DateText;
  ConvertIsoDateToDisplay(date);
  {
    auto view = index_.Read();
    MyCString heading = Text(1063);
    if (selection.SelectedFileCount == 1 && selection.LastSelectedFile != kNoNode) {
      std::string name = view.File(selection.LastSelectedFile).Name;
      if (name.empty()) name = FileRowName(view, selection.LastSelectedFile);
      MyCString with;
      if (GetTextWidth(MyCString(name)) < 220) with = MyCString(" >") + MyCString(name) + "<";
      heading.Format(Text(2384).str().c_str(), with.str().c_str());
    }
    question.HeaderText = heading + date;
  }
  question.OriginalPath = request.Folder;
  const MyCString root = SourceRootOf(index_.Read(), request.Folder);
  for (SourcePathRecord* job : host_.Jobs())
    if (job && !root.IsEmpty() && IsSamePath(GetWithTrailingBackslash(job->SourcePath), root)) {
      question.Job = job;
      break;
    }
  const MyCString notAvailable = Text(selection.FullBackupMissing ? 1064 : 1065);
  if (question.ListMode == 2) {
    question.FirstListCaption = notAvailable;
    question.SecondListCaption = Text(1066);
  } else if (question.ListMode == 1) {
    question.FirstListCaption = newer ? notAvailable : Text(1066);
  }
  question.OlderOnly = &selection.OlderOnlyFiles;
  question.NewerOnly = &selection.NewerOnlyFiles;
  question.OtherDateChosen = selection.OtherDateChosen;
  question.Forced = request.ForcedVersion.has_value();
  question.OldestMedia = SavedOldestMedia;
  question.SelectedDayOnly = SavedSelectedDayOnly;
  question.AppendDate = SavedAppendDate;
  if (!dialogs_->ConfirmRecoverySettings(*this, question)) return;
  // A forced version is that version: the copy choices neither apply nor change.
  if (!question.Forced) {
    SavedOldestMedia = question.OldestMedia;
    SavedSelectedDayOnly = question.SelectedDayOnly;
    request.OldestMedia = question.OldestMedia;
    request.SelectedDayOnly = question.SelectedDayOnly;
  }
  SavedAppendDate = question.AppendDate;
  request.Destination = question.Destination;
  request.AppendDate = question.AppendDate;
  request.OverwriteAll = question.OverwriteAll;
  request.OverwriteProtected = question.OverwriteProtected;
  request.RemoveWriteProtection = question.RemoveWriteProtection;
  // The options change which copies come back: the selection again, with them.
  if (request.OldestMedia || request.SelectedDayOnly)
    selection = SelectRecoveryVersions(index_, request, RecoveryMedia(), &state_.UserStop,
                                       [this](int part) { return scanner_->ScanNextOlderPart(part); });
  if (request.OverwriteAll && !ConfirmOverwriteWithoutQuestion(request.Destination)) return;
  RecoverInto(prepared);
}

// Overwriting without questions in a folder that holds something is confirmed first, unless the
// user switched that message off.
bool BackupBrowserWindow::ConfirmOverwriteWithoutQuestion(const MyCString& destination) {
  const MyCString dest = GetWithTrailingBackslash(destination);
  std::string linux;
  std::error_code ec;
  if (!platform::ToLinuxPath(std::string(dest.str()), &linux) || !fs::is_directory(linux, ec) ||
      fs::is_empty(linux, ec) || IsDialogHidden(13))
    return true;
  SetMessageBoxOffset(30, 80);
  return ShowMessageBox(this, Text(1067) + dest + Text(1068), MB_OKCANCEL | MB_ICONEXCLAMATION, 0, 13) == IDOK;
}

void BackupBrowserWindow::RecoverInto(const std::shared_ptr<PreparedRecovery>& prepared) {
  BytesDone = 0;
  SelectionTotalBytes = static_cast<long long>(prepared->Selection.SelectionTotalBytes);
  recoveryUi_ = dialogs_->MakeRecoveryUi(*this);
  StartOperation(kOpRecovery);
  EnableChildControls(false);
  RecoveryUi* ui = recoveryUi_.get();
  StartWorker([this, prepared, ui] {
    RecoveryEnvironment env(index_, *ui, RecoveryMedia());
    env.UserStop = &state_.UserStop;
    env.ScanOlder = [this](int part) { return scanner_->ScanNextOlderPart(part); };
    env.Progress = [this](uint64_t bytes) { BytesDone += static_cast<long long>(bytes); };
    const RecoveryOutcome outcome = RunRecovery(env, prepared->Request, prepared->Selection);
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
