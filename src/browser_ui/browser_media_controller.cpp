/*
 * Guards external media work by the running operation and passes the accepted requests to the
 * view. Deletion is spread over timer calls: Manage fills chosen_ and arms the timer, and
 * DeleteChosen arms it again while an internal scan runs. The two questions come from the scan's
 * thread and get their answers through shared objects filled on the window thread.
 */
#include "browser_ui/browser_media_controller.h"

#include <memory>

BrowserMediaController::BrowserMediaController(BrowserState& state, IndexScanner& scanner,
                                               BrowserOperationsController& operations, BrowserMediaView& view)
    : state_(state), scanner_(scanner), operations_(operations), view_(view) {}

void BrowserMediaController::ScanExternal(MyCString path) {
  if (operations_.Type() != kOpNone || state_.ExternalScanRunning) return;
  scanner_.StopBackgroundScan();
  state_.UserStop = false;
  scanner_.IndexChanged = false;
  // The empty test comes first because an empty path has no last character to look at. "D:\Media"
  // becomes "D:\Media\".
  if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\') path += "\\";
  if (!view_.ChooseScanPath(path)) return;
  operations_.Start(kOpExternalScan);
  // The scan sets its running flag itself before its thread starts.
  state_.ExternalScanRunning = false;
  // A scan that did not start cannot end its operation later, so it is ended here.
  if (!view_.StartExternalScan(path)) operations_.Finish(kOpExternalScan);
}

void BrowserMediaController::Manage() {
  if (operations_.Type() != kOpNone) return;
  chosen_ = view_.ManageMedia();
  if (chosen_.empty()) return;
  // The removal needs every part in the index: the full scan has started.
  if (state_.InternalScanRunning) view_.ForegroundScanStarted();
  view_.ArmDeleteTimer(300);
}

void BrowserMediaController::DeleteChosen() {
  if (state_.InternalScanRunning || operations_.Type() == kOpInternalScan) {
    view_.ArmDeleteTimer(300);
    return;
  }
  // A stopped scan keeps the media: they stay chosen until the list is opened again.
  view_.DeleteMedia(chosen_);
  if (!state_.UserStop) chosen_.clear();
}

bool BrowserMediaController::AskRescanKnownMedium(ArchiveMediumRecord& medium) {
  struct Question {
    ArchiveMediumRecord medium;
    bool yes = false;
  };
  // Shared with the lambda, so the copy stays alive for whichever side lets go of it last, even
  // after a withdrawn question.
  auto q = std::make_shared<Question>();
  q->medium.CopyValues(medium);
  q->medium.MediaID = medium.MediaID;
  BrowserMediaView* view = &view_;
  if (!view_.Ask([q, view] { q->yes = view->AskRescanKnownMedium(q->medium); })) return false;
  medium.Time = q->medium.Time;
  medium.Comment = q->medium.Comment;
  return q->yes;
}

bool BrowserMediaController::AskStoreDuplicateMedium(const MyCString& text) {
  view_.PauseBeforeQuestion();
  auto yes = std::make_shared<bool>(false);
  BrowserMediaView* view = &view_;
  if (!view_.Ask([text, yes, view] { *yes = view->AskYesNo(text); })) return false;
  return *yes;
}
