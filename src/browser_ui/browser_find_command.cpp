/*
 * Joins the Find dialog, the search controller and the browser model into one command. Open
 * creates the controller, Find hands it the criteria, and Select stores the choice and arms a
 * timer whose tick, ShowChosen, displays the hit.
 */
#include "browser_ui/browser_find_command.h"

BrowserFindCommand::BrowserFindCommand(VersionIndex& index, BrowserState& state, const std::atomic<bool>& backgroundScan,
                                       BrowserModel& model, BrowserFindCommandView& view)
    : index_(index), state_(state), backgroundScan_(backgroundScan), model_(model), view_(view) {}

void BrowserFindCommand::Open(const std::string& startText) {
  if (!finder_) finder_ = std::make_unique<BrowserFindController>(index_, state_, backgroundScan_, view_);
  // Without a dialog there is nothing to select a source path in.
  if (!view_.ShowDialog()) return;
  if (!startText.empty()) view_.SelectSourcePath(startText);
}

void BrowserFindCommand::Find(const FindCriteria& criteria) {
  if (finder_) finder_->Prepare(criteria);
}

void BrowserFindCommand::Select(int index) {
  if (!finder_) return;
  finder_->Choose(index);
  view_.ArmShowTimer();
}

void BrowserFindCommand::ShowChosen() {
  const FoundFile* hit = finder_ ? finder_->Chosen() : nullptr;
  if (!hit) return;
  const auto shown = model_.ShowFoundFile(*hit, view_.FromDay());
  if (!shown.Found) {
    // The file has left the index: the dialog stays open and the lists keep their state.
    view_.Tell(LoadStr(2372), true);
    return;
  }
  view_.FollowFilter(shown);
  // One-day mode left alone needs no word.
  if (shown.FromMoved || shown.UntilMoved || shown.KindsChanged) {
    // The message is assembled from parts: a moved start and changed kinds give 2368, 2369 and
    // 2371.
    MyCString text = LoadStr(2368);
    if (shown.FromMoved) text += LoadStr(2369);
    if (shown.UntilMoved) text += LoadStr(2370);
    if (shown.KindsChanged) text += LoadStr(2371);
    view_.Tell(text, false);
  }
  view_.FocusFiles();
  view_.HideDialog();
}
