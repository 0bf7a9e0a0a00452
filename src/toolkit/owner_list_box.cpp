/*
 * Draws the lines of a list box with up to two check boxes and tabbed text, and turns mouse and
 * keyboard input into changes of the boxes. states_ holds one entry for each line and has to grow
 * and shrink in step with the list box, so lines must come and go through the insert and remove
 * methods here. Mouse messages set the pressed, hovered, released and anchor lines in box1_ and
 * box2_, and PictureFor turns these and the line's state into a picture. A release on the pressed
 * box changes the state, notifies and repaints; the check setters repaint but send no notice.
 */
#include "toolkit/owner_list_box.h"

#include <algorithm>
#include <string>

#include "base/text_width.h"
#include "platform/ui/input.h"
#include "toolkit/control_notify.h"

namespace {
// Equal to TextIndent() in modes 1 and 2, so a repaint of the strip covers the boxes and ends
// where the text starts.
constexpr int kStripWidth1 = 22;
constexpr int kStripWidth2 = 46;
constexpr int kBoxSize = 13;
}  // namespace

BEGIN_MESSAGE_MAP(COwnerListBox, CHelpListBox)
  ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelChange)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

COwnerListBox::COwnerListBox() {
  for (int i = 0; i < kListCheckPictureCount; ++i) pictures_[i].LoadBitmap(kFirstListCheckPicture + i);
}

BOOL COwnerListBox::SetTabStops(int count, const int* stops) {
  if (count < 0 || count > 30) return FALSE;
  tabStops_[0] = 0;
  for (int i = 0; i < count; ++i) tabStops_[i + 1] = stops[i];
  tabStopCount_ = count + 1;
  return TRUE;
}

// ---- lines and their states

void COwnerListBox::UpdateExtent(LPCTSTR text) {
  // The added pixels are the text indent plus a small margin: in mode 1 a text 100 wide asks for
  // 126. The extent only grows; removing the widest line leaves it.
  const int extent = GetTextWidth(MyCString(text ? text : "")) + (mode == 0 ? 6 : mode == 1 ? 26 : 50);
  if (extent <= widestExtent_) return;
  widestExtent_ = extent;
  SetHorizontalExtent(extent);
}

// Must follow the list box insert and use the index it returned, so that both stay aligned; a
// failed insert must add nothing here. In mode 2 with linkChecks, a new unchecked line starts with
// box 2 disabled.
void COwnerListBox::SetNewLineStates(int index, BOOL withCheck, BOOL checked) {
  LineState s;
  s.hasCheck = withCheck ? 1 : 0;
  s.checked = withCheck && checked ? 1 : 0;
  if (mode == 2) {
    s.hasSecond = s.hasCheck;
    s.secondDisabled = withCheck && linkChecks && !s.checked ? 1 : 0;
  }
  states_.insert(states_.begin() + index, s);
}

int COwnerListBox::AddPlainString(LPCTSTR text) { return InsertPlainString(GetCount(), text); }

int COwnerListBox::AddCheckString(LPCTSTR text, BOOL checked) { return InsertCheckString(GetCount(), text, checked); }

int COwnerListBox::InsertPlainString(int position, LPCTSTR text) {
  UpdateExtent(text);
  const int index = CListBox::InsertString(position, text);
  if (index >= 0) SetNewLineStates(index, FALSE, FALSE);
  return index;
}

int COwnerListBox::InsertCheckString(int position, LPCTSTR text, BOOL checked) {
  UpdateExtent(text);
  const int index = CListBox::InsertString(position, text);
  if (index >= 0) SetNewLineStates(index, TRUE, checked);
  return index;
}

void COwnerListBox::RemoveString(int index) {
  if (!ValidLine(index)) return;
  states_.erase(states_.begin() + index);
  DeleteString(static_cast<UINT>(index));
  for (BoxTrack* box : {&box1_, &box2_}) {
    for (int* line : {&box->pressed, &box->hovered, &box->released, &box->anchor}) {
      if (*line == index) *line = -1;
      if (*line > index) --*line;
    }
  }
}

// Box 2 keeps its own check while disabled, so checking box 1 again brings the old value back. The
// caller must pass a valid line.
void COwnerListBox::ApplyLink(int line) {
  if (mode == 2 && linkChecks) states_[line].secondDisabled = states_[line].checked ? 0 : 1;
}

BOOL COwnerListBox::GetCheck(int index) const {
  return ValidLine(index) && states_[index].hasCheck && states_[index].checked;
}

void COwnerListBox::SetCheck(int index, BOOL value) {
  if (!ValidLine(index) || !states_[index].hasCheck) return;
  states_[index].checked = value ? 1 : 0;
  states_[index].marked = 0;
  ApplyLink(index);
  InvalidateCheckStrip(index);
}

BOOL COwnerListBox::GetSecondCheck(int index) const {
  return mode == 2 && ValidLine(index) && states_[index].hasSecond && states_[index].secondChecked;
}

void COwnerListBox::SetSecondCheck(int index, BOOL value) {
  if (mode != 2 || !ValidLine(index) || !states_[index].hasSecond) return;
  states_[index].secondChecked = value ? 1 : 0;
  InvalidateCheckStrip(index);
}

BOOL COwnerListBox::HasCheckBox(int index) const { return ValidLine(index) && states_[index].hasCheck; }

void COwnerListBox::SetHasCheckBox(int index, BOOL value) {
  if (!ValidLine(index)) return;
  states_[index].hasCheck = value ? 1 : 0;
  InvalidateCheckStrip(index);
}

BOOL COwnerListBox::IsCheckDisabled(int index) const { return ValidLine(index) && states_[index].disabled; }

void COwnerListBox::SetCheckDisabled(int index, BOOL value) {
  if (!ValidLine(index)) return;
  states_[index].disabled = value ? 1 : 0;
  InvalidateCheckStrip(index);
}

BOOL COwnerListBox::IsSecondCheckDisabled(int index) const {
  return mode == 2 && ValidLine(index) && states_[index].secondDisabled;
}

void COwnerListBox::SetSecondCheckDisabled(int index, BOOL value) {
  if (mode != 2 || !ValidLine(index)) return;
  states_[index].secondDisabled = value ? 1 : 0;
  InvalidateCheckStrip(index);
}

BOOL COwnerListBox::GetItemMark(int index) const { return marksExist_ && ValidLine(index) && states_[index].marked; }

void COwnerListBox::SetItemMark(int index, BOOL value) {
  if (!ValidLine(index)) return;
  marksExist_ = TRUE;
  // Even a FALSE value opens the three-state cycle of ToggleFirstCheck for this line, and nothing
  // in this class closes it again.
  states_[index].canMark = 1;
  states_[index].marked = value ? 1 : 0;
  if (value) states_[index].checked = 0;
  InvalidateCheckStrip(index);
}

BOOL COwnerListBox::IsItemDimmed(int index) const { return ValidLine(index) && states_[index].dimmed; }

void COwnerListBox::SetItemDimmed(int index, BOOL value) {
  if (!ValidLine(index)) return;
  states_[index].dimmed = value ? 1 : 0;
  InvalidateCheckStrip(index);
}

int COwnerListBox::SetCurSel(int index) {
  const int old = GetCurSel();
  if (old == index && index >= 0) return index;
  const int result = CListBox::SetCurSel(index);
  InvalidateItem(old);
  InvalidateItem(index);
  return result;
}

// ---- painting

void COwnerListBox::InvalidateCheckStrip(int index) {
  if (index < 0 || mode == 0 || !GetSafeHwnd()) return;
  CRect r;
  if (GetItemRect(index, &r) == LB_ERR) return;
  r.left = 0;
  r.right = mode == 1 ? kStripWidth1 : kStripWidth2;
  InvalidateRect(&r, FALSE);
}

void COwnerListBox::InvalidateItem(int index) {
  CRect r;
  if (index < 0 || !GetSafeHwnd() || GetItemRect(index, &r) == LB_ERR) return;
  InvalidateRect(&r, FALSE);
}

// The order of the tests sets the priority: disabled, marked, pressed, hovered. A selected,
// checked line under the mouse gives 6199 + 10 + 4 + 1 = 6214; an unselected marked one gives 6199
// + 8 + 1 = 6208. A marked box shows the unchecked pressed picture while pressed, since a marked
// line has checked 0.
UINT COwnerListBox::PictureFor(const LineState& s, const BoxTrack& box, int index, BOOL first, BOOL selected) const {
  const UINT base = kFirstListCheckPicture + (selected ? 10 : 0);
  const int checked = first ? s.checked : s.secondChecked;
  const UINT state = base + (checked ? 4 : 0);
  if (first ? s.disabled : s.secondDisabled) return state + 3;
  if (first && marksExist_ && s.marked && index != box.pressed) return base + 8 + (index == box.hovered ? 1 : 0);
  if (index == box.pressed) return state + 2;
  if (index == box.hovered) return state + 1;
  return state;
}

UINT COwnerListBox::CheckPictureId(int index) const {
  if (mode < 1 || !ValidLine(index) || !states_[index].hasCheck) return 0;
  return PictureFor(states_[index], box1_, index, TRUE, GetSel(index) > 0);
}

UINT COwnerListBox::SecondCheckPictureId(int index) const {
  if (mode != 2 || !ValidLine(index) || !states_[index].hasSecond) return 0;
  return PictureFor(states_[index], box2_, index, FALSE, GetSel(index) > 0);
}

void COwnerListBox::DrawItem(LPDRAWITEMSTRUCT item) {
  const int index = static_cast<int>(item->itemID);
  // An empty list may ask for item -1. Between the two steps of an insert or removal, states_ and
  // the list box also differ by one line, so both counts are checked.
  if (!ValidLine(index) || index >= GetCount()) return;
  CDC* dc = item->hDC;
  const CRect rect(item->rcItem);
  // Confines box 1 to x 0..21, so that HitCheck does not claim points on box 2, whose hit area
  // starts at 23.
  if (mode == 2) stripOnly = TRUE;
  const BOOL selected = (item->itemState & ODS_SELECTED) != 0;
  const BOOL dimmed = states_[index].dimmed;
  if (selected) {
    CBrush brush(selectionColor);
    dc->FillRect(&rect, &brush);
    dc->SetBkColor(selectionColor);
    dc->SetTextColor(dimmed ? dimmedSelectedTextColor : backgroundColor);
  } else {
    dc->SetBkColor(backgroundColor);
    dc->SetTextColor(dimmed ? dimmedTextColor : textColor);
  }
  dc->SetBkMode(TRANSPARENT);
  CString text;
  GetText(index, text);
  const std::string whole(text);
  // Starting at -1 lets stop 0 count as lying ahead, so the first part begins at the indent
  // itself.
  int x = -1;
  size_t start = 0;
  for (;;) {
    const size_t tab = whole.find('\t', start);
    const CString part(whole.substr(start, tab == std::string::npos ? std::string::npos : tab - start).c_str());
    int next = x + 10;
    // The first stop beyond x wins, so stops must ascend. After a first part 12 wide, x is 13:
    // with a stop at 80 the next part starts there, with no stop left it starts at 23.
    for (int t = 0; t < tabStopCount_; ++t) {
      if (tabStops_[t] > x) {
        next = tabStops_[t];
        break;
      }
    }
    x = next;
    dc->TextOut(rect.left + TextIndent() + x, rect.top + 1, part);
    x += dc->GetTextExtent(part).cx + 1;
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  DrawCheckBoxes(item);
}

void COwnerListBox::DrawCheckBoxes(LPDRAWITEMSTRUCT item) {
  const int index = static_cast<int>(item->itemID);
  if (!ValidLine(index)) return;
  const LineState& s = states_[index];
  const BOOL selected = (item->itemState & ODS_SELECTED) != 0;
  const UINT first = mode >= 1 && s.hasCheck ? PictureFor(s, box1_, index, TRUE, selected) : 0;
  const UINT second = mode == 2 && s.hasSecond ? PictureFor(s, box2_, index, FALSE, selected) : 0;
  if (!first && !second) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(item->hDC)) return;
  const CRect rect(item->rcItem);
  const struct {
    UINT id;
    int x;
  } boxes[2] = {{first, 4}, {second, 26}};
  for (const auto& box : boxes) {
    if (!box.id) continue;
    CBitmap* old = memory.SelectObject(&pictures_[box.id - kFirstListCheckPicture]);
    item->hDC->BitBlt(rect.left + box.x, rect.top + 1, kBoxSize, kBoxSize, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
  }
}

// ---- the user's input

void COwnerListBox::Notify(int id, int line, int state) const { OnControlNotify(id, line, state, this); }

// With canMark set the cycle runs unchecked, marked, checked, unchecked. Callers validate the line
// and do the notice, link and repaint themselves.
void COwnerListBox::ToggleFirstCheck(int line) {
  LineState& s = states_[line];
  if (!s.canMark) {
    s.checked = !s.checked;
  } else if (s.marked) {
    s.marked = 0;
    s.checked = 1;
  } else if (s.checked) {
    s.checked = 0;
  } else {
    s.marked = 1;
  }
}

int COwnerListBox::HitCheck(CPoint point) const {
  if (mode < 1 || point.x < 0 || (stripOnly && point.x > 21)) return -1;
  BOOL outside = TRUE;
  const int line = static_cast<int>(ItemFromPoint(point, outside));
  if (outside || !ValidLine(line) || !states_[line].hasCheck || states_[line].disabled) return -1;
  return line;
}

int COwnerListBox::HitSecondCheck(CPoint point) const {
  if (mode != 2 || point.x < 23 || point.x > 45) return -1;
  BOOL outside = TRUE;
  const int line = static_cast<int>(ItemFromPoint(point, outside));
  if (outside || !ValidLine(line) || !states_[line].hasSecond || states_[line].secondDisabled) return -1;
  return line;
}

void COwnerListBox::TrackHover(BoxTrack& box, int hit, int helpNumber) {
  // Leaving the pressed line cancels the press for good: coming back before the button goes up no
  // longer toggles.
  if (box.pressed >= 0 && hit != box.pressed) {
    InvalidateCheckStrip(box.pressed);
    box.pressed = -1;
  }
  // The line just released gets no hover look while the mouse rests on it, so its new state shows
  // without highlight.
  if (hit != box.hovered && (hit == -1 || hit != box.released)) {
    InvalidateCheckStrip(box.hovered);
    box.hovered = hit;
    InvalidateCheckStrip(hit);
    if (hit >= 0) {
      SetCapture();
      overrideTextId = helpNumber;
    } else {
      // While a button press is tracked the capture must stay, or a release outside the window
      // would not reach OnLButtonUp.
      if (!tracking_ && GetCapture() == this) ReleaseCapture();
      overrideTextId = 0;
    }
    if (IsValidWindow(helpWindow)) helpWindow->PostMessage(WM_USER, 0, hit >= 0 ? helpNumber : textId);
  }
  if (hit < box.released) box.released = -1;
}

void COwnerListBox::OnMouseMove(UINT flags, CPoint point) {
  CHelpListBox::OnMouseMove(flags, point);
  if (mode >= 1) TrackHover(box1_, HitCheck(point), textId + 1);
  if (mode == 2) TrackHover(box2_, HitSecondCheck(point), textId + 2);
  const int selected = GetCurSel();
  if (tracking_ && selected != box1_.anchor) {
    InvalidateItem(box1_.anchor);
    box1_.anchor = selected;
  }
}

void COwnerListBox::OnLButtonDown(UINT flags, CPoint point) {
  Invalidate(FALSE);
  // Saved before the selection moves, because the anchor is overwritten below and ReleaseFirstBox
  // needs the earlier line for a Shift range.
  pressAnchor_ = box1_.anchor;
  box1_.pressed = HitCheck(point);
  box2_.pressed = HitSecondCheck(point);
  if (box1_.pressed >= 0 || box2_.pressed >= 0) {
    // A press on a box selects the line here and skips the base handler; since selecting by code
    // raises no LBN_SELCHANGE, the anchor and the notice are handled below.
    SetCurSel(box1_.pressed >= 0 ? box1_.pressed : box2_.pressed);
    SetCapture();
  } else {
    CHelpListBox::OnLButtonDown(flags, point);
  }
  const int selected = GetCurSel();
  if (selected != box1_.anchor) {
    box1_.anchor = selected;
    if (notifySelection) Notify(kSelectionChangeNotice, 0, 0);
  }
  tracking_ = TRUE;
}

// A range from `from` to `to` takes `value`; a single line steps on. TRUE when a Checked changed.
BOOL COwnerListBox::ReleaseFirstBox(int line) {
  const BOOL range = (GetKeyState(VK_SHIFT) & 0x8000) && pressAnchor_ >= 0 && pressAnchor_ != line && ValidLine(pressAnchor_);
  const int from = range ? std::min(pressAnchor_, line) : line;
  const int to = range ? std::max(pressAnchor_, line) : line;
  const int value = range ? states_[pressAnchor_].checked : !states_[line].checked;
  BOOL changed = FALSE;
  for (int i = from; i <= to; ++i) {
    LineState& s = states_[i];
    const int before = s.checked;
    if (range || !s.canMark) {
      s.checked = value;
      s.marked = 0;
    } else {
      ToggleFirstCheck(i);
    }
    changed = changed || before != s.checked;
    // Sent for each line passed, even one that already had the value; a step to marked reports 0.
    // ApplyLink then indexes states_ unchecked, so the line must still exist when the notice
    // returns.
    Notify(kCheckChangeNotice, i, s.checked);
    ApplyLink(i);
    InvalidateCheckStrip(i);
  }
  box1_.released = line;
  box1_.hovered = -1;
  box1_.anchor = line;
  return changed;
}

BOOL COwnerListBox::ReleaseSecondBox(int line) {
  // Box 2 ranges start at the line where box 2 was last released, while box 1 ranges start at the
  // anchor saved before the press.
  const int anchor = box2_.anchor;
  const BOOL range = (GetKeyState(VK_SHIFT) & 0x8000) && ValidLine(anchor) && anchor != line;
  const int from = range ? std::min(anchor, line) : line;
  const int to = range ? std::max(anchor, line) : line;
  const int value = range ? states_[anchor].secondChecked : !states_[line].secondChecked;
  BOOL changed = FALSE;
  for (int i = from; i <= to; ++i) {
    changed = changed || states_[i].secondChecked != value;
    states_[i].secondChecked = value;
    Notify(kCheckChangeNotice, i, value);
    InvalidateCheckStrip(i);
  }
  box2_.released = line;
  box2_.hovered = -1;
  box2_.anchor = line;
  return changed;
}

void COwnerListBox::OnLButtonUp(UINT, CPoint point) {
  tracking_ = FALSE;
  ReleaseCapture();
  BOOL changed = FALSE;
  // A click counts only if the button goes up over the same box of the same line it went down on.
  if (box1_.pressed >= 0 && HitCheck(point) == box1_.pressed) {
    changed = ReleaseFirstBox(box1_.pressed);
  } else if (box2_.pressed >= 0 && HitSecondCheck(point) == box2_.pressed) {
    changed = ReleaseSecondBox(box2_.pressed);
  } else {
    Default();
  }
  box1_.pressed = box2_.pressed = -1;
  if (changed && notifySelection) Notify(kSelectionChangeNotice, 0, 0);
  Invalidate(FALSE);
}

BOOL COwnerListBox::PreTranslateMessage(MSG* msg) {
  const int selected = GetCurSel();
  // Handled ahead of dispatch and consumed with TRUE, so the list box itself does not get this
  // space.
  if (msg->hwnd == GetSafeHwnd() && msg->message == WM_KEYDOWN && msg->wParam == VK_SPACE && ValidLine(selected)) {
    ToggleFirstCheck(selected);
    ApplyLink(selected);
    Notify(kCheckChangeNotice, selected, states_[selected].checked);
    if (notifySelection) Notify(kSelectionChangeNotice, 0, 0);
    InvalidateCheckStrip(selected);
    return TRUE;
  }
  return CHelpListBox::PreTranslateMessage(msg);
}

void COwnerListBox::OnSelChange() {
  const int s = GetCurSel();
  const int a = box1_.anchor;
  BOOL changed = s != a;
  if (ValidLine(a) && ValidLine(s)) {
    const BOOL shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const BOOL control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const int v = states_[a].checked;
    for (int i = std::min(s, a); i <= std::max(s, a); ++i) {
      if (shift) {
        changed = changed || states_[i].checked != v;
        states_[i].marked = 0;
        states_[i].checked = v;
        ApplyLink(i);
        Notify(kCheckChangeNotice, i, v);
      } else if (control && i != s) {
        changed = TRUE;
        states_[i].marked = 0;
        states_[i].checked = !states_[i].checked;
        ApplyLink(i);
        Notify(kCheckChangeNotice, i, states_[i].checked);
      }
      InvalidateItem(i);
    }
  }
  // The line just reached becomes the anchor; under Shift it already took the value, so a further
  // step carries the same value on.
  box1_.anchor = s;
  if (notifySelection && changed) Notify(kSelectionChangeNotice, 0, 0);
}
