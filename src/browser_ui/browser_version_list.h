#pragma once
// The browser's right-hand list: the backup dates of the chosen files, one per row, each with a
// mark for a full or an incremental backup on the primary disk, an external medium or both.
// Rows stay in date order (newest first unless ascending); a date added again only adds its
// medium to the row. Whether a date was a full backup is decided when its row is made, from the
// incremental dates of the current source path; rows made without a source path carry no mark.
#include <functional>
#include <string>
#include <vector>

#include "base/day_numbers.h"
#include "platform/ui/gdi.h"
#include "toolkit/help_lists.h"

// Kinds of a row.
enum VersionKind : int { kKindPrimary = 1, kKindExternal = 2, kKindFull = 4 };

class BrowserVersionList : public CHelpListBox {
 public:
  static constexpr int kRowHeight = 17;

  std::function<void()> onSelectionChanged;  // the user chose another date
  std::function<void()> onRecover;           // a date was double-clicked
  std::function<void()> onHelp;
  std::function<void()> onFocus;
  bool noManualBackupDelete = false;

  using CHelpListBox::Create;
  BOOL Create(CWnd* owner, const CRect& rect, UINT id);
  // Empties the list. `haveSource`: a current source path exists; `incremental`: its incremental
  // backup dates, ascending.
  void Reset(bool haveSource = false, std::vector<DayNumber> incremental = {});
  void AddDate(DayNumber date, bool external);
  void SelectDefault();
  // Selects the row of that date; FALSE (selection unchanged) when there is none.
  bool SelectDate(DayNumber date);
  bool SelectedDate(DayNumber* date) const;
  // Selects the row whose text is exactly `text`.
  bool SelectByText(const std::string& text);
  void SetAscending(bool ascending) { ascending_ = ascending; }
  bool Ascending() const { return ascending_; }
  int Count() const { return static_cast<int>(dates_.size()); }
  int Selected() const;
  void SetSelected(int row);
  DayNumber Date(int row) const { return dates_[static_cast<size_t>(row)]; }
  int Kinds(int row) const { return kinds_[static_cast<size_t>(row)]; }
  // The row's text: the date as the display shows dates.
  static std::string DateText(DayNumber date);
  // The bitmap (and help text) of a row's kinds; 0 for none.
  static UINT KindPicture(int kinds);
  // The context menu below the selected row (the keyboard's way to it).
  void OpenMenuAtSelection();

  void DrawItem(LPDRAWITEMSTRUCT item) override;

 protected:
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnSetFocus(CWnd* old);
  void OnSelChange();
  DECLARE_MESSAGE_MAP()

 private:
  void OpenMenu(CPoint screen);
  std::vector<DayNumber> dates_;
  std::vector<int> kinds_;
  bool ascending_ = false;
  bool haveSource_ = false;
  std::vector<DayNumber> incremental_;
  int lastAdded_ = -1;
  CBitmap pictures_[6];
};

// The framed field above the lists that shows the path of the current directory.
class BrowserPathBox : public CHelpListBox {
 public:
  using CHelpListBox::Create;
  BOOL Create(CWnd* owner, const CRect& rect, UINT id);
  void SetText(const std::string& text);
  const std::string& Text() const { return text_; }

 protected:
  void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  std::string text_;
};
