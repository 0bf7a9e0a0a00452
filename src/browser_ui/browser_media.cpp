// The browser's external media: Scan External Media (the path, then the scan on its own thread
// under the operation supervision), the scan's questions put to the user on the window thread,
// and Manage External Media (the stored media list; the media deleted there go once a full
// internal scan has put every part into the index).
#include <memory>

#include "base/message_box.h"
#include "base/path_strings.h"
#include "browser/media_management.h"
#include "browser_ui/backup_browser_window.h"
#include "fileio/server_paths.h"
#include "platform/ui/window_messages.h"
#include "recovery/medium_identification.h"
#include "toolkit/message_beep.h"

namespace {
// The question after the scan read everything: the user needs a moment to see that it ended.
constexpr int kDuplicateQuestionPauseMs = 1000;
}  // namespace

void BackupBrowserWindow::OnExternalScan() {
  if (operationType_ != kOpNone || state_.ExternalScanRunning) return;
  scanner_->StopBackgroundScan();
  state_.UserStop = false;
  scanner_->IndexChanged = false;
  MyCString path = GetDisplayPath(GetExternMediaPath());
  if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\') path += "\\";
  InUse = true;
  if (!dialogs_->ChooseScanPath(*this, path)) return;
  StartOperation(kOpExternalScan);
  // The scan sets its running flag itself before its thread starts.
  state_.ExternalScanRunning = false;
  if (!externalScan_->StartExternalScan(path)) FinishOperation(kOpExternalScan);
}

bool BackupBrowserWindow::AskRescanKnownMedium(const ArchiveMediumRecord& medium) {
  // The dialog works on its own copy: the scan may drop its record once the question is
  // withdrawn.
  struct Question {
    ArchiveMediumRecord medium;
    bool yes = false;
  };
  auto q = std::make_shared<Question>();
  q->medium.CopyValues(medium);
  q->medium.MediaID = medium.MediaID;
  BrowserDialogs* dialogs = dialogs_;
  if (!questions_ || !questions_->Ask([this, q, dialogs] { q->yes = dialogs->AskRescanKnownMedium(*this, q->medium); }))
    return false;
  auto& target = const_cast<ArchiveMediumRecord&>(medium);
  target.Time = q->medium.Time;
  target.Comment = q->medium.Comment;
  return q->yes;
}

bool BackupBrowserWindow::AskStoreDuplicateMedium(const MyCString& text) {
  platform::ui::PauseMilliseconds(kDuplicateQuestionPauseMs);
  auto yes = std::make_shared<bool>(false);
  if (!questions_ ||
      !questions_->Ask([this, text, yes] { *yes = ShowMessageBox(this, text, MB_YESNO | MB_ICONQUESTION) == IDYES; }))
    return false;
  return *yes;
}

MediumChoice BackupBrowserWindow::ConfirmScannedMedium(ArchiveMediumRecord& medium, int mode, int directoryCount,
                                                       bool presetNo) {
  return dialogs_->ConfirmScannedMedium(*this, medium, mode, directoryCount, presetNo);
}

std::vector<int> BackupBrowserWindow::ChooseMediaToDelete(const std::vector<const ArchiveMediumRecord*>& media) {
  return dialogs_->ChooseMediaToDelete(*this, media);
}

void BackupBrowserWindow::Beep() { MessageBeep(MB_ICONEXCLAMATION); }

void BackupBrowserWindow::OnManageMedia() {
  if (operationType_ != kOpNone) return;
  mediaToDelete_ = ::OnManageMedia(state_, *this, *scanner_);
  if (mediaToDelete_.empty()) return;
  // The removal needs every part in the index: the full scan has started.
  if (state_.InternalScanRunning) {
    ForegroundScanStarted = true;
    StartedScanOperation();
  }
  CWnd::SetTimer(kTimerDeleteMedia, 300);
}

void BackupBrowserWindow::DeleteChosenMedia() {
  if (state_.InternalScanRunning || operationType_ == kOpInternalScan) {
    CWnd::SetTimer(kTimerDeleteMedia, 300);
    return;
  }
  // A stopped scan keeps the media: they stay chosen until the list is opened again.
  ::DeleteChosenMedia(index_, state_, *this, *writer_, mediaToDelete_);
  if (!state_.UserStop) mediaToDelete_.clear();
}
