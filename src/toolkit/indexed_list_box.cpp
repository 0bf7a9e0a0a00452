/*
 * Keeps numbers_ in step with the lines of the list: entry i is the number of line i, so adding
 * and removing here change both. The base list acts first and numbers_ follows at the index it
 * answered, or stays as it is when the insertion failed.
 */
#include "toolkit/indexed_list_box.h"

#include <algorithm>

int CIndexedListBox::AddString(LPCTSTR text) {
  const int index = AddPlainString(text);
  // Inserted at the answered index, not at the back, so the pairing holds wherever the list put
  // the line.
  if (index >= 0) numbers_.insert(numbers_.begin() + index, static_cast<int>(numbers_.size()));
  return index;
}

int CIndexedListBox::AddString(LPCTSTR text, BOOL checked) {
  const int index = AddCheckString(text, checked);
  if (index >= 0) numbers_.insert(numbers_.begin() + index, static_cast<int>(numbers_.size()));
  return index;
}

int CIndexedListBox::InsertSorted(LPCTSTR text, BOOL checked) {
  // The place after the last line that is lower than or equal to the text: the lines are kept
  // in that order, so a binary search finds the same place as a scan from the end.
  const MyCString key(text ? text : "");
  int low = 0, high = GetCount();
  while (low < high) {
    const int middle = (low + high) / 2;
    CString line;
    GetText(middle, line);
    // Equal lines count as lower, which puts the new line behind them: for "B" in a, B, b, c the
    // search looks at b, then c, and ends at position 3.
    if (MyCString(line).CompareNoCase(key) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return InsertNumbered(low, GetCount(), text, checked);
}

int CIndexedListBox::InsertNumbered(int position, int number, LPCTSTR text, BOOL checked) {
  const int index = InsertCheckString(position, text, checked);
  if (index >= 0) numbers_.insert(numbers_.begin() + index, number);
  return index;
}

void CIndexedListBox::RemoveString(int index) {
  if (!ValidLine(index)) return;
  COwnerListBox::RemoveString(index);
  numbers_.erase(numbers_.begin() + index);
}

int CIndexedListBox::FindItemNumber(int number) const {
  // Numbers may repeat, since InsertNumbered takes whatever it is given; the lowest line wins.
  const auto at = std::find(numbers_.begin(), numbers_.end(), number);
  return at == numbers_.end() ? -1 : static_cast<int>(at - numbers_.begin());
}

int CIndexedListBox::GetSelectedNumber() const {
  const int selected = GetCurSel();
  return ValidLine(selected) ? numbers_[static_cast<size_t>(selected)] : -1;
}

void CIndexedListBox::SelectNumber(int number) {
  if (number < 0) return;
  const int index = FindItemNumber(number);
  if (index >= 0) SetCurSel(index);
}

void CIndexedListBox::RemoveAllItems() {
  ResetContent();
  states_.clear();
  numbers_.clear();
}
