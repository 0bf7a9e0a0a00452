#pragma once
// The browser's middle list: the subdirectories and files of the current directory with their
// last change time and size, in one of eight orders (directories always first), each file row
// with the status mark of the selected date. The list keeps its own selection rules on top of the
// list box: a press starts a drag that selects (or, with Ctrl on a selected row, deselects) every
// row it passes, Shift+click joins the row to the nearest selected one, and the keys move a focus
// row. What the user does goes to the owner through the hooks; the list only tells it when the
// set of selected rows really changed.
#include "browser_ui/browser_options.h"
#include <functional>
#include <string>
#include <vector>

#include "browser_ui/browser_lists_view.h"
#include "platform/ui/gdi.h"
#include "toolkit/help_lists.h"

// Sort orders: name, extension, change time, size; odd ascending, even descending.
enum FileSortMode : int {
  kSortNameUp = 1,
  kSortNameDown = 2,
  kSortTypeUp = 3,
  kSortTypeDown = 4,
  kSortTimeUp = 5,
  kSortTimeDown = 6,
  kSortSizeUp = 7,
  kSortSizeDown = 8,
};

// Negative, 0 or positive: the order of two rows of one kind under a sort mode (ties broken by
// the mode's second key; equal names stay 0).
int CompareFileRows(const FileRow& a, const FileRow& b, int mode);

class BrowserFileList : public CHelpListBox {
 public:
  static constexpr int kRowHeight = 17;

  BrowserFileList();

  // ---- The owner's side
  std::function<void()> onSelectionChanged;                  // the set of selected rows changed
  std::function<void(const std::string&)> onOpenDirectory;   // a subdirectory row is to be opened
  std::function<void()> onRecover;                           // a file row was double-clicked
  std::function<void()> onGoToParent;                        // Backspace
  std::function<void()> onResetSelection;                    // Esc, or a right click below the rows
  std::function<void()> onHelp;                              // F1
  std::function<void()> onFocus;                             // the list got the focus
  // The owner's menu entries that follow the rows: File Properties for one selected file under
  // the caret, Delete File unless nothing is selected (or deletion is switched off), and the
  // entry's "Delete Files" text for several rows or a folder.
  using MenuStates = FileMenuStates;
  std::function<void(const MenuStates&)> onMenuStates;
  bool noManualFileDelete = false;

  using CHelpListBox::Create;
  BOOL Create(CWnd* owner, const CRect& rect, UINT id);
  // The widths the owner's columns give: the time and size columns and the name column.
  void SetColumnWidths(int nameWidth, int timeWidth, int sizeWidth);

  // Rows in the current order; `selected` runs beside `rows` as given.
  void Fill(const std::vector<FileRow>& rows, const std::vector<bool>& selected);
  void Clear();
  // Reorders the rows (keeping each row's selection and mark).
  void SetSortMode(int mode);
  int SortMode() const { return sortMode_; }
  int DirectoryRowCount() const { return dirCount_; }
  const std::vector<FileRow>& Rows() const { return rows_; }
  std::vector<FileRow> SelectedRows() const;
  std::vector<int> SelectedIndexes() const;
  void SetStates(const std::vector<int>& marks);
  int State(int row) const { return row >= 0 && row < static_cast<int>(states_.size()) ? states_[static_cast<size_t>(row)] : 0; }
  // Selects the file row of exactly that name alone and scrolls it into view.
  bool SelectRowByName(const std::string& name);
  void SelectAll();
  int FocusRow() const { return focusRow_; }
  // The context menu below the caret row, when a row is chosen (the keyboard's way to it).
  void OpenMenuAtCaret();
  // The row's texts as drawn: change time and size with its unit.
  std::string TimeText(int row) const;
  std::string SizeText(int row) const;
  // The bubble text id for a client point: the mark's text over the strip of a file row, else 53.
  int HelpTextAt(CPoint point) const;

  void DrawItem(LPDRAWITEMSTRUCT item) override;

 protected:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);
  DECLARE_MESSAGE_MAP()

 private:
  int RowAt(CPoint point) const;
  void OpenMenu(CPoint screen);
  void Extend(int row);
  void SelectionChanged();
  void Resort();
  void Reload(const std::vector<bool>& selected);
  void MoveFocus(int row, bool shift);

  std::vector<FileRow> rows_;
  std::vector<int> states_;
  int dirCount_ = 0;
  int sortMode_ = kSortNameUp;
  int nameWidth_ = 100, timeWidth_ = 100, sizeWidth_ = 30;
  int focusRow_ = -1;
  int lastDragged_ = -1;
  bool selectDrag_ = false, deselectDrag_ = false, shiftRange_ = false;
  std::vector<int> previousSelection_;
  CBitmap fileIcon_, dirIcon_, marks_[3];
};
