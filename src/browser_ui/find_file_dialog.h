#pragma once
// The Find File dialog (template 3867): the options of a search on the left of a divider the user
// drags, the hits on the right. The browser runs the search and hands the hits back; Select
// (or a double-click on a hit) asks the browser to show the chosen one. The browser keeps the
// dialog while it lives; closing it only hides it.
#include <functional>
#include <string>
#include <vector>

#include "browser_ui/browser_find.h"
#include "toolkit/data_list_box.h"
#include "toolkit/date_time_edit.h"
#include "toolkit/my_dialog.h"

inline constexpr UINT kFindFileTemplate = 3867;

class FindFileDialog : public CMyDialog {
 public:
  // Control ids.
  enum : int {
    kText = 3644, kSourcePath = 3645, kCaseSensitive = 3646, kNameOnly = 3647, kWholePath = 3648,
    kPrimary = 3649, kExternal = 3650, kChangeDate = 3651, kBackupFrom = 3652, kBackupTo = 3653,
    kChangeFrom = 3654, kChangeTo = 3655, kResults = 3656, kFind = 3657, kSelect = 3658, kClose = 3659,
    kStatus = 4669, kDivider = 2318, kDividerLine = 2319, kChangeFromLabel = 4671, kChangeToLabel = 4672,
  };
  static constexpr int kMinDivider = 198;
  static constexpr int kRightRoom = 280;
  static constexpr int kMaxDividerStep = 10;

  explicit FindFileDialog(CWnd* parent);

  // Set by the browser before Create.
  std::function<std::vector<std::string>()> sourcePaths;  // in the browser's order
  std::function<void(const FindCriteria&)> onFind;
  std::function<void(int)> onSelect;  // the hit's index in the last results
  std::function<void()> onHelp;
  DayNumber displayFrom = kDay1980, displayTo = kLastDay, today = kDay1980;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // F1 opens Find File's page, as its Help button does.
  void OnHelp() override { OnHelpButton(); }

  // The options as the user set them.
  FindCriteria Criteria() const;
  // Find: starts nothing for an empty text.
  void StartFind();
  // The browser's search ended: its hits, in the order found.
  void ShowResults(const std::vector<FoundFile>& hits);
  void ClearResults();
  // Selects the combo row of that source path (a backslash is added when missing).
  void SelectSourcePath(const std::string& path);
  // A date field changed: the other end of its range follows.
  void DateChanged(int id);
  void SetText(const std::string& text);
  int DividerX() const { return divider_; }
  // Moves the divider towards x by at most 10 pixels, within its limits.
  void DragDivider(int x);
  std::string StatusText() const;
  WDataListBox& Results() { return results_; }
  CDateEdit& Field(int id);
  bool Searching() const { return searching_; }

 protected:
  void OnFindButton() { StartFind(); }
  void OnSelectButton();
  void OnCloseButton() { OnCancel(); }
  void OnHelpButton();
  void OnKindClicked();
  void OnChangeDateClicked();
  void OnResultsDoubleClick() { OnSelectButton(); }
  void OnSize(UINT type, int cx, int cy);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void LayoutOptions();
  void LayoutResults();
  void FillSourcePaths();
  bool Checked(int id) const;

  WDataListBox results_;
  CDateEdit backupFrom_, backupTo_, changeFrom_, changeTo_;
  std::vector<std::string> paths_;  // beside the combo rows 1..n
  int divider_ = 340;
  int optionsHeight_ = 400;
  bool dragging_ = false;
  bool searching_ = false;
  bool created_ = false;
};
