#pragma once
// CIndexedListBox: an owner-drawn list whose every line keeps the number under which it was
// added (its adding number), so a caller finds a line again after the lines were reordered.
#include <vector>

#include "toolkit/owner_list_box.h"

class CIndexedListBox : public COwnerListBox {
 public:
  // Appends a line numbered with the count of lines before it.
  virtual int AddString(LPCTSTR text);
  virtual int AddString(LPCTSTR text, BOOL checked);
  // Inserts in case-insensitive order (after its equals), numbered with the line count before;
  // answers the position.
  virtual int InsertSorted(LPCTSTR text, BOOL checked);
  int InsertNumbered(int position, int number, LPCTSTR text, BOOL checked);
  void RemoveString(int index);
  int GetItemNumber(int index) const { return numbers_[static_cast<size_t>(index)]; }
  // The first line with that number, -1 when none.
  int FindItemNumber(int number) const;
  // The selected line's number, -1 when none is selected.
  int GetSelectedNumber() const;
  // Selects the first line with that number; nothing for a negative or unknown number.
  void SelectNumber(int number);
  void RemoveAllItems();

 protected:
  std::vector<int> numbers_;
};
