#pragma once
// The browser's panes, without windows: the two separators between the tree, the file list and
// the version list, the file list's time and size columns, and how they follow a resize or a
// change of the date format. They start from the stored values and are stored on closing.

class BrowserPanes {
 public:
  int SepLeft = 200, SepRight = 700;
  int TimeWidth = 110, SizeWidth = 60;
  // The version list's width: the date column of the date format and its scroll bar.
  int DateColumnWidth = 118;

  // The frame was made `clientRight` wide: the right separator leaves the date column, the left
  // one and the column widths come from the stored values, clamped.
  void Start(int clientRight, bool germanDates);
  // Stores the left separator and the column widths.
  void Save() const;
  // The client area is now `clientRight` wide: a narrowing moves the right separator with the
  // edge, a widening moves it only when the version list is narrow, and the left one only when
  // the tree is narrow.
  void Resize(int clientRight);
  // The date format changed: the date column's width follows; KeepDateColumn then leaves the
  // version list room for it in a client area `clientRight` wide.
  void SetDateFormat(bool germanDates);
  void KeepDateColumn(int clientRight);
  // The file list's name column gives room to, or takes it from, the time and size columns as the
  // separators moved since the last call.
  void BalanceFileColumns();

 private:
  int prevRight_ = 0;  // the client area's right edge at the last resize
  bool balanced_ = false;
  int balancedLeft_ = 0, balancedRight_ = 0;  // the separators at the last balance
};
