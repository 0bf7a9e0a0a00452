#pragma once
// Find File as the browser's command, without windows: the dialog opened (or brought back) with
// a source path chosen, the search made when it is first needed, and the hit the dialog's Select
// chose shown a moment later in the lists, widening the filter for it and telling the user
// what changed. It speaks to the window through BrowserFindCommandView.
#include <atomic>
#include <memory>
#include <string>

#include "base/mycstring.h"
#include "browser_ui/browser_find_controller.h"
#include "browser_ui/browser_model.h"

// What Find File asks of the window besides the search's requests.
class BrowserFindCommandView : public BrowserFindView {
 public:
  // Makes the dialog the first time, shows it and brings it to the front; FALSE when it could
  // not be made.
  virtual bool ShowDialog() = 0;
  virtual void SelectSourcePath(const std::string& path) = 0;
  virtual void HideDialog() = 0;
  // Timer 25, which calls ShowChosen.
  virtual void ArmShowTimer() = 0;
  // The day the start date field shows: one-day mode left for a hit goes back to it.
  virtual DayNumber FromDay() = 0;
  // The filter row follows the model's filter, which showing a hit changed.
  virtual void FollowFilter(const BrowserModel::FoundFileShown& shown) = 0;
  // A message box (`information`: with its icon).
  virtual void Tell(const MyCString& text, bool information) = 0;
  // The file list, with the hit chosen, takes the focus.
  virtual void FocusFiles() = 0;
};

class BrowserFindCommand {
 public:
  // `backgroundScan` is the scanner's flag of a running background scan.
  BrowserFindCommand(VersionIndex& index, BrowserState& state, const std::atomic<bool>& backgroundScan,
                     BrowserModel& model, BrowserFindCommandView& view);

  // F3, the Find button or a source path's menu: the dialog, with `startText`'s source path
  // chosen when given.
  void Open(const std::string& startText);
  // The dialog's Find.
  void Find(const FindCriteria& criteria);
  // The dialog's Select chose hit `index` of the last results.
  void Select(int index);
  // Timer 25: the chosen hit in the lists.
  void ShowChosen();
  // The search; null until the dialog was first opened.
  BrowserFindController* Finder() const { return finder_.get(); }

 private:
  VersionIndex& index_;
  BrowserState& state_;
  const std::atomic<bool>& backgroundScan_;
  BrowserModel& model_;
  BrowserFindCommandView& view_;
  std::unique_ptr<BrowserFindController> finder_;
};
